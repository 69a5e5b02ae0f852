// The browser menu program as a browser or a desktop link handler starts it, with the GUI not
// running: `TrevloIEMenuExt LINK` shows the URL task dialog, and OK adds the link as a task on the
// test NAS through the real server program. Driven through its accessibility tree.
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "BrowserMenu/Core/DesktopEntry.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

const char kUrlDialog[] = "Add new FTP/HTTP/Magnet task";

// Continues a stopped process when the test ends, whatever became of it.
struct ContinueAtEnd {
    pid_t pid;
    ~ContinueAtEnd()
    {
        if (pid > 0)
            kill(pid, SIGCONT);
    }
};

class BrowserMenuGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    BrowserMenuGui() : NasGuiSession("browser_menu_failure", trevlo::test::BrowserMenuBinary()) {}

    void SetUp() override
    {
        trevlo::fakenas::InstallLegacyService(nas);
        trevlo::fakenas::InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyService>().version = "3.0";
        }
        ASSERT_TRUE(nas.Start());
    }

    // The server program with the test NAS in its list.
    void StartServerWithNas() { serverPort = trevlo::test::StartServerKnowing(server, nas); }

    // The program started with `links`, its URL dialog open and ready for OK.
    void OpenLinkDialog(const std::vector<std::string>& links, pid_t& pid)
    {
        pid = browser.Start(links);
        ASSERT_GT(pid, 0);
        driver = std::make_unique<AtspiDriver>(pid);
        ASSERT_TRUE(driver->WaitForProgram(90000)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 90000))
            << driver->Dump();
    }

    // The URL dialog of the program `pid` for `link`: it shows the link, and OK adds it.
    void ConfirmLink(pid_t pid, const std::string& link, const std::string& screenshot = "")
    {
        if (!driver) {
            driver = std::make_unique<AtspiDriver>(pid);
            ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
        }
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kUrlDialog), 90000)) << driver->Dump();
        trevlo::test::AtspiNode url;
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver->EntryAfterLabel("URL", url, kUrlDialog) && url.text == link; },
            trevlo::test::kExpectedWithin))
            << url.text << "\n"
            << driver->Dump();
        // OK waits until the share folders have come.
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 30000))
            << driver->Dump();
        if (!screenshot.empty())
            driver->Screenshot(screenshot);
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
        // The dialog of this link goes; the next link's, of the same title, may already be up.
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return !driver->Exists(AtspiQuery("window", kUrlDialog).OnScreen()) ||
                       (driver->EntryAfterLabel("URL", url, kUrlDialog) && url.text != link);
            },
            trevlo::test::kExpectedWithin))
            << driver->Dump();
    }

    bool NasHasTasks(const std::vector<std::string>& links)
    {
        return trevlo::test::WaitUntil(
            [&] {
                auto lock = nas.LockState();
                for (const std::string& link : links) {
                    bool found = false;
                    for (const auto& task : nas.State<Protocol30Service>().tasks)
                        found = found || task.url == link;
                    if (!found)
                        return false;
                }
                return true;
            },
            trevlo::test::kExpectedWithin);
    }

    // The program's lines on standard error about links it did not add, each up to the end of
    // its first sentence after the link.
    std::vector<std::string> NotAddedLines() const { return NotAddedLinesOf(browser.Output()); }
    static std::vector<std::string> NotAddedLinesOf(const std::string& output)
    {
        std::vector<std::string> lines;
        const std::string prefix = "TrevloIEMenuExt: ", added = "\" was not added. ";
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            const size_t said = line.find(added);
            if (line.rfind(prefix + "\"", 0) != 0 || said == std::string::npos)
                continue;
            const size_t stop = line.find(". ", said + added.size());
            if (stop != std::string::npos)
                line.resize(stop + 1);
            lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }

    // The server program's process, for stopping and continuing it.
    pid_t ServerPid() const { return trevlo::test::FindServerStartedIn(server.RuntimeDir()); }

    // The file a box names after `lead` (up to the sentence's full stop), and what it holds.
    static std::string ListedFile(const std::string& box, const std::string& lead)
    {
        const size_t at = box.find(lead);
        if (at == std::string::npos)
            return "no \"" + lead + "\" in \"" + box + "\"";
        const size_t from = at + lead.size();
        const size_t end = box.find(".txt.", from);
        if (end == std::string::npos)
            return "no file in \"" + box + "\"";
        return trevlo::test::ReadFileBytes(box.substr(from, end + 4 - from));
    }

    // The program started with `links` and its dialog's OK pressed while the server program is
    // stopped, so that the first link's request has gone out and waits; then the server program
    // is killed. The box that follows, once it shows.
    void LoseTheConnectionUnderTheAdd(const std::vector<std::string>& links, pid_t& pid,
                                      trevlo::test::AtspiNode& box)
    {
        ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
        ASSERT_NO_FATAL_FAILURE(OpenLinkDialog(links, pid));
        const ContinueAtEnd continueServer{ServerPid()};
        ASSERT_GT(continueServer.pid, 0);
        ASSERT_EQ(kill(continueServer.pid, SIGSTOP), 0);
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
        // The wait for the NAS's answer: the request went out.
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Stop"), 60000)) << driver->Dump();
        server.Stop(SIGKILL);
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "may not have been added").Containing(),
                                    60000, &box))
            << driver->Dump();
    }

    trevlo::test::GuiProcess& browser = gui;
};

