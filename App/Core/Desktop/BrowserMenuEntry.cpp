/*
 * Renames the browser program's desktop entry in place. The file is read only when it is a regular
 * file of this user and no larger than 64 KiB. It is scanned line by line for the single Name
 * value in its first group, and only that byte range is replaced by the escaped new name. The same
 * scanner lets a freshly written entry keep the name an existing one carries. Writes go to a
 * synced temporary file that is renamed over the entry.
 */
#include "App/Core/Desktop/BrowserMenuEntry.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry is a few hundred bytes; anything much larger is not the one the program writes.
constexpr size_t kMaxEntrySize = 64 * 1024;
// An Exec program counts only when its absolute path is longer than this tail and ends in it, so
// the bare path "/" plus the tail is refused.
constexpr std::string_view kProgramTail = "/TrevloIEMenuExt";

// Where the value of the entry's Name key lies in its text.
struct ValueRange {
    size_t begin = 0;
    size_t end = 0;
};

std::string_view TrimmedRight(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// True when an Exec value's program (its first word, quoted or bare) is a TrevloIEMenuExt.
bool StartsBrowserProgram(std::string_view exec)
{
    std::string_view program;
    if (!exec.empty() && exec.front() == '"') {
        size_t at = 1;
        while (at < exec.size() && exec[at] != '"')
            at += exec[at] == '\\' ? 2 : 1;
        if (at >= exec.size())
            return false;
        program = exec.substr(1, at - 1);
    } else {
        // Bare words end at the first space, or run to the end of the value when there is none.
        program = exec.substr(0, exec.find(' '));
    }
    return program.size() > kProgramTail.size() && program.front() == '/' &&
           program.substr(program.size() - kProgramTail.size()) == kProgramTail;
}

// The Name value of the browser program's entry; none when the text is not that entry or not one
// that can be read without doubt.
std::optional<ValueRange> FindBrowserEntryName(const std::string& text)
{
    // A NUL byte anywhere makes the text unreadable as an entry, so it is refused outright.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    bool seenGroup = false;
    bool inMain = false;
    bool ours = false;
    int names = 0;
    ValueRange name;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t lineEnd = end;
        // CRLF line ends are accepted, and the Name range stops before the '\r'.
        if (lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;
        const std::string_view line(text.data() + pos, lineEnd - pos);
        if (line.empty() || line.front() == '#') {
            // blank lines and comments belong to no key
        } else if (line.front() == '[') {
            // The first group must be [Desktop Entry], and a second group with that name would
            // make the main group ambiguous; either case gives none.
            if (!seenGroup && line != "[Desktop Entry]")
                return std::nullopt;
            if (seenGroup && line == "[Desktop Entry]")
                return std::nullopt;
            // Only the first group's keys are read; the lines of later groups are skipped.
            inMain = !seenGroup;
            seenGroup = true;
        } else if (!seenGroup) {
            return std::nullopt;
        } else if (inMain) {
            const size_t equals = line.find('=');
            // A line in the main group without "=" is malformed, so the whole text is refused
            // rather than guessed at.
            if (equals == std::string_view::npos)
                return std::nullopt;
            const std::string_view key = TrimmedRight(line.substr(0, equals));
            size_t valueBegin = equals + 1;
            while (valueBegin < line.size() &&
                   (line[valueBegin] == ' ' || line[valueBegin] == '\t'))
                ++valueBegin;
            if (key == "Name") {
                ++names;
                // The range starts at the value's first non-blank byte and ends at the line end,
                // so the key and the space around "=" are kept. A second Name is counted so it can
                // be refused below.
                name = {pos + valueBegin, lineEnd};
            } else if (key == "Exec") {
                // Each Exec line overwrites the verdict, so the last one decides.
                ours = StartsBrowserProgram(line.substr(valueBegin));
            }
        }
        pos = end + 1;
    }
    if (!seenGroup || !ours || names != 1)
        return std::nullopt;
    return name;
}

// The name as an entry's value: escaped where the entry's rules need it. None when it cannot be
// one.
std::optional<std::string> EntryValue(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    std::string value;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
        // Backslashes are doubled so that the entry's reader takes them literally.
        if (c == '\\')
            value += '\\';
        // A leading blank would be read as space around the "=".
        if (c == ' ' && value.empty()) {
            value += "\\s";
            continue;
        }
        value += static_cast<char>(c);
    }
    return value;
}

