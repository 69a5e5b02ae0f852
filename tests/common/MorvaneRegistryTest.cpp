/*
 * Exercises CMorvaneRegistry, a settings store that is opened on a root, a key and a subkey, joins
 * key and subkey into a base path, keeps that path's values in a JSON file in the config folder,
 * and resolves section names to full keys under "Software\\". The tests cover how section names
 * are spelled, how reads fall back to their defaults, how keys and values are deleted, the
 * program-wide store behind AppRegistry(), and RenameBrowserMenuEntry. Every test except the first
 * and the AppRegistry one goes through OpenStore, which opens its path and empties it before the
 * test writes anything.
 */
#include "Common/MorvaneRegistry.h"
#include "tests/support/SettingsKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace trevlo;

namespace {

// Each test works on a base path of its own, so the tests also pass when run in one process.
struct OpenStore {
    explicit OpenStore(const wxString& key, const wxString& subkey = "Store")
    {
        store.Open(HKEY_CURRENT_USER, key, subkey);
        // An empty section name stands for the base key itself, so this removes everything a
        // previous run left under this path.
        store.DeleteSection(wxString());
    }
    CMorvaneRegistry store;
};

} // namespace

TEST(MorvaneRegistry, OpenFormsTheBasePathAndPicksItsFile)
{
    CMorvaneRegistry store;
    // A default-constructed store stays closed until Open is called.
    EXPECT_FALSE(store.IsOpen());
    store.Open(HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.GetBasePath(), "Morvane\\Trevlo\\TrevloServer");
    // The file name is the base path in lower case with '-' between its parts:
    // "Morvane\\Trevlo\\TrevloServer" gives "morvane-trevlo-trevloserver.json".
    EXPECT_EQ(store.GetFile().Path(),
              SettingsFile::ConfigFolder() + "/morvane-trevlo-trevloserver.json");

    // With an empty key the base path is the subkey alone, with no leading separator.
    store.Open(HKEY_CURRENT_USER, "", "Microsoft\\Internet Explorer\\MenuExt");
    EXPECT_EQ(store.GetBasePath(), "Microsoft\\Internet Explorer\\MenuExt");
}

TEST(MorvaneRegistry, SectionsV1AndBackslashV1NameTheSameKey)
{
    OpenStore s("Test\\Sections");
    CMorvaneRegistry& store = s.store;
    // A leading backslash on a section name is dropped, and the empty name resolves to the base
    // key without a trailing separator.
    EXPECT_EQ(store.GetSectionKey("V1"), "Software\\Test\\Sections\\Store\\V1");
    EXPECT_EQ(store.GetSectionKey("\\V1"), "Software\\Test\\Sections\\Store\\V1");
    EXPECT_EQ(store.GetSectionKey(""), "Software\\Test\\Sections\\Store");

    ASSERT_TRUE(store.WriteInt("V1", "Width00", 80));
    EXPECT_EQ(store.GetInt("\\V1", "Width00", 0), 80u);
    // Section and value names are matched without regard to case, so "v1" and "WIDTH00" find what
    // was written as "V1" and "Width00".
    EXPECT_EQ(store.GetInt("v1", "WIDTH00", 0), 80u);

    ASSERT_TRUE(store.WriteInt("", "SocketPort", 9556));
    uint32_t n = 0;
    // Reading the file directly with the full key shows that a write to section "" lands on the
    // base key itself.
    EXPECT_TRUE(store.GetFile().ReadInt("Software\\Test\\Sections\\Store", "SocketPort", n));
    EXPECT_EQ(n, 9556u);
}

