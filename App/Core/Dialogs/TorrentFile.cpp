/*
 * Reads a .torrent file far enough to get the torrent's name and its file paths. ReadTorrentFile
 * opens only a regular file, limits its size, reads it whole and passes the bytes to ParseTorrent.
 * Bencode is a cursor over those bytes: after the first error it keeps that reason and jumps to
 * the end, so every later call fails too. ParseTorrent walks the top dictionary, reads the first
 * "info" key with ReadInfo and skips the other values. It clears the partial content on any
 * failure.
 */
#include "App/Core/Dialogs/TorrentFile.h"

#include "platform/Utf16.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using R = TorrentReadResult;

// A walk over bencode that keeps only what it is asked for.
class Bencode {
public:
    explicit Bencode(std::string_view bytes) : m_p(bytes.data()), m_End(bytes.data() + bytes.size())
    {
    }

    R Fail() const { return m_Fail; }
    bool Peek(char c) const { return m_p < m_End && *m_p == c; }
    bool Take(char c)
    {
        if (!Peek(c))
            return Error(R::Malformed);
        ++m_p;
        return true;
    }
    bool AtEnd() const { return m_p >= m_End; }

    // Reads "<length>:<bytes>"; for example, "4:spam" gives "spam" as a view into the input, not a
    // copy.
    bool String(std::string_view& out)
    {
        uint64_t length = 0;
        int digits = 0;
        while (m_p < m_End && *m_p >= '0' && *m_p <= '9') {
            // A length past the input is refused before it can overflow.
            length = length * 10 + static_cast<uint64_t>(*m_p - '0');
            // After each digit the length is checked against the remaining bytes, and at most 10
            // digits are taken, so the value stays far below the uint64_t limit.
            if (++digits > 10 || length > static_cast<uint64_t>(m_End - m_p))
                return Error(R::Malformed);
            ++m_p;
        }
        // For example, "4:sp" with only two bytes after the colon is Malformed.
        if (digits == 0 || !Take(':') || length > static_cast<uint64_t>(m_End - m_p))
            return Error(R::Malformed);
        out = std::string_view(m_p, static_cast<size_t>(length));
        m_p += length;
        return true;
    }

