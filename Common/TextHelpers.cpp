/*
 * Text helpers for the client programs. They check pasted links and lower-case their scheme,
 * format byte sizes and durations without the locale, percent-decode text and escape query pairs,
 * resolve a host to a dotted IPv4 address, and find which mounted SMB share serves a Windows-style
 * server path. Private helpers in the anonymous namespace fold ASCII case and undo the octal
 * escapes of a mount table and the URI escapes of gvfs folder names. The link functions build on
 * one another: TakeDownloadLink runs TakeSingleLine, NormalizeUrlScheme and HasControlCharacter in
 * that order, and SplitUrlList runs the last two on each line.
 */
#include "Common/TextHelpers.h"

#include "platform/HexDigit.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Case folding of ASCII letters only: a link scheme or a server name must never match through
// the case rules of some other script.
wxUniChar AsciiLower(wxUniChar c)
{
    const auto v = c.GetValue();
    // Only 'A' to 'Z' move up by 32. For example, 'Q' becomes 'q', while a digit or an accented
    // letter is returned unchanged.
    return (v >= 'A' && v <= 'Z') ? wxUniChar(v - 'A' + 'a') : c;
}

bool StartsWithNoCase(const wxString& text, const wxString& prefix)
{
    if (text.length() < prefix.length())
        return false;
    auto t = text.begin();
    for (auto p = prefix.begin(); p != prefix.end(); ++p, ++t) {
        if (AsciiLower(*t) != AsciiLower(*p))
            return false;
    }
    return true;
}

// True for a U+0000 anywhere in the text. It is checked before the text becomes a C string, where
// everything after it would be lost.
bool HasEmbeddedNul(const wxString& text) { return text.find(wxUniChar(0)) != wxString::npos; }

