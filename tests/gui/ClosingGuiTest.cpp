// Ending the program as a desktop does when it logs out (SIGTERM) while the user is in the middle
// of something: a dialog, a message box over a dialog, or a name being edited in place. Whatever
// is open ends first, and the program ends with 0 (a sanitizer build ends otherwise when
// anything is freed wrongly on the way out).
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

const char kManager[] = "RSS Download Manager";
const char kNoRules[] = "You have not specified any rules";

class ClosingGui : public trevlo::test::NasGuiSession {
public:
    ClosingGui() : NasGuiSession("closing_failure") {}

    // A 3.0 NAS with a feed, so that every dialog of the program has something to show.
    void Start()
    {
        trevlo::fakenas::InstallLegacyService(nas);
        trevlo::fakenas::InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().version = "3.0";
            Protocol30Service& s = nas.State<Protocol30Service>();
            s.name = "NAS-3.0";
            s.feeds = {{7,
                        "News",
                        "http://feeds.example/news.rss",
                        "",
                        {{71, "Headline 1", "http://feeds.example/h1.torrent", false}}}};
        }
        ASSERT_NO_FATAL_FAILURE(StartAll());
        ASSERT_NO_FATAL_FAILURE(WaitForNasInTree());
    }

    // The tree's item whose text begins with `text`, selected; its full text.
    std::string SelectInTree(const std::string& text)
    {
        AtspiNode item;
        EXPECT_TRUE(driver->WaitFor(AtspiQuery("table cell", text).Containing(), 60000, &item))
            << driver->Dump();
        if (item.name.empty())
            return "";
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), item.name); },
            trevlo::test::kExpectedWithin))
            << driver->Error();
        return item.name;
    }

    void SelectNas() { ASSERT_FALSE(SelectInTree("NAS-3.0").empty()); }

    // A command of the menu bar, once the selection has enabled it.
    void Menu(const std::vector<std::string>& path)
    {
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return driver->Menu(path); },
                                            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    // A command of the tree's context menu on the item whose text begins with `item`.
    void TreeMenu(const std::string& item, const std::string& command)
    {
        const std::string full = SelectInTree(item);
        ASSERT_FALSE(full.empty());
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->MouseClick(AtspiQuery("table cell", full), true) &&
                       driver->WaitFor(AtspiQuery("menu item", command).OnScreen(), 3000);
            },
            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("menu item", command).OnScreen())) << driver->Error();
    }

    void WaitForWindow(const std::string& title)
    {
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", title), 60000)) << driver->Dump();
    }

    void WaitForLabel(const std::string& text)
    {
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", text).Containing(), 60000))
            << driver->Dump();
    }

    void OpenManager()
    {
        ASSERT_NO_FATAL_FAILURE(TreeMenu("RSS", kManager));
        ASSERT_NO_FATAL_FAILURE(WaitForWindow(kManager));
    }

    // The names the manager's filter list shows.
    size_t ManagerRowCount()
    {
        trevlo::test::AtspiTable table;
        return driver->ReadTable(AtspiQuery("table", "", kManager), table) ? table.rows.size() : 0;
    }

    // Letters and blanks as keys to the focused control.
    void TypeKeys(const std::string& text)
    {
        for (char c : text) {
            const std::string key = c == ' ' ? "space" : std::to_string(static_cast<int>(c));
            ASSERT_TRUE(driver->Key(key)) << driver->Error();
        }
    }

    // Add in the manager: a new filter, its name open for editing in place, typed into (the
    // editor is no node of the accessibility tree).
    void AddFilter()
    {
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kManager))) << driver->Error();
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return ManagerRowCount() == 2; },
                                            trevlo::test::kExpectedWithin))
            << driver->Dump();
        std::this_thread::sleep_for(500ms);
        ASSERT_NO_FATAL_FAILURE(TypeKeys("Tv"));
        std::this_thread::sleep_for(500ms);
    }
};

