// Adding tasks through the real window, as a user (or a screen reader) does it: the add command
// opens the dialog of the NAS's generation, and what is typed there reaches the test NAS as tasks,
// and only the NAS it was asked for.
#include "Common/IpcCommands.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/AnotherClient.h"
#include "tests/support/DragSourceProgram.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::DragSource;

const char kAddV3[] = "Add BT/HTTP/FTP/RapidShare/Magnet Tasks";
const char kAddV2[] = "Add HTTP/FTP/RapidShare/Magnet Task";
const char kChooser[] = "Add Download Task";
const char kFileChoice[] = "Download File";
const char kFileChooser[] = "Select a file";
const char kV2LinksLabel[] = "Input URL of the download task: (One entry per line)";
const char kLinksLabel[] = "You can add a task by entering the direct download link(s) (ex: "
                           "http://, https://, ftp://, ftps://, magnet://) ";

// A test NAS of one generation, the server program that knows it, and the GUI.
class AddTaskGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    AddTaskGui() : NasGuiSession("add_task_failure") {}

    // `target` as a NAS of `version`.
    static void Fill(FakeNas& target, const std::string& version)
    {
        if (version == "3.0") {
            trevlo::fakenas::InstallLegacyService(target);
            trevlo::fakenas::InstallProtocol30Service(target);
        } else {
            trevlo::fakenas::InstallLegacyTaskOptions(target);
        }
        auto lock = target.LockState();
        LegacyService& service = target.State<LegacyService>();
        service.version = version;
        if (version != "3.0")
            target.State<LegacyTaskLists>().sessionId = service.sessionId;
    }

    void StartAll(const std::string& version,
                  trevlo::fakenas::Engine engine = trevlo::fakenas::Engine::Raw)
    {
        m_bV3 = version == "3.0";
        Fill(nas, version);
        trevlo::fakenas::FakeNasOptions options;
        options.engine = engine;
        NasGuiSession::StartAll({}, options);
    }

    // The Task menu's "Add" once the selection enabled it.
    void RunAddCommand()
    {
        AtspiNode add;
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                const auto found = driver->Find(AtspiQuery("menu item", "Add").Nth(1));
                return !found.empty() && found[0].Enabled();
            },
            trevlo::test::kExpectedWithin))
            << driver->Dump();
        ASSERT_TRUE(driver->Menu({"Task", "Add"})) << driver->Error();
    }

    // The controls on screen, found by queries and by the labels their entries or lists follow:
    // each lies inside the window, and none over another. Read once the layout has settled: the
    // window and its controls are moved by separate steps, which the tree reports as they come.
    void ExpectApart(const std::string& window, const std::vector<AtspiQuery>& controls,
                     const std::vector<std::string>& entryLabels)
    {
        using trevlo::test::AtspiBox;
        for (const AtspiQuery& control : controls)
            ASSERT_TRUE(driver->WaitFor(AtspiQuery(control).OnScreen(), 60000))
                << control.name << "\n"
                << driver->Dump();
        std::vector<std::pair<std::string, AtspiBox>> boxes, last;
        const auto read = [&] {
            boxes.clear();
            AtspiBox box;
            if (!driver->Box(AtspiQuery("window", window), box))
                return false;
            boxes.emplace_back("the window", box);
            for (const AtspiQuery& control : controls) {
                if (!driver->Box(AtspiQuery(control).OnScreen(), box))
                    return false;
                boxes.emplace_back(control.role + " " + control.name, box);
            }
            for (const std::string& label : entryLabels) {
                if (!driver->BoxAfterLabel(label, window, box))
                    return false;
                boxes.emplace_back("the field of " + label, box);
            }
            return true;
        };
        const auto same = [](const AtspiBox& a, const AtspiBox& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        const bool settled = trevlo::test::WaitUntil(
            [&] {
                last = boxes;
                if (!read() || last.size() != boxes.size())
                    return false;
                for (size_t i = 0; i < boxes.size(); ++i)
                    if (!same(boxes[i].second, last[i].second))
                        return false;
                return true;
            },
            trevlo::test::kExpectedWithin);
        ASSERT_TRUE(settled) << driver->Error();
        const auto text = [](const AtspiBox& b) {
            return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) +
                   "x" + std::to_string(b.height);
        };
        const AtspiBox frame = boxes[0].second;
        for (size_t i = 1; i < boxes.size(); ++i) {
            const AtspiBox& a = boxes[i].second;
            EXPECT_TRUE(a.width > 0 && a.height > 0 && a.x >= frame.x && a.y >= frame.y &&
                        a.x + a.width <= frame.x + frame.width &&
                        a.y + a.height <= frame.y + frame.height)
                << boxes[i].first << " at " << text(a) << " is not inside the window at "
                << text(frame);
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(a.Overlaps(boxes[j].second))
                    << boxes[i].first << " at " << text(a) << " lies over " << boxes[j].first
                    << " at " << text(boxes[j].second);
        }
    }

    // A 3.0 NAS's add dialog with `link` typed, on its options page ("Add" became "OK").
    void OpenV3OptionsPage(const std::string& link)
    {
        StartAll("3.0");
        WaitForNasInTree();
        ASSERT_NO_FATAL_FAILURE(RunAddCommand());
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddV3), 30000)) << driver->Dump();
        // The count reads the same way before a link is typed as after.
        EXPECT_TRUE(driver->WaitFor(AtspiQuery("label", "URL(s):0", kAddV3), 60000))
            << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel(kLinksLabel, link, kAddV3)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "URL(s):1", kAddV3), 60000))
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kAddV3))) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV3).OnScreen(), 30000))
            << driver->Dump();
    }

    // A 2.0 NAS's link dialog, through the choice of the task's kind.
    void OpenV2LinkDialog()
    {
        StartAll("2.0");
        WaitForNasInTree();
        ASSERT_NO_FATAL_FAILURE(RunAddCommand());
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kChooser), 30000)) << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Next", kChooser))) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2).OnScreen(), 30000))
            << driver->Dump();
    }

    // A link of 70,024 bytes entering the link box after `label` (dragged in, or pasted with the
    // middle button from the desktop's selection) is refused whole with its length: the box
    // keeps `held`, the link it held.
    void ExpectTooLongLinkRefused(const std::string& label, const std::string& window,
                                  const std::string& held, bool drag)
    {
        const std::string head = "http://files.lan/Long";
        const std::string tooLong = head + std::string(70024 - head.size(), 'x');
        // Dropped or pasted after the link or before it, the line grows by the whole link.
        const AtspiQuery told =
            AtspiQuery("label", "A link of " + std::to_string(tooLong.size() + held.size()) +
                                    " bytes is too long, and was not added: "
                                    "Trevlo takes links of at most 65534 bytes.")
                .Containing();
        // A synthetic drag on a loaded machine can end before it reaches the box (the source sees
        // it cancelled, and nothing is dropped): then it is dragged again. A drop that lands and
        // is taken shows no box, and fails below all the same.
        for (int attempt = 0; attempt < 3 && !driver->Exists(told); ++attempt) {
            DragSource source(drag ? "text" : "primary", {tooLong});
            ASSERT_TRUE(source.WaitReady());
            if (drag)
                ASSERT_TRUE(driver->MouseDragAfterLabel(trevlo::test::kSourceX,
                                                        trevlo::test::kSourceY, label, window))
                    << driver->Error();
            else
                ASSERT_TRUE(driver->MiddleClickAfterLabel(label, window)) << driver->Error();
            if (driver->WaitFor(told, 30000))
                break;
            AtspiNode box;
            ASSERT_TRUE(driver->EntryAfterLabel(label, box, window)) << driver->Dump();
            ASSERT_EQ(box.text, held) << "a too long link was taken";
        }
        AtspiNode message;
        ASSERT_TRUE(driver->WaitFor(told, 30000, &message)) << driver->Dump();
        driver->Screenshot(drag ? "add_task_dragged_in_long.png" : "add_task_pasted_long.png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", message.window)))
            << driver->Error();
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", message.window), 30000));
        AtspiNode box;
        ASSERT_TRUE(driver->EntryAfterLabel(label, box, window)) << driver->Dump();
        EXPECT_EQ(box.text, held);
    }

    template <typename State> bool NasHolds(const std::function<bool(const State&)>& want)
    {
        return trevlo::test::WaitUntil(
            [&] {
                auto lock = nas.LockState();
                return want(nas.State<State>());
            },
            trevlo::test::kExpectedWithin);
    }

    // A 2.0 NAS's HTTP/FTP task of this name.
    bool NasHoldsHttpTask(const std::string& name)
    {
        return NasHolds<LegacyTaskLists>([&](const LegacyTaskLists& lists) {
            for (const auto& t : lists.tasks)
                if (!t.bitTorrent && t.Find("Name") && *t.Find("Name") == name)
                    return true;
            return false;
        });
    }

    // In the file chooser that is up: the file at `path` chosen. A "/" typed opens its location
    // entry, which then takes the whole path. The chooser greys "Open" out while it has no file
    // and looks at a typed path only after a pause in the typing: a Return pressed before "Open"
    // is back does nothing.
    void ChooseFile(const std::string& path)
    {
        ASSERT_TRUE(driver->Key("47")) << driver->Error();
        const AtspiQuery location = AtspiQuery("text", "", kFileChooser).OnScreen();
        ASSERT_TRUE(driver->WaitFor(location, 90000)) << driver->Dump();
        ASSERT_TRUE(driver->SetText(location, path)) << driver->Error();
        ASSERT_TRUE(
            driver->WaitFor(AtspiQuery("push button", "Open", kFileChooser).Enabled(), 90000))
            << driver->Dump();
        ASSERT_TRUE(driver->Key("Return")) << driver->Error();
    }

    bool m_bV3 = false;
};

