#pragma once
// What the browser menu program's end-to-end cases share: the program started as a browser or a
// desktop link handler starts it, with the GUI not running, the test NAS and the real server
// program behind it, and the program driven through its accessibility tree.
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

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace browsermenugui {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

inline constexpr char kUrlDialog[] = "Add new FTP/HTTP/Magnet task";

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

    // `text` holds `lead`, then the name of the NAS the link went to (the test NAS names
    // itself), then `tail`.
    static bool SaysWithNas(const std::string& text, const std::string& lead,
                            const std::string& tail)
    {
        const size_t at = text.find(lead);
        const size_t name = at + lead.size();
        return at != std::string::npos && text.find(tail, name) != std::string::npos &&
               text.find(tail, name) > name;
    }

    // Until the program `pid` has ended, or `limit` has passed: a box of the program that
    // `boxUp` finds (and notes) is closed with OK, and each wait that shows is stopped.
    bool StopWaitsUntilEnded(pid_t pid, const std::function<bool()>& boxUp,
                             std::chrono::seconds limit)
    {
        return trevlo::test::WaitUntil(
            [&] {
                if (boxUp())
                    driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt"));
                else if (driver->Exists(AtspiQuery("push button", "Stop")))
                    driver->Click(AtspiQuery("push button", "Stop"));
                return trevlo::test::ProcessGone(pid);
            },
            limit);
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

} // namespace browsermenugui
