#include "platform/SettingsFile.h"
#include "tests/support/SettingsKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trevlo;
using trevlo::test::TempDir;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Runs `body` in a child process and returns a waitable pid; the child's exit code is 0 when
// `body` returned true.
template <class F> pid_t Spawn(F body)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

bool ExitedCleanly(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(SettingsFile, IntegersAndTextsAreKeptApart)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    const wxString key = "Software\\Test";
    const wxString unicode = wxString::FromUTF8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \"q\" \\ end");

    ASSERT_TRUE(file.WriteInt(key, "Number", 0xFFFFFFFFu));
    ASSERT_TRUE(file.WriteText(key, "Text", unicode));
    ASSERT_TRUE(file.WriteText(key, "Digits", "42"));
    ASSERT_TRUE(file.WriteText(key, "", "default value"));

    uint32_t n = 7;
    wxString text = "untouched";
    EXPECT_TRUE(file.ReadInt(key, "Number", n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_TRUE(file.ReadText(key, "Text", text));
    EXPECT_EQ(text, unicode);
    EXPECT_TRUE(file.ReadText(key, "", text));
    EXPECT_EQ(text, "default value");

    n = 7;
    text = "untouched";
    EXPECT_FALSE(file.ReadInt(key, "Digits", n)); // a text never reads as a number
    EXPECT_FALSE(file.ReadText(key, "Number", text));
    EXPECT_FALSE(file.ReadInt(key, "Missing", n));
    EXPECT_FALSE(file.ReadInt("Software\\Nowhere", "Number", n));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(text, "untouched");

    // Writing the other type replaces the value.
    ASSERT_TRUE(file.WriteInt(key, "Digits", 5));
    EXPECT_TRUE(file.ReadInt(key, "Digits", n));
    EXPECT_EQ(n, 5u);
    EXPECT_FALSE(file.ReadText(key, "Digits", text));

    // A text ends at its first NUL.
    ASSERT_TRUE(file.WriteText(key, "Cut", wxString("ab\0cd", 5)));
    EXPECT_TRUE(file.ReadText(key, "Cut", text));
    EXPECT_EQ(text, "ab");
}

TEST(SettingsFile, NamesAreFoundWithoutRegardToCaseAndKeepTheirSpelling)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    ASSERT_TRUE(file.WriteInt("Software\\Morvane\\Trevlo", "SocketPort", 1));
    ASSERT_TRUE(file.WriteInt("SOFTWARE\\morvane\\TREVLO", "socketport", 2));
    ASSERT_TRUE(file.WriteText(wxString::FromUTF8("Software\\\xC3\x84pfel"), "x", "y"));

    uint32_t n = 0;
    EXPECT_TRUE(file.ReadInt("software\\MORVANE\\trevlo", "SOCKETPORT", n));
    EXPECT_EQ(n, 2u);
    wxString text;
    EXPECT_TRUE(file.ReadText(wxString::FromUTF8("software\\\xC3\xA4pfel"), "X", text));

    std::vector<wxString> names;
    ASSERT_TRUE(file.EnumSubkeys("software", names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Morvane"); // one key, first spelling kept
    EXPECT_EQ(file.DeleteValue("Software\\Morvane\\Trevlo", "SOCKETport"), kSettingsOk);
    EXPECT_FALSE(file.ReadInt("Software\\Morvane\\Trevlo", "SocketPort", n));
}

TEST(SettingsFile, KeysAreCreatedEnumeratedAndDeleted)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    EXPECT_FALSE(HasSettingsKey(file, "A"));
    std::vector<wxString> names;
    EXPECT_FALSE(file.EnumSubkeys("A", names));

    for (const char* k : {"A\\Zeta", "A\\Beta\\Deep", "A\\Alpha"})
        ASSERT_TRUE(file.WriteInt(k, "v", 1));
    // Empty components are skipped; a key stays when its last value goes.
    ASSERT_TRUE(file.WriteInt("\\A\\\\Empty\\", "v", 1));
    ASSERT_EQ(file.DeleteValue("A\\Empty", "v"), kSettingsOk);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Empty"));
    EXPECT_TRUE(HasSettingsKey(file, "")); // the root

    ASSERT_TRUE(file.EnumSubkeys("A", names));
    std::vector<wxString> again;
    ASSERT_TRUE(file.EnumSubkeys("a\\", again));
    EXPECT_EQ(names, again);
    EXPECT_EQ(names, (std::vector<wxString>{"Alpha", "Beta", "Empty", "Zeta"}));

    EXPECT_EQ(file.DeleteValue("A\\Zeta", "nope"), kSettingsNotFound);
    EXPECT_EQ(file.DeleteValue("A\\Nowhere", "v"), kSettingsNotFound);
    EXPECT_EQ(file.DeleteValue("A\\Zeta", "v"), kSettingsOk);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Zeta")); // the key stays without its value

    EXPECT_EQ(file.DeleteKeyTree("A\\beta"), kSettingsOk);
    EXPECT_FALSE(HasSettingsKey(file, "A\\Beta\\Deep"));
    EXPECT_FALSE(HasSettingsKey(file, "A\\Beta"));
    EXPECT_TRUE(HasSettingsKey(file, "A\\Alpha"));
    EXPECT_EQ(file.DeleteKeyTree("A\\Beta"), kSettingsNotFound);
    EXPECT_EQ(file.DeleteKeyTree(""), kSettingsBadKey);
    EXPECT_EQ(file.DeleteKeyTree("\\\\"), kSettingsBadKey);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Alpha"));
}

TEST(SettingsFile, UnusableNamesAreRefused)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    const wxString longName(wxUniChar('k'), kMaxKeyNameChars + 1);
    wxString deep;
    for (size_t i = 0; i <= kMaxKeyDepth; ++i)
        deep += "k\\";

    EXPECT_FALSE(file.WriteInt("A\\" + longName, "v", 1));
    EXPECT_FALSE(file.WriteInt(deep, "v", 1));
    EXPECT_FALSE(file.WriteInt(wxString("A\0B", 3), "v", 1));
    EXPECT_FALSE(file.WriteInt("A", wxString("v\0w", 3), 1));
    EXPECT_EQ(file.DeleteValue("A", wxString(kMaxValueNameChars + 1, 'v')), kSettingsBadKey);
    EXPECT_FALSE(Exists(file.Path()));

    SettingsFile unbound;
    uint32_t n = 0;
    EXPECT_FALSE(unbound.WriteInt("A", "v", 1));
    EXPECT_FALSE(unbound.ReadInt("A", "v", n));
    EXPECT_EQ(unbound.DeleteKeyTree("A"), kSettingsInvalidHandle);
}

