/*
 * Keeps the settings of one base path in one SettingsFile. Open sets the base path and binds the
 * file. Each accessor turns a section into a full key with GetSectionKey and passes the call on to
 * that file. The free functions use a store to delete key trees, to provide the program-wide store
 * and to rename the browser menu entry.
 */
#include "Common/MorvaneRegistry.h"

using trevlo::SettingsFile;

CMorvaneRegistry::~CMorvaneRegistry() = default;

void CMorvaneRegistry::Open(trevlo::RegRoot root, const wxString& key, const wxString& subkey)
{
    m_hRootKey = root;
    // For example, key "Morvane\\Trevlo" and subkey "Trevlo" give the base path
    // "Morvane\\Trevlo\\Trevlo"; an empty key gives just "Trevlo".
    m_strBasePath = key.empty() ? subkey : key + "\\" + subkey;
    // Calling Open again replaces the bound file, so every later call goes to the file of the new
    // base path.
    m_file = SettingsFile(SettingsFile::PathForStore(m_strBasePath));
}

wxString CMorvaneRegistry::GetSectionKey(const wxString& section) const
{
    if (section.empty() || section[0] == '\\')
        return "Software\\" + m_strBasePath + section;
    return "Software\\" + m_strBasePath + "\\" + section;
}

uint32_t CMorvaneRegistry::GetInt(const wxString& section, const wxString& name,
                                  uint32_t defaultValue) const
{
    uint32_t value = defaultValue;
    return m_file.ReadInt(GetSectionKey(section), name, value) ? value : defaultValue;
}

bool CMorvaneRegistry::WriteInt(const wxString& section, const wxString& name, uint32_t value)
{
    return m_file.WriteInt(GetSectionKey(section), name, value);
}

wxString CMorvaneRegistry::GetString(const wxString& section, const wxString& name,
                                     const wxString& defaultValue) const
{
    wxString value;
    return m_file.ReadText(GetSectionKey(section), name, value) ? value : defaultValue;
}

bool CMorvaneRegistry::WriteString(const wxString& section, const wxString& name,
                                   const wxString& value)
{
    return m_file.WriteText(GetSectionKey(section), name, value);
}

int CMorvaneRegistry::DeleteSection(const wxString& section)
{
    // Always the plain form: an empty section therefore deletes the base key itself.
    return trevlo::DeleteKeyTree(*this, wxString(), "Software\\" + m_strBasePath + "\\" + section);
}

int CMorvaneRegistry::DeleteValue(const wxString& section, const wxString& name)
{
    // A store that was never opened reports kSettingsInvalidHandle here instead of passing the
    // deletion on to its file.
    if (!IsOpen())
        return trevlo::kSettingsInvalidHandle;
    return m_file.DeleteValue(GetSectionKey(section), name);
}

bool CMorvaneRegistry::EnumSubkeys(const wxString& section, std::vector<wxString>& names) const
{
    return m_file.EnumSubkeys(GetSectionKey(section), names);
}

namespace trevlo {

int DeleteKeyTree(CMorvaneRegistry& store, const wxString& parentKey, const wxString& subkeyName)
{
    // A name of nothing but separators would otherwise name the parent itself.
    if (subkeyName.find_first_not_of('\\') == wxString::npos)
        return kSettingsBadKey;
    if (!store.IsOpen())
        return kSettingsInvalidHandle;
    // Deletes through a local SettingsFile built from the store's file, under the joined key
    // "<parentKey>\\<subkeyName>".
    SettingsFile file = store.GetFile();
    return file.DeleteKeyTree(parentKey + "\\" + subkeyName);
}

CMorvaneRegistry& AppRegistry()
{
    // Built on the first call and shared by the whole program; it stays unopened until a caller
    // runs Open on it.
    static CMorvaneRegistry store;
    return store;
}

int DeleteFrameWndStateValue(const wxString& name)
{
    return AppRegistry().DeleteValue("FrameWndState", name);
}

void RenameBrowserMenuEntry(CMorvaneRegistry& store, const wxString& newName)
{
    std::vector<wxString> entries;
    if (!store.EnumSubkeys(wxString(), entries))
        return;
    // Points into entries, which is not changed again, so the pointer stays valid until oldName
    // copies the name.
    const wxString* found = nullptr;
    for (const wxString& entry : entries) {
        if (entry.Find("Trevlo") != wxNOT_FOUND) {
            found = &entry;
            break;
        }
    }
    if (!found || *found == newName)
        return;
    const wxString oldName = *found;
    // Both values are read before DeleteSection removes them with the old key; the empty name
    // reads the entry's default text. For example, "Trevlo Download" renamed to "Add to Trevlo"
    // keeps its text and gets Contexts 34 when it had none.
    const wxString text = store.GetString(oldName, wxString(), wxString());
    const uint32_t contexts = store.GetInt(oldName, "Contexts", 34);
    store.DeleteSection(oldName);
    store.WriteString(newName, wxString(), text);
    store.WriteInt(newName, "Contexts", contexts);
}

} // namespace trevlo
