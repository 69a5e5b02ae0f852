// The German catalogue against the texts the programs show: every user-visible text of the
// string table, and of the browser menu program's own, has a German entry, and each entry keeps
// what the program relies on in the text (its conversions in order, its menu mnemonic, the tool
// bars' "label - \ntip" shape); neither has a blank too many.
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/UiLanguageManager.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"

#include <gtest/gtest.h>
#include <wx/regex.h>
#include <wx/translation.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The conversions of a printf-style format, in order ("%%" is none).
std::vector<wxString> Conversions(const wxString& text)
{
    std::vector<wxString> out;
    wxRegEx conversion("%[-+#0]*[0-9*]*(\\.[0-9*]+)?(ll|l|h|z)?[diouxXcsfgeEp%]");
    wxString rest = text;
    while (conversion.Matches(rest)) {
        size_t start = 0, length = 0;
        conversion.GetMatch(&start, &length);
        const wxString found = rest.Mid(start, length);
        if (found != "%%")
            out.push_back(found);
        rest = rest.Mid(start + length);
    }
    return out;
}

// Single "&"s: the mnemonic of a menu text ("&&" is a plain ampersand).
int Mnemonics(wxString text)
{
    text.Replace("&&", "");
    return static_cast<int>(text.Freq('&'));
}

// A blank too many: one at either end, or two in a row anywhere but after a sentence's end
// (where a second blank is the older style), which a screen reader reads as a pause and a
// label shows as a gap.
bool HasStrayBlank(const wxString& text)
{
    if (text.empty())
        return false;
    if (text[0] == ' ' || text.Last() == ' ')
        return true;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        const wxUniChar before = text[i - 1];
        if (text[i] == ' ' && text[i + 1] == ' ' && before != ' ' && before != '.' &&
            before != '?' && before != '!')
            return true;
    }
    return false;
}

// A translated text handed on as a narrow `const char*` went through the C library's locale,
// which gives nothing for a text beyond ASCII in a C locale: a German label with an umlaut showed
// blank. No such road compiles.
static_assert(!std::is_convertible_v<const wxString&, const char*> &&
                  !std::is_convertible_v<const wxString&, std::string>,
              "a wxString must not turn into a narrow text unasked");

// Every text `textOf` gives for a number, but for those `skipped`, has a German entry that keeps
// its shape; there are at least `atLeast` of them.
void ExpectGermanEntries(const std::function<wxString(int)>& textOf, const std::set<int>& skipped,
                         int atLeast)
{
    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    ASSERT_TRUE(catalogues.Load("de_DE"));
    const wxTranslations* translations = wxTranslations::Get();
    ASSERT_NE(translations, nullptr);
    int texts = 0;
    std::vector<std::string> missing;
    for (int id = 0; id <= 0xFFFF; ++id) {
        const wxString english = textOf(id);
        if (english.empty() || skipped.count(id))
            continue;
        ++texts;
        EXPECT_FALSE(HasStrayBlank(english))
            << "string " << id << " \"" << english.utf8_string() << "\"";
        const wxString* german = translations->GetTranslatedString(english);
        if (!german || german->empty()) {
            missing.push_back(std::to_string(id) + " \"" + english.utf8_string() + "\"");
            continue;
        }
        SCOPED_TRACE(english.utf8_string() + " -> " + german->utf8_string());
        EXPECT_EQ(Conversions(*german), Conversions(english)) << "string " << id;
        EXPECT_EQ(Mnemonics(*german), Mnemonics(english)) << "string " << id;
        EXPECT_EQ(german->Freq('\n'), english.Freq('\n')) << "string " << id;
        EXPECT_FALSE(HasStrayBlank(*german)) << "string " << id;
        if (english.Contains(" - \n")) {
            EXPECT_TRUE(german->Contains(" - \n")) << "string " << id;
        }
    }
    EXPECT_GT(texts, atLeast);
    EXPECT_TRUE(missing.empty()) << "no German text for " << missing.size() << ":\n"
                                 << ::testing::PrintToString(missing);
    catalogues.Unload();
}

} // namespace

TEST(GermanCatalogue, EveryTextOfTheStringTableHasAGermanEntryThatKeepsItsShape)
{
    // Names of the help pages, not texts: they pick the page that ships.
    ExpectGermanEntries(&DefaultGuiString,
                        {IDS_HELP_FILE_NAME, IDS_HELP_SHARE_TIME_FILE, IDS_HELP_URL_TASK_FILE,
                         IDS_HELP_SETTINGS_FILE},
                        200);
}

// The browser menu program loads the same catalogue for the texts it words its own way.
TEST(GermanCatalogue, EveryTextOfTheBrowserMenuProgramsOwnHasAGermanEntryThatKeepsItsShape)
{
    ExpectGermanEntries(&IEMenuExtOwnString, {}, 10);
}
