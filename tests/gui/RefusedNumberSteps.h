#pragma once
// A number out of range in the settings dialog of every generation, as a user meets it: left with
// Tab, and again with another page (or another field) in front and OK pressed, the "Set Config"
// box names the field by its label, the field's group and tab come to the front, and the field
// takes the keyboard back with its text selected, so that what the user types next replaces it.
// Another group brought forward while the box is up does not keep the field behind.
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace trevlo::test {

struct RefusedNumberCase {
    const char* generation;
    const char* group; // the group button of the field's page; "" in a dialog without groups
    const char* tab;
    const char* label;
    const char* typed;
    const char* message;
    // What the user turns to before OK: another group, or (without groups) another field.
    const char* otherGroup;
    const char* otherField;
    const char* correction;
    const char* setting; // the NAS's name of the field's value
};

inline const RefusedNumberCase kRefusedNumberCases[] = {
    {"1.0", "", "", "Maximum number of downloads at the same time:", "999",
     "Maximum number of downloads at the same time: The valid range is between 1 and 10.", "",
     "Maximum upload rate (KB/s): (default value is 0, which means unlimited)", "7",
     "Configuration/Max_Running"},
    {"2.0", "BT", "Connection", "Port used for incoming connection:", "70000",
     "Port used for incoming connection: The valid range is between 0 and 65535.",
     "Global Settings", "", "6800", "BT/Port_Range_From"},
    {"3.0", "BT", "Connection", "Port used for incoming connection:", "70000",
     "Port used for incoming connection: The valid range is between 0 and 65535.", "RSS", "",
     "6800", "portFrom"},
};

inline const RefusedNumberCase& RefusedNumberCaseOf(const std::string& generation)
{
    for (const RefusedNumberCase& c : kRefusedNumberCases)
        if (generation == c.generation)
            return c;
    return kRefusedNumberCases[0];
}

namespace refused_number_detail {

// The box names the field, the field is in front under it holding what it refused, and after
// the box the field has the keyboard and is in front, even when `turnAway` had another group
// brought forward while the box was up (a screen reader reaches the dialog's buttons then).
inline void ExpectRefusal(AtspiDriver& d, const std::string& dialog, const RefusedNumberCase& c,
                          bool turnAway)
{
    using namespace std::chrono_literals;
    const std::string setConfig = "Set Config";
    ASSERT_TRUE(d.WaitFor(AtspiQuery("label", c.message, setConfig), 30000))
        << "the refusal never named its field\n"
        << d.Dump();
    if (*c.tab) {
        const auto tabs = d.Find(AtspiQuery("page tab", c.tab, dialog).OnScreen());
        EXPECT_TRUE(!tabs.empty() && tabs.front().Has("selected"))
            << "the field's tab is not in front\n"
            << d.Dump();
    }
    AtspiNode entry;
    ASSERT_TRUE(d.EntryAfterLabel(c.label, entry, dialog)) << d.Error();
    EXPECT_TRUE(entry.Has("showing")) << "the field's page stayed behind";
    EXPECT_EQ(entry.text, c.typed);
    d.Screenshot(std::string("settings_refused_") + c.generation + ".png");
    if (turnAway && *c.otherGroup) {
        ASSERT_TRUE(d.Click(AtspiQuery("push button", c.otherGroup, dialog))) << d.Error();
        ASSERT_TRUE(WaitUntil(
            [&] { return d.EntryAfterLabel(c.label, entry, dialog) && !entry.Has("showing"); },
            trevlo::test::kExpectedWithin))
            << "the other group never came to the front\n"
            << d.Dump();
    }
    // The box's OK: the newest window's (the dialogs before 2.0 share the box's title).
    const int oks = static_cast<int>(d.Find(AtspiQuery("push button", "OK", setConfig)).size());
    ASSERT_TRUE(d.Click(AtspiQuery("push button", "OK", setConfig).Nth(oks - 1))) << d.Error();
    ASSERT_TRUE(d.WaitGone(AtspiQuery("label", c.message, setConfig), 30000)) << d.Error();
    ASSERT_TRUE(d.Exists(AtspiQuery("window", dialog))) << "the dialog closed";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return d.EntryAfterLabel(c.label, entry, dialog) && entry.Has("showing") &&
                   entry.Has("focused");
        },
        trevlo::test::kExpectedWithin))
        << "the field never got the keyboard back\n"
        << d.Dump();
}

} // namespace refused_number_detail

// Types the refused number, leaves it with Tab, then turns to another page or field and presses
// OK; each time the refusal is as above. Ends with the correction typed over the refused text,
// the dialog still open.
inline void RunRefusedNumberCase(AtspiDriver& d, const std::string& dialog,
                                 const RefusedNumberCase& c)
{
    using namespace std::chrono_literals;
    if (*c.group) {
        ASSERT_TRUE(d.Click(AtspiQuery("push button", c.group, dialog))) << d.Error();
        const AtspiQuery tab = AtspiQuery("page tab", c.tab, dialog).OnScreen();
        ASSERT_TRUE(d.WaitFor(tab, 10000)) << d.Error() << "\n" << d.Dump();
        ASSERT_TRUE(d.SelectChild(tab)) << d.Error();
    }
    ASSERT_TRUE(d.FocusAfterLabel(c.label, dialog)) << d.Error();
    ASSERT_TRUE(d.Key("End")) << d.Error();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(d.Key("BackSpace")) << d.Error();
    ASSERT_TRUE(d.Keys(c.typed)) << d.Error();
    ASSERT_TRUE(d.Key("Tab")) << d.Error();
    ASSERT_NO_FATAL_FAILURE(refused_number_detail::ExpectRefusal(d, dialog, c, true));

    // Another page in front, or the keyboard in another field (which says nothing of the text
    // it left, already refused), and OK.
    if (*c.otherGroup) {
        ASSERT_TRUE(d.Click(AtspiQuery("push button", c.otherGroup, dialog))) << d.Error();
        AtspiNode entry;
        ASSERT_TRUE(WaitUntil(
            [&] { return d.EntryAfterLabel(c.label, entry, dialog) && !entry.Has("showing"); },
            trevlo::test::kExpectedWithin))
            << "the other group never came to the front\n"
            << d.Dump();
    } else {
        ASSERT_TRUE(d.FocusAfterLabel(c.otherField, dialog)) << d.Error();
        AtspiNode entry;
        ASSERT_TRUE(WaitUntil(
            [&] { return d.EntryAfterLabel(c.otherField, entry, dialog) && entry.Has("focused"); },
            trevlo::test::kExpectedWithin))
            << d.Dump();
    }
    EXPECT_FALSE(d.Exists(AtspiQuery("label", c.message, "Set Config"))) << "a refusal said twice";
    ASSERT_TRUE(d.Click(AtspiQuery("push button", "OK", dialog))) << d.Error();
    ASSERT_NO_FATAL_FAILURE(refused_number_detail::ExpectRefusal(d, dialog, c, false));

    // The text is selected: the correction replaces it.
    ASSERT_TRUE(d.Keys(c.correction)) << d.Error();
    AtspiNode entry;
    EXPECT_TRUE(WaitUntil(
        [&] { return d.EntryAfterLabel(c.label, entry, dialog) && entry.text == c.correction; },
        trevlo::test::kExpectedWithin))
        << entry.text;
}

} // namespace trevlo::test
