#pragma once
// The programs' settings store: integers and texts in sections below a base path, the way the
// Windows programs keep them in the registry under HKEY_CURRENT_USER\Software\<base path>.
//
// Where the values live: each store is one settings file (platform/SettingsFile.h) chosen by the
// store's base path alone, SettingsFile::PathForStore(base path), and that file holds the full key
// paths ("Software\Morvane\Trevlo\TrevloServer\Svr\0"). So the server's store
// ("Morvane\Trevlo\TrevloServer") and the GUI's ("Morvane\Trevlo\Trevlo") each have a file of their
// own, and the language choice of the client programs, kept by a store on "Morvane\Trevlo" with an
// empty section, lives in a third file, morvane-trevlo.json. Stores never see each other's
// files: a store on "Morvane\Trevlo" does not find the keys of the "Trevlo" program below it. The
// programs only ever reach values through the store that wrote them, so this costs nothing and
// keeps every read-modify-write on one small file.
//
// Section key: "Software\<base>\<section>", or "Software\<base><section>" when the section is
// empty or begins with a backslash, so "V1" and "\V1" name the same key and "" the base key.
//
// Unlike the Windows original, GetString returns its text by value (no shared result buffer),
// and there is no INI-file mode.
#include "platform/SettingsFile.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace trevlo {

// The root a store is opened on. Only the current user's settings exist on this platform.
enum class RegRoot { CurrentUser };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;

} // namespace trevlo

class CMorvaneRegistry {
public:
    CMorvaneRegistry() = default;
    virtual ~CMorvaneRegistry();
    CMorvaneRegistry(const CMorvaneRegistry&) = delete;
    CMorvaneRegistry& operator=(const CMorvaneRegistry&) = delete;

    // Base path = "<key>\<subkey>", or the subkey alone when the key is empty. Picks the file
    // from the environment at this moment; not to be called while another thread uses the store.
    void Open(trevlo::RegRoot root, const wxString& key, const wxString& subkey);
    // Until Open, reads give their defaults and changes fail.
    bool IsOpen() const { return m_file.IsBound(); }

    const wxString& GetBasePath() const { return m_strBasePath; }
    const trevlo::SettingsFile& GetFile() const { return m_file; }
    // The full key path of a section, by the rule above.
    wxString GetSectionKey(const wxString& section) const;

    // The default when the value is missing or is not an integer.
    uint32_t GetInt(const wxString& section, const wxString& name, uint32_t defaultValue) const;
    bool WriteInt(const wxString& section, const wxString& name, uint32_t value);
    // The default when the value is missing or is not a text; a text is read up to its first NUL.
    wxString GetString(const wxString& section, const wxString& name,
                       const wxString& defaultValue) const;
    bool WriteString(const wxString& section, const wxString& name, const wxString& value);

    // Deletes "Software\<base>\<section>" with everything below it; trevlo::kSettingsOk or an
    // error.
    int DeleteSection(const wxString& section);
    // trevlo::kSettingsOk, or kSettingsNotFound when there was no such value.
    int DeleteValue(const wxString& section, const wxString& name);
    // The names of a section's subkeys; false when the section does not exist.
    bool EnumSubkeys(const wxString& section, std::vector<wxString>& names) const;

private:
    wxString m_strBasePath;
    trevlo::RegRoot m_hRootKey = trevlo::RegRoot::CurrentUser;
    trevlo::SettingsFile m_file;
};

namespace trevlo {

// Deletes the key "<parentKey>\<subkeyName>" of the store's tree with all its subkeys in one
// atomic change. parentKey is a full key path ("" for the root). kSettingsBadKey (1010) for an
// empty subkey name, kSettingsInvalidHandle for a store never opened, kSettingsNotFound when the
// key does not exist, kSettingsIoFailed when the file cannot be written; 0 on success.
int DeleteKeyTree(CMorvaneRegistry& store, const wxString& parentKey, const wxString& subkeyName);

// The program's own store, opened once at start: AppRegistry().Open(HKEY_CURRENT_USER,
// "Morvane\\Trevlo", "<program>").
CMorvaneRegistry& AppRegistry();

// Deletes a value of the section "FrameWndState" in the program's own store.
int DeleteFrameWndStateValue(const wxString& name);

// On a store opened on "Microsoft\Internet Explorer\MenuExt": renames the first entry whose name
// contains "Trevlo" (case-sensitive) to `newName`, keeping its default text and its "Contexts"
// number (34 when missing). Does nothing when no entry matches or the entry already has that exact
// name; never creates an entry otherwise.
void RenameBrowserMenuEntry(CMorvaneRegistry& store, const wxString& newName);

} // namespace trevlo