TEST_F(BrowserMenuGui, ALinkShowsTheDialogAndOkAddsItOnTheNas)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string link = "http://files.lan/file.iso";
    const pid_t pid = browser.Start({link});
    ASSERT_GT(pid, 0);
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(pid, link, "browser_menu_url_dialog.png"));
    EXPECT_TRUE(NasHasTasks({link}));
    // With nothing left to do the program ends by itself.
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 0);
    // It offered itself for links on the desktop without becoming anyone's default.
    const std::string entry = trevlo::test::ReadFileBytes(
        server.HomeDir() + "/.local/share/applications/trevlo-iemenuext.desktop");
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/http;"), std::string::npos) << entry;
    EXPECT_EQ(trevlo::test::ReadFileBytes(server.ConfigDir() + "/mimeapps.list"), "");
}

// For a 3.0 NAS the credential rows come as in the add-task wizard, each with its label: the
// check box that opens them, the method, the account, then the user name and password that the
// manual method uses.
TEST_F(BrowserMenuGui, TheCredentialRowsComeInTheWizardsOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({"http://files.lan/rows.iso"}, pid));
    driver->Screenshot("browser_menu_url_dialog_credentials.png");
    const std::vector<AtspiQuery> rows = {
        AtspiQuery("check box", "Use credentials", kUrlDialog),
        AtspiQuery("label", "Method:", kUrlDialog), AtspiQuery("label", "Account:", kUrlDialog),
        AtspiQuery("label", "User name", kUrlDialog), AtspiQuery("label", "Password", kUrlDialog)};
    // The boxes are on the screen's coordinates, and the dialog may still be placed while they
    // are read: the rows are compared once two readings in a row agree.
    std::vector<int> tops, before;
    for (int reading = 0; reading < 50 && (tops.empty() || tops != before); ++reading) {
        if (reading > 0)
            std::this_thread::sleep_for(100ms);
        before = tops;
        tops.clear();
        for (const AtspiQuery& row : rows) {
            trevlo::test::AtspiBox box;
            ASSERT_TRUE(driver->Box(AtspiQuery(row).OnScreen(), box))
                << row.name << " is not shown\n"
                << driver->Dump();
            tops.push_back(box.y);
        }
    }
    ASSERT_EQ(tops, before) << "the dialog never kept still";
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(tops[i], tops[i - 1]) << rows[i].name << " is not below the row before it";
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kUrlDialog))) << driver->Error();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 0);
}

TEST_F(BrowserMenuGui, TwoQuickStartsWithTwoLinksAddBoth)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string first = "http://files.lan/first.iso";
    // Text stays Unicode from the command line and across the hand-over.
    const std::string second = "http://files.lan/\xC3\x9C"
                               "bersicht-\xE6\x97\xA5.iso";
    const pid_t a = browser.Start({first});
    const pid_t b = browser.Start({second});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // One of them runs the flows; the other hands its link over and ends at once.
    pid_t running = -1;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            if (trevlo::test::ProcessGone(b))
                running = a;
            else if (trevlo::test::ProcessGone(a))
                running = b;
            return running > 0;
        },
        trevlo::test::kExpectedWithin))
        << "neither start handed its link to the other";
    const pid_t handedOver = running == a ? b : a;
    EXPECT_EQ(trevlo::test::WaitChildExit(handedOver, 10s), 0);
    const std::string firstShown = running == a ? first : second;
    const std::string secondShown = running == a ? second : first;
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(running, firstShown, "browser_menu_first_link.png"));
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(running, secondShown));
    EXPECT_TRUE(NasHasTasks({first, second}));
    EXPECT_EQ(trevlo::test::WaitChildExit(running, 30s), 0);
}

