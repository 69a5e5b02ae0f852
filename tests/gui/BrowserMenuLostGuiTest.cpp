// The browser menu program when the server program goes, stops answering or the program is
// asked to end: every link it was given and did not add is owned up to, in one box and the file
// that lists them, and on standard error. Driven through its accessibility tree.
#include "tests/gui/BrowserMenuGui.h"

#include <gtest/gtest.h>

namespace {

using namespace browsermenugui;
using namespace std::chrono_literals;
using trevlo::test::AtspiQuery;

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
    ASSERT_TRUE(StopWaitsUntilEnded(
        pid,
        [&] {
            toldOfTheFirst = toldOfTheFirst || driver->Exists(mayStillAdd);
            return driver->Exists(mayStillAdd);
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
    EXPECT_TRUE(SaysWithNas(browser.Output(),
                            "TrevloIEMenuExt: No answer came for \"" + one +
                                "\": the wait for Trevlo's background program was stopped "
                                "after the link was sent to the NAS ",
                            ", which may still add it.\n"))
        << browser.Output();
}

// A batch for a 2.0 NAS while the server program does not answer (it is stopped): the user
// stops the wait for the first link, whose request went out, and then each wait for a link
// queued behind it. Each of those never went, and is told as not added because its wait was
// stopped, in a box and on standard error.
TEST_F(BrowserMenuGui, StoppingTheWaitsOfABatchTellsEachLinkThatNeverWent)
{
    FakeNas two;
    trevlo::fakenas::InstallNasOfGeneration(two, "2.0");
    ASSERT_TRUE(two.Start());
    serverPort = trevlo::test::StartServerKnowing(server, two);
    ASSERT_NE(serverPort, 0u);
    const std::string pattern = "http://files.lan/part(*).iso";
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenLinkDialog({pattern}, pid));
    const AtspiQuery wildcard = AtspiQuery("check box", "Wildcard Setting", kUrlDialog).OnScreen();
    ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
    const ContinueAtEnd continueServer{ServerPid()};
    ASSERT_GT(continueServer.pid, 0);
    ASSERT_EQ(kill(continueServer.pid, SIGSTOP), 0);
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    const AtspiQuery neverWent =
        AtspiQuery("label", "The wait for Trevlo's background program was stopped.").Containing();
    bool toldOfOneThatNeverWent = false;
    ASSERT_TRUE(StopWaitsUntilEnded(
        pid,
        [&] {
            const bool never = driver->Exists(neverWent);
            toldOfOneThatNeverWent = toldOfOneThatNeverWent || never;
            return never || driver->Exists(AtspiQuery("label", "No answer came for").Containing());
        },
        120s))
        << driver->Dump();
    EXPECT_TRUE(toldOfOneThatNeverWent);
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 30s), 1);
    const std::vector<std::string> lines = NotAddedLines();
    ASSERT_FALSE(lines.empty()) << browser.Output();
    for (const std::string& line : lines)
        EXPECT_TRUE(line.starts_with("\"http://files.lan/part") &&
                    line.ends_with("\" was not added. The wait for Trevlo's background program "
                                   "was stopped."))
            << line;
    EXPECT_NE(browser.Output().find("No answer came for \"http://files.lan/part"),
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
                             "program was lost after its request to the NAS ";
    EXPECT_TRUE(SaysWithNas(box.name, said, " had gone out.")) << box.name;
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "TrevloIEMenuExt")))
        << driver->Error() << "\n"
        << driver->Dump();
    EXPECT_EQ(trevlo::test::WaitChildExit(pid, 60s), 1) << driver->Dump();
    EXPECT_TRUE(SaysWithNas(browser.Output(), "TrevloIEMenuExt: " + said, " had gone out.\n"))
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

} // namespace
