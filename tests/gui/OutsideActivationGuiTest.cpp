// A dialog's button pressed through the accessibility interface, as a screen reader's "activate"
// presses it, into a case where it answers with a message box: the press returns at once, and
// the program goes on answering the accessibility interface while the box is up (the box is
// found and closed, the dialog's fields read), as it does for a user's click.
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

class OutsideActivation;

// One dialog's button and the refused input that makes it show a box.
struct ActivationCase {
    const char* name;
    const char* dialog;
    // Opens the dialog and leaves it showing the entry that `label` names.
    void (OutsideActivation::*open)();
    const char* label;
    const char* typed;
    const char* button;
    // A part of the box's text.
    const char* message;
};

// A case is named by its dialog in the test's name.
void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }

class OutsideActivation : public ::testing::TestWithParam<ActivationCase>,
                          protected trevlo::test::NasGuiSession {
public:
    OutsideActivation() : NasGuiSession("outside_activation_failure") {}

    // A NAS of generation 3.0, which has settings, feeds and an address for every dialog here.
    void SetUp() override
    {
        trevlo::fakenas::InstallProtocol30Service(nas);
        trevlo::fakenas::InstallLegacyService(nas);
        AnswerAsThirdGeneration();
        ASSERT_NO_FATAL_FAILURE(StartAll({"/DEBUGLOG"}));
        ASSERT_NO_FATAL_FAILURE(WaitForNasInTree());
    }

    void OpenEditNas()
    {
        ASSERT_NO_FATAL_FAILURE(SelectNas());
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->Menu({"NAS", "Edit NAS Settings"});
            },
            trevlo::test::kExpectedWithin))
            << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", GetParam().dialog}, 30000)) << driver->Dump();
    }

    // The wizard's address page, the search's failure (the test's network has no link to
    // search) answered first, with the address of the NAS already known typed.
    void OpenAddNasWizard()
    {
        const char* wizard = GetParam().dialog;
        ASSERT_TRUE(driver->Menu({"NAS", "Add"})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", wizard}, 30000)) << driver->Dump();
        ASSERT_NO_FATAL_FAILURE(
            AnswerBox(AtspiQuery("label", "Failed to search for any NAS.").Containing()));
        ASSERT_TRUE(driver->Click({"push button", "Next", wizard})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Finish", wizard).OnScreen(), 30000))
            << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel("Port:", std::to_string(nas.Port()), wizard))
            << driver->Error();
    }

    // The field's group and tab in front.
    void OpenSettings()
    {
        const char* dialog = GetParam().dialog;
        ASSERT_NO_FATAL_FAILURE(SelectNas());
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->Menu({"NAS", "Set Config"});
            },
            trevlo::test::kExpectedWithin))
            << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", dialog}, 60000)) << driver->Dump();
        ASSERT_TRUE(driver->Click({"push button", "BT", dialog})) << driver->Error();
        const AtspiQuery tab = AtspiQuery("page tab", "Connection", dialog).OnScreen();
        ASSERT_TRUE(driver->WaitFor(tab, 60000)) << driver->Dump();
        ASSERT_TRUE(driver->SelectChild(tab)) << driver->Error();
    }

    void OpenAddRssFeed()
    {
        ASSERT_NO_FATAL_FAILURE(TreeCommand("RSS", "Add RSS feed"));
        ASSERT_TRUE(driver->WaitFor({"window", GetParam().dialog}, 30000)) << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel("Feed URL:", "http://feeds.example/shows.rss",
                                           GetParam().dialog))
            << driver->Error();
    }

protected:
    void AnswerAsThirdGeneration()
    {
        auto lock = nas.LockState();
        nas.State<trevlo::fakenas::LegacyService>().version = "3.0";
    }

    void SelectNas()
    {
        AtspiNode row;
        ASSERT_TRUE(driver->WaitFor(
            AtspiQuery("table cell", "[127.0.0.1:" + std::to_string(nas.Port()) + "]").Containing(),
            60000, &row))
            << driver->Dump();
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver->SelectRow(AtspiQuery("tree table"), row.name); },
            trevlo::test::kExpectedWithin))
            << driver->Error();
    }

    // Presses OK in the box that shows `text` and waits until it has gone.
    void AnswerBox(const AtspiQuery& text)
    {
        AtspiNode shown;
        ASSERT_TRUE(driver->WaitFor(text, 30000, &shown)) << driver->Dump();
        ASSERT_TRUE(driver->Click({"push button", "OK", shown.window})) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(text, 30000)) << driver->Dump();
    }
};

TEST_P(OutsideActivation, APressAnsweredWithABoxLeavesTheProgramAnswering)
{
    const ActivationCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE((this->*c.open)());
    ASSERT_TRUE(driver->TypeAfterLabel(c.label, c.typed, c.dialog)) << driver->Error();

    // A box run inside the press would hold its answer, and every later request, until a real
    // click ended it.
    ASSERT_TRUE(driver->Click({"push button", c.button, c.dialog})) << driver->Error();
    const AtspiQuery message = AtspiQuery("label", c.message).Containing();
    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(message, 30000, &box)) << driver->Dump();
    AtspiNode field;
    ASSERT_TRUE(driver->EntryAfterLabel(c.label, field, c.dialog)) << driver->Error();
    EXPECT_EQ(field.text, c.typed);
    ASSERT_NO_FATAL_FAILURE(AnswerBox(message));
    EXPECT_TRUE(driver->Exists({"window", c.dialog})) << "the refused input closed the dialog";
}

const ActivationCase kCases[] = {
    {"EditNas", "Edit NAS Settings", &OutsideActivation::OpenEditNas,
     "IP/Domain Name:", "bad host!", "OK", "Invalid IP or domain name."},
    {"AddNasWizard", "Add NAS", &OutsideActivation::OpenAddNasWizard,
     "IP/Domain Name:", "127.0.0.1", "Finish", "has already existed in Trevlo."},
    {"Settings", "Settings", &OutsideActivation::OpenSettings,
     "Port used for incoming connection:", "70000", "OK", "The valid range is between 0 and"},
    {"AddRssFeed", "Add RSS Feed", &OutsideActivation::OpenAddRssFeed, "Label:", "a*b", "OK",
     "Illegal name."},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, OutsideActivation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