TEST_F(BrowserMenuGui, WithNoServerRunningItStartsOne)
{
    // The server knows the NAS with its password kept, then ends: nothing listens when the
    // link comes.
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    std::string error;
    ASSERT_TRUE(trevlo::test::RememberNasPassword(server.StoredPort(), "127.0.0.1", nas.Port(),
                                                  "admin", "secret", &error))
        << error;
    ASSERT_EQ(server.Stop(), 0);
    ASSERT_LT(trevlo::test::FindServerStartedIn(server.RuntimeDir()), 0);

    const std::string link = "http://files.lan/cold-start.iso";
    const pid_t pid = browser.Start({link});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return trevlo::test::FindServerStartedIn(server.RuntimeDir()) > 0; },
        trevlo::test::kExpectedWithin))
        << "no server program was started";
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(pid, link, "browser_menu_cold_start.png"));
    EXPECT_TRUE(NasHasTasks({link}));
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 0);
    const pid_t started = trevlo::test::FindServerStartedIn(server.RuntimeDir());
    ASSERT_GT(started, 0) << "the server it started keeps running for the next link";
    // It runs on its own: a caller that reads the program's output ($(TrevloIEMenuExt LINK)) is
    // not kept waiting by it, and a Ctrl-C in the caller's terminal does not reach it.
    EXPECT_EQ(getsid(started), started);
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink(
                      "/proc/" + std::to_string(started) + "/fd/" + std::to_string(fd), error),
                  "/dev/null")
            << fd;
    }
}

TEST_F(BrowserMenuGui, CopiedAloneIntoAFolderItSaysWhereItLookedForTheServerAndFails)
{
    // Nothing runs, and nothing can be started beside the program.
    trevlo::test::TempDir alone;
    const std::string copy = alone.File("TrevloIEMenuExt");
    std::filesystem::copy_file(trevlo::test::BrowserMenuBinary(), copy);
    trevlo::test::GuiProcess program(server, copy);
    const pid_t pid = program.Start({"http://files.lan/alone.iso"});
    ASSERT_GT(pid, 0);
    driver = std::make_unique<AtspiDriver>(pid);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    const std::string said = "The server program could not be found or started: TrevloIEMenuExt "
                             "looked for it at \"" +
                             alone.File("TrevloServer") + "\".";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", said).Containing(), 60000)) << driver->Dump();
    driver->Screenshot("browser_menu_no_server_program.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", kUrlDialog)));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    EXPECT_NE(program.Output().find(alone.File("TrevloServer")), std::string::npos)
        << program.Output();
}

TEST_F(BrowserMenuGui, EveryLinkIsTakenInTurnAndWhatIsNoLinkIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string one = "http://files.lan/one.iso", two = "ftp://files.lan/two.iso";
    const pid_t pid = browser.Start({"javascript:alert(1)", one, two});
    ASSERT_GT(pid, 0);
    driver = std::make_unique<AtspiDriver>(pid);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "\"javascript:alert(1)\" is no link a NAS can download").Containing(),
        60000))
        << driver->Dump();
    driver->Screenshot("browser_menu_not_a_link.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", kUrlDialog)));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error();
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(pid, one));
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(pid, two));
    EXPECT_TRUE(NasHasTasks({one, two}));
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1) << "a link was refused";
}

TEST_F(BrowserMenuGui, TheNasRefusingShowsItsReasonAndSkipEndsTheWait)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string link = "http://files.lan/refused.iso";
    const pid_t pid = browser.Start({link});
    ASSERT_GT(pid, 0);
    driver = std::make_unique<AtspiDriver>(pid);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 30000));
    {
        auto lock = nas.LockState();
        nas.State<Protocol30Service>().forcedErrCode = 5;
    }
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "Failed to create a new HTTP/FTP download.").Containing(), 60000))
        << driver->Dump();
    driver->Screenshot("browser_menu_error_dialog.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Skip"))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("push button", "Skip"), 30000)) << driver->Dump();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1) << "the link was not added";
    EXPECT_EQ(NotAddedLines(),
              std::vector<std::string>{
                  "\"" + link + "\" was not added. Failed to create a new HTTP/FTP download."})
        << browser.Output();
    auto lock = nas.LockState();
    for (const auto& task : nas.State<Protocol30Service>().tasks)
        EXPECT_NE(task.url, link);
}

TEST_F(BrowserMenuGui, WithoutAUsableNasTheUserIsToldAndNoDialogOpens)
{
    // The server runs, but knows no NAS.
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();
    const pid_t pid = browser.Start({"http://files.lan/nowhere.iso"});
    ASSERT_GT(pid, 0);
    driver = std::make_unique<AtspiDriver>(pid);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "No active server exists").Containing(), 60000))
        << driver->Dump();
    driver->Screenshot("browser_menu_no_nas.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", kUrlDialog)));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    EXPECT_EQ(NotAddedLines(),
              std::vector<std::string>{"\"http://files.lan/nowhere.iso\" was not "
                                       "added. No active server exists in Trevlo."})
        << browser.Output();
}

