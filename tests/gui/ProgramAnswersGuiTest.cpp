// Where the user needs an answer, the window gives one: a check for updates that cannot run, a
// server program that ended or cannot start, the notice of an unread NAS list before the offer to
// add a NAS; and a user's run writes no debugging chatter.
#include "platform/SettingsFile.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/Catalogues.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

const char kDropArea[] = "Trevlo Drop Area";
const char kServerKey[] = "Software\\Morvane\\Trevlo\\TrevloServer";

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ProgramAnswers : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    ProgramAnswers() : NasGuiSession("answers_failure") {}

    void FillNas() { Fill(nas); }
    // Waits until the window has opened `count` more connections than when called: each time it
    // tries its server again it opens one for its requests and one for what the server sends by
    // itself, and nothing else of the test connects meanwhile.
    static bool ConnectsAgain(uint64_t count)
    {
        const uint64_t from = trevlo::test::ConnectionsOpened();
        return trevlo::test::WaitUntil(
            [&] { return trevlo::test::ConnectionsOpened() >= from + count; },
            trevlo::test::kExpectedWithin);
    }
    static void Fill(trevlo::fakenas::FakeNas& target)
    {
        trevlo::fakenas::InstallLegacyTaskOptions(target);
        auto lock = target.LockState();
        LegacyService& service = target.State<LegacyService>();
        service.version = "2.0";
        target.State<LegacyTaskLists>().sessionId = service.sessionId;
    }
    // A generation 1.0 NAS, which keeps no login session, with `count` tasks in its run list.
    static void FillRunning(trevlo::fakenas::FakeNas& target, int count)
    {
        trevlo::fakenas::InstallLegacyTaskOptions(target);
        {
            auto lock = target.LockState();
            target.State<LegacyService>().version = "1.0";
        }
        SetRunning(target, count);
    }
    static void SetRunning(trevlo::fakenas::FakeNas& target, int count)
    {
        auto lock = target.LockState();
        std::vector<LegacyTaskLists::Row>& run = target.State<LegacyTaskLists>().run;
        run.clear();
        for (int i = 0; i < count; ++i)
            run.push_back({"task" + std::to_string(i) + ".iso", "Downloading", "1 MB", "0",
                           "0 KB/s", "0 KB/s", "0/0", "---", "0.00", "off"});
    }
    // As release host the NAS answers the first check (nothing newer) and holds every later one.
    void HoldChecksAfterTheFirst()
    {
        nas.Route("/SoftwareRelease.xml", [this](const trevlo::fakenas::RecordedRequest&) {
            trevlo::fakenas::FakeReply reply = trevlo::fakenas::FakeReply::Text(
                "<?xml version=\"1.0\"?><docRoot><utility><application><applicationName>"
                "Trevlo</applicationName><companyName>Morvane</companyName><platform>"
                "<platformName>Windows</platformName><software><version>0.0.1</version>"
                "<downloadURL>http://example.com/old</downloadURL></software></platform>"
                "</application></utility></docRoot>",
                "text/xml");
            reply.hang = ++m_nChecks > 1;
            return reply;
        });
    }
    size_t CatalogueRequests() const
    {
        size_t n = 0;
        for (const trevlo::fakenas::RecordedRequest& request : nas.Requests())
            n += request.path == "/SoftwareRelease.xml";
        return n;
    }
    // The server program asks this NAS for its release catalogue.
    void UseNasAsReleaseHost()
    {
        std::filesystem::create_directories(
            std::filesystem::path(server.SettingsFile()).parent_path());
        trevlo::SettingsFile store(server.SettingsFile());
        ASSERT_TRUE(store.WriteText(kServerKey, "ReleaseHost", "127.0.0.1"));
        ASSERT_TRUE(store.WriteInt(kServerKey, "ReleasePort", nas.Port()));
    }

    // The test NAS (also the release host), the server program and the window with the NAS's
    // lists shown; the start's own check is answered, then the user asks for one, which the
    // release host holds: the program surely has it, however late a busy window sent it.
    void StartWithTheUsersCheckHeld()
    {
        FillRunning(nas, 0);
        HoldChecksAfterTheFirst();
        ASSERT_TRUE(nas.Start());
        ASSERT_NO_FATAL_FAILURE(UseNasAsReleaseHost());
        serverPort = trevlo::test::StartServerKnowing(server, nas);
        ASSERT_NE(serverPort, 0u);
        StartGui();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Run List (0)"), 60000))
            << driver->Dump();
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return CatalogueRequests() == 1; },
                                            trevlo::test::kExpectedWithin));
        ASSERT_NO_FATAL_FAILURE(CheckForUpdates());
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return CatalogueRequests() == 2; },
                                            trevlo::test::kExpectedWithin));
    }
    // The test NAS, the server program and the window, the NAS shown in its tree.
    void StartWithNasShown()
    {
        FillNas();
        StartAll();
        WaitForNasInTree();
    }
    // Two NAS known with their passwords, the first one's row (or its run list) selected, then
    // the background program killed: the same item is selected once the window has it back.
    void SelectionOutlivesARestart(bool category);
    // The test NAS's row in the server tree.
    AtspiQuery NasRow()
    {
        return AtspiQuery("table cell", "[127.0.0.1:" + std::to_string(nas.Port()) + "]")
            .Containing();
    }
    // The server program's single-instance lock file.
    std::string LockPath()
    {
        return std::filesystem::path(server.SettingsFile()).parent_path().string() +
               "/TrevloServer.lock";
    }

    // The tray menu, from the drop area where no tray shows, open at "Check for Updates".
    void OpenTrayMenu()
    {
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDropArea).OnScreen(), 30000))
            << driver->Dump();
        ASSERT_TRUE(driver->MouseClick(AtspiQuery("window", kDropArea), true)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu item", "Check for Updates").OnScreen(), 60000))
            << driver->Dump();
    }
    void CheckForUpdates()
    {
        ASSERT_NO_FATAL_FAILURE(OpenTrayMenu());
        ASSERT_TRUE(driver->Click(AtspiQuery("menu item", "Check for Updates"))) << driver->Error();
    }