TEST(SettingsFile, FileIsPrivateAndWrittenWhole)
{
    TempDir dir;
    const std::string folder = dir.File("new/nested");
    const std::string path = folder + "/s.json";
    SettingsFile file(path);
    const mode_t old = ::umask(0);
    const bool written = file.WriteInt("K", "v", 1);
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir.File("new")), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(path + ".lock"), 0600u);
    EXPECT_FALSE(Exists(path + ".tmp"));

    // A writer that died after filling its temporary file leaves the real file as it was, and the
    // next writer replaces the leftover.
    const std::string before = trevlo::test::ReadFileBytes(path);
    WriteBytes(path + ".tmp", "{ \"version\": 1, \"root\": { \"keys\": { \"K\": {");
    uint32_t n = 0;
    EXPECT_TRUE(file.ReadInt("K", "v", n));
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), before);
    ASSERT_TRUE(file.WriteInt("K", "w", 2));
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_TRUE(file.ReadInt("K", "v", n));
    EXPECT_TRUE(file.ReadInt("K", "w", n));
}

TEST(SettingsFile, DamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    const std::string cases[] = {
        "not json at all",
        "",
        "[]",
        "{\"version\": 1}",
        "{\"root\": {\"keys\": []}}",
        "{\"root\": {\"keys\": {\"K\": 5}}}",
        "{\"root\": {\"values\": {\"v\": 3}}}",
        "{\"root\": {}} trailing",
        "{\"root\": {}, \"root\": {}}",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        TempDir dir;
        const std::string path = dir.File("s.json");
        WriteBytes(path, bytes);
        SettingsFile file(path);

        uint32_t n = 0;
        EXPECT_FALSE(file.ReadInt("K", "v", n));
        EXPECT_FALSE(HasSettingsKey(file, "K"));
        // A change that changes nothing leaves the damaged file alone.
        EXPECT_EQ(file.DeleteValue("K", "v"), kSettingsNotFound);
        EXPECT_FALSE(Exists(path + ".corrupt"));

        ASSERT_TRUE(file.WriteInt("New", "v", 9));
        EXPECT_EQ(trevlo::test::ReadFileBytes(path + ".corrupt"), bytes);
        EXPECT_TRUE(file.ReadInt("New", "v", n));
        EXPECT_EQ(n, 9u);
        std::vector<wxString> names;
        ASSERT_TRUE(file.EnumSubkeys("", names));
        EXPECT_EQ(names, std::vector<wxString>{"New"});
    }
}