// The server program ends while the link's dialog is open, then the user presses OK: the link is
// not on the NAS, the user is told, naming the link, that the connection was lost (not that the
// NAS is full), and the run fails with the link on standard error.
TEST_F(BrowserMenuGui, TheServerEndingUnderTheDialogIsToldAndTheLinkOwnedUpTo)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string link = "http://files.lan/lost.iso";
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({link}, pid));
    server.Stop(SIGKILL);
    std::this_thread::sleep_for(1s); // the program notices the connection going
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "\"" + link +
                                                        "\" was not added. The connection to "
                                                        "Trevlo's background program was lost.")
                                    .Containing(),
                                30000))
        << driver->Dump();
    driver->Screenshot("browser_menu_connection_lost.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "upper limit").Containing()));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    EXPECT_EQ(NotAddedLines(), std::vector<std::string>{"\"" + link +
                                                        "\" was not added. The connection to "
                                                        "Trevlo's background program was lost."})
        << browser.Output();
}

// The server program is killed under the program with several links to go: the link whose OK
// found it gone and the links after it are told in exactly one box, which names that link, says
// how many they are and names the file that lists them all, whether or not the program saw the
// connection go before the OK.
TEST_F(BrowserMenuGui, LinksLeftWhenTheServerIsGoneAreToldInOneBoxNamingTheirList)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::vector<std::string> links = {"http://files.lan/first.iso", "http://files.lan/2.iso",
                                            "http://files.lan/3.iso", "ftp://files.lan/4.iso"};
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog(links, pid));
    server.Stop(SIGKILL);
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    const AtspiQuery told = AtspiQuery("label", "links were not added").Containing();
    trevlo::test::AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(told, 60000, &box)) << driver->Dump();
    driver->Screenshot("browser_menu_links_not_added.png");
    // The first link is named: not sent, or sent before the connection went.
    const bool inFlight = box.name.find("may not have been added") != std::string::npos;
    EXPECT_NE(box.name.find("\"" + links[0] +
                            (inFlight ? "\" may not have been added"
                                      : "\" was not added. The connection to Trevlo's background "
                                        "program was lost.")),
              std::string::npos)
        << box.name;
    const std::string lead = inFlight ? "4 links were not added or may not have been. They are "
                                        "listed in the file "
                                      : "4 links were not added. They are listed in the file ";
    std::string listed;
    for (const std::string& link : links)
        listed += link + "\n";
    EXPECT_EQ(ListedFile(box.name, lead), listed);
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    // No box follows: the program ends once that one is closed.
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 60s), 1) << driver->Dump();
    EXPECT_EQ(NotAddedLines().size(), links.size() - (inFlight ? 1 : 0)) << browser.Output();
}

// The server program does not answer (it is stopped): the user stops the wait for the NAS's
// answer to the first link and the wait for the NAS list of the second. Neither was added.
TEST_F(BrowserMenuGui, StoppingTheWaitForAServerThatDoesNotAnswerFailsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string one = "http://files.lan/one.iso", two = "http://files.lan/two.iso";
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({one, two}, pid));
    const ContinueAtEnd continueServer{ServerPid()};
    ASSERT_GT(continueServer.pid, 0);
    ASSERT_EQ(kill(continueServer.pid, SIGSTOP), 0);
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Stop"), 60000)) << driver->Dump();
    driver->Screenshot("browser_menu_stopped_wait.png");
    // The wait for the second link's NAS list follows the first one's at once: every wait that
    // shows is stopped until the program has ended.
    // The first link's request had gone out: its box says the NAS may still add it.
    const AtspiQuery mayStillAdd =
        AtspiQuery("label", "No answer came for \"" + one + "\"").Containing();
    bool toldOfTheFirst = false;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            if (driver->Exists(mayStillAdd)) {
                toldOfTheFirst = true;
                driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt"));
            } else if (driver->Exists(AtspiQuery("push button", "Stop"))) {
                driver->Click(AtspiQuery("push button", "Stop"));
            }
            return trevlo::test::ProcessGone(pid);
        },
        90s))
        << driver->Dump();
    EXPECT_TRUE(toldOfTheFirst);
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    // The first link's request went out before its wait was stopped: the NAS may still add it.
    const std::string stopped = " was not added. The wait for Trevlo's background program was "
                                "stopped.";
    EXPECT_EQ(NotAddedLines(), std::vector<std::string>{"\"" + two + "\"" + stopped})
        << browser.Output();
    EXPECT_NE(browser.Output().find("TrevloIEMenuExt: No answer came for \"" + one +
                                    "\": the wait for Trevlo's background program was stopped "
                                    "after the link was sent, and the NAS may still add it.\n"),
              std::string::npos)
        << browser.Output();
}

