/*
 * Tests a settings store kept as one JSON file, whose keys are backslash-separated paths holding
 * integer and text values. It covers case-insensitive lookup, name limits, file and folder modes,
 * replacement through a temporary file, damaged files set aside as corrupt copies, symbolic links,
 * errno reporting through LastFailure, writers in several processes and batches that commit many
 * changes at once. The helpers fork child processes, and one gives a child mounts of its own, so
 * failures can be staged without touching the machine.
 */
#include "platform/SettingsFile.h"
#include "tests/support/SettingsKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trevlo;
using trevlo::test::TempDir;

namespace {

// Truncates and writes raw bytes, used to plant damaged or hand-edited content where the store
// expects its file.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link reports the mode of the file it names.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return st.st_mode & 07777;
}

// Runs `body` in a child process and returns a waitable pid; the child's exit code is 0 when
// `body` returned true.
template <class F> pid_t Spawn(F body)
{
    pid_t pid = ::fork();
    // _exit skips atexit handlers and stdio flushing, so the child does not run the parent's test
    // teardown or print its buffered output a second time.
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

bool ExitedCleanly(pid_t pid)
{
    int status = 0;
    // False when the child was killed by a signal, exited nonzero or could not be waited for.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The names in `folder` that begin with `prefix`, sorted.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // True only when the name begins with the whole prefix; a name shorter than the prefix
            // compares unequal.
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        ::closedir(d);
    }
    // readdir returns entries in no set order, so sorting lets callers compare lists and pick
    // entries reliably.
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as failure, because the kernel's id-map files take each line in a
    // single write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Runs `body` in a child process with mounts of its own (a user namespace too when not root), so
// it can mount a small file system or make a folder read-only, as no test may do to the machine.
// The child's exit code: what `body` returns, or 250 when no namespace could be had.
template <class F> int InPrivateMounts(F body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The outer ids are read before unshare, because the map lines written below must name
        // them.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // A non-root child first gets a user namespace, in which its own uid and gid map to root.
        // Under Linux rules setgroups must be set to deny before gid_map can be written by an
        // unprivileged process.
        bool ok =
            uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                     : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                           WriteProcFile("/proc/self/setgroups", "deny") &&
                           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        // Making every mount private keeps any mount the body makes from propagating back to the
        // parent's namespace.
        ok = ok && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(ok ? body() : 250);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 251;
    // 251 means the child did not exit normally or the wait failed; otherwise the child's exit
    // code, 250 included, goes back to the caller.
    return WEXITSTATUS(status);
}

} // namespace

TEST(SettingsFile, IntegersAndTextsAreKeptApart)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    const wxString key = "Software\\Test";
    const wxString unicode = wxString::FromUTF8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \"q\" \\ end");

    // 0xFFFFFFFF is the largest 32-bit value, so it checks that the full unsigned range survives
    // the round trip.
    ASSERT_TRUE(file.WriteInt(key, "Number", 0xFFFFFFFFu));
    ASSERT_TRUE(file.WriteText(key, "Text", unicode));
    ASSERT_TRUE(file.WriteText(key, "Digits", "42"));
    // The empty value name is the key's default value.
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
    // Failed reads leave their output arguments untouched: n stays 7 and text stays "untouched".
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(text, "untouched");

    // Writing the other type replaces the value.
    ASSERT_TRUE(file.WriteInt(key, "Digits", 5));
    EXPECT_TRUE(file.ReadInt(key, "Digits", n));
    EXPECT_EQ(n, 5u);
    // The integer written under "Digits" replaced the text, so reading it as text now fails.
    EXPECT_FALSE(file.ReadText(key, "Digits", text));

    // A text ends at its first NUL.
    ASSERT_TRUE(file.WriteText(key, "Cut", wxString("ab\0cd", 5)));
    // The five characters "ab\0cd" are stored as "ab".
    EXPECT_TRUE(file.ReadText(key, "Cut", text));
    EXPECT_EQ(text, "ab");
}

