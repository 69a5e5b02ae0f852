// The small controls' logic: tool tips with a bold title line, the task list header's look and
// the program's version as the About box and the title show it.
#include "App/Core/Base/ProgramVersion.h"
#include "App/Core/Menus/ToolBarLayout.h"
#include "App/Core/TaskList/HeaderStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ToolTipMarkup, TitleLineBoldBodyBelowAndTextEscaped)
{
    struct Case {
        const char* tip;
        const char* markup;
    };
    const Case cases[] = {
        {"Pause - \npause the selected download task(s)",
         "<b>Pause -</b>\npause the selected download task(s)"},
        // No line break: all of it is body, in the normal weight.
        {"Add RSS Feed", "Add RSS Feed"},
        // Only the first break ends the title.
        {"A\nb\nc", "<b>A</b>\nb\nc"},
        {"\nbody only", "<b></b>\nbody only"},
        // Text that markup would read as its own stays text, in the title and in the body.
        {"Up & <Down>\n\"1 < 2\" & 'x' > y", "<b>Up &amp; &lt;Down&gt;</b>\n&quot;1 &lt; 2&quot; "
                                             "&amp; &apos;x&apos; &gt; y"},
        {"<b>bold?</b>", "&lt;b&gt;bold?&lt;/b&gt;"},
        {"a&amp;b", "a&amp;amp;b"},
        // A control character the markup parser would refuse goes as a reference.
        {"bell\x07", "bell&#x7;"},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolTipMarkupOf(wxString::FromUTF8(c.tip)), wxString::FromUTF8(c.markup))
            << c.tip;
    // Text outside ASCII passes unchanged.
    EXPECT_EQ(ToolTipMarkupOf(wxString::FromUTF8("Öffnen\nÜber")),
              wxString::FromUTF8("<b>Öffnen</b>\nÜber"));
}

// The bands as text: "L" for a light band, "r,g,b" for a band of the gradient.
std::string BandsText(const std::vector<HeaderRgb>& bands, const HeaderRgb& light)
{
    std::string text;
    for (const HeaderRgb& band : bands) {
        if (!text.empty())
            text += ' ';
        text += band == light ? "L"
                              : std::to_string(band.red) + "," + std::to_string(band.green) + "," +
                                    std::to_string(band.blue);
    }
    return text;
}

TEST(HeaderStyle, BandsLightOverTheTopFortyPercentThenDarkeningByTheStep)
{
    const HeaderRgb white = {255, 255, 255};
    const HeaderRgb hotLight = {227, 247, 255};
    struct Case {
        HeaderGradient gradient;
        HeaderRgb light;
        int height;
        const char* bands;
    };
    const Case cases[] = {
        // 0.4 x 20 = 8: bands at 0, 2, 4 and 6 are light; the band at 8 has been lowered four
        // times already, light bands counting.
        {kTaskListHeaderGradient, white, 20,
         "L L L L 246,247,249 245,246,248 244,245,247 243,244,246 242,243,245 241,242,244"},
        // 0.4 x 25 = 10; the last band is cut to one pixel by the bottom.
        {kTaskListHeaderGradient, white, 25,
         "L L L L L 245,246,248 244,245,247 243,244,246 242,243,245 241,242,244 240,241,243 "
         "239,240,242 238,239,241"},
        // The hot heading's start and light colour.
        {{{222, 243, 253}, 1}, hotLight, 6, "L L 220,241,251"},
        // Values never go below 0.
        {{{3, 0, 9}, 2}, white, 10, "L L 0,0,5 0,0,3 0,0,1"},
        {kTaskListHeaderGradient, white, 1, "L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BandsText(HeaderBands(c.gradient, c.light, c.height), c.light), c.bands)
            << "height " << c.height;
}

TEST(HeaderStyle, StyleSheetHoldsTheHeadingsColours)
{
    const wxString css = TaskListHeaderCss(kTaskListHeaderGradient, 20);
    // Only the task list's headings.
    EXPECT_TRUE(css.StartsWith("treeview.trevlo-task-list header button {")) << css;
    const wxString plain = css.BeforeFirst('}');
    const wxString hot = css.AfterFirst('}');
    EXPECT_TRUE(hot.Contains("treeview.trevlo-task-list header button:hover {")) << css;

    const std::pair<const wxString*, const char*> holds[] = {
        // Plain headings: white bands to 8 pixels, then the gradient; a grey separator on the
        // left and a grey bottom row; dark grey text of the normal weight.
        {&plain, "rgb(255,255,255) 6px, rgb(255,255,255) 8px, rgb(246,247,249) 8px, "
                 "rgb(246,247,249) 10px"},
        {&plain, "rgb(241,242,244) 18px, rgb(241,242,244) 20px)"},
        {&plain, "border-color: rgb(200,200,200) transparent rgb(200,200,200) rgb(200,200,200);"},
        {&plain, "border-width: 0 1px 1px 1px;"},
        {&plain, "color: rgb(50,50,50);"},
        {&plain, "font-weight: normal;"},
        // The hot heading: a blue frame, a green-grey bottom row and its own bands, light blue
        // to 8 pixels, then from (250 - 28, 251 - 8, 253) lowered four times.
        {&hot, "border-color: rgb(105,187,227) rgb(105,187,227) rgb(147,201,176) "
               "rgb(105,187,227);"},
        {&hot, "background-color: rgb(105,187,227);"},
        {&hot, "linear-gradient(to bottom, rgb(227,247,255) 0px"},
        {&hot, "rgb(227,247,255) 8px, rgb(218,239,249) 8px"},
        {&hot, "color: rgb(50,50,50);"},
    };
    for (const auto& [part, text] : holds)
        EXPECT_TRUE(part->Contains(text)) << text << "\n" << *part;

    // Laid out for the height asked for.
    EXPECT_TRUE(TaskListHeaderCss(kTaskListHeaderGradient, 31).Contains("30px, "));
    EXPECT_FALSE(css.Contains("22px"));
}

TEST(ProgramVersion, AboutBoxShowsEveryCommaAsADotTitleKeepsThreeNumbers)
{
    struct Case {
        const char* fileVersion;
        const char* about;
        const char* title;
    };
    const Case cases[] = {
        {"1, 2, 3, 4", "1. 2. 3. 4", "1. 2. 3"},
        {"3,1,1,0221", "3.1.1.0221", "3.1.1"},
        {"2,0", "2.0", "2.0"},
        {"7", "7", "7"},
        {"", "", ""},
        {"1,2,3,4,5", "1.2.3.4.5", "1.2.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AboutVersionText(c.fileVersion), c.about) << c.fileVersion;
        EXPECT_EQ(TitleVersionText(c.fileVersion), c.title) << c.fileVersion;
    }
}

TEST(ProgramVersion, TheBuildStampsTheProjectsVersionAsFourNumbers)
{
    const wxString stamped = ProgramFileVersion();
    wxString project = TREVLO_PROJECT_VERSION;
    // The project names three or four numbers; a missing fourth is 0.
    if (project.Freq('.') == 2)
        project += ".0";
    EXPECT_EQ(AboutVersionText(stamped), project) << stamped;
    EXPECT_EQ(stamped.Freq(','), 3) << stamped;
    EXPECT_FALSE(stamped.Contains("."));
}

} // namespace