TEST(SettingsFile, HandEditedValuesOfTheWrongShapeReadAsMissing)
{
    TempDir dir;
    const std::string path = dir.File("s.json");
    WriteBytes(path, R"({"version": 1, "root": {"values": {
        "neg": {"type": "dword", "data": -1},
        "big": {"type": "dword", "data": 4294967296},
        "real": {"type": "dword", "data": 1.5},
        "str": {"type": "dword", "data": "1"},
        "untyped": {"data": 1},
        "bin": {"type": "binary", "data": "AAEC"},
        "sznum": {"type": "sz", "data": 1},
        "ok": {"type": "dword", "data": 3}}}})");
    SettingsFile file(path);
    uint32_t n = 0;
    wxString text;
    for (const char* name : {"neg", "big", "real", "str", "untyped", "bin"})
        EXPECT_FALSE(file.ReadInt("", name, n)) << name;
    EXPECT_FALSE(file.ReadText("", "sznum", text));
    EXPECT_TRUE(file.ReadInt("", "ok", n));

    // Values the store cannot read survive its changes.
    ASSERT_TRUE(file.WriteInt("", "ok", 4));
    EXPECT_NE(trevlo::test::ReadFileBytes(path).find("AAEC"), std::string::npos);
    EXPECT_FALSE(Exists(path + ".corrupt"));
}

TEST(SettingsFile, AFileThatCannotBeReadIsNeverReplaced)
{
    TempDir dir;
    const std::string folderPath = dir.File("folder.json");
    ASSERT_EQ(::mkdir(folderPath.c_str(), 0700), 0);
    const std::string fifoPath = dir.File("fifo.json");
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);

    for (const std::string& path : {folderPath, fifoPath}) {
        SCOPED_TRACE(path);
        SettingsFile file(path);
        uint32_t n = 0;
        EXPECT_FALSE(file.ReadInt("K", "v", n)); // must not block on the FIFO
        EXPECT_FALSE(file.WriteInt("K", "v", 1));
        EXPECT_FALSE(Exists(path + ".corrupt"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifoPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SettingsFile, ConcurrentWritersLoseNoUpdate)
{
    TempDir dir;
    const std::string path = dir.File("s.json");
    constexpr int kWriters = 3;
    constexpr int kWrites = 30;
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = Spawn([&] {
            SettingsFile file(path);
            for (int i = 0; i < kWrites; ++i) {
                if (!file.WriteInt(wxString::Format("W%d", w), wxString::Format("v%d", i), i))
                    return false;
            }
            return true;
        });
        ASSERT_GT(pids[w], 0);
    }
    for (pid_t pid : pids)
        EXPECT_TRUE(ExitedCleanly(pid));

    SettingsFile file(path);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kWrites; ++i) {
            uint32_t n = 0;
            EXPECT_TRUE(file.ReadInt(wxString::Format("W%d", w), wxString::Format("v%d", i), n))
                << w << " " << i;
            EXPECT_EQ(n, static_cast<uint32_t>(i));
        }
    }
}

