/*
 * Lists the languages the GUI ships, taken from the .po files in the source tree. For one locale,
 * it gives the text the built program shows for an English string, read from the compiled .mo file
 * that sits beside the GUI binary. ShippedLanguages puts "" first to stand for English, and
 * LanguageName turns that into "en" for test names. A CatalogueTexts built for "" holds no
 * catalogue, so each lookup returns the English text unchanged and Environment adds nothing.
 */
#include "tests/support/Catalogues.h"

#include "tests/support/ProgramBinaries.h"

#include <gtest/gtest.h>
#include <wx/translation.h>

#include <algorithm>
#include <filesystem>

namespace trevlo::test {

std::vector<std::string> ShippedLanguages()
{
    std::vector<std::string> locales;
    // With the error_code overload, a missing Lang folder throws nothing: the loop runs zero times
    // and only English is left.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TREVLO_SOURCE_DIR) + "/App/Lang", error))
        if (entry.path().extension() == ".po")
            locales.push_back(entry.path().stem().string());
    std::sort(locales.begin(), locales.end());
    // English is inserted after sorting, so it is always the first parameter.
    locales.insert(locales.begin(), std::string());
    return locales;
}

std::string LanguageName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param.empty() ? "en" : info.param;
}

CatalogueTexts::CatalogueTexts(const std::string& locale) : m_locale(locale)
{
    if (locale.empty())
        return;
    // The built catalogue itself, wherever the machine's own catalogues are.
    class BuiltCatalogue final : public wxTranslationsLoader {
    public:
        explicit BuiltCatalogue(std::string file) : m_file(std::move(file)) {}
        // The domain and language arguments only pass through: every load reads the one built
        // file, never the machine's installed catalogues.
        wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
        {
            return wxMsgCatalog::CreateFromFile(wxString::FromUTF8(m_file), domain);
        }
        wxArrayString GetAvailableTranslations(const wxString&) const override { return {}; }

    private:
        std::string m_file;
    };
    // For example, locale "de" gives <folder of GuiBinary()>/Lang/de/Trevlo.mo.
    const std::string file = std::filesystem::path(GuiBinary()).parent_path().string() + "/Lang/" +
                             locale + "/Trevlo.mo";
    m_catalogue = std::make_unique<wxTranslations>();
    m_catalogue->SetLoader(new BuiltCatalogue(file));
    m_catalogue->SetLanguage(wxString::FromUTF8(locale));
    // A failed load only marks the test failed. Lookups then find no translation and return the
    // English text.
    EXPECT_TRUE(m_catalogue->AddCatalog("Trevlo")) << "no catalogue at " << file;
}

CatalogueTexts::~CatalogueTexts() = default;

std::string CatalogueTexts::operator()(const std::string& english) const
{
    // The result is null with no catalogue or no entry, and either way the English text is
    // returned.
    const wxString* text =
        m_catalogue ? m_catalogue->GetTranslatedString(wxString::FromUTF8(english), "Trevlo")
                    : nullptr;
    return text ? text->ToStdString(wxConvUTF8) : english;
}

std::vector<std::string> CatalogueTexts::Environment() const
{
    if (m_locale.empty())
        return {};
    return {"LANGUAGE=" + m_locale};
}

} // namespace trevlo::test