TEST_F(AddTaskGui, ALinkTypedOnA30NasBecomesATask)
{
    ASSERT_NO_FATAL_FAILURE(OpenV3OptionsPage("http://files.lan/Report-2024.pdf"));
    driver->Screenshot("add_task_v3_options.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV3).OnScreen()))
        << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV3), 30000));

    EXPECT_TRUE(NasHolds<Protocol30Service>([](const Protocol30Service& s) {
        for (const auto& t : s.tasks)
            if (t.url == "http://files.lan/Report-2024.pdf")
                return true;
        return false;
    }));
    EXPECT_EQ(gui.Stop(), 0);
}

// The options page grows to hold the credential rows "Use credentials" shows, and shrinks back
// when they go; their labels end in a colon every font has.
TEST_F(AddTaskGui, TheCredentialRowsOfTheOptionsPageLieApartAndReadInAnyFont)
{
    ASSERT_NO_FATAL_FAILURE(OpenV3OptionsPage("http://files.lan/Report-2024.pdf"));
    const std::vector<AtspiQuery> always = {
        AtspiQuery("label", "Move the completed downloads to:", kAddV3),
        AtspiQuery("check box", "Use credentials", kAddV3),
        AtspiQuery("check box", "Show torrent files", kAddV3),
        AtspiQuery("push button", "OK", kAddV3), AtspiQuery("push button", "Cancel", kAddV3)};
    const std::vector<std::string> labels = {"Method:", "Account:", "User Name:", "Password:"};

    ASSERT_TRUE(driver->Click(AtspiQuery("check box", "Use credentials", kAddV3)))
        << driver->Error();
    std::vector<AtspiQuery> shown = always;
    for (const std::string& label : labels)
        shown.emplace_back("label", label, kAddV3);
    shown.emplace_back("radio button", "Select", kAddV3);
    shown.emplace_back("radio button", "Manual", kAddV3);
    ASSERT_NO_FATAL_FAILURE(
        ExpectApart(kAddV3, shown,
                    {"Move the completed downloads to:", "Account:", "User Name:", "Password:"}));
    driver->Screenshot("add_task_v3_credentials.png");

    ASSERT_TRUE(driver->Click(AtspiQuery("check box", "Use credentials", kAddV3)))
        << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", "Method:", kAddV3).OnScreen(), 60000))
        << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(ExpectApart(kAddV3, always, {"Move the completed downloads to:"}));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kAddV3))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV3), 30000));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(AddTaskGui, ALinkTypedOnA20NasBecomesATask)
{
    ASSERT_NO_FATAL_FAILURE(OpenV2LinkDialog());
    ASSERT_TRUE(driver->TypeAfterLabel(kV2LinksLabel, "http://files.lan/Manual.iso", kAddV2))
        << driver->Error();
    AtspiNode ok;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2), 60000, &ok));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2).Enabled(), 60000))
        << driver->Dump();
    driver->Screenshot("add_task_v2_dialog.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV2))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV2), 30000));

    EXPECT_TRUE(NasHoldsHttpTask("Manual.iso"));
    EXPECT_EQ(gui.Stop(), 0);
}

