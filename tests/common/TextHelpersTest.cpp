/*
 * Table-driven checks of the text helpers: URL scheme normalizing and line splitting, host lookup,
 * mapping network paths to mounted shares through a mount table and a gvfs folder, torrent file
 * detection, and byte size and duration formatting. Each case gives a helper its input and
 * compares both the return value and the text or list it writes back. Outputs start from a value
 * such as "unchanged", "old" or 99, so a case can tell whether the helper touched them.
 * File-system cases build their inputs inside a fresh TempDir per case, so no case sees another's
 * files.
 */
#include "Common/TextHelpers.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using trevlo::test::TempDir;

// Builds a wxString from UTF-8 bytes, so the non-ASCII cases reach the helpers as written whatever
// the current locale is.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// Writes in binary mode so "\r\n" and every other byte land in the file unchanged. A failing
// ASSERT here leaves only this helper, and the calling test carries on.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// ---------------------------------------------------------------------------------------------

struct SchemeCase {
    const char* input;
    int result;
    const char* output;
};

TEST(TextHelpersTest, NormalizeUrlSchemeAcceptsOnlyHttpFtpMagnet)
{
    const SchemeCase cases[] = {
        {"HTTP://Example.COM/A.iso", 1, "http://Example.COM/A.iso"},
        {"FTP://Host/Dir/File", 1, "ftp://Host/Dir/File"},
        {"MAGNET:?xt=urn:btih:ABCDEF", 1, "magnet:?xt=urn:btih:ABCDEF"},
        {"hTtP://x", 1, "http://x"},
        {"http://", 1, "http://"},
        {"https://example.com/a", 0, "https://example.com/a"},
        {"HTTPS://example.com/a", 0, "HTTPS://example.com/a"},
        {"example.com/file.zip", 0, "example.com/file.zip"},
        {" http://x", 0, " http://x"},
        {"http:/x", 0, "http:/x"},
        {"magnet", 0, "magnet"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        wxString url = U(c.input);
        EXPECT_EQ(NormalizeUrlScheme(url), c.result) << c.input;
        EXPECT_EQ(url, U(c.output)) << c.input;
    }
}

struct SplitCase {
    const char* text;
    int result;
    std::vector<const char*> urls;
};

TEST(TextHelpersTest, SplitUrlListStopsAtFirstRefusedLine)
{
    const SplitCase cases[] = {
        {"http://a/1\nFTP://b/2\n\nmagnet:?xt=3", 1, {"http://a/1", "ftp://b/2", "magnet:?xt=3"}},
        {"http://a/1\nexample.com/2\nftp://b/3", 0, {"http://a/1"}},
        {"https://a\nhttp://b", 0, {}},
        {"", 1, {}},
        {"\n\n\n", 1, {}},
        {"http://a\n", 1, {"http://a"}},
        // Windows and old Mac line ends end a line as "\n" does, and stay out of the links.
        {"HTTP://a\r\nhttp://b\r\n", 1, {"http://a", "http://b"}},
        {"\r\nhttp://b", 1, {"http://b"}},
        {"http://a\rftp://b\r\r\nmagnet:?c", 1, {"http://a", "ftp://b", "magnet:?c"}},
        {"http://a\r\nexample.com\r\n", 0, {"http://a"}},
        // A control character inside a line is no part of a link: the line is refused.
        {"http://a\nhttp://b\tc\nftp://d", 0, {"http://a"}},
        {"http://a/\x1b[31m", 0, {}},
    };
    for (const auto& c : cases) {
        // Starts at 99 so the check below proves count is always overwritten with the number of
        // links taken, also on refusal and on empty text.
        int count = 99;
        std::vector<wxString> urls;
        EXPECT_EQ(SplitUrlList(U(c.text), count, urls), c.result) << c.text;
        ASSERT_EQ(urls.size(), c.urls.size()) << c.text;
        EXPECT_EQ(count, static_cast<int>(c.urls.size())) << c.text;
        for (size_t i = 0; i < urls.size(); ++i)
            EXPECT_EQ(urls[i], U(c.urls[i])) << c.text << " #" << i;
    }
}

// TakeSingleLine reports true when the text holds at most one line, and then strips the CR and LF
// characters around it. Text with two lines returns false and is left untouched, including the
// inner "\r\n".
TEST(TextHelpersTest, ASingleLineLosesTheLineEndsAroundIt)
{
    const struct {
        const char* text;
        bool single;
        const char* line;
    } cases[] = {
        {"http://a/b\r\n", true, "http://a/b"},
        {"\nhttp://a/b\r", true, "http://a/b"},
        {"http://a/b", true, "http://a/b"},
        {"\r\n", true, ""},
        {"http://a\r\nhttp://b", false, "http://a\r\nhttp://b"},
        {" http://a ", true, " http://a "}, // only line ends go
    };
    for (const auto& c : cases) {
        wxString text = U(c.text);
        EXPECT_EQ(TakeSingleLine(text), c.single) << c.text;
        EXPECT_EQ(text, U(c.line)) << c.text;
    }
}

// The list is appended to, not cleared, while count reports only this call's links: one taken, two
// held.
TEST(TextHelpersTest, SplitUrlListAppendsToWhatTheListHeld)
{
    std::vector<wxString> urls{wxS("ftp://kept")};
    int count = 0;
    EXPECT_EQ(SplitUrlList(wxS("http://new"), count, urls), 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], wxS("ftp://kept"));
    EXPECT_EQ(urls[1], wxS("http://new"));
}