// The NAS refuses the link with an HTTP error and the user cancels the error dialog.
TEST_F(BrowserMenuGui, TheNasRefusingWithAnHttpErrorAndCancelFailsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string link = "http://files.lan/refused-500.iso";
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({link}, pid));
    nas.ForceReply(trevlo::fakenas::FakeReply::Status(500));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "Failed to create a new HTTP/FTP download.").Containing(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel"))) << driver->Error();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    nas.ClearForcedReply();
    EXPECT_EQ(NotAddedLines(), std::vector<std::string>{"\"" + link +
                                                        "\" was not added. Failed to "
                                                        "create a new HTTP/FTP download."})
        << browser.Output();
    // The NAS said nothing of its own: no empty sentence stands in for it.
    EXPECT_NE(browser.Output().find("was not added. Failed to create a new HTTP/FTP download. "
                                    "Please check the settings and try again.\n"),
              std::string::npos)
        << browser.Output();
}

// A log-out ends the program while a link's dialog is open and 2,000 links that a later start
// handed over wait: each of them is owned up to.
TEST_F(BrowserMenuGui, EndingWithLinksWaitingOwnsUpToEachOfThem)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string open = "http://files.lan/open.iso";
    const pid_t running = browser.Start({open});
    ASSERT_GT(running, 0);
    driver = std::make_unique<AtspiDriver>(running);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kUrlDialog), 90000)) << driver->Dump();
    std::vector<std::string> waiting;
    for (int i = 0; i < 2000; ++i)
        waiting.push_back("http://files.lan/waiting-" + std::to_string(i) + ".iso");
    const pid_t later = browser.Start(waiting, false);
    ASSERT_GT(later, 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(later, 120s), 0) << "every link was handed over";
    EXPECT_FALSE(trevlo::test::ProcessGone(running)) << "the running copy still runs";
    ASSERT_EQ(kill(running, SIGTERM), 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(running, 60s), 1);
    const std::vector<std::string> lines = NotAddedLines();
    ASSERT_EQ(lines.size(), waiting.size() + 1) << browser.Output().substr(0, 4000);
    const std::string ended = "\" was not added. TrevloIEMenuExt was asked to end first.";
    for (size_t i = 0; i < waiting.size(); ++i)
        EXPECT_EQ(lines[i], "\"" + waiting[i] + ended);
    EXPECT_EQ(lines.back(), "\"" + open + ended);
}

// The running copy does not take links (it is stopped): a later start gives up after its ten
// seconds, says so with its link, and fails; the running copy, once it goes on, does not add the
// link after all.
TEST_F(BrowserMenuGui, ALaterStartThatCannotHandItsLinkOverSaysSoAndFails)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string first = "http://files.lan/first.iso", second = "http://files.lan/second.iso";
    pid_t running = -1;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({first}, running));
    {
        const ContinueAtEnd continueRunning{running};
        // The signal stops the copy only once it is scheduled again, and a copy that has ended
        // meanwhile takes the signal too: the later start comes once the running copy is seen
        // stopped, holding its lock and its channel.
        ASSERT_EQ(kill(running, SIGSTOP), 0);
        ASSERT_TRUE(
            trevlo::test::WaitUntil([&] { return trevlo::test::ProcessState(running) == 'T'; },
                                    trevlo::test::kExpectedWithin))
            << "the running copy is in state '" << trevlo::test::ProcessState(running)
            << "', not stopped:\n"
            << browser.Output();
        const pid_t later = browser.Start({second});
        ASSERT_GT(later, 0);
        AtspiDriver laterDriver(later);
        ASSERT_TRUE(laterDriver.WaitForProgram(90000)) << laterDriver.Error();
        const std::string said = "\"" + second +
                                 "\" was not added: the running TrevloIEMenuExt "
                                 "did not take it within 10 seconds.";
        ASSERT_TRUE(laterDriver.WaitFor(AtspiQuery("label", said), 90000))
            << "running copy in state '" << trevlo::test::ProcessState(running) << "'\n"
            << laterDriver.Dump() << "\n"
            << browser.Output();
        laterDriver.Screenshot("browser_menu_not_handed_over.png");
        ASSERT_TRUE(laterDriver.Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
            << laterDriver.Error();
        EXPECT_EQ(trevlo::test::WaitChildExit(later, trevlo::test::kExpectedWithin), 1);
        EXPECT_NE(browser.Output().find("TrevloIEMenuExt: " + said + "\n"), std::string::npos)
            << browser.Output();

        // A later start with three links: one box tells all three, with the file that lists
        // them; closing it ends the start, no other box following.
        const std::vector<std::string> three = {
            "http://files.lan/t1.iso", "http://files.lan/t2.iso", "ftp://files.lan/t3.iso"};
        const pid_t laterThree = browser.Start(three);
        ASSERT_GT(laterThree, 0);
        AtspiDriver threeDriver(laterThree);
        ASSERT_TRUE(threeDriver.WaitForProgram(90000)) << threeDriver.Error();
        trevlo::test::AtspiNode box;
        ASSERT_TRUE(threeDriver.WaitFor(AtspiQuery("label", "3 links were not added").Containing(),
                                        90000, &box))
            << threeDriver.Dump();
        threeDriver.Screenshot("browser_menu_three_not_handed_over.png");
        EXPECT_EQ(box.name.rfind("\"" + three[0] +
                                     "\" was not added: the running TrevloIEMenuExt did not take "
                                     "it within 10 seconds.",
                                 0),
                  0u)
            << box.name;
        EXPECT_EQ(ListedFile(box.name, "3 links were not added. They are listed in the file "),
                  three[0] + "\n" + three[1] + "\n" + three[2] + "\n");
        ASSERT_TRUE(threeDriver.Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
            << threeDriver.Error();
        EXPECT_EQ(trevlo::test::WaitChildExit(laterThree, trevlo::test::kExpectedWithin), 1)
            << threeDriver.Dump();
    }
    // Going on, the running copy adds its own link and ends without the other.
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(running, first));
    EXPECT_TRUE(NasHasTasks({first}));
    EXPECT_EQ(trevlo::test::WaitChildExit(running, trevlo::test::kExpectedWithin), 0);
    auto lock = nas.LockState();
    for (const auto& task : nas.State<Protocol30Service>().tasks)
        EXPECT_NE(task.url, second);
}

