/*
 * Maps language numbers to locale names through one table, finds the gettext catalogues in a
 * folder and picks the run's language. At start, SelectStartupLanguage passes the stored number,
 * then the system's, to TryLanguage. TryLanguage walks from a number to its near numbers and asks
 * LoadLanguage to load each one. The first catalogue that loads becomes the process-wide
 * translation. The menu lists English plus every catalogue whose locale maps to a number and back
 * unchanged. Saving a choice stores that number for the next start.
 */
#include "App/Core/Desktop/UiLanguageManager.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/MorvaneRegistry.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

namespace {

// One table row: the language number, its locale and the menu name. A null name leaves naming to
// the toolkit.
struct LanguageEntry {
    LangId id;
    const char* locale;
    const char* name; // UTF-8
};

// The languages the program knows by number; the names are those the menu shows.
constexpr LanguageEntry kLanguages[] = {
    {1028, "zh_TW", "中文(繁體)"},
    {1029, "cs_CZ", "Čeština"},
    {1030, "da_DK", "Dansk"},
    {1031, "de_DE", "Deutsch"},
    {1033, "en_US", "English"},
    {1035, "fi_FI", "Suomi"},
    {1036, "fr_FR", "Français"},
    {1038, "hu_HU", "Magyar"},
    {1040, "it_IT", "Italiano"},
    {1041, "ja_JP", "日本語"},
    {1042, "ko_KR", "한국어"},
    {1043, "nl_NL", "Nederlands"},
    {1045, "pl_PL", "Polski"},
    {1046, "pt_BR", "Português (Brasil)"},
    {1049, "ru_RU", "Русский"},
    {1053, "sv_SE", "Svenska"},
    {1055, "tr_TR", "Türkçe"},
    {2052, "zh_CN", "中文(简体)"},
    {2068, "nn_NO", "Norsk (Nynorsk)"},
    {3082, "es_ES", "Español (España)"},
    // Near languages without a name of their own in the menu.
    {1034, "es_ES", nullptr}, // Spanish, traditional sort
    {2055, "de_CH", nullptr},
    {3079, "de_AT", nullptr},
    {2057, "en_GB", nullptr},
    {3084, "fr_CA", nullptr},
    {2060, "fr_BE", nullptr},
    {2070, "pt_PT", nullptr},
};

// The low ten bits are the primary language: 1031 is 0x407, 0x407 & 0x3FF = 7, and 1031 >> 10 = 1.
constexpr LangId kPrimaryMask = 0x3FF;
// OR-ed onto a primary number it gives that language's default sublanguage: 7 | 0x400 = 1031.
constexpr LangId kDefaultSublanguage = 0x400;

wxString LanguagePart(const wxString& locale) { return locale.BeforeFirst('_'); }

// "de-DE.UTF-8@euro" -> "de_DE".
wxString NormalizeLocale(wxString locale)
{
    locale = locale.BeforeFirst('.').BeforeFirst('@');
    locale.Replace("-", "_");
    return locale;
}

} // namespace

wxString LocaleOfLangId(LangId id)
{
    for (const LanguageEntry& e : kLanguages)
        if (e.id == id)
            return e.locale;
    // A bare primary number takes the language part of the first entry with that primary. For 7,
    // 1031 "de_DE" comes before 2055, giving "de".
    if (id != 0 && id <= kPrimaryMask)
        for (const LanguageEntry& e : kLanguages)
            if ((e.id & kPrimaryMask) == id)
                return LanguagePart(e.locale);
    return wxString();
}

LangId LangIdOfLocale(const wxString& name)
{
    const wxString locale = NormalizeLocale(name);
    if (locale.empty())
        return 0;
    // The match ignores case, and where two entries share a locale the earlier one wins, so
    // "es_ES" gives 3082, not 1034.
    for (const LanguageEntry& e : kLanguages)
        if (locale.IsSameAs(e.locale, false))
            return e.id;
    // A language alone, or a region the table does not know: the primary language.
    const wxString language = LanguagePart(locale);
    for (const LanguageEntry& e : kLanguages)
        if (language.IsSameAs(LanguagePart(e.locale), false))
            return e.id & kPrimaryMask;
    return 0;
}