private:
    int m_nChecks = 0; // under the NAS's state lock
};

TEST_F(ProgramAnswers, ANotificationNoServiceShowsIsToldOnceAndNoDebuggingIsWritten)
{
    // A release host whose catalogue has nothing newer: every check, the start's own and the
    // user's two, has a notification to show, and the session has no notification service.
    FillNas();
    nas.Route("/SoftwareRelease.xml", [](const trevlo::fakenas::RecordedRequest&) {
        return trevlo::fakenas::FakeReply::Text(
            "<?xml version=\"1.0\"?><docRoot><utility><application><applicationName>Trevlo"
            "</applicationName><companyName>Morvane</companyName><platform><platformName>"
            "Windows</platformName><software><version>0.0.1</version><downloadURL>"
            "http://example.com/old</downloadURL></software></platform></application>"
            "</utility></docRoot>",
            "text/xml");
    });
    ASSERT_TRUE(nas.Start());
    ASSERT_NO_FATAL_FAILURE(UseNasAsReleaseHost());
    serverPort = trevlo::test::StartServerKnowing(server, nas);
    ASSERT_NE(serverPort, 0u);
    StartGui();
    WaitForNasInTree();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(CheckForUpdates());
        ASSERT_NO_FATAL_FAILURE(AnswerOk(AtspiQuery("label", "No update available.")));
    }
    // A click into an entry and out of it again, which the toolkit reports in its debugging.
    ASSERT_TRUE(driver->Menu({"NAS", "Add"})) << driver->Error();
    EXPECT_EQ(gui.Stop(), 0);
    const std::string output = gui.Output();
    EXPECT_EQ(output.find("Debug:"), std::string::npos) << output;
    EXPECT_EQ(Count(output, "a notification could not be shown"), 1u) << output;
}

