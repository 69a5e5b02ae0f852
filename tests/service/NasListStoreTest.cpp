/*
 * Tests for saving a list of NAS entries and its passwords and certificate pins in a store, and
 * for rebuilding the list from that store. Stored passwords are enciphered with a key derived from
 * the user name and written as hexadecimal text. A CNasListStore joins one store to one
 * CSvrNodeBaseArray. SaveNasList writes an entry section per node under a count, and LoadNasList
 * turns those sections back into nodes. Each test adds nodes first and saves, or writes sections
 * by hand and then loads; SetStartWorkers(false) is called before LoadNasList when the loaded
 * nodes must not start a worker.
 */
#include "TrevloServer/Service/NasListStore.h"
#include "TrevloServer/Service/StoredPassword.h"

#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <vector>

using namespace trevlo;

namespace {

// Each test keeps its list in a store of its own.
struct ListFixture {
    // Each test opens the store under its own name and clears it first, so it sees only what it
    // writes itself.
    explicit ListFixture(const wxString& name)
    {
        store.Open(HKEY_CURRENT_USER, "Test\\NasList", name);
        store.DeleteSection(wxString());
    }
    CMorvaneRegistry store;
};

// Log callback in the node log's form; the context must point to a std::vector<wxString>, which
// receives each line so a test can count and search them.
void CollectLog(void* context, const wxString& line)
{
    static_cast<std::vector<wxString>*>(context)->push_back(line);
}

// Adds a node with no log and a final argument of 1, the form the tests use for nodes they never
// start. The result code is filled in but never checked; the caller gets the node at the index
// AddServer returned.
CSvrNodeBaseArray::NodePtr AddOffline(CSvrNodeBaseArray& nodes, const wxString& host, int port,
                                      const wxString& user, const wxString& password, int secure,
                                      int savePassword)
{
    int code = -1;
    const int index = nodes.AddServer(host, port, user, password, secure, code, nullptr, nullptr,
                                      savePassword, 1);
    return nodes.GetAt(index);
}

wxString PasswordOf(const CSvrNodeBaseArray::NodePtr& node)
{
    // The password held in the node's login data, which the tests compare with what was saved or
    // loaded.
    return node->State().GetLoginData().password;
}

wxString UserOf(const CSvrNodeBaseArray::NodePtr& node) { return node->State().GetUser(); }

CertFingerprint Fingerprint(uint8_t seed)
{
    // Byte i is seed + 7·i, cut to 8 bits: seed 3 gives 3, 10, 17, … Seeds 3 and 4 already differ
    // in byte 0, so a pin made with one seed fails a check made with the other.
    CertFingerprint fp;
    for (size_t i = 0; i < fp.size(); ++i)
        fp[i] = static_cast<uint8_t>(seed + i * 7);
    return fp;
}

} // namespace

// Expected texts worked out apart from the code: RC4 keyed by MD5("admin") =
// 21232f297a57a5a743894a0e4a801fc3 over 70 73 65 63 72 65 74 ("p" marker + "secret"); the 40-bit
// key is 21 23 2f 29 7a followed by 11 zero bytes. "Jürgen"/"pässwörd" are their Latin-1 bytes.
TEST(NasListPassword, WritesTheGoldenEncipheredText)
{
    ListFixture f("Golden");
    // The three cases share one section, so each read checks the text its own write just stored.
    // The empty password still stores one byte, the marker.
    struct Case {
        wxString user, password, text;
    } const cases[] = {
        {"admin", "secret", "EA 34 7A 62 86 C3 3D "},
        {"admin", "", "EA "},
        {wxString::FromUTF8("J\xC3\xBCrgen"), wxString::FromUTF8("p\xC3\xA4ssw\xC3\xB6rd"),
         "62 80 10 80 FE 62 FA 00 3A "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteStoredPassword(f.store, c.user, c.password, "Svr\\0")) << c.text;
        EXPECT_EQ(f.store.GetString("Svr\\0", "Password", "?"), c.text);
        wxString back;
        EXPECT_TRUE(ReadStoredPassword(f.store, "Svr\\0", back, c.user));
        EXPECT_EQ(back, c.password);
    }
}