wxString LanguageDisplayName(LangId id)
{
    // Entries with a null name skip this loop, so 2055 is named by the toolkit from "de_CH".
    for (const LanguageEntry& e : kLanguages)
        if (e.id == id && e.name)
            return wxString::FromUTF8(e.name);
    const wxString locale = LocaleOfLangId(id);
    if (!locale.empty())
        if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(locale)) {
            if (!info->DescriptionNative.empty())
                return info->DescriptionNative;
            if (!info->Description.empty())
                return info->Description;
        }
    return wxString::Format("%u - ???", static_cast<unsigned>(id));
}

LangId LangIdFromEnvironment(const std::function<const char*(const char*)>& get)
{
    // Only the first variable that is set and non-empty decides; when it yields 0, later variables
    // are not read.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = get(variable);
        if (!value || !*value)
            continue;
        // LANGUAGE is a list of preferences; the first one counts.
        const wxString first = wxString::FromUTF8(value).BeforeFirst(':');
        const wxString locale = NormalizeLocale(first);
        if (locale == "C" || locale == "POSIX" || locale.empty())
            return 0;
        return LangIdOfLocale(locale);
    }
    return 0;
}

// ----- the catalogues of a folder

CFolderCatalogues::~CFolderCatalogues()
{
    if (m_bLoaded)
        Unload();
}

namespace {

// A locale's catalogue in a folder: "<locale>/Trevlo.mo" as the build lays it out, or
// "<locale>/LC_MESSAGES/Trevlo.mo" as gettext's own folders (share/locale) hold it.
bool HasCatalogue(const wxString& folder, const wxString& locale)
{
    const wxString file = wxString(kCatalogueDomain) + ".mo";
    return wxFileName(folder + "/" + locale, file).FileExists() ||
           wxFileName(folder + "/" + locale + "/LC_MESSAGES", file).FileExists();
}

} // namespace

std::vector<wxString> CFolderCatalogues::List()
{
    std::vector<wxString> locales;
    wxDir dir;
    if (!wxDir::Exists(m_strFolder) || !dir.Open(m_strFolder))
        return locales;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&name)) {
        if (HasCatalogue(m_strFolder, name))
            locales.push_back(name);
    }
    return locales;
}

bool CFolderCatalogues::Load(const wxString& locale)
{
    // The locale becomes a path component. One that holds "/" or starts with "." is refused, so it
    // cannot reach outside the folder.
    if (locale.empty() || locale.Contains("/") || locale.StartsWith(".") ||
        !HasCatalogue(m_strFolder, locale))
        return false;
    // The toolkit's loader looks in "<prefix>/<locale>/LC_MESSAGES" and "<prefix>/<locale>".
    auto* translations = new wxTranslations;
    translations->SetLanguage(locale);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(m_strFolder);
    // The catalogue's message ids are the English (US) texts. On failure the new object was never
    // handed to the toolkit, so it is deleted here.
    if (!translations->AddCatalog(kCatalogueDomain, wxLANGUAGE_ENGLISH_US)) {
        delete translations;
        return false;
    }
    // The toolkit takes ownership of the object and uses it for every later lookup. m_bLoaded lets
    // the destructor clear only a translation this object set.
    wxTranslations::Set(translations);
    m_bLoaded = true;
    return true;
}

void CFolderCatalogues::Unload()
{
    wxTranslations::Set(nullptr);
    m_bLoaded = false;
}