enum class ReadResult { Read, Missing, NotOurs, Failed };

// Reads a regular file of this user without following a link at its end.
ReadResult ReadOwnFile(const std::string& path, std::string& text, unsigned& mode)
{
    // O_NOFOLLOW makes a final symlink fail with ELOOP, which is reported as not ours. O_NONBLOCK
    // keeps a FIFO at the path from blocking the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        return errno == ELOOP ? ReadResult::NotOurs : ReadResult::Failed;
    }
    struct stat info {};
    ReadResult result = ReadResult::Read;
    if (fstat(fd, &info) != 0)
        result = ReadResult::Failed;
    else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
             static_cast<size_t>(info.st_size) > kMaxEntrySize)
        result = ReadResult::NotOurs;
    text.clear();
    char buffer[4096];
    while (result == ReadResult::Read) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // An interrupted read is retried instead of being treated as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = ReadResult::Failed;
        else if (n == 0)
            break;
        else if (text.size() + static_cast<size_t>(n) > kMaxEntrySize)
            result = ReadResult::NotOurs;
        else
            text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // The permission bits go back to the caller so that the rewritten file can keep them.
    mode = info.st_mode & 07777;
    return result;
}

} // namespace

std::string DesktopEntryFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only absolute values are used: a relative XDG_DATA_HOME falls back to HOME, and an empty
    // result means there is no folder.
    if (data && data[0] == '/')
        return std::string(data) + "/applications";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/applications";
    return std::string();
}

std::string WithBrowserMenuEntryName(const std::string& text, const std::string& name)
{
    const std::optional<std::string> value = EntryValue(name);
    const std::optional<ValueRange> range = FindBrowserEntryName(text);
    // An empty string signals refusal; a renamed entry always holds at least its group header, so
    // the two cannot be confused.
    if (!value || !range)
        return std::string();
    return text.substr(0, range->begin) + *value + text.substr(range->end);
}

std::string KeepBrowserMenuEntryName(const std::string& existing, const std::string& fresh)
{
    const std::optional<ValueRange> kept = FindBrowserEntryName(existing);
    const std::optional<ValueRange> range = FindBrowserEntryName(fresh);
    // An empty kept Name (begin equal to end) is not carried over, so the fresh name stays.
    if (!kept || !range || kept->begin == kept->end)
        return fresh;
    // The existing value's bytes are copied verbatim without re-escaping, since they were already
    // a valid entry value.
    return fresh.substr(0, range->begin) + existing.substr(kept->begin, kept->end - kept->begin) +
           fresh.substr(range->end);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text, unsigned mode)
{
    // mkostemp replaces the six Xs and creates the file exclusively, next to the entry, so the
    // rename stays within one filesystem.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The final permission bits are set on the descriptor before any text is written into it.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t done = 0;
    // Partial writes are continued; a zero-byte write counts as a failure so the loop cannot spin.
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // fsync and close run even after a failed write, so the descriptor is always released; their
    // results join ok.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // Any failure removes the temporary file, and the entry is left as it was.
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

EntryRename RenameBrowserMenuEntry(const std::string& name)
{
    const std::string folder = DesktopEntryFolder();
    if (folder.empty())
        return EntryRename::Missing;
    const std::string path = folder + "/" + kDesktopEntryFile;
    std::string text;
    unsigned mode = 0;
    // Absent is Missing; a link, another owner's file or an oversized file is Untouched; an I/O
    // error is Failed.
    switch (ReadOwnFile(path, text, mode)) {
    case ReadResult::Read: break;
    case ReadResult::Missing: return EntryRename::Missing;
    case ReadResult::NotOurs: return EntryRename::Untouched;
    case ReadResult::Failed: return EntryRename::Failed;
    }
    const std::string renamed = WithBrowserMenuEntryName(text, name);
    if (renamed.empty())
        return EntryRename::Untouched;
    // When the entry already holds the name, nothing is written.
    if (renamed == text)
        return EntryRename::Unchanged;
    return ReplaceFileAtomically(path, renamed, mode) ? EntryRename::Renamed : EntryRename::Failed;
}