// A link longer than the dialog's entry holds would be cut there and another link added: it is
// refused before any dialog, like what is no link.
TEST_F(BrowserMenuGui, ALinkTooLongForTheEntryIsRefusedBeforeAnyDialog)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string link = "http://files.lan/" + std::string(120 * 1024, 'a');
    const pid_t pid = browser.Start({link});
    ASSERT_GT(pid, 0);
    driver = std::make_unique<AtspiDriver>(pid);
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "bytes is too long").Containing(), 60000))
        << driver->Dump();
    driver->Screenshot("browser_menu_link_too_long.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", kUrlDialog)));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    EXPECT_NE(browser.Output().find("TrevloIEMenuExt: A link of 122897 bytes is too long, and was "
                                    "not added: Trevlo takes links of at most 65534 bytes. The "
                                    "link begins \"http://files.lan/aaa"),
              std::string::npos)
        << browser.Output();
    auto lock = nas.LockState();
    for (const auto& task : nas.State<Protocol30Service>().tasks)
        EXPECT_NE(task.url.rfind("http://files.lan/aaa", 0), 0u);
}

// The connection is lost while the program waits for the NAS's answer to a link, the only one:
// the user is told that it may not have been added, and the run fails.
TEST_F(BrowserMenuGui, ALinkWhoseAddTheLostConnectionTookIsToldAsMayNotHaveBeenAdded)
{
    const std::string link = "http://files.lan/in-flight.iso";
    pid_t pid = 0;
    trevlo::test::AtspiNode box;
    ASSERT_NO_FATAL_FAILURE(LoseTheConnectionUnderTheAdd({link}, pid, box));
    driver->Screenshot("browser_menu_lost_in_flight.png");
    const std::string said = "\"" + link +
                             "\" may not have been added: the connection to Trevlo's background "
                             "program was lost after its request had gone out.";
    EXPECT_NE(box.name.find(said), std::string::npos) << box.name;
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 60s), 1) << driver->Dump();
    EXPECT_NE(browser.Output().find("TrevloIEMenuExt: " + said + "\n"), std::string::npos)
        << browser.Output();
}

// The same with links after it: the one box tells them all, the link in flight named as one that
// may not have been added, and the file it names lists every one of them.
TEST_F(BrowserMenuGui, ALinkLostInFlightIsInTheOneBoxAndTheFileWithTheLinksAfterIt)
{
    const std::vector<std::string> links = {
        "http://files.lan/00000.iso", "http://files.lan/00001.iso", "ftp://files.lan/00002.iso"};
    pid_t pid = 0;
    trevlo::test::AtspiNode box;
    ASSERT_NO_FATAL_FAILURE(LoseTheConnectionUnderTheAdd(links, pid, box));
    EXPECT_NE(box.name.find("\"" + links[0] + "\" may not have been added"), std::string::npos)
        << box.name;
    EXPECT_EQ(ListedFile(box.name, "3 links were not added or may not have been. They are listed "
                                   "in the file "),
              links[0] + "\n" + links[1] + "\n" + links[2] + "\n");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    // No box follows: the program ends once that one is closed.
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 60s), 1) << driver->Dump();
    EXPECT_EQ(NotAddedLines().size(), 2u) << browser.Output();
}