// The kernel writes space, tab, newline and backslash in a mount table field as "\" and three
// octal digits. Anything else after a backslash is kept as it is.
std::string DecodeMountField(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The three digits must all exist, so a "\04" at the very end of the field is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit is limited to 0 to 3 so the value fits in a byte. "\040" gives 4*8 =
            // 32, a space, and "\134" gives 64+24+4 = 92, a backslash.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0')));
                // This skips the three digits; the loop's own increment then moves past the last
                // one.
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

wxString ServerPartOf(const wxString& path)
{
    // The path must start with two backslashes. "\\nas\share\dir" gives "\\nas", "\\nas" alone
    // gives the whole path, and anything else gives an empty string.
    if (!path.StartsWith(wxS("\\\\")))
        return wxString();
    // The search starts after the leading "\\" so those two characters are not found again.
    const size_t next = path.find(wxUniChar('\\'), 2);
    return next == wxString::npos ? path : path.Left(next);
}

// A gvfs value is URI-escaped ("%20" for a blank, "%2C" for a comma); an escape that is not two
// hex digits is kept as it is.
std::string DecodeGvfsValue(const std::string& value)
{
    using trevlo::HexDigitValue;
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // The test i + 2 < size makes sure both digits exist. "%2C" decodes to 2*16+12 = 44, a
        // comma, while "%G1" or a trailing "%2" is copied unchanged.
        if (value[i] == '%' && i + 2 < value.size() && HexDigitValue(value[i + 1]) >= 0 &&
            HexDigitValue(value[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(value[i]);
    }
    return out;
}

// The share a gvfs mount directory stands for ("smb-share:server=nas,share=public,user=bob"),
// as "\\nas\public"; empty for any other kind of mount or a name without server or share.
wxString GvfsShareOf(const std::string& name)
{
    static const std::string kPrefix = "smb-share:";
    // This compares only the first ten characters, so a shorter or different name simply fails the
    // test.
    if (name.compare(0, kPrefix.size(), kPrefix) != 0)
        return wxString();
    std::string server, share;
    std::istringstream items(name.substr(kPrefix.size()));
    std::string item;
    // Items are split at commas, and an item without "=" is skipped. When a key repeats, its last
    // value wins.
    while (std::getline(items, item, ',')) {
        // The key ends at the first "=", so a value may itself hold "=" after decoding.
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = item.substr(0, eq);
        if (key == "server")
            server = DecodeGvfsValue(item.substr(eq + 1));
        else if (key == "share")
            share = DecodeGvfsValue(item.substr(eq + 1));
    }
    // Both parts are needed; a name such as "smb-share:server=nas" gives an empty result.
    if (server.empty() || share.empty())
        return wxString();
    const wxString s = wxString::FromUTF8(server), sh = wxString::FromUTF8(share);
    if (s.empty() || sh.empty())
        return wxString(); // not valid UTF-8
    return wxS("\\\\") + s + wxS("\\") + sh;
}

// The user's gvfs mounts: "$XDG_RUNTIME_DIR/gvfs", or the runtime folder systemd makes.
wxString DefaultGvfsDir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used. When it is unset, empty or relative, the uid's
    // folder is used instead; uid 1000 gives "/run/user/1000/gvfs".
    if (runtime && *runtime == '/')
        return wxString::FromUTF8(runtime) + wxS("/gvfs");
    return wxString::Format(wxS("/run/user/%u/gvfs"), static_cast<unsigned>(getuid()));
}

constexpr const char* kUnitNames[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
// This is nine, so index 8 (YB) is the highest unit FormatByteSize can reach.
constexpr int kUnitCount = static_cast<int>(std::size(kUnitNames));
// At 20 decimals the widest text (20 integer digits, the point and 20 decimals) is 41 characters,
// inside FormatByteSize's 64-character buffer.
constexpr int kMaxDecimals = 20;

} // namespace

int NormalizeUrlScheme(wxString& url)
{
    // The three prefixes cannot overlap, so at most one of them matches.
    static const wxString kSchemes[] = {wxS("http://"), wxS("ftp://"), wxS("magnet:")};
    for (const wxString& scheme : kSchemes) {
        if (StartsWithNoCase(url, scheme)) {
            url = scheme + url.Mid(scheme.length());
            return 1;
        }
    }
    return 0;
}

bool HasControlCharacter(const wxString& text)
{
    // Characters above 0x7F, including 0x80 to 0x9F, are not counted.
    for (wxUniChar c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

int SplitUrlList(const wxString& text, int& count, std::vector<wxString>& urls)
{
    // Only count is reset. urls is appended to, so entries it held before the call stay in front
    // of the new ones.
    count = 0;
    size_t start = 0;
    while (start < text.length()) {
        // Each "\r" and "\n" ends a line on its own, so "\r\n" leaves an empty line between them,
        // which the empty test skips.
        size_t end = text.find_first_of(wxS("\r\n"), start);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.Mid(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (!NormalizeUrlScheme(line) || HasControlCharacter(line))
            return 0;
        urls.push_back(line);
        ++count;
    }
    return 1;
}

bool TakeSingleLine(wxString& text)
{
    const size_t first = text.find_first_not_of(wxS("\r\n"));
    // A text that is empty or only line ends becomes empty and counts as one line;
    // TakeDownloadLink then refuses it for lacking a scheme.
    if (first == wxString::npos) {
        text.clear();
        return true;
    }
    const size_t last = text.find_last_not_of(wxS("\r\n"));
    text = text.Mid(first, last - first + 1);
    // The text is already trimmed when false comes back, so callers wanting the original must keep
    // a copy, as TakeDownloadLink does.
    return text.find_first_of(wxS("\r\n")) == wxString::npos;
}

bool TakeDownloadLink(wxString& link)
{
    // The checks run on a copy, so link is written only when all three pass.
    wxString taken = link;
    if (!TakeSingleLine(taken) || !NormalizeUrlScheme(taken) || HasControlCharacter(taken))
        return false;
    link = taken;
    return true;
}

bool ResolveHostToDottedIp(const wxString& host, wxString& dottedIp)
{
    // A NUL inside the name would make the lookup resolve only the part before it.
    if (host.empty() || HasEmbeddedNul(host))
        return false;
    // A non-empty host whose UTF-8 form comes out empty is refused too, before any lookup is made.
    const wxScopedCharBuffer name = host.utf8_str();
    if (name.length() == 0)
        return false;

    addrinfo hints{};
    // Only IPv4 answers are asked for; a host with only IPv6 addresses fails.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;

    bool ok = false;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        // This takes the first entry that is IPv4 and whose address is at least as long as a
        // sockaddr_in.
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr &&
            ai->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            // s_addr is in network byte order, so its bytes in memory order are a, b, c and d of
            // "a.b.c.d".
            const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr.s_addr);
            dottedIp.Printf(wxS("%d.%d.%d.%d"), b[0], b[1], b[2], b[3]);
            ok = true;
            break;
        }
    }
    // The list is freed whether or not an entry was used; dottedIp is written only when ok becomes
    // true.
    freeaddrinfo(found);
    return ok;
}

uint32_t FindConnectedShare(const wxString& path, wxString& remoteName)
{
    // This reads the process's own mount table and the user's gvfs folder.
    return FindConnectedShare(path, remoteName, wxS("/proc/self/mounts"), DefaultGvfsDir());
}

uint32_t FindConnectedShare(const wxString& path, wxString& remoteName, const wxString& mountsFile,
                            const wxString& gvfsDir)
{
    // A path not starting with "\\" gives an empty server part, which every non-empty remote name
    // matches.
    const wxString server = ServerPartOf(path);
    bool found = false;
    wxString lastMatch;
    // Each later match overwrites lastMatch, so the order of the two scans below decides the
    // result.
    auto consider = [&](const wxString& remote) {
        if (!remote.empty() && StartsWithNoCase(remote, server)) {
            lastMatch = remote;
            found = true;
        }
    };

    // Shares the kernel mounted (mount.cifs, fstab).
    std::ifstream in(mountsFile.utf8_str().data());
    std::string line;
    // A mount table that cannot be opened fails this test at once, so the gvfs scan alone decides.
    while (in && std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, target, fsType;
        // These are the first three blank-separated fields: source, mount point and file system
        // type.
        if (!(fields >> source >> target >> fsType))
            continue;
        if (fsType != "cifs" && fsType != "smb3")
            continue;
        // Octal escapes are undone before the UTF-8 conversion, so "//nas/my\040share" becomes
        // "//nas/my share".
        wxString remote = wxString::FromUTF8(DecodeMountField(source));
        if (remote.empty())
            continue; // empty, or not valid UTF-8
        // "//nas/share" becomes "\\nas\share", the same form as the path and the gvfs names.
        remote.Replace(wxS("/"), wxS("\\"));
        consider(remote);
    }

    // Shares the desktop mounted for the user (GIO/gvfs), in a fixed order.
    if (!gvfsDir.empty()) {
        std::error_code error;
        std::vector<std::string> names;
        // With an error code no exception is thrown. A missing folder gives no names, and an error
        // part way stops the listing with what was gathered.
        for (std::filesystem::directory_iterator it(gvfsDir.utf8_string(), error), end;
             !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        // Sorting by name keeps the last match from depending on the order the directory lists its
        // entries.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            consider(GvfsShareOf(name));
    }

    if (!found)
        return kShareNotFound;
    // remoteName is touched only here, on success.
    remoteName = lastMatch;
    return 0;
}

int IsTorrentFile(const wxString& path)
{
    if (HasEmbeddedNul(path))
        return 0; // no file can have such a name
    struct stat st {};
    // Only ENOENT and ENOTDIR mean the file is absent; any other stat failure falls through to the
    // name test.
    if (stat(path.utf8_str().data(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    // This finds the last "." anywhere in the path: "a.TORRENT" gives ".TORRENT", which matches
    // once lowered.
    const size_t dot = path.find_last_of(wxUniChar('.'));
    if (dot == wxString::npos)
        return 0;
    return path.Mid(dot).Lower() == wxS(".torrent") ? 1 : 0;
}

size_t FormatByteSize(uint64_t value, int unitIndex, int mode, wchar_t* out, size_t room)
{
    // An out-of-range starting unit is pulled back to B or YB.
    int unit = std::clamp(unitIndex, 0, kUnitCount - 1);
    double amount = static_cast<double>(value);
    // The test is strictly greater than: 1024 stays "1024 B", while 1536 becomes 1.5 and, with
    // mode 1, "1.5 KB". YB is never divided further.
    while (amount > 1024.0 && unit < kUnitCount - 1) {
        amount /= 1024.0;
        ++unit;
    }
    const int decimals = std::clamp(mode, 0, kMaxDecimals);

    // to_chars never looks at the locale, unlike printf's "%f".
    char digits[64];
    const auto res =
        std::to_chars(digits, digits + sizeof(digits), amount, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return 0; // cannot happen for a 64-bit value and at most 20 decimals
    size_t length = 0;
    // Characters past room are dropped silently, and the returned length counts only those
    // written.
    auto put = [&](char c) {
        if (length < room)
            out[length++] = static_cast<unsigned char>(c);
    };
    for (const char* c = digits; c < res.ptr; ++c)
        put(*c);
    put(' ');
    for (const char* c = kUnitNames[unit]; *c; ++c)
        put(*c);
    return length;
}

void FormatByteSize(uint64_t value, int unitIndex, int mode, wxString& text)
{
    wchar_t whole[kByteSizeRoom];
    // The buffer has no terminator, so the text takes exactly the returned length.
    text.assign(whole, FormatByteSize(value, unitIndex, mode, whole, kByteSizeRoom));
}

wxString AsciiText(const char* text, size_t length)
{
    wchar_t wide[64];
    // Longer text goes through FromAscii; shorter text is widened in the stack buffer.
    if (length > std::size(wide))
        return wxString::FromAscii(text, length);
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return wxString(wide, length);
}

void FormatDuration(const wxString& secondsText, wxString& text)
{
    uint64_t seconds = 0;
    auto it = secondsText.begin();
    const auto end = secondsText.end();
    // Only spaces and tabs are skipped, and then at most one '+'. A '-' stops the digit loop at
    // once, so a negative number reads as 0.
    while (it != end && (*it == ' ' || *it == '\t'))
        ++it;
    if (it != end && *it == '+')
        ++it;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; it != end && *it >= '0' && *it <= '9'; ++it) {
        const uint64_t digit = static_cast<uint64_t>(wxUniChar(*it).GetValue() - '0');
        // This tests before multiplying whether seconds*10+digit would pass the 64-bit maximum, so
        // the value is capped rather than wrapped.
        if (seconds > (kMax - digit) / 10) {
            seconds = kMax;
            break;
        }
        seconds = seconds * 10 + digit;
    }

    // For example, 90061 seconds is 1 day, 1 hour, 1 minute and 1 second: "1 day(s) 01:01:01".
    const uint64_t days = seconds / 86400;
    const unsigned hours = static_cast<unsigned>(seconds % 86400 / 3600);
    const unsigned minutes = static_cast<unsigned>(seconds % 3600 / 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%" PRIu64 " day(s) %02u:%02u:%02u", days, hours, minutes,
                  secs);
    text = wxString::FromAscii(buf);
}

int IsNumericText(const wxString& text)
{
    for (wxUniChar c : text) {
        // Only the characters are checked, not their order, so "1.2.3" and "..." also give 1.
        if (!((c >= '0' && c <= '9') || c == '.'))
            return 0;
    }
    return 1;
}

bool PercentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters, so "ab%4" is refused.
        if (i + 2 >= text.size())
            return false;
        const int high = trevlo::HexDigitValue(text[i + 1]);
        const int low = trevlo::HexDigitValue(text[i + 2]);
        // "%41" gives 4*16+1 = 65, 'A'. A zero byte is refused so the result holds no NUL.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        // On any false return out keeps what was decoded before the broken escape.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

void AppendQueryPair(wxString& run, const char* name, const wxString& value)
{
    // The name goes in unescaped; only the value is escaped.
    run += name;
    run += '=';
    for (const wxUniChar c : value) {
        switch (c.GetValue()) {
        // "a&b=c%" becomes "a%26b%3Dc%25"; every other character, ASCII or not, is appended as it
        // is.
        case '%': run += "%25"; break;
        case '&': run += "%26"; break;
        case '=': run += "%3D"; break;
        default: run += c; break;
        }
    }
    // Every pair ends with '&', so the finished run also ends with one.
    run += '&';
}