TEST(SettingsFile, ReadersAlwaysSeeAWholeVersion)
{
    TempDir dir;
    const std::string path = dir.File("s.json");
    SettingsFile file(path);
    // Padding makes each version large enough that a torn write would be visible.
    ASSERT_TRUE(file.WriteText("K", "pad", wxString('x', 200000)));
    ASSERT_TRUE(file.WriteInt("K", "n", 0));

    constexpr uint32_t kVersions = 40;
    pid_t writer = Spawn([&] {
        SettingsFile child(path);
        for (uint32_t i = 1; i <= kVersions; ++i) {
            if (!child.WriteInt("K", "n", i))
                return false;
        }
        return true;
    });
    ASSERT_GT(writer, 0);

    uint32_t last = 0;
    bool whole = true;
    for (;;) {
        int status = 0;
        const bool done = ::waitpid(writer, &status, WNOHANG) == writer;
        uint32_t n = 0;
        if (!file.ReadInt("K", "n", n) || n < last) {
            whole = false;
            if (!done)
                ::waitpid(writer, &status, 0);
            break;
        }
        last = n;
        if (done) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(last, kVersions);
}

TEST(SettingsFile, StoreFileNamesStayInsideTheFolder)
{
    const struct {
        const char* basePath;
        const char* expected;
    } cases[] = {
        {"Morvane\\Trevlo\\TrevloServer", "morvane-trevlo-trevloserver.json"},
        {"Morvane\\Trevlo", "morvane-trevlo.json"},
        {"MORVANE\\trevlo\\", "morvane-trevlo.json"},
        {"Microsoft\\Internet Explorer\\MenuExt", "microsoft-internet_explorer-menuext.json"},
        {"", "software.json"},
        {"\\\\", "software.json"},
        {"..", "_..json"},
        {"..\\..\\etc", "_.-..-etc.json"},
        {"/etc/passwd", "_etc_passwd.json"},
        {"a/../../b", "a_.._.._b.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFile::FileNameForStore(c.basePath), c.expected) << c.basePath;

    const std::string longName = SettingsFile::FileNameForStore(wxString('A', 1000));
    EXPECT_LE(longName.size(), 205u);
    EXPECT_EQ(longName.find('/'), std::string::npos);
    EXPECT_EQ(SettingsFile::FileNameForStore(wxString::FromUTF8("\xC3\xA9t\xC3\xA9")), "_t_.json");
}

TEST(SettingsFile, ConfigFolderFollowsXdgConfigHome)
{
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(SettingsFile::ConfigFolder(), saved + "/trevlo");
    EXPECT_EQ(SettingsFile::PathForStore("Morvane\\Trevlo"), saved + "/trevlo/morvane-trevlo.json");

    // A relative value is ignored, as the XDG rules say.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const std::string fallback = SettingsFile::ConfigFolder();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(fallback.find("relative"), std::string::npos);
    EXPECT_TRUE(fallback.empty() || (fallback[0] == '/' && fallback.ends_with("/.config/trevlo")));
}

TEST(SettingsFile, BatchWritesManyChangesAsOne)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    ASSERT_TRUE(file.WriteInt("A", "old", 1));
    const std::string before = trevlo::test::ReadFileBytes(file.Path());
    {
        trevlo::SettingsBatch batch(file);
        ASSERT_TRUE(batch.IsActive());
        EXPECT_TRUE(file.WriteInt("A", "one", 1));
        EXPECT_TRUE(file.WriteText("A\\B", "two", "2"));
        EXPECT_EQ(file.DeleteValue("A", "old"), kSettingsOk);
        uint32_t v = 0;
        EXPECT_TRUE(file.ReadInt("A", "one", v)) << "reads see the batch";
        EXPECT_EQ(v, 1u);
        EXPECT_EQ(trevlo::test::ReadFileBytes(file.Path()), before) << "nothing written yet";
        EXPECT_TRUE(batch.Commit());
    }
    uint32_t v = 0;
    wxString t;
    EXPECT_TRUE(file.ReadInt("A", "one", v));
    EXPECT_TRUE(file.ReadText("A\\B", "two", t));
    EXPECT_FALSE(file.ReadInt("A", "old", v));

    // Without Commit nothing reaches the file.
    {
        trevlo::SettingsBatch batch(file);
        file.WriteInt("A", "lost", 3);
    }
    EXPECT_FALSE(file.ReadInt("A", "lost", v));
}