// A numbered batch left ticked when the 3.0 NAS, whose layout has no batch, is chosen: the box
// says why it goes nowhere, and the dialog comes back with the link on that NAS, its tick shown;
// cleared, the link is added and the run succeeds.
TEST_F(BrowserMenuGui, ABatchRefusedForA30NasBringsTheDialogBackWithItsTickToClear)
{
    FakeNas two;
    trevlo::fakenas::InstallNasOfGeneration(two, "2.0");
    {
        auto lock = two.LockState();
        two.State<trevlo::fakenas::LegacyService>().name = "Two";
    }
    {
        auto lock = nas.LockState();
        nas.State<Protocol30Service>().name = "Three";
    }
    ASSERT_TRUE(two.Start());
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", two.Port(), "admin", "secret",
                                             false, &error))
        << error;
    // Both NAS usable before the program asks for the list, so that its dialog offers both.
    trevlo::test::IpcTestClient client;
    ASSERT_TRUE(client.ConnectServed(serverPort, 60000));
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            if (!client.Send(*trevlo::test::MakeRequest(IPCCMD_QUERY_SERVER2)))
                return false;
            const std::unique_ptr<CIPCCmd> reply = client.WaitReply();
            CServerArray list;
            if (!reply || !ReadShortServerList(*reply, list))
                return false;
            int usable = 0;
            for (int i = 0; i < list.GetCount(); ++i)
                usable += IsUsableServer(list.GetAt(i)) ? 1 : 0;
            return usable == 2;
        },
        90s))
        << "both NAS never became usable";
    const std::string itemTwo = "Two[127.0.0.1:" + std::to_string(two.Port()) + "]";
    const std::string itemThree = "Three[127.0.0.1:" + std::to_string(nas.Port()) + "]";

    const std::string pattern = "http://files.lan/part(*).iso", link = "http://files.lan/part1.iso";
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({pattern}, pid));
    const AtspiQuery nasList = AtspiQuery("combo box", "", kUrlDialog).OnScreen();
    const AtspiQuery wildcard = AtspiQuery("check box", "Wildcard Setting", kUrlDialog).OnScreen();
    if (!driver->Exists(AtspiQuery("combo box", itemTwo, kUrlDialog).OnScreen())) {
        ASSERT_TRUE(driver->Choose(nasList, itemTwo)) << driver->Error() << "\n" << driver->Dump();
    }
    ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
    ASSERT_TRUE(driver->Choose(nasList, itemThree)) << driver->Error() << "\n" << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    const AtspiQuery told = AtspiQuery("label", "Three[127.0.0.1:" + std::to_string(nas.Port()) +
                                                    "] does not take numbered batch links")
                                .Containing();
    ASSERT_TRUE(driver->WaitFor(told, 60000)) << driver->Dump();
    driver->Screenshot("browser_menu_batch_for_v3.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();

    // Back with the pattern, on the 3.0 NAS, the tick shown: the user clears it and types the
    // one link.
    trevlo::test::AtspiNode url;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return driver->Exists(AtspiQuery("combo box", itemThree, kUrlDialog).OnScreen()) &&
                   driver->EntryAfterLabel("URL", url, kUrlDialog) && url.text == pattern;
        },
        90s))
        << url.text << "\n"
        << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << "the tick can be seen\n" << driver->Dump();
    driver->Screenshot("browser_menu_batch_back.png");
    ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("URL", link, kUrlDialog)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    EXPECT_TRUE(NasHasTasks({link}));
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 60s), 0) << browser.Output();
}