// ---------------------------------------------------------------------------------------------

TEST(TextHelpersTest, ResolveHostToDottedIpLoopbackOnly)
{
    wxString ip;
    ASSERT_TRUE(ResolveHostToDottedIp(wxS("127.0.0.1"), ip));
    EXPECT_EQ(ip, wxS("127.0.0.1"));

    ip.clear();
    // For "localhost" only the "127." prefix is checked, so any loopback address the resolver
    // gives passes.
    ASSERT_TRUE(ResolveHostToDottedIp(wxS("localhost"), ip));
    EXPECT_TRUE(ip.StartsWith(wxS("127."))) << ip;

    // Refused before any lookup, and the output is left alone.
    ip = wxS("unchanged");
    EXPECT_FALSE(ResolveHostToDottedIp(wxString(), ip));
    // The length 14 keeps the NUL and the text after it inside the wxString, so the helper sees
    // more than a dotted address and must refuse it.
    EXPECT_FALSE(ResolveHostToDottedIp(wxString(wxS("127.0.0.1\0evil"), 14), ip));
    EXPECT_EQ(ip, wxS("unchanged"));
}

// ---------------------------------------------------------------------------------------------

struct ShareCase {
    const char* name;
    const char* mounts;
    const char* path;
    uint32_t result;
    const char* remote; // expected remote name; "unchanged" when not found
};