TEST(MorvaneRegistry, ReadsFallBackToTheDefault)
{
    OpenStore s("Test\\Defaults");
    CMorvaneRegistry& store = s.store;
    ASSERT_TRUE(store.WriteString("Svr", "HostName", "nas.local"));
    ASSERT_TRUE(store.WriteInt("Svr", "SockPort", 443));

    // Reads are typed: a value stored as text is not returned by GetInt, and one stored as an
    // integer is not returned by GetString, so the default comes back.
    EXPECT_EQ(store.GetInt("Svr", "HostName", 8080), 8080u); // a text is not an integer
    EXPECT_EQ(store.GetString("Svr", "SockPort", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("Svr", "Missing", 7), 7u);
    EXPECT_EQ(store.GetInt("NoSection", "SockPort", 7), 7u);
    EXPECT_EQ(store.GetString("Svr", "HostName", "dflt"), "nas.local");

    // On a store that was never opened, reads return the caller's default, writes fail and deletes
    // report kSettingsInvalidHandle.
    CMorvaneRegistry closed;
    EXPECT_EQ(closed.GetInt("Svr", "SockPort", 1), 1u);
    EXPECT_EQ(closed.GetString("Svr", "HostName", "d"), "d");
    EXPECT_FALSE(closed.WriteInt("Svr", "SockPort", 1));
    EXPECT_EQ(closed.DeleteValue("Svr", "SockPort"), kSettingsInvalidHandle);
}

TEST(MorvaneRegistry, LongTextRoundTrips)
{
    OpenStore s("Test\\LongText");
    wxString text;
    // Builds 300 characters cycling through a to z, so the round trip checks that a long text is
    // kept whole.
    for (int i = 0; i < 300; ++i)
        text += wxUniChar('a' + i % 26);
    ASSERT_TRUE(s.store.WriteString("Sec", "Long", text));
    EXPECT_EQ(s.store.GetString("Sec", "Long", ""), text);
}

TEST(MorvaneRegistry, DeletingKeysAndValues)
{
    OpenStore s("Test\\Delete");
    CMorvaneRegistry& store = s.store;
    ASSERT_TRUE(store.WriteInt("Svr\\0", "SockPort", 1));
    ASSERT_TRUE(store.WriteInt("Svr\\1", "SockPort", 2));
    ASSERT_TRUE(store.WriteInt("Svr", "AddedNASCount", 2));

    // An empty name deletes nothing, not even the parent it would otherwise name.
    for (const char* name : {"", "\\", "\\\\"}) {
        EXPECT_EQ(DeleteKeyTree(store, store.GetSectionKey("Svr"), name), kSettingsBadKey) << name;
        // The sibling value under "Svr\\0" must survive every rejected name.
        EXPECT_EQ(store.GetInt("Svr\\0", "SockPort", 0), 1u);
    }

    // Deleting the subkey "0" takes its values with it, and a second attempt reports
    // kSettingsNotFound instead of succeeding again.
    EXPECT_EQ(DeleteKeyTree(store, store.GetSectionKey("Svr"), "0"), kSettingsOk);
    EXPECT_EQ(store.GetInt("Svr\\0", "SockPort", 0), 0u);
    EXPECT_EQ(DeleteKeyTree(store, store.GetSectionKey("Svr"), "0"), kSettingsNotFound);

    EXPECT_EQ(store.DeleteValue("Svr", "AddedNASCount"), kSettingsOk);
    EXPECT_EQ(store.DeleteValue("Svr", "AddedNASCount"), kSettingsNotFound);
    // Removing a value from "Svr" leaves the values of its subkey "Svr\\1" untouched.
    EXPECT_EQ(store.GetInt("Svr\\1", "SockPort", 0), 2u);

    // "Svr\\1" still exists at this point, so DeleteSection must remove a section together with
    // its subkeys.
    EXPECT_EQ(store.DeleteSection("Svr"), kSettingsOk);
    EXPECT_FALSE(HasSettingsKey(store.GetFile(), store.GetSectionKey("Svr")));
    EXPECT_EQ(store.DeleteSection("Svr"), kSettingsNotFound);

    CMorvaneRegistry closed;
    // DeleteKeyTree on a closed store fails before it looks at the name.
    EXPECT_EQ(DeleteKeyTree(closed, "", "Software"), kSettingsInvalidHandle);
}

TEST(MorvaneRegistry, TheProgramStoreKeepsFrameWndState)
{
    // AppRegistry() hands out the same store on each call, which is why DeleteFrameWndStateValue
    // can work on it without being given a store.
    AppRegistry().Open(HKEY_CURRENT_USER, "Test\\App", "Trevlo");
    ASSERT_TRUE(AppRegistry().WriteString("FrameWndState", "123", "/tmp/a.torrent"));
    EXPECT_EQ(DeleteFrameWndStateValue("123"), kSettingsOk);
    EXPECT_EQ(AppRegistry().GetString("FrameWndState", "123", "gone"), "gone");
    EXPECT_EQ(DeleteFrameWndStateValue("123"), kSettingsNotFound);
}

TEST(MorvaneRegistry, StoresAboveAnApplicationKeyKeepTheirOwnValues)
{
    // The client programs' language choice lies directly under the product key, beside the GUI
    // program's own key.
    OpenStore product("Test\\Product", "");
    // The GUI store's base path lies beneath the product store's, because both share the key and
    // only the GUI store adds a subkey.
    OpenStore gui("Test\\Product", "Trevlo");
    ASSERT_TRUE(product.store.WriteInt("", "LanguageId", 0x0407));
    ASSERT_TRUE(gui.store.WriteInt("", "SocketPort", 9557));
    ASSERT_TRUE(gui.store.WriteInt("", "LanguageId", 1));

    // Writing "LanguageId" through the GUI store must not overwrite the product store's value,
    // since each store has its own file.
    EXPECT_EQ(product.store.GetInt("", "LanguageId", 0), 0x0407u);
    EXPECT_EQ(gui.store.GetInt("", "SocketPort", 0), 9557u);
    EXPECT_NE(product.store.GetFile().Path(), gui.store.GetFile().Path());
}

TEST(MorvaneRegistry, RenameBrowserMenuEntry)
{
    const wxString kNew = "Download by Trevlo";
    const struct {
        const char* name;
        std::vector<const char*> entries; // each with default text "t:<name>" and Contexts 17
        const char* renamed; // the entry expected to become kNew, or null for no change
    } cases[] = {
        {"no entry", {}, nullptr},
        {"no entry names the product", {"Other Tool", "trevlo in lower case"}, nullptr},
        {"already renamed", {"Download by Trevlo", "Old Trevlo entry"}, nullptr},
        {"older name", {"Add to Trevlo", "Other Tool"}, "Add to Trevlo"},
        {"same name in another case", {"download by Trevlo"}, "download by Trevlo"},
    };
    // Each case reopens and empties the same path, so entries from the previous case never leak
    // into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStore s("Test\\Microsoft\\Internet Explorer", "MenuExt");
        CMorvaneRegistry& store = s.store;
        for (const char* entry : c.entries) {
            // An empty value name writes the entry's default text.
            ASSERT_TRUE(store.WriteString(entry, "", wxString("t:") + entry));
            ASSERT_TRUE(store.WriteInt(entry, "Contexts", 17));
        }
        // The file's bytes are recorded so that the cases with no expected rename can require them
        // to be exactly the same afterwards.
        const std::string before = trevlo::test::ReadFileBytes(store.GetFile().Path());

        // In these cases, an entry is renamed when it contains "Trevlo" with that exact case and
        // no entry is spelled exactly like kNew. "download by Trevlo" differs from kNew only in
        // case, so it is renamed.
        RenameBrowserMenuEntry(store, kNew);

        if (!c.renamed) {
            EXPECT_EQ(trevlo::test::ReadFileBytes(store.GetFile().Path()), before);
            continue;
        }
        std::vector<wxString> names;
        ASSERT_TRUE(store.EnumSubkeys("", names));
        EXPECT_EQ(std::count(names.begin(), names.end(), kNew), 1);
        // An unchanged number of subkeys, with exactly one of them named kNew, shows that the old
        // entry was moved rather than copied.
        EXPECT_EQ(names.size(), c.entries.size());
        // The renamed entry keeps the old entry's default text and its Contexts value.
        EXPECT_EQ(store.GetString(kNew, "", ""), wxString("t:") + c.renamed);
        EXPECT_EQ(store.GetInt(kNew, "Contexts", 0), 17u);
    }

    // An entry without "Contexts" gets 34.
    OpenStore s("Test\\Microsoft\\Internet Explorer", "MenuExt");
    ASSERT_TRUE(s.store.WriteString("Old Trevlo", "", "res://x"));
    RenameBrowserMenuEntry(s.store, kNew);
    // The renamed entry gets 34 when the old one had no Contexts value, and the old key is
    // removed.
    EXPECT_EQ(s.store.GetInt(kNew, "Contexts", 0), 34u);
    EXPECT_EQ(s.store.GetString(kNew, "", ""), "res://x");
    EXPECT_FALSE(HasSettingsKey(s.store.GetFile(), s.store.GetSectionKey("Old Trevlo")));
}