// A later start hands over every link a first start takes, the longest too, and refuses a longer
// one itself with the same message, which names the link by its beginning.
TEST_F(BrowserMenuGui, ALaterStartHandsOverTheLongestLinkAndRefusesALongerOneNamingIt)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string first = "http://files.lan/first.iso", head = "http://files.lan/";
    pid_t running = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({first}, running));

    // The longest link a first start takes: "ADD " before it made the hand-over's line too long.
    const std::string longest = head + std::string(65534 - head.size(), 'b');
    const pid_t later = browser.Start({longest}, false);
    ASSERT_GT(later, 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(later, 60s), 0) << browser.Output().substr(0, 2000);
    const std::string tooLong = head + std::string(65535 - head.size(), 'c');
    const pid_t refused = browser.Start({tooLong});
    ASSERT_GT(refused, 0);
    {
        AtspiDriver refusedDriver(refused);
        ASSERT_TRUE(refusedDriver.WaitForProgram(60000)) << refusedDriver.Error();
        const std::string said =
            "A link of 65535 bytes is too long, and was not added: Trevlo takes "
            "links of at most 65534 bytes. The link begins \"" +
            head + std::string(80 - head.size(), 'c') + "...\".";
        ASSERT_TRUE(refusedDriver.WaitFor(AtspiQuery("label", said), 60000))
            << refusedDriver.Dump();
        refusedDriver.Screenshot("browser_menu_later_start_too_long.png");
        ASSERT_TRUE(refusedDriver.Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
            << refusedDriver.Error();
        EXPECT_EQ(trevlo::test::WaitChildExit(refused, 30s), 1);
        EXPECT_NE(browser.Output().find("TrevloIEMenuExt: " + said + "\n"), std::string::npos)
            << browser.Output().substr(0, 4000);
    }

    // The running copy offers the handed-over link whole, as a first start would.
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(running, first));
    trevlo::test::AtspiNode url;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->EntryAfterLabel("URL", url, kUrlDialog) && url.text == longest; },
        trevlo::test::kExpectedWithin))
        << url.text.size() << "\n"
        << driver->Dump().substr(0, 4000);
    // The NAS's own limit on a request's length is not this test's: the dialog holds the link
    // whole, which is what a first start offers.
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kUrlDialog))) << driver->Error();
    EXPECT_TRUE(NasHasTasks({first}));
    EXPECT_EQ(trevlo::test::WaitChildExit(running, 90s), 0) << browser.Output().substr(0, 4000);
}

} // namespace

// The desktop's own opener, on the generic path it takes without a desktop environment: with the
// program's entry made the default for magnet links, `xdg-open` of a magnet link starts the
// program with the link, which reaches the NAS.
TEST_F(BrowserMenuGui, XdgOpenOfAMagnetLinkStartsItWhenItIsTheDefault)
{
    ASSERT_NO_FATAL_FAILURE(StartServerWithNas());
    const std::string home = server.HomeDir();
    const std::string applications = home + "/.local/share/applications";
    std::filesystem::create_directories(applications);
    // The entry the program writes at every start.
    {
        std::ofstream entry(applications + "/" + kDesktopEntryFile, std::ios::binary);
        entry << DesktopEntryText(trevlo::test::BrowserMenuBinary());
    }
    // Only the test's own folders, and no desktop environment: XDG_CURRENT_DESKTOP and the
    // like are not passed on.
    std::vector<std::string> env = server.PrivateEnvironment();
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    env.push_back("XDG_DATA_DIRS=/usr/share");
    const std::vector<std::string> passed{"DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=",
                                          "AT_SPI_",  "GTK_A11Y=",   "GDK_BACKEND=",
                                          "ASAN_",    "UBSAN_",      "LSAN_"};
    const std::string log = server.TempFolder() + "/xdg.txt";
    const pid_t mime = trevlo::test::SpawnProgram(
        "/usr/bin/xdg-mime", {"default", kDesktopEntryFile, "x-scheme-handler/magnet"}, env, passed,
        log);
    ASSERT_GT(mime, 0) << "xdg-mime (xdg-utils) is missing";
    ASSERT_EQ(trevlo::test::WaitChildExit(mime, 30s), 0) << trevlo::test::ReadFileBytes(log);
    EXPECT_NE(trevlo::test::ReadFileBytes(server.ConfigDir() + "/mimeapps.list")
                  .find("x-scheme-handler/magnet=trevlo-iemenuext.desktop"),
              std::string::npos);

    const std::string link = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=test";
    const pid_t opener = trevlo::test::SpawnProgram("/usr/bin/xdg-open", {link}, env, passed, log);
    ASSERT_GT(opener, 0);
    pid_t program = -1;
    // Whatever the outcome, nothing the opener started outlives the test.
    struct EndWithTest {
        const pid_t& pid;
        ~EndWithTest()
        {
            if (pid > 0 && !trevlo::test::ProcessGone(pid))
                kill(pid, SIGKILL);
        }
    } endProgram{program};
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            program = trevlo::test::FindProgramStartedIn(trevlo::test::BrowserMenuBinary(),
                                                         server.RuntimeDir());
            return program > 0 || trevlo::test::ProcessGone(opener);
        },
        trevlo::test::kExpectedWithin));
    ASSERT_GT(program, 0) << "xdg-open started nothing: " << trevlo::test::ReadFileBytes(log);
    ASSERT_FALSE(trevlo::test::ProcessGone(opener)) << "the opener waits for the program";
    ASSERT_NO_FATAL_FAILURE(ConfirmLink(program, link, "browser_menu_xdg_open.png"));
    EXPECT_TRUE(NasHasTasks({link}));
    // xdg-open waits for the program, which ends when nothing is left to do.
    EXPECT_EQ(trevlo::test::WaitChildExit(opener, 60s), 0) << trevlo::test::ReadFileBytes(log);
    EXPECT_TRUE(trevlo::test::ProcessGone(program));
}