// Servers match without regard to case, and the last matching cifs or smb3 line wins whatever
// share the path names. For \\nas\share\dir the mixed table yields "my files", decoded from \040,
// not "share". Lines of other file system types are skipped even in //server/share form, and the
// remote name is built with backslashes.
TEST(TextHelpersTest, FindConnectedShareReadsCifsMounts)
{
    const char* mixed = "sysfs /sys sysfs rw,nosuid 0 0\n"
                        "//nas/public /mnt/pub cifs rw,vers=3.0 0 0\n"
                        "//NAS/share /mnt/share cifs rw 0 0\n"
                        "//nas/my\\040files /mnt/my\\040files smb3 rw 0 0\n"
                        "//nas/ghost /mnt/ghost nfs4 rw 0 0\n"
                        "nas:/export /mnt/nfs nfs rw 0 0\n"
                        "//other/share /mnt/other cifs rw 0 0\n";
    // In the broken case the last line has only three fields yet still counts. There \999 is no
    // octal escape and stays as written, while \134 becomes a backslash.
    const ShareCase cases[] = {
        {"connection in capitals", "//NAS/share /mnt/s cifs rw 0 0\n", "\\\\nas\\share\\dir", 0,
         "\\\\NAS\\share"},
        {"last match, escape decoded, nfs ignored", mixed, "\\\\nas\\share\\dir", 0,
         "\\\\nas\\my files"},
        {"server part only", mixed, "\\\\NAS", 0, "\\\\nas\\my files"},
        {"other server", mixed, "\\\\other\\x", 0, "\\\\other\\share"},
        {"unknown server", mixed, "\\\\nowhere\\share", kShareNotFound, "unchanged"},
        {"only non-smb mounts", "//nas/a /mnt/a nfs rw 0 0\nproc /proc proc rw 0 0\n", "\\\\nas\\a",
         kShareNotFound, "unchanged"},
        {"empty table", "", "\\\\nas\\a", kShareNotFound, "unchanged"},
        // A path that is not of the \\server form has an empty server part: every share matches.
        {"not a network path", mixed, "C:\\data", 0, "\\\\other\\share"},
        {"broken lines and escapes",
         "\n//nas/short\n//nas/a\\04 /m cifs rw 0 0\n//nas/b\\999\\134x /m cifs\n", "\\\\nas", 0,
         "\\\\nas\\b\\999\\x"},
        {"tab and backslash escapes", "//nas/t\\011ab\\134sub /m cifs rw 0 0", "\\\\nas", 0,
         "\\\\nas\\t\tab\\sub"},
        {"invalid UTF-8 source skipped", "//nas/\xff\xfe /m cifs rw 0 0\n", "\\\\nas",
         kShareNotFound, "unchanged"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string table = dir.File("mounts");
        WriteFile(table, c.mounts);
        wxString remote = wxS("unchanged");
        // A return of 0 means found, with remote filled in. kShareNotFound leaves remote as the
        // caller had it.
        EXPECT_EQ(FindConnectedShare(U(c.path), remote, wxString::FromUTF8(table)), c.result)
            << c.name;
        EXPECT_EQ(remote, U(c.remote)) << c.name;
    }
}

// Besides the kernel table, a gvfs folder is read whose subfolder names describe mounted shares.
// Only "smb-share:" names with a non-empty server and share count. Keys may come in any order and
// %-escapes are decoded, so "my%20files%2Cold" gives "my files,old". The server is written as the
// folder spells it ("NAS.local") but matched without regard to case.
TEST(TextHelpersTest, FindConnectedShareReadsGvfsMounts)
{
    struct GvfsCase {
        const char* name;
        const char* mounts;                  // kernel mount table
        std::vector<const char*> gvfsMounts; // folder names in the gvfs folder
        const char* path;
        uint32_t result;
        const char* remote;
    };
    // In the kernel-plus-gvfs case, the result "b" over "kernel" and "a" agrees with gvfs entries
    // being taken after the kernel lines, in name order, with the last match winning. A malformed
    // escape such as "%zz" is kept as written.
    const GvfsCase cases[] = {
        {"gvfs share",
         "",
         {"smb-share:server=nas,share=public"},
         "\\\\NAS\\public\\dir",
         0,
         "\\\\nas\\public"},
        {"keys in any order, escapes decoded",
         "",
         {"smb-share:domain=WG,server=NAS.local,share=my%20files%2Cold,user=bob"},
         "\\\\nas.local\\x",
         0,
         "\\\\NAS.local\\my files,old"},
        {"other kinds of mount ignored",
         "",
         {"smb-server:server=nas", "sftp:host=nas,user=bob", "ftp:host=nas", "smb-share:server=nas",
          "smb-share:share=public", "smb-share:server=,share=x", "smb-share:server=nas,share="},
         "\\\\nas",
         kShareNotFound,
         "unchanged"},
        {"gvfs after kernel mounts, by name",
         "//nas/kernel /mnt/k cifs rw 0 0\n",
         {"smb-share:server=nas,share=b", "smb-share:server=nas,share=a"},
         "\\\\nas",
         0,
         "\\\\nas\\b"},
        {"kernel mount when gvfs has none of the server",
         "//nas/kernel /mnt/k cifs rw 0 0\n",
         {"smb-share:server=other,share=a"},
         "\\\\nas\\kernel",
         0,
         "\\\\nas\\kernel"},
        {"broken escape kept, invalid UTF-8 skipped",
         "",
         {"smb-share:server=nas,share=50%zz", "smb-share:server=nas,share=%ff%fe"},
         "\\\\nas",
         0,
         "\\\\nas\\50%zz"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string table = dir.File("mounts");
        WriteFile(table, c.mounts);
        const std::string gvfs = dir.File("gvfs");
        // Every case gets an existing gvfs folder, empty when it lists no mounts, so only the
        // check below the loop covers a missing one.
        std::filesystem::create_directory(gvfs);
        for (const char* name : c.gvfsMounts)
            std::filesystem::create_directory(gvfs + "/" + name);
        wxString remote = wxS("unchanged");
        EXPECT_EQ(FindConnectedShare(U(c.path), remote, wxString::FromUTF8(table),
                                     wxString::FromUTF8(gvfs)),
                  c.result)
            << c.name;
        EXPECT_EQ(remote, U(c.remote)) << c.name;
    }

    // No gvfs folder (no desktop session): the kernel mounts alone decide.
    TempDir dir;
    const std::string table = dir.File("mounts");
    WriteFile(table, "//nas/k /mnt/k cifs rw 0 0\n");
    wxString remote;
    // dir.File("no-gvfs") is never created, so the gvfs folder does not exist.
    EXPECT_EQ(FindConnectedShare(wxS("\\\\nas"), remote, wxString::FromUTF8(table),
                                 wxString::FromUTF8(dir.File("no-gvfs"))),
              0u);
    EXPECT_EQ(remote, wxS("\\\\nas\\k"));
}

TEST(TextHelpersTest, FindConnectedShareWithoutMountTable)
{
    TempDir dir;
    wxString remote = wxS("unchanged");
    // A mount table that cannot be opened means not found, and remote stays as given.
    EXPECT_EQ(FindConnectedShare(wxS("\\\\nas\\a"), remote, wxString::FromUTF8(dir.File("none"))),
              kShareNotFound);
    EXPECT_EQ(remote, wxS("unchanged"));

    // The real table of this machine: a server name no one uses is not found.
    EXPECT_EQ(FindConnectedShare(wxS("\\\\no-such-trevlo-server.invalid\\x"), remote),
              kShareNotFound);
}

// ---------------------------------------------------------------------------------------------

TEST(TextHelpersTest, IsTorrentFileNeedsExistingFileWithTorrentName)
{
    // A name ending in ".torrent" in any case is what counts. The contents do not decide, since
    // "x" passes, and a directory with that name also counts.
    TempDir dir;
    WriteFile(dir.File("a.TORRENT"), "d4:infoe");
    WriteFile(dir.File("noext"), "x");
    WriteFile(dir.File("b.torrent.txt"), "x");
    WriteFile(dir.File("c.torrent"), "x");
    ASSERT_EQ(mkdir(dir.File("d.torrent").c_str(), 0700), 0);

    struct Case {
        std::string path;
        int result;
    };
    // Only a path known to be absent, whether missing or lying under a regular file, gives 0. The
    // 300-character name is longer than common file systems allow for one name, so the lookup
    // fails for a reason other than absence.
    const Case cases[] = {
        {dir.File("a.TORRENT"), 1},
        {dir.File("c.torrent"), 1},
        {dir.File("noext"), 0},
        {dir.File("b.torrent.txt"), 0},
        {dir.File("missing.torrent"), 0},
        {dir.File("noext/under-a-file.torrent"), 0}, // a path through a file: not found
        {dir.File("d.torrent"), 1},
        {"", 0},
        // Failures other than "not found" leave the decision to the name.
        {dir.File(std::string(300, 'n') + ".torrent"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTorrentFile(wxString::FromUTF8(c.path)), c.result) << c.path;
}

// ---------------------------------------------------------------------------------------------

struct SizeCase {
    uint64_t value;
    int unit;
    int mode;
    const char* text;
};

TEST(TextHelpersTest, FormatByteSize)
{
    constexpr uint64_t kTB = uint64_t{1} << 40;
    const SizeCase cases[] = {
        {1024, 0, 1, "1024.0 B"},
        {1025, 0, 1, "1.0 KB"},
        {0, 0, 1, "0.0 B"},
        {1536, 0, 2, "1.50 KB"},
        {1536, 0, 3, "1.500 KB"},
        {1536, 0, 0, "2 KB"},
        {1536, 1, 1, "1.5 MB"},
        {3 * kTB / 2, 0, 1, "1.5 TB"},
        {1024 * kTB + 1, 0, 1, "1.0 PB"},
        {std::numeric_limits<uint64_t>::max(), 0, 2, "16.00 EB"},
        {kTB, 6, 1, "1048576.0 YB"}, // stops at the last unit
        {1, -1, 1, "1.0 B"},
        {1, 99, 1, "1.0 YB"},
        {1, 0, -5, "1 B"},
        {1, 0, 1000, "1.00000000000000000000 B"},
    };
    for (const auto& c : cases) {
        wxString text;
        FormatByteSize(c.value, c.unit, c.mode, text);
        EXPECT_EQ(text, U(c.text)) << c.value << " " << c.unit << " " << c.mode;
    }
}

TEST(TextHelpersTest, FormatByteSizeIgnoresNumericLocale)
{
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "ru_RU.UTF-8"};
    // The text setlocale returns may be overwritten by the next call, so the current setting is
    // copied in order to restore it later.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // The first installed comma locale is used. For a missing one setlocale returns null and
        // changes nothing.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    wxString text;
    FormatByteSize(1536, 0, 2, text);
    // Restored right after the call, before checking, so the rest of the run keeps the locale it
    // had.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, wxS("1.50 KB")) << chosen;
}

// ---------------------------------------------------------------------------------------------

TEST(TextHelpersTest, FormatDuration)
{
    // The text is read as whole seconds. Leading blanks and one "+" are allowed, and reading stops
    // at the first non-digit, so "3600.9" is 3600 and "61 seconds" is 61. Text without leading
    // digits counts as 0. The result always replaces the old text.
    const std::pair<const char*, const char*> cases[] = {
        {"90061", "1 day(s) 01:01:01"},
        {"59", "0 day(s) 00:00:59"},
        {"0", "0 day(s) 00:00:00"},
        {"86399", "0 day(s) 23:59:59"},
        {"  +86400", "1 day(s) 00:00:00"},
        {"3600.9", "0 day(s) 01:00:00"},
        {"61 seconds", "0 day(s) 00:01:01"},
        // Garbage and negative text count as nothing.
        {"", "0 day(s) 00:00:00"},
        {"abc", "0 day(s) 00:00:00"},
        {"-5", "0 day(s) 00:00:00"},
        {"--5", "0 day(s) 00:00:00"},
        {"\xd9\xa1\xd9\xa2", "0 day(s) 00:00:00"}, // Arabic-Indic digits are not ours
        // Beyond 64 bits the count saturates instead of wrapping.
        {"18446744073709551615", "213503982334601 day(s) 07:00:15"},
        {"99999999999999999999999999", "213503982334601 day(s) 07:00:15"},
    };
    // Worked limit: 2^64−1 seconds is 213503982334601 days of 86400 seconds with 25215 seconds
    // left, which is 07:00:15. The longer number saturates to the same value.
    for (const auto& [input, expected] : cases) {
        wxString text = wxS("old");
        FormatDuration(U(input), text);
        EXPECT_EQ(text, U(expected)) << input;
    }
}

TEST(TextHelpersTest, IsNumericText)
{
    // Only ASCII digits and dots pass, in any amount and order. So empty text and "..." give 1,
    // while a letter, a minus sign, a space or a non-ASCII digit gives 0.
    const std::pair<const char*, int> cases[] = {
        {"192.168.0.1", 1}, {"8080", 1}, {"", 1},    {"...", 1},
        {"80a", 0},         {"-1", 0},   {"1 2", 0}, {"\xef\xbc\x98", 0}, // fullwidth 8
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(IsNumericText(U(input)), expected) << input;
}

} // namespace