TEST(SettingsFile, NamesAreFoundWithoutRegardToCaseAndKeepTheirSpelling)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    ASSERT_TRUE(file.WriteInt("Software\\Morvane\\Trevlo", "SocketPort", 1));
    // Differs from the line above only in case, so it overwrites the same value, which becomes 2.
    ASSERT_TRUE(file.WriteInt("SOFTWARE\\morvane\\TREVLO", "socketport", 2));
    ASSERT_TRUE(file.WriteText(wxString::FromUTF8("Software\\\xC3\x84pfel"), "x", "y"));

    uint32_t n = 0;
    EXPECT_TRUE(file.ReadInt("software\\MORVANE\\trevlo", "SOCKETPORT", n));
    EXPECT_EQ(n, 2u);
    wxString text;
    // Case folding also covers non-ASCII letters: "Ä" and "ä" name the same key.
    EXPECT_TRUE(file.ReadText(wxString::FromUTF8("software\\\xC3\xA4pfel"), "X", text));

    std::vector<wxString> names;
    ASSERT_TRUE(file.EnumSubkeys("software", names));
    // The two keys are "Morvane" and "Äpfel"; the two spellings of Morvane count as one.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Morvane"); // one key, first spelling kept
    // Deleting by another spelling of the value name removes it.
    EXPECT_EQ(file.DeleteValue("Software\\Morvane\\Trevlo", "SOCKETport"), kSettingsOk);
    EXPECT_FALSE(file.ReadInt("Software\\Morvane\\Trevlo", "SocketPort", n));
}

TEST(SettingsFile, KeysAreCreatedEnumeratedAndDeleted)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    // Reading and enumerating a key that was never written both fail without creating it.
    EXPECT_FALSE(HasSettingsKey(file, "A"));
    std::vector<wxString> names;
    EXPECT_FALSE(file.EnumSubkeys("A", names));

    for (const char* k : {"A\\Zeta", "A\\Beta\\Deep", "A\\Alpha"})
        ASSERT_TRUE(file.WriteInt(k, "v", 1));
    // Empty components are skipped; a key stays when its last value goes.
    ASSERT_TRUE(file.WriteInt("\\A\\\\Empty\\", "v", 1));
    // "\\A\\\\Empty\\" splits into the components A and Empty, so the delete finds the value.
    ASSERT_EQ(file.DeleteValue("A\\Empty", "v"), kSettingsOk);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Empty"));
    // The root, named by the empty path, always exists.
    EXPECT_TRUE(HasSettingsKey(file, "")); // the root

    ASSERT_TRUE(file.EnumSubkeys("A", names));
    std::vector<wxString> again;
    // A different case and a trailing backslash name the same key and give the same list.
    ASSERT_TRUE(file.EnumSubkeys("a\\", again));
    EXPECT_EQ(names, again);
    // Written in the order Zeta, Beta, Alpha, but listed in alphabetical order.
    EXPECT_EQ(names, (std::vector<wxString>{"Alpha", "Beta", "Empty", "Zeta"}));

    EXPECT_EQ(file.DeleteValue("A\\Zeta", "nope"), kSettingsNotFound);
    EXPECT_EQ(file.DeleteValue("A\\Nowhere", "v"), kSettingsNotFound);
    EXPECT_EQ(file.DeleteValue("A\\Zeta", "v"), kSettingsOk);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Zeta")); // the key stays without its value

    // Deleting a tree removes the key, its subkeys and their values, found without regard to case.
    EXPECT_EQ(file.DeleteKeyTree("A\\beta"), kSettingsOk);
    EXPECT_FALSE(HasSettingsKey(file, "A\\Beta\\Deep"));
    EXPECT_FALSE(HasSettingsKey(file, "A\\Beta"));
    EXPECT_TRUE(HasSettingsKey(file, "A\\Alpha"));
    EXPECT_EQ(file.DeleteKeyTree("A\\Beta"), kSettingsNotFound);
    // The root, or a path made only of separators, is refused as a bad key rather than taken as
    // the whole tree.
    EXPECT_EQ(file.DeleteKeyTree(""), kSettingsBadKey);
    EXPECT_EQ(file.DeleteKeyTree("\\\\"), kSettingsBadKey);
    EXPECT_TRUE(HasSettingsKey(file, "A\\Alpha"));
}