// One thing left open when the signal comes.
struct OpenThing {
    const char* name;
    std::function<void(ClosingGui&)> open;
};

const std::vector<OpenThing>& OpenThings()
{
    static const std::vector<OpenThing> things = {
        {"Settings",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.SelectNas());
             ASSERT_NO_FATAL_FAILURE(t.Menu({"NAS", "Set Config"}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("Settings"));
         }},
        {"AddTask",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.SelectNas());
             ASSERT_NO_FATAL_FAILURE(t.Menu({"Task", "Add"}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("Add BT/HTTP/FTP/RapidShare/Magnet Tasks"));
         }},
        {"AddNas",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.Menu({"NAS", "Add"}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("Add NAS"));
         }},
        {"EditNas",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.SelectNas());
             ASSERT_NO_FATAL_FAILURE(t.Menu({"NAS", "Edit NAS Settings"}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("Edit NAS Settings"));
         }},
        {"RemoveQuestion",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.SelectNas());
             ASSERT_NO_FATAL_FAILURE(t.Menu({"NAS", "Remove"}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForLabel("Trevlo will remove"));
         }},
        {"About",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.Menu({"Help", "About Trevlo..."}));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("About Trevlo"));
         }},
        {"AddFeed",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.TreeMenu("RSS", "Add RSS feed"));
             ASSERT_NO_FATAL_FAILURE(t.WaitForWindow("Add RSS Feed"));
         }},
        {"RssManager", [](ClosingGui& t) { ASSERT_NO_FATAL_FAILURE(t.OpenManager()); }},
        // A message box over a dialog: the box ends first, then the dialog under it.
        {"RssManagerQuestion",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.OpenManager());
             ASSERT_NO_FATAL_FAILURE(t.AddFilter());
             ASSERT_TRUE(t.driver->Key("Return")) << t.driver->Error();
             // A filter with neither keyword nor quality: OK asks first.
             // With the pointer: the button's accessible action would wait for the box's end.
             ASSERT_TRUE(t.driver->MouseClick(AtspiQuery("push button", "OK", kManager)))
                 << t.driver->Error();
             ASSERT_NO_FATAL_FAILURE(t.WaitForLabel(kNoRules));
         }},
        // A name edited in place in a list of a dialog.
        {"RssFilterNameEditor",
         [](ClosingGui& t) {
             ASSERT_NO_FATAL_FAILURE(t.OpenManager());
             ASSERT_NO_FATAL_FAILURE(t.AddFilter());
         }},
    };
    return things;
}

class EndingWith : public ::testing::TestWithParam<size_t>, protected ClosingGui {};

TEST_P(EndingWith, SigtermEndsTheProgramWithZero)
{
    const OpenThing& thing = OpenThings()[GetParam()];
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(thing.open(*this));
    driver->Screenshot(std::string("closing_with_") + thing.name + ".png");
    EXPECT_EQ(gui.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(OpenThings, EndingWith, ::testing::Range<size_t>(0, OpenThings().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(OpenThings()[info.param].name);
                         });

// The server tree's items are not edited in place: a second click on the selected NAS, which
// opens an editable item's name, opens nothing, and ending the program then ends it cleanly (the
// toolkit's editor, left open, took the program down with it).
class ServerTreeGui : public ::testing::Test, protected ClosingGui {};

TEST_F(ServerTreeGui, EndingTheProgramRightAfterASecondClickOnTheSelectedNasEndsItCleanly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string full = SelectInTree("NAS-3.0");
    ASSERT_FALSE(full.empty());
    const AtspiQuery cell("table cell", full);
    ASSERT_TRUE(driver->MouseClick(cell)) << driver->Error();
    // Apart from a double click.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(driver->MouseClick(cell)) << driver->Error();
    std::this_thread::sleep_for(1500ms);
    driver->Screenshot("server_tree_second_click.png");
    EXPECT_EQ(gui.Stop(SIGTERM), 0);
}

} // namespace
