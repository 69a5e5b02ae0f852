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
// torrent.
std::optional<TorrentContents> ReadTorrent(const std::string& bytes);

} // namespace trevlo::fakenas