TEST(SettingsFile, UnusableNamesAreRefused)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    // One character past the longest allowed key-name component.
    const wxString longName(wxUniChar('k'), kMaxKeyNameChars + 1);
    wxString deep;
    // Builds kMaxKeyDepth + 1 components, one more than a key may have.
    for (size_t i = 0; i <= kMaxKeyDepth; ++i)
        deep += "k\\";

    EXPECT_FALSE(file.WriteInt("A\\" + longName, "v", 1));
    EXPECT_FALSE(file.WriteInt(deep, "v", 1));
    // An embedded NUL is refused in a key or value name, unlike a text value, which is cut at it.
    EXPECT_FALSE(file.WriteInt(wxString("A\0B", 3), "v", 1));
    EXPECT_FALSE(file.WriteInt("A", wxString("v\0w", 3), 1));
    EXPECT_EQ(file.DeleteValue("A", wxString(kMaxValueNameChars + 1, 'v')), kSettingsBadKey);
    // Refused changes create no file.
    EXPECT_FALSE(Exists(file.Path()));

    // A store built without a path refuses every operation, and DeleteKeyTree reports an invalid
    // handle.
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
    // With umask at 0, the modes checked below are exactly the ones the store asks for. The mask
    // is restored at once so other tests are unaffected.
    const mode_t old = ::umask(0);
    const bool written = file.WriteInt("K", "v", 1);
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(path), 0600u);
    // Each missing folder on the way is created, and each gets 0700.
    EXPECT_EQ(ModeOf(dir.File("new")), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(path + ".lock"), 0600u);
    EXPECT_FALSE(Exists(path + ".tmp"));

    // A writer that died after filling its temporary file leaves the real file as it was, and the
    // next writer replaces the leftover.
    const std::string before = trevlo::test::ReadFileBytes(path);
    // A truncated JSON leftover in the temporary file: reads ignore it and the real file stays
    // byte for byte the same.
    WriteBytes(path + ".tmp", "{ \"version\": 1, \"root\": { \"keys\": { \"K\": {");
    uint32_t n = 0;
    EXPECT_TRUE(file.ReadInt("K", "v", n));
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), before);
    // The next write replaces the leftover and keeps the earlier value v next to the new w.
    ASSERT_TRUE(file.WriteInt("K", "w", 2));
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_TRUE(file.ReadInt("K", "v", n));
    EXPECT_TRUE(file.ReadInt("K", "w", n));
}

TEST(SettingsFile, DamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    // Each case is one way a file can be damaged: not JSON at all, empty, the wrong top-level
    // type, trailing NULs or text, all NULs, truncated, a missing or mistyped root, keys or values
    // of the wrong shape, a duplicate member, and nesting 100000 levels deep. Each one must read
    // as Damaged.
    const std::string cases[] = {
        "not json at all",
        "",
        "[]",
        std::string("{\"root\": {}}\0\0\0", 15),
        std::string(64, '\0'),
        "{\"version\": 1, \"root\": {\"keys\": {\"Svr\": {\"values\": {\"Add",
        "{\"version\": 1}",
        "{\"root\": {\"keys\": []}}",
        "{\"root\": {\"keys\": {\"K\": 5}}}",
        "{\"root\": {\"values\": {\"v\": 3}}}",
        "{\"root\": {}} trailing",
        "{\"root\": {}, \"root\": {}}",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const std::string& bytes : cases) {
        // Only the first 40 bytes go in the trace, since some cases run to 200000 bytes.
        SCOPED_TRACE(bytes.substr(0, 40));
        TempDir dir;
        const std::string path = dir.File("s.json");
        WriteBytes(path, bytes);
        SettingsFile file(path);
        EXPECT_EQ(file.GetCondition(), SettingsFile::Condition::Damaged);

        uint32_t n = 0;
        EXPECT_FALSE(file.ReadInt("K", "v", n));
        EXPECT_FALSE(HasSettingsKey(file, "K"));
        // A change that changes nothing leaves the damaged file alone.
        EXPECT_EQ(file.DeleteValue("K", "v"), kSettingsNotFound);
        // A delete that finds nothing writes nothing, so no corrupt copy appears.
        EXPECT_TRUE(NamesStartingWith(dir.Path(), "s.json.corrupt").empty());

        // The first real change moves the damaged bytes aside, unchanged, into a single
        // "s.json.corrupt-" copy. It then writes a fresh file that holds only the new key, and the
        // condition becomes Ok again.
        ASSERT_TRUE(file.WriteInt("New", "v", 9));
        const auto copies = NamesStartingWith(dir.Path(), "s.json.corrupt-");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(trevlo::test::ReadFileBytes(dir.File(copies[0])), bytes);
        EXPECT_TRUE(file.ReadInt("New", "v", n));
        EXPECT_EQ(n, 9u);
        std::vector<wxString> names;
        ASSERT_TRUE(file.EnumSubkeys("", names));
        EXPECT_EQ(names, std::vector<wxString>{"New"});
        EXPECT_EQ(file.GetCondition(), SettingsFile::Condition::Ok);
    }
}