TEST(NasListPassword, ReadsBothKeyLengthsAndRefusesOthers)
{
    ListFixture f("KeyLengths");
    // A case either reads the expected password or is refused; a refused read must also leave the
    // output empty.
    struct Case {
        const char* stored;
        const char* user;
        bool readable;
        const char* password;
    } const cases[] = {
        {"EA 34 7A 62 86 C3 3D ", "admin", true, "secret"}, // 128-bit key
        {"DE AB 33 D3 5D 32 91 ", "admin", true, "secret"}, // 40-bit key
        {"ea 34 7a 62 86 c3 3d", "admin", true, "secret"},  // lower case, no last blank
        {"", "admin", true, ""},                            // nothing stored
        {"EA 34 7A 62 86 C3 3D ", "Admin", false, ""},      // another user name's key
        {"00 11 22 33 ", "admin", false, ""},               // neither key gives the marker
        {"EA 3G 7A ", "admin", false, ""},                  // not hexadecimal
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.store.WriteString("Svr\\0", "Password", c.stored));
        // The output is preset to a value no case expects, so a read that leaves it untouched is
        // caught.
        wxString password = "unchanged";
        EXPECT_EQ(ReadStoredPassword(f.store, "Svr\\0", password, c.user), c.readable) << c.stored;
        EXPECT_EQ(password, c.password) << c.stored;
    }

    // A value longer than any password could give is refused, not cut.
    wxString longText;
    // 261 three-character groups stored as one value.
    for (int i = 0; i < 261; ++i)
        longText += "EA ";
    ASSERT_TRUE(f.store.WriteString("Svr\\0", "Password", longText));
    wxString password;
    EXPECT_FALSE(ReadStoredPassword(f.store, "Svr\\0", password, "admin"));
}

