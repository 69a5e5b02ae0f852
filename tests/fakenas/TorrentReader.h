#pragma once
// What the test NAS reads from an uploaded torrent, as a NAS does: the name of its "info"
// dictionary and the files it holds ("files", each "path" joined with '/' below the name, or
// the one file of a single-file torrent) with their lengths.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevlo::fakenas {

struct TorrentFile {
    std::string path;
    int64_t length = 0;
};

struct TorrentContents {
    std::string name;
    std::vector<TorrentFile> files;
};

// Nothing when the bytes are no bencoded dictionary with an "info" dictionary that names the
// torrent and gives the length of each of its files (at least one), as a NAS refuses a torrent
// it cannot use.
std::optional<TorrentContents> ReadTorrent(const std::string& bytes);

// What a NAS's task lists report as the size of the torrent's task: the files' lengths added up,
// in KB (1024 bytes), a part of one counted whole.
int64_t SizeInKB(const TorrentContents& torrent);

// The name a NAS gives the task of a link before it knows more: a magnet link's "dn" (its info
// hash without one), any other link's last path segment.
std::string NameFromLink(const std::string& link);

} // namespace trevlo::fakenas