// Each new damage, found on the next write, is kept in a corrupt copy of its own, so none
// overwrites an earlier one.
TEST(SettingsFile, EveryDamageKeepsACopyOfItsOwn)
{
    TempDir dir;
    const std::string path = dir.File("s.json");
    SettingsFile file(path);
    const std::string damages[] = {"first damage", "second damage", "third damage"};

    WriteBytes(path, damages[0]);
    ASSERT_TRUE(file.WriteInt("K", "v", 1));
    WriteBytes(path, damages[1]);
    ASSERT_TRUE(file.WriteInt("K", "v", 2));
    // A copy the program kept itself is the one: the next change makes no second.
    WriteBytes(path, damages[2]);
    std::string kept;
    // KeepCopy returns the path of the copy it made, and the write that follows makes no further
    // copy.
    ASSERT_TRUE(file.KeepCopy(kept));
    EXPECT_EQ(trevlo::test::ReadFileBytes(kept), damages[2]);
    ASSERT_TRUE(file.WriteInt("K", "v", 3));

    const auto copies = NamesStartingWith(dir.Path(), "s.json.corrupt-");
    ASSERT_EQ(copies.size(), 3u);
    std::vector<std::string> contents;
    for (const std::string& name : copies)
        contents.push_back(trevlo::test::ReadFileBytes(dir.File(name)));
    // The copies' names need not sort in the order the damages happened, so contents are compared
    // as sorted lists.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, std::vector<std::string>(std::begin(damages), std::end(damages)));
    uint32_t n = 0;
    EXPECT_TRUE(file.ReadInt("K", "v", n));
    EXPECT_EQ(n, 3u);
}

TEST(SettingsFile, ASymbolicLinkStaysOneAndIsWrittenThrough)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link -> what it names
        std::string target;
        bool targetExists;
    };
    const Case cases[] = {
        {"relative", {{"s.json", "real/s.json"}}, "real/s.json", true},
        {"absolute", {{"s.json", "@/real/s.json"}}, "real/s.json", true},
        {"chain", {{"s.json", "mid.json"}, {"mid.json", "real/s.json"}}, "real/s.json", true},
        {"dangling", {{"s.json", "real/new.json"}}, "real/new.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
        const std::string target = dir.File(c.target);
        if (c.targetExists) {
            SettingsFile real(target);
            ASSERT_TRUE(real.WriteInt("K", "old", 1));
        }
        for (const auto& [link, names] : c.links) {
            // A leading '@' marks a target as absolute, rooted in the temporary folder.
            const std::string to = names[0] == '@' ? dir.Path() + names.substr(1) : names;
            ASSERT_EQ(::symlink(to.c_str(), dir.File(link).c_str()), 0);
        }
        // The store is opened through the link, and the plain write and the committed batch both
        // go through it.
        SettingsFile file(dir.File("s.json"));
        ASSERT_TRUE(file.WriteInt("K", "new", 2));
        {
            trevlo::SettingsBatch batch(file);
            file.WriteText("K", "batch", "3");
            ASSERT_TRUE(batch.Commit());
        }

        struct stat st {};
        ASSERT_EQ(::lstat(dir.File("s.json").c_str(), &st), 0);
        // After both writes s.json is still a link, so the writes replaced the target and not the
        // link itself.
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        SettingsFile real(target);
        uint32_t n = 0;
        wxString t;
        EXPECT_TRUE(real.ReadInt("K", "new", n));
        EXPECT_TRUE(real.ReadText("K", "batch", t));
        // The value "old" is there only when the target existed before; in the dangling case the
        // file is created at the named target.
        EXPECT_EQ(real.ReadInt("K", "old", n), c.targetExists);
        EXPECT_EQ(ModeOf(target), 0600u);
        // No temporary file is left beside the link or beside the target.
        EXPECT_TRUE(NamesStartingWith(dir.Path(), "s.json.tmp").empty());
        EXPECT_TRUE(NamesStartingWith(dir.File("real"), "s.json.tmp").empty());
    }
}