TEST(NasListPassword, OtherCharactersRoundTripAndLongTextsAreNotWritten)
{
    ListFixture f("Characters");
    // A user name and a password outside Latin-1 are stored and read back unchanged.
    const wxString user = wxString::FromUTF8("\xE7\x94\xA8\xE6\x88\xB7");                 // 用户
    const wxString password = wxString::FromUTF8("\xD0\xBF\xD0\xB0\xD1\x80\xE2\x82\xAC"); // пар€
    ASSERT_TRUE(WriteStoredPassword(f.store, user, password, "Svr\\0"));
    wxString back;
    ASSERT_TRUE(ReadStoredPassword(f.store, "Svr\\0", back, user));
    EXPECT_EQ(back, password);

    // One-byte text that begins like the UTF-8 form, and one that only looks alike.
    for (const char* utf8 :
         {"\xC3\xAF\xC2\xBB\xC2\xBF\xC3\x85\xC2\xA1", // "ï»¿Å¡"
          "\xC3\xAF\xC2\xBB\xC2\xBF", "\xC3\xAF\xC2\xBB", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF"}) {
        // Converting to the stored one-byte form and back must return the same text, even when
        // that text begins like the UTF-8 form.
        const wxString odd = wxString::FromUTF8(utf8);
        EXPECT_EQ(FromStored8Bit(ToStored8Bit(odd)), odd) << utf8;
    }
    // Bytes that begin like the UTF-8 form but do not go on as UTF-8 are one-byte text.
    EXPECT_EQ(FromStored8Bit("\xEF\xBB\xBF\xFF"),
              wxString::FromUTF8("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF"));

    // Taken before the refused writes, to show that a refused write leaves the stored text as it
    // was.
    const wxString before = f.store.GetString("Svr\\0", "Password", "");
    EXPECT_FALSE(WriteStoredPassword(f.store, "admin", wxString('x', 100), "Svr\\0"));
    EXPECT_FALSE(WriteStoredPassword(f.store, wxString('u', 100), "secret", "Svr\\0"));
    // 70 characters are refused while 99 one-byte characters are accepted, so the limit is not a
    // plain count of characters.
    EXPECT_FALSE(WriteStoredPassword(f.store, "admin", wxString(wxUniChar(0x20AC), 70), "Svr\\0"));
    EXPECT_EQ(f.store.GetString("Svr\\0", "Password", ""), before);
    EXPECT_TRUE(WriteStoredPassword(f.store, "admin", wxString('x', 99), "Svr\\0"));
}

TEST(NasList, SaveAndLoadRoundTripWithPins)
{
    ListFixture f("RoundTrip");
    const CertFingerprint pin = Fingerprint(3);
    {
        // The first list and its nodes are destroyed before the store is checked, so what follows
        // sees only what the save wrote.
        CSvrNodeBaseArray nodes;
        CNasListStore list(f.store, nodes);
        AddOffline(nodes, "nas1.local", 8080, "admin", "secret", 0, 1);
        AddOffline(nodes, "192.168.1.20", 80, "guest", "not kept", 0, 0);
        auto tls = AddOffline(nodes, "NAS3.example", 443, "root", "tls pass", 1, 1);
        // Gives the TLS node the list's pin store; after the reload, every node is checked to
        // share that store.
        list.AttachNode(*tls);
        // What a first handshake does: the pin lands in the list and asks for a save.
        int changes = 0;
        list.GetPinStore()->SetChangeCallback([&] { ++changes; });
        // The key uses the lower-case host, while the node was added as NAS3.example; the save
        // below still writes the pin under that node's entry, Svr\2.
        EXPECT_EQ(tls->GetCertPinStore().CheckOrPin(MakeNasPinKey("nas3.example", 443), pin),
                  PinVerdict::FirstUse);
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(list.GetPinStore()->IsDirty());

        // A leftover of a longer list, which must not come back.
        ASSERT_TRUE(f.store.WriteString("Svr\\3", "HostName", "leftover.local"));
        // Writes three entries and a count of 3; the hand-written Svr\3 lies past that count, and
        // the reload of exactly three nodes shows it is not read.
        ASSERT_TRUE(list.SaveNasList());
        EXPECT_FALSE(list.GetPinStore()->IsDirty());
    }
    EXPECT_EQ(f.store.GetInt("", "RegVersion", 0), 1u);
    EXPECT_EQ(f.store.GetInt("Svr", "AddedNASCount", 0), 3u);
    // The guest entry was added with save-password 0, so only the marker is stored, and the reload
    // gives an empty password.
    EXPECT_EQ(f.store.GetString("Svr\\1", "Password", ""), "AF "); // the marker alone, guest's key
    EXPECT_EQ(f.store.GetString("Svr\\2", "CertPin", ""), FingerprintToHex(pin));
    // Reading the default back means the untouched entry has no pin value at all.
    EXPECT_EQ(f.store.GetString("Svr\\0", "CertPin", "none"), "none");

    // The saved file must carry permission bits 0600: read and write for its owner only.
    struct stat st {};
    ASSERT_EQ(::stat(f.store.GetFile().Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CSvrNodeBaseArray nodes;
    CNasListStore list(f.store, nodes);
    // Must come before LoadNasList; without it the loaded nodes start their workers, as the last
    // test shows.
    list.SetStartWorkers(false);
    EXPECT_EQ(list.LoadNasList(nullptr, nullptr), 3);
    ASSERT_EQ(nodes.Snapshot().size(), 3u);
    struct Expect {
        const char* host;
        int port;
        const char* user;
        const char* password;
        bool secure;
        int save;
    } const expected[] = {
        {"nas1.local", 8080, "admin", "secret", false, 1},
        {"192.168.1.20", 80, "guest", "", false, 0},
        {"NAS3.example", 443, "root", "tls pass", true, 1},
    };
    for (int i = 0; i < 3; ++i) {
        auto node = nodes.GetAt(i);
        EXPECT_EQ(node->GetHost(), expected[i].host);
        EXPECT_EQ(node->GetPort(), expected[i].port);
        EXPECT_EQ(UserOf(node), expected[i].user);
        EXPECT_EQ(PasswordOf(node), expected[i].password);
        EXPECT_EQ(node->IsSecure(), expected[i].secure);
        EXPECT_EQ(node->State().GetSavePassword(), expected[i].save);
        EXPECT_EQ(&node->GetCertPinStore(), list.GetPinStore().get());
    }
    // The loaded pin is enforced.
    EXPECT_EQ(nodes.GetAt(2)->GetCertPinStore().CheckOrPin(MakeNasPinKey("nas3.example", 443),
                                                           Fingerprint(4)),
              PinVerdict::Mismatch);
    // Loading a pin does not mark the pin store as changed.
    EXPECT_FALSE(list.GetPinStore()->IsDirty());

    // Removing the NAS drops its pin; the list shrinks and the old key stays behind unread.
    ASSERT_EQ(nodes.RemoveNode(nodes.FindNode("NAS3.example", 443)), SVR_RESULT_OK);
    // The count drops to 2 and the pin goes with the removed node, but Svr\2 still holds the old
    // host, which lies past the count and is not read.
    ASSERT_TRUE(list.SaveNasList());
    EXPECT_EQ(f.store.GetInt("Svr", "AddedNASCount", 0), 2u);
    EXPECT_FALSE(list.GetPinStore()->GetPin(MakeNasPinKey("nas3.example", 443)));
    EXPECT_EQ(f.store.GetString("Svr\\2", "HostName", ""), "NAS3.example");
}

TEST(NasList, EditedNasKeepsOnlyThePinOfItsOwnStore)
{
    ListFixture f("EditedPin");
    CSvrNodeBaseArray nodes;
    CNasListStore list(f.store, nodes);
    auto node = AddOffline(nodes, "nas.local", 443, "admin", "pw", 1, 1);
    list.AttachNode(*node);
    const std::string key = MakeNasPinKey("nas.local", 443);
    // The pin set here is written under Svr\0 by the save that follows.
    list.GetPinStore()->SetPin(key, Fingerprint(1));
    ASSERT_TRUE(list.SaveNasList());
    EXPECT_FALSE(f.store.GetString("Svr\\0", "CertPin", "").empty());

    // An edit: the owner clears the pin; the node that replaced the old one pinned on its own.
    list.GetPinStore()->ClearPin(key);
    ASSERT_EQ(nodes.RemoveNode(nodes.FindNode("nas.local", 443)), SVR_RESULT_OK);
    auto fresh = AddOffline(nodes, "nas.local", 443, "admin", "pw", 1, 1);
    // This node was never passed to AttachNode, yet the pin it records here is the one the next
    // save writes for its entry.
    fresh->GetCertPinStore().CheckOrPin(key, Fingerprint(2));
    ASSERT_TRUE(list.SaveNasList());
    EXPECT_EQ(f.store.GetString("Svr\\0", "CertPin", ""), FingerprintToHex(Fingerprint(2)));

    // Edited again without a handshake since: no pin is kept.
    ASSERT_EQ(nodes.RemoveNode(nodes.FindNode("nas.local", 443)), SVR_RESULT_OK);
    // A third node at the same address that makes no pin check, so the next save writes no pin for
    // the entry.
    AddOffline(nodes, "nas.local", 443, "admin", "pw", 1, 1);
    ASSERT_TRUE(list.SaveNasList());
    EXPECT_EQ(f.store.GetString("Svr\\0", "CertPin", "none"), "none");
}

TEST(NasList, UnreadablePasswordIsWrittenBackAsStored)
{
    ListFixture f("Kept");
    const struct {
        const char* stored;
    } cases[] = {{"00 11 22 33 "}, {"not hex at all"}};
    for (const auto& c : cases) {
        // A minimal entry written by hand: count, host and user, with no port, plus a password
        // text that cannot be read.
        ASSERT_TRUE(f.store.WriteInt("Svr", "AddedNASCount", 1));
        ASSERT_TRUE(f.store.WriteString("Svr\\0", "HostName", "nas.local"));
        ASSERT_TRUE(f.store.WriteString("Svr\\0", "Username", "admin"));
        ASSERT_TRUE(f.store.WriteString("Svr\\0", "Password", c.stored));

        CSvrNodeBaseArray nodes;
        CNasListStore list(f.store, nodes);
        list.SetStartWorkers(false);
        std::vector<wxString> log;
        ASSERT_EQ(list.LoadNasList(&CollectLog, &log), 1);
        auto node = nodes.GetAt(0);
        // A password that cannot be read loads as empty with save-password 0, and the one log line
        // about it does not echo the stored text.
        EXPECT_EQ(PasswordOf(node), "");
        EXPECT_EQ(node->State().GetSavePassword(), 0);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].Find(c.stored), wxNOT_FOUND);

        // Even with save-password 0, the save writes the unreadable text back unchanged, so it is
        // not lost.
        ASSERT_TRUE(list.SaveNasList());
        EXPECT_EQ(f.store.GetString("Svr\\0", "Password", ""), c.stored);

        // A password given later replaces it.
        node->SetConnectionInfo("nas.local", "admin", "secret", 8080, 0);
        node->State().SetSavePassword(1);
        ASSERT_TRUE(list.SaveNasList());
        EXPECT_EQ(f.store.GetString("Svr\\0", "Password", ""), "EA 34 7A 62 86 C3 3D ");
    }
}

TEST(NasList, LoadSkipsBadEntriesAndFillsDefaults)
{
    ListFixture f("Checks");
    struct Entry {
        const char* host;
        long port; // -1: value missing
        const char* user;
    } const entries[] = {
        {"nas.local", -1, "admin"},          // 0: port 8080, HTTP
        {"nas.local\r\nX-Evil: 1", 80, "a"}, // 1: not a host
        {"", 80, "a"},                       // 2: empty host
        {"nas.local", -1, "other"},          // 3: same host and port as 0
        {"10.0.0.1", 0, "a"},                // 4: no port
        {"10.0.0.1", 70000, "a"},            // 5: no port
        {"10.0.0.2", 8081, "b"},             // 6: fine
    };
    // Seven entries from Svr\0 to Svr\6; a missing port means SockPort is never written.
    ASSERT_TRUE(f.store.WriteInt("Svr", "AddedNASCount", 7));
    for (size_t i = 0; i < std::size(entries); ++i) {
        const wxString key = wxString::Format("Svr\\%d", static_cast<int>(i));
        ASSERT_TRUE(f.store.WriteString(key, "HostName", entries[i].host));
        ASSERT_TRUE(f.store.WriteString(key, "Username", entries[i].user));
        if (entries[i].port >= 0) {
            ASSERT_TRUE(f.store.WriteInt(key, "SockPort", static_cast<uint32_t>(entries[i].port)));
        }
    }
    ASSERT_TRUE(f.store.WriteString("Svr\\07", "HostName", "not.an.index")); // "%d" never gives it

    CSvrNodeBaseArray nodes;
    CNasListStore list(f.store, nodes);
    list.SetStartWorkers(false);
    std::vector<wxString> log;
    // Only entries 0 and 6 load. Entry 3 has no port either, so it also gets 8080 and repeats
    // entry 0's host and port.
    EXPECT_EQ(list.LoadNasList(&CollectLog, &log), 2);
    ASSERT_EQ(nodes.Snapshot().size(), 2u);
    EXPECT_EQ(nodes.GetAt(0)->GetHost(), "nas.local");
    EXPECT_EQ(nodes.GetAt(0)->GetPort(), 8080);
    EXPECT_FALSE(nodes.GetAt(0)->IsSecure());
    EXPECT_EQ(UserOf(nodes.GetAt(0)), "admin");
    EXPECT_EQ(nodes.GetAt(1)->GetHost(), "10.0.0.2");
    // Five entries skipped, and the list they were in kept aside.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_NE(log.back().Find("a copy of it is kept in"), wxNOT_FOUND) << log.back();
    // No log line may carry the text after the line break in entry 1's host.
    for (const wxString& line : log)
        EXPECT_EQ(line.Find("X-Evil"), wxNOT_FOUND) << line;
}

// A list that cannot be read whole: what can be read is loaded, the rest is kept in a copy of the
// file that no save replaces, and the GUI program is told once where it is.
TEST(NasList, WhatCannotBeReadIsKeptAsideAndToldOnce)
{
    ListFixture f("Unread");
    struct Case {
        const char* name;
        std::function<void(CMorvaneRegistry&)> damage;
        std::vector<wxString> loaded;
    };
    // Writes a count of 3 and three host names, with no users or ports.
    auto twoEntries = [](CMorvaneRegistry& store) {
        store.WriteInt("Svr", "AddedNASCount", 3);
        store.WriteString("Svr\\0", "HostName", "nas0.local");
        store.WriteString("Svr\\1", "HostName", "nas1.local");
        store.WriteString("Svr\\2", "HostName", "nas2.local");
    };
    // Each case damages the stored list in one way and names the hosts that must still load. A
    // count of the wrong type still loads all three entries. Two hosts that differ only in letter
    // case, with the same default port, count as one NAS. A truncated file loads nothing.
    const Case cases[] = {
        {"count of the wrong type",
         [&](CMorvaneRegistry& store) {
             twoEntries(store);
             store.WriteString("Svr", "AddedNASCount", "three");
         },
         {"nas0.local", "nas1.local", "nas2.local"}},
        {"port written as text",
         [&](CMorvaneRegistry& store) {
             twoEntries(store);
             store.WriteString("Svr\\1", "SockPort", "8080");
         },
         {"nas0.local", "nas2.local"}},
        {"host written as a number",
         [&](CMorvaneRegistry& store) {
             twoEntries(store);
             store.WriteInt("Svr\\0", "HostName", 7);
         },
         {"nas1.local", "nas2.local"}},
        {"two entries that are one NAS",
         [&](CMorvaneRegistry& store) {
             twoEntries(store);
             store.WriteString("Svr\\2", "HostName", "NAS0.local");
             store.WriteString("Svr\\2", "Username", "admin");
         },
         {"nas0.local", "nas1.local"}},
        {"damaged file",
         [&](CMorvaneRegistry& store) {
             twoEntries(store);
             std::ofstream(store.GetFile().Path(), std::ios::trunc) << "{\"version\": 1, \"ro";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.store.DeleteSection(wxString());
        c.damage(f.store);
        // The bytes as they stood before loading; the kept copy must match them exactly.
        const std::string before = trevlo::test::ReadFileBytes(f.store.GetFile().Path());

        std::vector<wxString> log;
        {
            CSvrNodeBaseArray nodes;
            CNasListStore list(f.store, nodes);
            list.SetStartWorkers(false);
            // Returns the number of nodes loaded; the last log line must report that the list
            // could not be read.
            EXPECT_EQ(list.LoadNasList(&CollectLog, &log, &CollectLog),
                      static_cast<int>(c.loaded.size()));
            std::vector<wxString> hosts;
            for (const auto& node : nodes.Snapshot())
                hosts.push_back(node->GetHost());
            EXPECT_EQ(hosts, c.loaded);
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().Find("could not be read"), wxNOT_FOUND) << log.back();

            // The next saves write the list that was read; the copy keeps what was not.
            AddOffline(nodes, "added.local", 80, "admin", "pw", 0, 1);
            ASSERT_TRUE(list.SaveNasList());
            ASSERT_TRUE(list.SaveNasList());
        }
        // After a restart (before any GUI program was told), the GUI program is told once.
        CSvrNodeBaseArray nodes;
        CNasListStore list(f.store, nodes);
        list.SetStartWorkers(false);
        // The reload finds the entries that were read plus added.local.
        EXPECT_EQ(list.LoadNasList(nullptr, nullptr), static_cast<int>(c.loaded.size()) + 1);
        // The copy's path is handed out once; a second call returns empty text.
        const wxString copy = list.TakeUnreadListCopy();
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(list.TakeUnreadListCopy(), "");
        EXPECT_EQ(trevlo::test::ReadFileBytes(copy.ToStdString()), before);
        // The last line logged by the first load names the same copy.
        EXPECT_NE(log.back().Find(copy), wxNOT_FOUND);
    }
}

TEST(NasList, AFailedSaveSaysWhyAndChangesNothing)
{
    ListFixture f("SaveFails");
    CSvrNodeBaseArray nodes;
    CNasListStore list(f.store, nodes);
    AddOffline(nodes, "nas.local", 80, "admin", "pw", 0, 1);
    ASSERT_TRUE(list.SaveNasList());
    const std::string path = f.store.GetFile().Path();
    // Moves the saved file aside and puts a directory at its path, so the next save fails with
    // EISDIR.
    ASSERT_EQ(::rename(path.c_str(), (path + ".saved").c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);

    AddOffline(nodes, "other.local", 80, "admin", "pw", 0, 1);
    // The failed result carries the errno and the path it tried to write.
    const NasListSaveResult saved = list.SaveNasList();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, EISDIR);
    EXPECT_EQ(saved.path, path);

    ASSERT_EQ(::rmdir(path.c_str()), 0);
    ASSERT_EQ(::rename((path + ".saved").c_str(), path.c_str()), 0);
    // With the first file back in place, the count is still 1, so the failed save left it
    // unchanged.
    EXPECT_EQ(f.store.GetInt("Svr", "AddedNASCount", 0), 1u);
}

TEST(NasList, EmptyListAndLoadStartsWorkers)
{
    ListFixture f("Workers");
    {
        CSvrNodeBaseArray nodes;
        CNasListStore list(f.store, nodes);
        // An empty list still saves a count of 0 and leaves no entry sections.
        ASSERT_TRUE(list.SaveNasList());
        EXPECT_EQ(f.store.GetInt("Svr", "AddedNASCount", 99), 0u);
        std::vector<wxString> subkeys;
        EXPECT_FALSE(f.store.EnumSubkeys("Svr", subkeys) && !subkeys.empty());

        // Port 1 on loopback refuses at once, so the worker's first cycle ends quickly.
        AddOffline(nodes, "127.0.0.1", 1, "admin", "pw", 0, 1);
        ASSERT_TRUE(list.SaveNasList());
    }
    CSvrNodeBaseArray nodes;
    CNasListStore list(f.store, nodes);
    // Loaded without SetStartWorkers(false), so the node's worker starts.
    ASSERT_EQ(list.LoadNasList(nullptr, nullptr), 1);
    EXPECT_TRUE(nodes.GetAt(0)->IsThreadRunning());
    // Stops the worker before the node array and store go out of scope.
    nodes.StopAll();
}