TEST_F(ProgramAnswers, TheOfferToAddANasFollowsTheNoticeOfAnUnreadEmptyList)
{
    std::filesystem::create_directories(std::filesystem::path(server.SettingsFile()).parent_path());
    std::ofstream(server.SettingsFile(), std::ios::trunc)
        << "{\"version\": 1, \"root\": {\"keys\": {\"Svr";
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();
    StartGui();
    const AtspiQuery notice =
        AtspiQuery("label", "The saved NAS list could not be read completely.").Containing();
    const AtspiQuery prompt{"window", "No NAS Found!"};
    ASSERT_TRUE(driver->WaitFor(notice, 60000)) << driver->Dump();
    // The first list has come while the notice is up (a second poll is sent only once it has);
    // the offer waits for the notice.
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return gui.ServerLogCount(trevlo::test::kPollAnswered) >= 2; },
        trevlo::test::kExpectedWithin));
    EXPECT_FALSE(driver->Exists(prompt)) << "the offer covers the notice";
    driver->Screenshot("answers_unread_list_notice.png");
    ASSERT_NO_FATAL_FAILURE(AnswerOk(notice));
    ASSERT_TRUE(driver->WaitFor(prompt, 30000)) << driver->Dump();
    driver->Screenshot("answers_no_nas_after_notice.png");
    ASSERT_TRUE(driver->Click({"push button", "Cancel", "No NAS Found!"})) << driver->Error();
    EXPECT_EQ(gui.Stop(), 0);
}

// The same in every language the program ships.
class ProgramAnswersInEveryLanguage : public ProgramAnswers,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(ProgramAnswersInEveryLanguage, AServerProgramThatEndsIsStartedAgainAndTheStatusBarSaysSo)
{
    const trevlo::test::CatalogueTexts texts(GetParam());
    gui.SetExtraEnvironment(texts.Environment());
    ASSERT_NO_FATAL_FAILURE(StartWithNasShown());
    const AtspiQuery nasRow = NasRow();
    const std::string lockPath = LockPath();

    // While another copy holds the server's lock, the copies the window starts end at once
    // without a word, as a second copy does: the window says the connection is lost, shows no
    // NAS and asks nothing.
    server.Stop(SIGKILL);
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(driver->WaitGone(nasRow, 30000)) << driver->Dump();
    // At the default window size the sentence is read whole: the panes of the pause time and the
    // transfer totals give up their room while they have nothing to say.
    const AtspiQuery lost("label", texts("The connection to the background program TrevloServer "
                                         "is lost. Reconnecting..."));
    EXPECT_TRUE(driver->WaitFor(AtspiQuery(lost).OnScreen(), 30000)) << driver->Dump();
    std::vector<std::string> cut;
    ASSERT_TRUE(driver->CutTexts(lost, cut, true)) << driver->Error();
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    // The window tries its server again every second and starts a copy each time it finds none:
    // three more tries, and the copy of the first one has ended and been looked at.
    ASSERT_TRUE(ConnectsAgain(6));
    EXPECT_FALSE(driver->Exists(AtspiQuery("", "ended as soon as it started").Containing()))
        << "a copy that found another running is no failure";
    driver->Screenshot("answers_server_lost_" + texts.Name() + ".png");

    // Free again: the next copy the window starts serves it, and the NAS come back.
    ::close(held);
    EXPECT_TRUE(driver->WaitFor(nasRow, 60000)) << driver->Dump();
    EXPECT_TRUE(driver->WaitGone(lost, 60000)) << driver->Dump();
    EXPECT_GT(trevlo::test::FindServerStartedIn(server.RuntimeDir()), 0);
    EXPECT_EQ(gui.Stop(), 0);
}