TEST(SettingsFile, AFailedChangeSaysWhyAndLeavesTheFileAsItWas)
{
    // In place of the file a folder, in place of the folder a file.
    {
        TempDir dir;
        const std::string path = dir.File("s.json");
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        SettingsFile file(path);
        EXPECT_FALSE(file.WriteInt("K", "v", 1));
        // LastFailure is static and holds the errno and path of the most recent failed change.
        EXPECT_EQ(SettingsFile::LastFailure().error, EISDIR);
        EXPECT_EQ(SettingsFile::LastFailure().path, path);
        trevlo::SettingsBatch batch(file);
        // A batch commit on the same file fails for the same reason.
        EXPECT_FALSE(batch.Commit());
        EXPECT_EQ(SettingsFile::LastFailure().error, EISDIR);
    }
    {
        TempDir dir;
        WriteBytes(dir.File("trevlo"), "a file");
        SettingsFile file(dir.File("trevlo/s.json"));
        EXPECT_FALSE(file.WriteInt("K", "v", 1));
        // A path component that is a regular file gives ENOTDIR.
        EXPECT_EQ(SettingsFile::LastFailure().error, ENOTDIR);
    }

    // A file that may not grow (RLIMIT_FSIZE), a full disk (a small tmpfs) and a read-only
    // folder: the change fails with the system's reason, and the file keeps its old content.
    enum class Limit { FileSize, DiskFull, ReadOnly };
    const std::pair<Limit, int> limits[] = {
        {Limit::FileSize, EFBIG}, {Limit::DiskFull, ENOSPC}, {Limit::ReadOnly, EROFS}};
    for (const auto& [limit, expected] : limits) {
        SCOPED_TRACE(expected);
        TempDir dir;
        const std::string folder = dir.File("trevlo");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/s.json";
        // The child returns the errno the store reported. The other codes stand for other
        // outcomes: 252 to 254 mean the setup failed, 200 means the write succeeded anyway, and
        // 201 means the file changed or a temporary file was left.
        const int code = InPrivateMounts([&]() -> int {
            if (limit == Limit::DiskFull &&
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
                return 252;
            SettingsFile file(path);
            if (!file.WriteText("K", "v", "before"))
                return 253;
            const std::string before = trevlo::test::ReadFileBytes(path);
            // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of killing the
            // child. The limit is the current size plus 16 bytes, which the 4096-character rewrite
            // exceeds.
            if (limit == Limit::FileSize) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{before.size() + 16, before.size() + 16};
                ::setrlimit(RLIMIT_FSIZE, &small);
            } else if (limit == Limit::DiskFull) {
                // Writing the filler uses up the room left on the 64 KiB tmpfs, so the next write
                // finds the disk full.
                WriteBytes(folder + "/filler", std::string(64 * 1024, 'x'));
            } else if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                       ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                               nullptr) != 0) {
                // The read-only folder comes from binding the folder onto itself and remounting
                // that bind read-only; failing either step ends the child with 254.
                return 254;
            }
            const bool written = file.WriteText("K", "v", std::string(4096, 'a'));
            const bool same = trevlo::test::ReadFileBytes(path) == before &&
                              NamesStartingWith(folder, "s.json.tmp").empty();
            return written ? 200 : !same ? 201 : SettingsFile::LastFailure().error;
        });
        EXPECT_EQ(code, expected);
    }
}