// A link too long for a NAS request dragged into the 3.0 dialog's box of links is refused there,
// with its length, rather than counted and failed only after OK; the links typed stay and are
// added.
TEST_F(AddTaskGui, ALinkTooLongDraggedIntoThe30LinkBoxIsRefusedWithItsLength)
{
    StartAll("3.0");
    WaitForNasInTree();
    ASSERT_NO_FATAL_FAILURE(RunAddCommand());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddV3), 30000)) << driver->Dump();
    const std::string held = "http://files.lan/Held.iso";
    ASSERT_TRUE(driver->TypeAfterLabel(kLinksLabel, held, kAddV3)) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(ExpectTooLongLinkRefused(kLinksLabel, kAddV3, held, true));
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("label", "URL(s):1", kAddV3), 60000)) << driver->Dump();

    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kAddV3))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV3).OnScreen(), 30000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV3).OnScreen()))
        << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV3), 30000));
    EXPECT_TRUE(NasHolds<Protocol30Service>([&](const Protocol30Service& s) {
        for (const auto& t : s.tasks)
            if (t.url == held)
                return true;
        return false;
    }));
    {
        auto lock = nas.LockState();
        for (const auto& t : nas.State<Protocol30Service>().tasks)
            EXPECT_EQ(t.url.find("Long"), std::string::npos) << "the long link reached the NAS";
    }
    EXPECT_EQ(gui.Stop(), 0);
}

