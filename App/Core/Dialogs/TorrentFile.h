#pragma once
// Reads the name and the file list of a torrent file on this computer. The reader is bounded:
// only regular files up to 64 MiB are read, nesting deeper than 64 levels, more than 100000
// files or a length that runs past the end make the torrent unreadable, and nothing is built
// but the name and the paths, so a hostile torrent can take neither unbounded memory nor
// unbounded recursion.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Texts that are not UTF-8 (a torrent made in a legacy code page) are read with U+FFFD in place
// of the bytes that form no character.
struct TorrentContent {
    wxString strName;
    // The files in the torrent's order (their indexes), each path's parts joined by "/"; a
    // single-file torrent has its name as its one file.
    std::vector<wxString> files;
};

enum class TorrentReadResult {
    Ok,
    CannotOpen, // missing, not a regular file, unreadable
    TooLarge,
    Malformed, // not bencode, truncated, or without an "info" dictionary or a name
    TooDeep,
    TooManyFiles,
};

inline constexpr size_t kTorrentMaxBytes = 64u << 20;
inline constexpr int kTorrentMaxDepth = 64;
inline constexpr size_t kTorrentMaxFiles = 100000;

TorrentReadResult ParseTorrent(std::string_view bytes, TorrentContent& content);
TorrentReadResult ReadTorrentFile(const wxString& path, TorrentContent& content);