// Ten programs hold every place the server program has: the window, an eleventh, never has a
// connection and says that the server serves ten already and is tried again, until a place is
// free.
TEST_P(ProgramAnswersInEveryLanguage, AnEleventhProgramHearsThatTheServerServesTenAlready)
{
    const trevlo::test::CatalogueTexts texts(GetParam());
    gui.SetExtraEnvironment(texts.Environment());
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    const uint32_t at = server.WaitListening();
    ASSERT_NE(at, 0u) << server.ReadStderr();
    std::vector<std::unique_ptr<trevlo::test::IpcTestClient>> holders;
    for (int i = 0; i < 10; ++i) {
        holders.push_back(std::make_unique<trevlo::test::IpcTestClient>());
        ASSERT_TRUE(holders.back()->ConnectServed(at)) << "place " << i << server.ReadStderr();
    }
    StartGui();
    const AtspiQuery full("label", texts("The background program TrevloServer serves ten "
                                         "programs already. Trying again..."));
    EXPECT_TRUE(driver->WaitFor(AtspiQuery(full).OnScreen(), 60000)) << driver->Dump();
    // Turned away again, twice more.
    ASSERT_TRUE(ConnectsAgain(4));
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", texts("The connection to the background "
                                                          "program TrevloServer is lost. "
                                                          "Reconnecting..."))))
        << "a connection the window never had was not lost";
    driver->Screenshot("answers_server_full_" + texts.Name() + ".png");

    // A place comes free: the window is served, and says nothing more of it.
    holders.pop_back();
    EXPECT_TRUE(driver->WaitGone(full, 30000)) << driver->Dump();
    // Served: two polls answered since.
    const size_t polls = gui.ServerLogCount(trevlo::test::kPollAnswered);
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return gui.ServerLogCount(trevlo::test::kPollAnswered) >= polls + 2; },
        trevlo::test::kExpectedWithin));
    EXPECT_FALSE(driver->Exists(full)) << "said again while served";
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ProgramAnswersInEveryLanguage,
                         ::testing::ValuesIn(trevlo::test::ShippedLanguages()),
                         trevlo::test::LanguageName);

// A NAS whose lists the server cut at its limit says so in the status bar while it is selected;
// once the user removes it, the notice goes with it rather than speaking of what is shown now.
TEST_F(ProgramAnswers, TheCutListNoticeGoesWithTheNasItSpeaksOf)
{
    using trevlo::test::kExpectedWithin;
    using trevlo::test::WaitUntil;
    FillRunning(nas, 40000);
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // The task list shows 32,768 rows: the server tree is read as a table, and no search
    // enters a list.
    ASSERT_TRUE(driver->KeepOutOfLists()) << driver->Error();
    const AtspiQuery tree = AtspiQuery("tree table").Nth(0);
    const std::string place = "[127.0.0.1:" + std::to_string(nas.Port()) + "]";
    // The text of the NAS's row; false when the tree could not be read.
    auto readNasRow = [&](std::string& text) {
        trevlo::test::AtspiTable table;
        if (!driver->ReadTable(tree, table))
            return false;
        text.clear();
        for (const auto& row : table.rows)
            for (const auto& cell : row)
                if (cell.find(place) != std::string::npos)
                    text = cell;
        return true;
    };
    std::string row;
    ASSERT_TRUE(WaitUntil([&] { return readNasRow(row) && !row.empty(); }, kExpectedWithin))
        << driver->Error() << driver->Dump();
    const AtspiQuery cut("label", "The NAS holds 40000 tasks; 32768 of them are shown.");
    // The notice speaks of the selected NAS: the row is chosen until it shows (a list refreshed
    // meanwhile can take the selection back).
    ASSERT_TRUE(WaitUntil(
        [&] {
            return driver->Exists(cut) ||
                   (driver->SelectRow(tree, row) && driver->WaitFor(cut, 3000));
        },
        kExpectedWithin))
        << driver->Error() << driver->Dump();
    driver->Screenshot("answers_cut_list_notice.png");

    ASSERT_TRUE(driver->Menu({"NAS", "Remove"})) << driver->Error();
    AtspiNode question;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Do you want to continue?").Containing(), 60000,
                                &question))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", question.window))) << driver->Error();
    std::string left;
    ASSERT_TRUE(WaitUntil([&] { return readNasRow(left) && left.empty(); }, kExpectedWithin))
        << driver->Error() << driver->Dump();
    EXPECT_TRUE(driver->WaitGone(cut, 60000)) << driver->Dump();
    driver->Screenshot("answers_cut_list_notice_gone.png");
    EXPECT_EQ(gui.Stop(), 0);
}