void InstallTranslatedGuiStrings()
{
    SetGuiStringProvider([](int id) -> wxString {
        // Each text id goes through its English text. An empty one stays empty, since asking
        // gettext for an empty text returns the catalogue's header.
        const wxString english = DefaultGuiString(id);
        return english.empty() ? english : wxGetTranslation(english);
    });
}

// ----- the manager

void CUiLanguageManager::SelectStartupLanguage(LangId systemLanguage)
{
    // Without a store nothing is read. With one, a missing value falls back to the current number,
    // which starts at 0.
    const LangId stored =
        m_pStore ? static_cast<LangId>(m_pStore->GetInt("", "LanguageId", m_nCurrent)) : 0;
    for (LangId candidate : {stored, systemLanguage})
        if (TryLanguage(candidate))
            return;
    // Neither candidate loaded, or both were 0: English is used, and loading it cannot fail.
    m_nCurrent = kOwnLanguage;
    LoadLanguage();
}

bool CUiLanguageManager::TryLanguage(LangId id)
{
    // This is set before any attempt, so a 0 id leaves the current number at 0, and a failed walk
    // leaves the last number tried.
    m_nCurrent = id;
    if (id == 0)
        return false;
    if (LoadLanguage())
        return true;
    // Trace for 2055 ("de_CH"): next comes 7 ("de"); since 2055 >> 10 is 2, then 7 | 0x400 = 1031
    // ("de_DE"). For 1031 the walk stops after 7. For 7 it goes straight to 1031.
    if (id >= kDefaultSublanguage) {
        m_nCurrent = id & kPrimaryMask;
        if (LoadLanguage())
            return true;
        if ((id >> 10) == 1)
            return false; // it was the default sublanguage already
    }
    m_nCurrent = (id & kPrimaryMask) | kDefaultSublanguage;
    return LoadLanguage();
}

bool CUiLanguageManager::LoadLanguage()
{
    // Unloading returns to the program's own texts, so this branch always reports success.
    if (m_nCurrent == kOwnLanguage) {
        m_Catalogues.Unload();
        return true;
    }
    const wxString locale = LocaleOfLangId(m_nCurrent);
    if (locale.empty())
        return false;
    return m_Catalogues.Load(locale);
}

const std::vector<LangId>& CUiLanguageManager::EnumerateLanguages()
{
    m_Languages.clear();
    m_Languages.push_back(kOwnLanguage);
    for (const wxString& locale : m_Catalogues.List()) {
        const LangId id = LangIdOfLocale(locale);
        // Only a catalogue the table names exactly can be chosen and found again at start.
        if (id != 0 && LocaleOfLangId(id).IsSameAs(NormalizeLocale(locale), false))
            m_Languages.push_back(id);
    }
    return m_Languages;
}

std::vector<LanguageMenuItem> CUiLanguageManager::BuildLanguageMenu()
{
    EnumerateLanguages();
    std::vector<LanguageMenuItem> items;
    int checked = -1;
    // The command range 0x6F00 to 0x6FFF holds at most 256 items; later languages get none.
    for (size_t i = 0; i < m_Languages.size() && kLanguageMenuFirst + i <= kLanguageMenuLast; ++i) {
        items.push_back(
            {kLanguageMenuFirst + static_cast<int>(i), LanguageDisplayName(m_Languages[i]), false});
        // Two folders whose names differ only in case map to the same number; only the last match
        // is checked.
        if (m_Languages[i] == m_nCurrent)
            checked = static_cast<int>(i);
    }
    if (checked >= 0)
        items[checked].bChecked = true;
    return items;
}

bool CUiLanguageManager::SaveLanguageChoice(int command)
{
    // The index is into the list built by the last EnumerateLanguages or BuildLanguageMenu, so the
    // menu must be built before a choice is saved.
    const int index = command - kLanguageMenuFirst;
    if (index < 0 || index >= static_cast<int>(m_Languages.size()) || !m_pStore)
        return false;
    return m_pStore->WriteInt("", "LanguageId", m_Languages[index]);
}