// The 2.0 dialog's box of links refuses it as well, pasted from the desktop's selection.
TEST_F(AddTaskGui, ALinkTooLongPastedIntoThe20LinkBoxIsRefusedWithItsLength)
{
    ASSERT_NO_FATAL_FAILURE(OpenV2LinkDialog());
    const std::string held = "http://files.lan/Held.iso";
    ASSERT_TRUE(driver->TypeAfterLabel(kV2LinksLabel, held, kAddV2)) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(ExpectTooLongLinkRefused(kV2LinksLabel, kAddV2, held, false));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV2))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV2), 30000));
    EXPECT_TRUE(NasHoldsHttpTask("Held.iso"));
    {
        auto lock = nas.LockState();
        for (const auto& t : nas.State<LegacyTaskLists>().tasks)
            EXPECT_FALSE(t.Find("Name") && t.Find("Name")->find("Long") != std::string::npos);
    }
    EXPECT_EQ(gui.Stop(), 0);
}

// The 2.0 dialog grows as well to hold the credential rows, rather than squeezing the link field
// away.
TEST_F(AddTaskGui, TheCredentialRowsOfThe20DialogLieApart)
{
    ASSERT_NO_FATAL_FAILURE(OpenV2LinkDialog());
    // The box takes a click once the NAS's accounts have come, which a loaded machine delays.
    ASSERT_TRUE(
        driver->WaitFor(AtspiQuery("check box", "Use credentials", kAddV2).Enabled(), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("check box", "Use credentials", kAddV2)))
        << driver->Error();
    ASSERT_NO_FATAL_FAILURE(ExpectApart(
        kAddV2,
        {AtspiQuery("label", "Download Type:", kAddV2),
         AtspiQuery("check box", "Use credentials", kAddV2), AtspiQuery("label", "Method", kAddV2),
         AtspiQuery("radio button", "Select", kAddV2), AtspiQuery("radio button", "Manual", kAddV2),
         AtspiQuery("label", "Account", kAddV2), AtspiQuery("label", "User name", kAddV2),
         AtspiQuery("label", "Password", kAddV2),
         AtspiQuery("check box", "Wildcard Setting", kAddV2),
         AtspiQuery("push button", "OK", kAddV2), AtspiQuery("push button", "Cancel", kAddV2),
         AtspiQuery("push button", "Help", kAddV2)},
        {"Input URL of the download task: (One entry per line)", "Download Type:", "Account",
         "User name", "Password"}));
    driver->Screenshot("add_task_v2_credentials.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kAddV2))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV2), 30000));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(AddTaskGui, ABatchWithTwoDigitsFromOneToThreeAddsThreeNumberedLinks)
{
    ASSERT_NO_FATAL_FAILURE(OpenV2LinkDialog());
    ASSERT_TRUE(driver->TypeAfterLabel("Input URL of the download task: (One entry per line)",
                                       "http://files.lan/file(*).bin", kAddV2))
        << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("check box", "Wildcard Setting", kAddV2)))
        << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Wildcard Bytes", "2", kAddV2)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("End Number", "3", kAddV2)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Start Number", "1", kAddV2)) << driver->Error();
    driver->Screenshot("add_task_batch.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV2))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV2), 30000)) << driver->Dump();

    std::vector<std::string> names;
    EXPECT_TRUE(NasHolds<LegacyTaskLists>([&names](const LegacyTaskLists& lists) {
        names.clear();
        for (const auto& t : lists.tasks)
            if (!t.bitTorrent && t.Find("Name"))
                names.push_back(*t.Find("Name"));
        return names.size() >= 3;
    }));
    EXPECT_EQ(names, (std::vector<std::string>{"file01.bin", "file02.bin", "file03.bin"}));
    EXPECT_EQ(gui.Stop(), 0);
}

