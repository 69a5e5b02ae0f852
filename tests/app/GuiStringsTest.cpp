#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Base/OutcomeStrings.h"

#include <gtest/gtest.h>

#include <wx/string.h>

// The GUI's own messages are a list apart from the inherited table, and the table looks there
// only for a number it does not hold itself: a number in both lists would show the inherited
// text in place of the message.
TEST(GuiStrings, EachOwnMessageIsTheBuiltInTextOfItsNumber)
{
    int messages = 0;
    for (int id = 0; id <= 0xFFFF; ++id) {
        const char* text = OutcomeStringText(id);
        if (!text)
            continue;
        ++messages;
        EXPECT_EQ(DefaultGuiString(id), wxString::FromUTF8(text)) << "string " << id;
    }
    EXPECT_GT(messages, 0);
}
