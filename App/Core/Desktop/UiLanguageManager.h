#pragma once
// The user-interface language: which catalogue a run uses, the language menu's items and the
// stored choice. The texts are translated through gettext catalogues, one per language, each named
// by its locale: "Lang/de_DE/Trevlo.mo" beside the program in the build folder,
// "share/locale/de_DE/LC_MESSAGES/Trevlo.mo" in an installed tree; the
// stored "LanguageId" keeps the Windows language number, mapped to and from locale names by one
// table. The program's own language, English, needs no catalogue.
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

class CMorvaneRegistry;

using LangId = uint16_t;

inline constexpr LangId kOwnLanguage = 1033; // English (United States)
inline constexpr int kLanguageMenuFirst = 0x6F00;
inline constexpr int kLanguageMenuLast = 0x6FFF;
// The catalogue's domain: the file name of every catalogue.
inline constexpr const char* kCatalogueDomain = "Trevlo";

// The locale of a language number ("de_DE" for 1031); a number without sublanguage gives the
// bare language ("de" for 7). Empty for a number the table does not know.
wxString LocaleOfLangId(LangId id);
// The language number of a locale name ("de_DE", "de-DE", "de_DE.UTF-8", "de"); 0 when the
// table does not know it.
LangId LangIdOfLocale(const wxString& locale);
// The name the language menu shows: the fixed names of the table, else the toolkit's native
// name of the locale, else "%u - ???".
wxString LanguageDisplayName(LangId id);
// The user's interface language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, the
// first one set); 0 for none, "C" or "POSIX". `get` reads a variable.
LangId LangIdFromEnvironment(const std::function<const char*(const char*)>& get);

// Where the catalogues are and how one becomes the translation of this run.
class ICatalogues {
public:
    virtual ~ICatalogues() = default;
    // The locale names of the catalogues found, in the order found.
    virtual std::vector<wxString> List() = 0;
    // Makes this locale's catalogue the translation in use; false when it cannot be loaded.
    virtual bool Load(const wxString& locale) = 0;
    // Back to the program's own texts.
    virtual void Unload() = 0;
};

// ICatalogues over wxTranslations and a folder of "<locale>/Trevlo.mo" catalogues (the build's
// "Lang" folder) or "<locale>/LC_MESSAGES/Trevlo.mo" ones (an installed "share/locale").
class CFolderCatalogues final : public ICatalogues {
public:
    explicit CFolderCatalogues(const wxString& folder) : m_strFolder(folder) {}
    ~CFolderCatalogues() override;
    std::vector<wxString> List() override;
    bool Load(const wxString& locale) override;
    void Unload() override;

private:
    wxString m_strFolder;
    bool m_bLoaded = false;
};

// GuiString looks every text up in the translation in use.
void InstallTranslatedGuiStrings();

struct LanguageMenuItem {
    int nCommand;
    wxString strText;
    bool bChecked;
};

class CUiLanguageManager {
public:
    // `store`: where "LanguageId" lies (may be null: nothing is read or kept).
    CUiLanguageManager(ICatalogues& catalogues, CMorvaneRegistry* store)
        : m_Catalogues(catalogues), m_pStore(store)
    {
    }

    // The language of this run: the stored choice, then the system's language, then the
    // program's own; each tried with its near languages. `systemLanguage` from the
    // environment (0 when none).
    void SelectStartupLanguage(LangId systemLanguage);
    // Loads `id`, else its primary language alone, else the primary language with its default
    // sublanguage. The current language keeps the last number tried.
    bool TryLanguage(LangId id);
    // Loads the current language.
    bool LoadLanguage();
    LangId GetCurrentLanguage() const { return m_nCurrent; }

    // The program's own language and every catalogue's, in the order found.
    const std::vector<LangId>& EnumerateLanguages();
    // One item per language, command 0x6F00 + index; the current language's last item checked.
    std::vector<LanguageMenuItem> BuildLanguageMenu();
    // Stores the language of a menu command for the next start; false for a command outside
    // the list. The current language is not changed.
    bool SaveLanguageChoice(int command);

private:
    ICatalogues& m_Catalogues;
    CMorvaneRegistry* m_pStore;
    std::vector<LangId> m_Languages;
    LangId m_nCurrent = 0;
};