// Add on a 2.0 NAS, a new BT task: another client removes the NAS while the file chooser is up.
// The torrent chosen goes nowhere, not to the NAS the tree selects by then, and the user hears
// that the NAS asked for is gone.
TEST_F(AddTaskGui, ATorrentChosenForANasAnotherClientRemovedGoesNowhereAndIsTold)
{
    FakeNas other;
    Fill(other, "2.0");
    {
        auto lock = other.LockState();
        other.State<LegacyService>().name = "Other";
    }
    ASSERT_TRUE(other.Start());
    {
        auto lock = nas.LockState();
        nas.State<LegacyService>().name = "Chosen";
    }
    StartAll("2.0");
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", other.Port(), "admin",
                                             "secret", false, &error))
        << error;
    const auto row = [](const FakeNas& target) {
        return AtspiQuery("table cell", "127.0.0.1:" + std::to_string(target.Port())).Containing();
    };
    AtspiNode chosen;
    ASSERT_TRUE(driver->WaitFor(row(other), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(row(nas), 90000, &chosen)) << driver->Dump();
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->SelectRow(AtspiQuery("tree table"), chosen.name); },
        trevlo::test::kExpectedWithin))
        << driver->Error();
    ASSERT_NO_FATAL_FAILURE(RunAddCommand());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kChooser), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("radio button", "Add new BT task", kChooser)))
        << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Next", kChooser))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kFileChooser), 90000)) << driver->Dump();

    ASSERT_EQ(trevlo::test::AsAnotherClient(serverPort, nas.Port(), IPCCMD_DEL_SERVER, {}), 0u);
    ASSERT_TRUE(driver->WaitGone(row(nas), 90000)) << driver->Dump();

    const std::string torrent = server.TempFolder() + "/Elsewhere.torrent";
    std::ofstream(torrent, std::ios::binary)
        << "d4:infod6:lengthi1e4:name9:Elsewhere12:piece lengthi1e6:pieces0:ee";
    ASSERT_NO_FATAL_FAILURE(ChooseFile(torrent));

    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "The NAS Chosen").Containing(), 90000, &box))
        << driver->Dump();
    driver->Screenshot("add_task_torrent_for_removed_nas.png");
    EXPECT_NE(box.name.find("is no longer in Trevlo."), std::string::npos) << box.name;
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", box.name))) << driver->Dump();
    // Two reads of the other NAS's list later, nothing was uploaded anywhere.
    const auto listReads = [&] {
        size_t n = 0;
        for (const auto& request : other.Requests())
            n += request.path.find("GM_Get_List.cgi") != std::string::npos;
        return n;
    };
    const size_t reads = listReads();
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return listReads() >= reads + 2; },
                                        trevlo::test::kExpectedWithin));
    for (const FakeNas* target : {&nas, &other})
        for (const auto& request : target->Requests())
            EXPECT_NE(request.Param("todo"), "add") << request.target;
    EXPECT_EQ(gui.Stop(), 0);
}

