// Which left clicks on the search bar hand the focus to its search text with all of the text
// selected.
#include "App/Core/Menus/SearchBarClicks.h"

#include <gtest/gtest.h>

namespace {

struct PressCase {
    const char* what;
    SearchBarSpot spot;
    bool textEnabled, textFocused;
    bool selectsOnPress;
};

TEST(SearchBarClicks, APressOnTheBarsBackgroundSelectsTheTextWhateverHasTheFocus)
{
    const PressCase cases[] = {
        {"background, focus elsewhere", SearchBarSpot::Background, true, false, true},
        {"background, focus in the text", SearchBarSpot::Background, true, true, true},
        {"background, text disabled", SearchBarSpot::Background, false, false, false},
        // The text's own press is the text's: it is taken over on the release.
        {"text without focus", SearchBarSpot::SearchText, true, false, false},
        {"text with focus", SearchBarSpot::SearchText, true, true, false},
    };
    for (const PressCase& c : cases) {
        CSearchBarClicks clicks;
        EXPECT_EQ(clicks.Press(c.spot, c.textEnabled, c.textFocused), c.selectsOnPress) << c.what;
    }
}

TEST(SearchBarClicks, AClickThatBringsTheFocusIntoTheTextSelectsItOnTheRelease)
{
    CSearchBarClicks clicks;
    EXPECT_FALSE(clicks.Press(SearchBarSpot::SearchText, true, false));
    EXPECT_TRUE(clicks.Release(SearchBarSpot::SearchText));
    // Only once: a release without its press does nothing.
    EXPECT_FALSE(clicks.Release(SearchBarSpot::SearchText));

    // A click inside text that has the focus places the caret as usual.
    EXPECT_FALSE(clicks.Press(SearchBarSpot::SearchText, true, true));
    EXPECT_FALSE(clicks.Release(SearchBarSpot::SearchText));

    // A press elsewhere between forgets the text's press.
    EXPECT_FALSE(clicks.Press(SearchBarSpot::SearchText, true, false));
    EXPECT_TRUE(clicks.Press(SearchBarSpot::Background, true, true));
    EXPECT_FALSE(clicks.Release(SearchBarSpot::SearchText));

    // A disabled text takes no focus.
    EXPECT_FALSE(clicks.Press(SearchBarSpot::SearchText, false, false));
    EXPECT_FALSE(clicks.Release(SearchBarSpot::SearchText));
}

} // namespace