    // The value is only checked, never kept: an optional minus sign, 1 to 20 digits, then "e".
    // "i42e" passes; "ie" and "i-e" fail.
    bool Integer()
    {
        if (!Take('i'))
            return false;
        if (Peek('-'))
            ++m_p;
        const char* start = m_p;
        while (m_p < m_End && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        if (m_p == start || m_p - start > 20)
            return Error(R::Malformed);
        return Take('e');
    }

    bool Skip(int depth)
    {
        // Each nested list or dictionary adds one level, so deep nesting ends with TooDeep, not
        // deep recursion.
        if (depth > kTorrentMaxDepth)
            return Error(R::TooDeep);
        if (AtEnd())
            return Error(R::Malformed);
        std::string_view ignored;
        switch (*m_p) {
        case 'i': return Integer();
        case 'l':
            ++m_p;
            // Truncated input ends the loop too: Skip then meets AtEnd and records Malformed.
            while (!Peek('e'))
                if (!Skip(depth + 1))
                    return false;
            return Take('e');
        case 'd':
            ++m_p;
            while (!Peek('e'))
                if (!String(ignored) || !Skip(depth + 1))
                    return false;
            return Take('e');
        default: return String(ignored);
        }
    }

    bool Error(R why)
    {
        // Only the first reason is kept.
        if (m_Fail == R::Ok)
            m_Fail = why;
        // Moving to the end makes every later Peek false and every Take fail, so all loops end.
        m_p = m_End;
        return false;
    }

private:
    const char* m_p;
    const char* m_End;
    R m_Fail = R::Ok;
};

// Names are UTF-8 by convention only: older tools wrote the maker's own code page. A byte that
// is not UTF-8 shows as U+FFFD; the torrent stays usable, since the NAS gets the file itself.
wxString Utf8(std::string_view text) { return trevlo::FromUtf8Leniently(text.data(), text.size()); }

// A "path" list: its parts joined by "/".
bool ReadPath(Bencode& b, wxString& path)
{
    if (!b.Take('l'))
        return false;
    std::string joined;
    std::string_view part;
    while (!b.Peek('e')) {
        if (!b.String(part))
            return false;
        if (!joined.empty())
            joined += '/';
        joined.append(part);
    }
    // For example, the parts "dir" and "a.txt" become "dir/a.txt".
    path = Utf8(joined);
    return b.Take('e');
}

// One entry of "files": its path ("path.utf-8" preferred).
bool ReadFileEntry(Bencode& b, wxString& path)
{
    if (!b.Take('d'))
        return false;
    wxString plain, utf8;
    std::string_view key;
    while (!b.Peek('e')) {
        if (!b.String(key))
            return false;
        if (key == "path" || key == "path.utf-8") {
            // When both keys are present, "path.utf-8" wins unless it came out empty.
            if (!ReadPath(b, key == "path" ? plain : utf8))
                return false;
        } else if (!b.Skip(3)) {
            return false;
        }
    }
    path = utf8.empty() ? plain : utf8;
    return b.Take('e');
}

bool ReadInfo(Bencode& b, TorrentContent& content, bool& multiFile)
{
    if (!b.Take('d'))
        return false;
    wxString plainName, utf8Name;
    std::string_view key, text;
    while (!b.Peek('e')) {
        if (!b.String(key))
            return false;
        if (key == "name" || key == "name.utf-8") {
            if (!b.String(text))
                return false;
            (key == "name" ? plainName : utf8Name) = Utf8(text);
        } else if (key == "files") {
            multiFile = true;
            if (!b.Take('l'))
                return false;
            while (!b.Peek('e')) {
                // The cap is checked before each entry, so at most kTorrentMaxFiles paths are
                // stored.
                if (content.files.size() >= kTorrentMaxFiles)
                    return b.Error(R::TooManyFiles);
                wxString path;
                if (!ReadFileEntry(b, path))
                    return false;
                content.files.push_back(path);
            }
            if (!b.Take('e'))
                return false;
        } else if (!b.Skip(2)) {
            return false;
        }
    }
    content.strName = utf8Name.empty() ? plainName : utf8Name;
    return b.Take('e');
}

} // namespace

TorrentReadResult ParseTorrent(std::string_view bytes, TorrentContent& content)
{
    content = TorrentContent();
    Bencode b(bytes);
    bool haveInfo = false, multiFile = false;
    std::string_view key;
    // A first byte other than "d" records Malformed here.
    if (b.Take('d')) {
        while (!b.Peek('e')) {
            if (!b.String(key))
                break;
            // A second "info" key is skipped like any other.
            if (key == "info" && !haveInfo) {
                haveInfo = true;
                if (!ReadInfo(b, content, multiFile))
                    break;
            } else if (!b.Skip(1)) {
                break;
            }
        }
        // The closing "e" is required; a missing one records Malformed.
        b.Take('e');
    }
    if (b.Fail() != R::Ok) {
        const R why = b.Fail();
        // Partial results are dropped, so the caller never sees half a list.
        content = TorrentContent();
        return why;
    }
    // A multi-file torrent whose list holds no file has nothing to download.
    if (!haveInfo || content.strName.empty() || (multiFile && content.files.empty())) {
        content = TorrentContent();
        return R::Malformed;
    }
    if (!multiFile)
        content.files.push_back(content.strName);
    return R::Ok;
}

TorrentReadResult ReadTorrentFile(const wxString& path, TorrentContent& content)
{
    content = TorrentContent();
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
    const int fd = open(path.utf8_str().data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return R::CannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return R::CannotOpen;
    }
    // An oversized file is refused before any byte is read.
    if (static_cast<uint64_t>(st.st_size) > kTorrentMaxBytes) {
        close(fd);
        return R::TooLarge;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read error ends the read as CannotOpen, with nothing parsed.
        if (n < 0) {
            close(fd);
            return R::CannotOpen;
        }
        if (n == 0)
            break;
        // The file may grow while it is read; the limit holds for what is read.
        if (bytes.size() + static_cast<size_t>(n) > kTorrentMaxBytes) {
            close(fd);
            return R::TooLarge;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ParseTorrent(bytes, content);
}