// On each engine of the test NAS: the httplib one splits the uploaded form itself, as the demo's
// NAS does.
class AddTorrentGui : public AddTaskGui,
                      public ::testing::WithParamInterface<trevlo::fakenas::Engine> {};

TEST_P(AddTorrentGui, ATorrentWithTwoOfItsThreeFilesChosenReachesTheNasWithThatChoice)
{
    StartAll("3.0", GetParam());
    const std::string torrent = server.TempFolder() + "/Album.torrent";
    {
        std::ofstream out(torrent, std::ios::binary);
        out << "d4:infod5:filesl"
               "d6:lengthi1e4:pathl8:one.flaceed6:lengthi1e4:pathl8:two.flacee"
               "d6:lengthi1e4:pathl10:three.flaceee4:name5:Album12:piece lengthi1e6:pieces0:ee";
    }
    WaitForNasInTree();
    RunAddCommand();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddV3), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Upload", kAddV3))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kFileChooser), 30000)) << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(ChooseFile(torrent));
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kFileChooser), 30000)) << driver->Dump();

    // The options page: "Show torrent files", then OK.
    const AtspiQuery show = AtspiQuery("check box", "Show torrent files", kAddV3).OnScreen();
    ASSERT_TRUE(driver->WaitFor(show, 30000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(show)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV3).OnScreen()))
        << driver->Error();

    // The file choice of the added torrent: the second file switched off.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kFileChoice), 60000)) << driver->Dump();
    const AtspiQuery second = AtspiQuery("table cell", "Album/two.flac", kFileChoice);
    ASSERT_TRUE(driver->WaitFor(second, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(second, "activate")) << driver->Error();
    driver->Screenshot("add_task_file_choice.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kFileChoice))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kFileChoice), 30000));

    EXPECT_TRUE(NasHolds<Protocol30Service>([](const Protocol30Service& s) {
        for (const auto& t : s.tasks)
            if (t.name == "Album" && t.files.size() == 3)
                return t.files[0].checked && !t.files[1].checked && t.files[2].checked;
        return false;
    }));
    {
        auto lock = nas.LockState();
        const Protocol30Service& s = nas.State<Protocol30Service>();
        ASSERT_EQ(s.uploadedNames.size(), 1u);
        EXPECT_EQ(s.uploadedNames[0], "Album.torrent");
    }
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, AddTorrentGui,
                         ::testing::Values(trevlo::fakenas::Engine::Raw,
                                           trevlo::fakenas::Engine::Httplib),
                         [](const ::testing::TestParamInfo<trevlo::fakenas::Engine>& info) {
                             return std::string(
                                 info.param == trevlo::fakenas::Engine::Raw ? "Raw" : "Httplib");
                         });

} // namespace