// A check the user asks for says that it could not check and why when no answer can come: the
// background program went before it answered, or there is none to ask.
TEST_F(ProgramAnswers, CheckForUpdatesWithoutTheServerProgramSaysItCouldNotCheckAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTheUsersCheckHeld());
    const AtspiQuery nasRow = NasRow();
    const std::string lockPath = LockPath();

    // While another copy holds the server's lock, the copies the window starts end at once.
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    server.Stop(SIGKILL);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_NO_FATAL_FAILURE(AnswerOk(
        AtspiQuery("label", "Could not check for updates: the connection to the background program "
                            "TrevloServer was lost before it answered.")));
    EXPECT_TRUE(driver->WaitGone(nasRow, 30000)) << driver->Dump();

    // No background program to ask.
    ASSERT_NO_FATAL_FAILURE(CheckForUpdates());
    ASSERT_NO_FATAL_FAILURE(AnswerOk(AtspiQuery(
        "label", "Could not check for updates: Trevlo is not connected to its background program "
                 "TrevloServer.")));
    driver->Screenshot("answers_update_not_connected.png");
    ::close(held);
    EXPECT_TRUE(driver->WaitFor(nasRow, 60000)) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

// The box that says the check's connection was lost stays up while the window starts the
// background program again and takes its NAS list: when the box closes, that connection stands,
// with the NAS in the tree, and the poll goes on.
TEST_F(ProgramAnswers, AReconnectWhileTheLostCheckIsToldStands)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTheUsersCheckHeld());
    const AtspiQuery nasRow = NasRow();
    // The program ends while it works on the check; the window starts another.
    server.Stop(SIGKILL);
    const AtspiQuery told("label", "Could not check for updates: the connection to the background "
                                   "program TrevloServer was lost before it answered.");
    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(told, 30000, &box)) << driver->Dump();
    // Under the box the window connects to the program it started and shows its list again (the
    // tree was emptied before the box showed).
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return trevlo::test::FindServerStartedIn(server.RuntimeDir()) > 0; },
        trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver->WaitFor(nasRow, 60000)) << driver->Dump();
    const AtspiQuery lost = AtspiQuery("label", "is lost").Containing();
    ASSERT_TRUE(driver->WaitGone(lost, 30000)) << driver->Dump();
    ASSERT_TRUE(driver->Exists(told)) << driver->Dump();
    driver->Screenshot("answers_reconnected_under_box.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(told)) << driver->Dump();

    // The connection stands: it carries the password the new copy asks for (the test's NAS
    // list keeps none), then the polls go on, so that a task the NAS starts now shows; the NAS
    // stays and nothing says it is lost.
    const char login[] = "Login Password";
    ASSERT_TRUE(driver->WaitFor({"window", login}, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("User name:", "admin", login)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Password:", "secret", login)) << driver->Error();
    ASSERT_TRUE(driver->Click({"push button", "OK", login})) << driver->Error();
    SetRunning(nas, 1);
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Run List (1)"), 60000)) << driver->Dump();
    EXPECT_FALSE(driver->Exists(lost)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(nasRow)) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

// After the background program ends and the window has started it again, the server tree's
// selected item is the one the user had chosen, not the NAS that came last: the NAS's row, or
// one of its categories, which come back once the restarted program has logged in again with
// the remembered password.
void ProgramAnswers::SelectionOutlivesARestart(bool category)
{
    trevlo::fakenas::FakeNas second;
    FillRunning(second, 0);
    ASSERT_TRUE(second.Start());
    FillRunning(nas, 1);
    ASSERT_NO_FATAL_FAILURE(StartAll());
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", second.Port(), "admin",
                                             "secret", false, &error))
        << error;
    for (uint32_t port : {nas.Port(), second.Port()})
        ASSERT_TRUE(trevlo::test::RememberNasPassword(serverPort, "127.0.0.1", port, "admin",
                                                      "secret", &error))
            << error;
    const AtspiQuery secondRow =
        AtspiQuery("table cell", "[127.0.0.1:" + std::to_string(second.Port()) + "]").Containing();
    // The first NAS alone has a running task.
    const AtspiQuery chosen = category ? AtspiQuery("table cell", "Run List (1)") : NasRow();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Run List (0)"), 60000)) << driver->Dump();
    AtspiNode row;
    ASSERT_TRUE(driver->WaitFor(chosen, 60000, &row)) << driver->Dump();
    auto selected = [this](const AtspiQuery& item) {
        const std::vector<AtspiNode> found = driver->Find(item);
        return !found.empty() && found.front().Has("selected");
    };
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return selected(chosen) ||
                   (driver->SelectRow(AtspiQuery("tree table").Nth(0), row.name) &&
                    selected(chosen));
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();

    server.Stop(SIGKILL);
    ASSERT_TRUE(driver->WaitGone(chosen, 30000)) << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(secondRow, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(chosen, 90000)) << driver->Dump();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return selected(chosen); }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_FALSE(selected(secondRow)) << driver->Dump();
    driver->Screenshot(category ? "answers_category_after_restart.png"
                                : "answers_selection_after_restart.png");
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(ProgramAnswers, TheTreesSelectionStaysWhereItWasWhenTheServerProgramStartsAgain)
{
    SelectionOutlivesARestart(false);
}

TEST_F(ProgramAnswers, ASelectedCategoryIsSelectedAgainWhenTheServerProgramStartsAgain)
{
    SelectionOutlivesARestart(true);
}

// The bytes the background program has not read yet on its connection with the client whose end
// has port `clientPort`; nullopt while there is no such connection.
std::optional<size_t> UnreadBytesAtServer(uint32_t serverPort, uint32_t clientPort)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    char local[16], remote[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", serverPort);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", clientPort);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        fields >> slot >> from >> to >> state >> queues;
        // Established: "transmit:receive" queues in hexadecimal.
        const size_t colon = queues.find(':');
        if (from == local && to == remote && state == "01" && colon != std::string::npos)
            return std::stoul(queues.substr(colon + 1), nullptr, 16);
    }
    return std::nullopt;
}

