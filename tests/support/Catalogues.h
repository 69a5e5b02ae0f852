#pragma once
// The languages the GUI ships and their texts, as the built program reads them: a test that
// must hold in every language runs once for each and finds what the window shows by the texts
// of that language.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class wxTranslations;

namespace trevlo::test {

// "" for the program's own texts (English), then the locale of each catalogue in the source tree.
std::vector<std::string> ShippedLanguages();

// A parameterised test's name for a language of ShippedLanguages.
std::string LanguageName(const ::testing::TestParamInfo<std::string>& info);

// What the GUI shows for an English text in one language.
class CatalogueTexts {
public:
    // `locale` "" gives the English texts themselves; a catalogue the build has not compiled
    // fails the test that asks.
    explicit CatalogueTexts(const std::string& locale);
    ~CatalogueTexts();
    CatalogueTexts(const CatalogueTexts&) = delete;
    CatalogueTexts& operator=(const CatalogueTexts&) = delete;

    // The text in this language; the English text where the catalogue has none.
    std::string operator()(const std::string& english) const;
    // "LANGUAGE=<locale>" for the GUI's environment, none for English.
    std::vector<std::string> Environment() const;
    // "en" or the locale, for the names of screenshots.
    std::string Name() const { return m_locale.empty() ? "en" : m_locale; }

private:
    std::string m_locale;
    std::unique_ptr<wxTranslations> m_catalogue;
};

} // namespace trevlo::test