TEST(SettingsFile, HandEditedValuesOfTheWrongShapeReadAsMissing)
{
    TempDir dir;
    const std::string path = dir.File("s.json");
    // Each value other than "ok" is a shape the reader rejects: a negative number, 2^32, a
    // fraction, a string, no type, a binary type, and text typed with a number.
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
    // What a value is, for a reader that must tell a missing value from one it cannot read.
    EXPECT_EQ(file.KindOf("", "ok"), SettingsFile::ValueKind::Int);
    EXPECT_EQ(file.KindOf("", "missing"), SettingsFile::ValueKind::Missing);
    for (const char* name : {"neg", "big", "real", "str", "untyped", "bin", "sznum"})
        EXPECT_EQ(file.KindOf("", name), SettingsFile::ValueKind::Other) << name;

    // Values the store cannot read survive its changes.
    ASSERT_TRUE(file.WriteInt("", "ok", 4));
    // The binary value's data is still in the file after the rewrite, and a file with odd values
    // is not treated as damaged.
    EXPECT_NE(trevlo::test::ReadFileBytes(path).find("AAEC"), std::string::npos);
    EXPECT_TRUE(NamesStartingWith(dir.Path(), "s.json.corrupt").empty());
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
        // A FIFO opened for reading would wait for a writer.
        EXPECT_FALSE(file.ReadInt("K", "v", n)); // must not block on the FIFO
        EXPECT_FALSE(file.WriteInt("K", "v", 1));
        // Neither path is moved aside as a corrupt copy, and the FIFO is not replaced by a regular
        // file.
        EXPECT_TRUE(NamesStartingWith(dir.Path(), "fifo.json.corrupt").empty());
        EXPECT_TRUE(NamesStartingWith(dir.Path(), "folder.json.corrupt").empty());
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
        // After fork the child has its own copy of w, taken at the moment of the fork. Each writer
        // fills a key of its own.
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

    // All 90 values must be present, which fails if any save was built on a copy of the file
    // missing another process's latest write.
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
        // The child's exit is checked before the read, so the read after the writer is done must
        // see version 40.
        const bool done = ::waitpid(writer, &status, WNOHANG) == writer;
        uint32_t n = 0;
        // A failed read, or a number lower than one seen before, means a torn or old version was
        // seen.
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
    // Backslashes become '-', letters become lowercase and spaces and '/' become '_'. A leading
    // '.' also becomes '_', so ".." gives "_..json", and an empty path gives "software.json".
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
    // A 1000-character path is shortened to at most 205 characters and has no '/'.
    EXPECT_LE(longName.size(), 205u);
    EXPECT_EQ(longName.find('/'), std::string::npos);
    // Each non-ASCII character becomes one '_', so "été" gives "_t_".
    EXPECT_EQ(SettingsFile::FileNameForStore(wxString::FromUTF8("\xC3\xA9t\xC3\xA9")), "_t_.json");
}

TEST(SettingsFile, ConfigFolderFollowsXdgConfigHome)
{
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // The test needs XDG_CONFIG_HOME to be set to an absolute path.
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(SettingsFile::ConfigFolder(), saved + "/trevlo");
    EXPECT_EQ(SettingsFile::PathForStore("Morvane\\Trevlo"), saved + "/trevlo/morvane-trevlo.json");

    // A relative value is ignored, as the XDG rules say.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const std::string fallback = SettingsFile::ConfigFolder();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(fallback.find("relative"), std::string::npos);
    // The fallback is either empty or an absolute path ending in "/.config/trevlo".
    EXPECT_TRUE(fallback.empty() || (fallback[0] == '/' && fallback.ends_with("/.config/trevlo")));
}

TEST(SettingsFile, BatchWritesManyChangesAsOne)
{
    TempDir dir;
    SettingsFile file(dir.File("s.json"));
    ASSERT_TRUE(file.WriteInt("A", "old", 1));
    const std::string before = trevlo::test::ReadFileBytes(file.Path());
    {
        // While the batch is active, changes stay in memory: reads see them, but the file keeps
        // its old bytes until Commit writes them all at once.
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
        // When the batch ends without Commit, its changes are dropped and never reach the file.
        file.WriteInt("A", "lost", 3);
    }
    EXPECT_FALSE(file.ReadInt("A", "lost", v));
}