// What the background program's log says of its requests: each command it read, with the port of
// the client's end of its connection, and the update checks it answered (port 0), in order.
std::vector<std::pair<uint32_t, std::string>> RequestsLogged(const std::string& log)
{
    std::vector<std::pair<uint32_t, std::string>> logged;
    std::istringstream lines(log);
    std::string line;
    const std::string connection = "Connection[", read = "] read command[";
    while (std::getline(lines, line)) {
        if (line.find("Recieve command[QueryTrevloUpdate] and run result") != std::string::npos) {
            logged.emplace_back(0, "QueryTrevloUpdate");
            continue;
        }
        const size_t at = line.find(connection);
        const size_t command = line.find(read, at);
        const size_t end = line.find(']', command + read.size());
        if (at == std::string::npos || command == std::string::npos || end == std::string::npos)
            continue;
        const size_t port = at + connection.size();
        logged.emplace_back(std::stoul(line.substr(port, command - port)),
                            line.substr(command + read.size(), end - command - read.size()));
    }
    return logged;
}

// A release host that holds the start's update check holds the window's connection: the polls
// due meanwhile do not pile up behind it, one list request waits there.
TEST_F(ProgramAnswers, PollsDoNotPileUpBehindARequestTheServerProgramStillWorksOn)
{
    FillNas();
    nas.Route("/SoftwareRelease.xml", [](const trevlo::fakenas::RecordedRequest&) {
        trevlo::fakenas::FakeReply held;
        held.hang = true;
        return held;
    });
    ASSERT_TRUE(nas.Start());
    ASSERT_NO_FATAL_FAILURE(UseNasAsReleaseHost());
    // The program's log tells each request as it is read, with its connection.
    serverPort = trevlo::test::StartServerKnowing(server, nas, {"/DEBUG"});
    ASSERT_NE(serverPort, 0u);
    ASSERT_GT(gui.Start(), 0);
    // The connection the check came on: the window's.
    uint32_t window = 0;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            for (const auto& [port, command] : RequestsLogged(server.ReadStderr()))
                if (port != 0 && command == "QueryTrevloUpdate")
                    window = port;
            return window != 0;
        },
        trevlo::test::kExpectedWithin))
        << server.ReadStderr();
    const auto checkAnswered = [&] {
        for (const auto& [port, command] : RequestsLogged(server.ReadStderr()))
            if (port == 0)
                return true;
        return false;
    };
    // The first poll after the check waits at the program, unread: a QueryServer is its header
    // alone.
    constexpr size_t kRequestBytes = 20;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return UnreadBytesAtServer(serverPort, window).value_or(0) > 0; },
        trevlo::test::kExpectedWithin));
    // Five more polls come due while it waits: none goes out. The release host holds the check
    // until the program gives it up (30 s after it began); from then on the program reads the
    // waiting poll, and the count ends there.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<size_t> unread = UnreadBytesAtServer(serverPort, window);
        if (unread != kRequestBytes) {
            ASSERT_LT(unread.value_or(0), kRequestBytes) << "polls piled up behind the held check";
            ASSERT_TRUE(trevlo::test::WaitUntil(checkAnswered, trevlo::test::kExpectedWithin))
                << "the program read the poll while it still worked on the check";
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    // While it worked on the check, the program read nothing more on the window's connection.
    std::vector<std::string> readMeanwhile;
    bool held = false;
    for (const auto& [port, command] : RequestsLogged(server.ReadStderr())) {
        if (port == 0)
            break;
        if (held && port == window)
            readMeanwhile.push_back(command);
        held = held || (port == window && command == "QueryTrevloUpdate");
    }
    EXPECT_TRUE(readMeanwhile.empty()) << ::testing::PrintToString(readMeanwhile);
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(ProgramAnswers, AServerProgramThatCannotStartSaysWhyOnce)
{
    // A folder where the server's lock file belongs: every copy the window starts ends at once.
    const std::string lockPath = LockPath();
    std::filesystem::create_directories(lockPath);
    StartGui();
    // The box's text is one label: the sentence, and on a line of its own what the program said.
    const std::string said =
        "TrevloServer: cannot start: cannot open the lock file " + lockPath + ": Is a directory";
    const AtspiQuery told =
        AtspiQuery("label",
                   "The background program TrevloServer ended as soon as it started:\n" + said)
            .Containing();
    ASSERT_TRUE(driver->WaitFor(told, 60000)) << driver->Dump();
    driver->Screenshot("answers_server_cannot_start.png");
    ASSERT_NO_FATAL_FAILURE(AnswerOk(told));
    // Three more tries, each finding no server and starting a copy that ends at once.
    ASSERT_TRUE(ConnectsAgain(6));
    EXPECT_FALSE(driver->Exists(AtspiQuery("", "ended as soon as it started").Containing()))
        << "told once";

    // Mended: the next copy starts, and its empty list brings the offer to add a NAS.
    std::filesystem::remove(lockPath);
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", "No NAS Found!"), 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "Cancel", "No NAS Found!"})) << driver->Error();
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
