// The NAS commands of the real window, driven through its accessibility tree against the real
// server program and a test NAS: the add-NAS wizard, the login prompt, editing and removing a
// NAS, cancelling each of them, and the edit dialog and login prompt of a NAS that another client
// removed while they were up.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "tests/fakenas/DiscoveryResponder.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/support/AnotherClient.h"
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::test::AtspiBox;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

constexpr char kWizard[] = "Add NAS";
constexpr char kLogin[] = "Login Password";
constexpr char kEdit[] = "Edit NAS Settings";

struct ListedNas {
    std::string name, host;
    int port = 0;
    int state = 0;
};

// A network of its own for the search: a second network namespace joined to the test's own by a
// veth pair, 10.77.0.1/24 on the test's side (the GUI's only broadcast-capable link) and
// 10.77.0.2 and 10.77.0.3 on the far side, where the given devices answer the search on its port.
// Nothing leaves the test's namespaces.
class SearchNetwork {
public:
    explicit SearchNetwork(std::vector<trevlo::fakenas::DiscoveryDevice> devices)
    {
        // A thread's network namespace is its own: the far side is made on a thread, and the
        // sockets it opens stay there.
        std::thread far([&] {
            if (unshare(CLONE_NEWNET) != 0) {
                Report("no second network namespace: unshare failed");
                return;
            }
            Step(1, static_cast<pid_t>(syscall(SYS_gettid)));
            if (!WaitStep(2))
                return;
            if (std::system("ip link set lo up && ip addr add 10.77.0.2/24 broadcast 10.77.0.255 "
                            "dev trv1 && ip addr add 10.77.0.3/24 broadcast 10.77.0.255 dev trv1 "
                            "&& ip link set trv1 up") != 0) {
                Report("the far side of the link could not be set up");
                return;
            }
            for (const auto& device : devices) {
                auto responder =
                    std::make_unique<trevlo::fakenas::DiscoveryResponder>(device, "0.0.0.0", 8097);
                if (!responder->Ok()) {
                    Report("a responder could not bind port 8097");
                    return;
                }
                m_Responders.push_back(std::move(responder));
            }
            Step(3, 0);
        });
        if (WaitStep(1)) {
            const std::string command = "ip link add trv0 type veth peer name trv1 netns " +
                                        std::to_string(m_nFarTid) +
                                        " && ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev "
                                        "trv0 && ip link set trv0 up";
            if (std::system(command.c_str()) == 0)
                Step(2, 0);
            else
                Report("no veth pair could be made in the test's namespace");
        }
        far.join();
    }

    // Empty when the devices are answering.
    const std::string& Error() const { return m_Error; }

private:
    void Step(int step, pid_t tid)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_nStep = step;
        if (tid)
            m_nFarTid = tid;
        m_Changed.notify_all();
    }
    void Report(const std::string& error)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Error = error;
        m_Changed.notify_all();
    }
    bool WaitStep(int step)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_nStep >= step || !m_Error.empty(); });
        return m_Error.empty();
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_nStep = 0;
    pid_t m_nFarTid = 0;
    std::string m_Error;
    std::vector<std::unique_ptr<trevlo::fakenas::DiscoveryResponder>> m_Responders;
};

class NasCommandsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* nas : {&first, &second}) {
            trevlo::fakenas::InstallLegacyService(*nas);
            trevlo::fakenas::InstallLegacyTaskLists(*nas);
            auto lock = nas->LockState();
            auto& service = nas->State<trevlo::fakenas::LegacyService>();
            service.name = nas == &first ? "Shelf" : "Attic";
            nas->State<trevlo::fakenas::LegacyTaskLists>().basicToken =
                trevlo::fakenas::LegacyBasicToken(service);
        }
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
        serverPort = server.WaitListening();
        ASSERT_NE(serverPort, 0u) << server.ReadStderr();
    }

    // Starts the GUI; with `known` the server already has the first test NAS, with its password.
    void StartGui(bool known)
    {
        if (known) {
            std::string error;
            ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", first.Port(), "admin",
                                                     "secret", false, &error))
                << error;
        }
        ASSERT_NO_FATAL_FAILURE(trevlo::test::StartDriven(gui, driver));
        if (!known) {
            // A server without NAS: the prompt comes first; it is declined here.
            const AtspiQuery prompt{"window", "No NAS Found!"};
            ASSERT_TRUE(driver->WaitFor(prompt, 60000)) << driver->Error() << driver->Dump();
            ASSERT_TRUE(driver->Click({"push button", "Cancel", "No NAS Found!"}))
                << driver->Error();
            ASSERT_TRUE(driver->WaitGone(prompt));
        }
    }

    // The NAS list as the server has it now.
    std::vector<ListedNas> ServerList()
    {
        trevlo::test::IpcTestClient client;
        std::vector<ListedNas> out;
        if (!client.ConnectServed(serverPort) ||
            !client.Send(*trevlo::test::MakeRequest(IPCCMD_QUERY_SERVER)))
            return out;
        auto reply = client.WaitReply(30000);
        CServerArray servers;
        if (!reply || !ReadServerList(*reply, servers))
            return out;
        for (int i = 0; i < servers.GetCount(); ++i) {
            const CServer* s = servers.GetAt(i);
            out.push_back({std::string(s->m_strName.utf8_str()),
                           std::string(s->m_strHost.utf8_str()), s->m_nPort, s->m_nState.load()});
        }
        return out;
    }
    bool ServerHasState(int port, int state)
    {
        for (const ListedNas& nas : ServerList())
            if (nas.port == port && nas.state == state)
                return true;
        return false;
    }

    // What a failing step shows: the window, the server's list and the end of its log.
    std::string Diagnosis()
    {
        std::string text = driver->Dump() + "\nserver list:";
        for (const ListedNas& nas : ServerList())
            text += " " + nas.name + "@" + nas.host + ":" + std::to_string(nas.port) + " state " +
                    std::to_string(nas.state);
        const std::string log = gui.ServerLog();
        return text + "\nserver log:\n" + log.substr(0, 3000);
    }

    bool ServerLogShows(const std::string& text) const
    {
        return gui.ServerLog().find(text) != std::string::npos;
    }

    // The tree's item of a NAS: its text holds "host:port".
    AtspiQuery TreeItem(int port) const
    {
        return AtspiQuery("table cell", "127.0.0.1:" + std::to_string(port)).Containing();
    }

    void SelectInTree(int port)
    {
        AtspiNode item;
        ASSERT_TRUE(driver->WaitFor(TreeItem(port), 30000, &item)) << driver->Dump();
        if (item.Has("selected"))
            return;
        // The tree's rows hold their texts in inner cells: select through the table, else
        // through the cell itself.
        const bool selected = driver->SelectRow({"tree table"}, item.name) ||
                              driver->SelectChild(TreeItem(port)) || driver->Click(TreeItem(port));
        ASSERT_TRUE(selected) << driver->Error();
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                AtspiNode now;
                return driver->WaitFor(TreeItem(port), 1000, &now) && now.Has("selected");
            },
            trevlo::test::kExpectedWithin))
            << driver->Dump();
    }

    // The search finds no interface in the test's network namespace and says so, in one text no
    // wider than a readable line (half the test display's 1,280 pixels; on one line it is over
    // 1,000); the box is answered.
    void AnswerSearchFailure()
    {
        const AtspiQuery text = AtspiQuery("label", "Failed to search for any NAS.").Containing();
        AtspiNode label;
        ASSERT_TRUE(driver->WaitFor(text, 60000, &label)) << driver->Dump();
        driver->Screenshot("nas_search_failure.png");
        EXPECT_EQ(label.name, "Failed to search for any NAS. Please check if any other NAS "
                              "applications are running. You are recommended to turn off the "
                              "applications and try again.");
        AtspiBox box;
        ASSERT_TRUE(driver->Box(text, box)) << driver->Error();
        EXPECT_LE(box.width, 640);
        ASSERT_TRUE(driver->Click({"push button", "OK", label.window})) << driver->Error();
    }

    // The wizard's search has ended (its button offers a new one): the page is still.
    void WaitForSearchEnd()
    {
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                AtspiNode refresh;
                return driver->WaitFor(AtspiQuery("push button", "Refresh", kWizard), 1000,
                                       &refresh) &&
                       refresh.Enabled();
            },
            trevlo::test::kExpectedWithin))
            << driver->Dump();
    }

    // "Next" on the search page: the address page shows this host.
    void NextShowsHost(const std::string& address)
    {
        ASSERT_TRUE(driver->Click({"push button", "Next", kWizard})) << driver->Error();
        AtspiNode host;
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->EntryAfterLabel("IP/Domain Name:", host, kWizard) &&
                       host.text == address;
            },
            trevlo::test::kExpectedWithin))
            << host.text << "\n"
            << driver->Dump();
    }

    // From the wizard's search page: the next page, the NAS's address typed (a screenshot taken
    // when named), "Finish".
    void AddByHand(uint16_t port, const char* shot = nullptr)
    {
        ASSERT_TRUE(driver->Click({"push button", "Next", kWizard})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Finish", kWizard).OnScreen()))
            << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel("IP/Domain Name:", "127.0.0.1", kWizard))
            << driver->Error();
        ASSERT_TRUE(driver->TypeAfterLabel("Port:", std::to_string(port), kWizard))
            << driver->Error();
        if (shot)
            driver->Screenshot(shot);
        ASSERT_TRUE(driver->Click({"push button", "Finish", kWizard})) << driver->Error();
    }

    void OpenWizard()
    {
        ASSERT_TRUE(driver->Menu({"NAS", "Add"})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", kWizard})) << driver->Dump();
        ASSERT_NO_FATAL_FAILURE(AnswerSearchFailure());
    }

    // The one box that says the NAS is gone and `command` was not carried out is answered; two
    // polls later, nothing else came. The box's text.
    void AnswerNasGone(const std::string& command, const std::string& shot, std::string& text)
    {
        AtspiNode box;
        ASSERT_TRUE(driver->WaitFor(
            AtspiQuery("label", "is no longer in Trevlo. \"" + command + "\" was not carried out.")
                .Containing(),
            90000, &box))
            << Diagnosis();
        driver->Screenshot(shot);
        text = box.name;
        ASSERT_TRUE(driver->Click({"push button", "OK", box.window})) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", box.name))) << driver->Dump();
        const size_t polls = gui.ServerLogCount(trevlo::test::kPollAnswered);
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return gui.ServerLogCount(trevlo::test::kPollAnswered) >= polls + 2; },
            trevlo::test::kExpectedWithin));
        EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out").Containing()))
            << driver->Dump();
    }

    trevlo::fakenas::FakeNas first, second;
    trevlo::test::ServerProcess server;
    trevlo::test::GuiProcess gui{server};
    uint32_t serverPort = 0;
    std::unique_ptr<AtspiDriver> driver;
};

TEST_F(NasCommandsGui, TheSearchPageListsTheDevicesThatAnswerAndSortsThemByHeading)
{
    trevlo::fakenas::DiscoveryDevice zeta, alpha;
    zeta.name = "Zeta";
    zeta.answerFrom = "10.77.0.2";
    alpha.name = "Alpha";
    alpha.answerFrom = "10.77.0.3";
    SearchNetwork network({zeta, alpha});
    ASSERT_EQ(network.Error(), "");
    ASSERT_NO_FATAL_FAILURE(StartGui(false));
    ASSERT_TRUE(driver->Menu({"NAS", "Add"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kWizard})) << driver->Dump();

    const AtspiQuery list = AtspiQuery("table", "", kWizard);
    auto names = [&] {
        trevlo::test::AtspiTable table;
        std::vector<std::string> out;
        if (driver->ReadTable(list, table))
            for (const auto& row : table.rows)
                if (!row.empty())
                    out.push_back(row[0]);
        return out;
    };
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return names().size() == 2; }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(WaitForSearchEnd());
    driver->Screenshot("nas_wizard_found_devices.png");
    // A click on the name heading sorts by name; its accessible action (what a screen reader
    // does) sorts the other way round.
    const AtspiQuery heading = AtspiQuery("table column header", "Name", kWizard).OnScreen();
    for (const bool byMouse : {true, false}) {
        const std::vector<std::string> order = byMouse ? std::vector<std::string>{"Alpha", "Zeta"}
                                                       : std::vector<std::string>{"Zeta", "Alpha"};
        ASSERT_TRUE(byMouse ? driver->MouseClick(heading) : driver->Click(heading, "click"))
            << driver->Error();
        EXPECT_TRUE(trevlo::test::WaitUntil([&] { return names() == order; },
                                            trevlo::test::kExpectedWithin))
            << ::testing::PrintToString(names()) << "\n"
            << driver->Dump();
    }

    // The chosen device's address goes to the next page.
    ASSERT_TRUE(driver->SelectRow(list, "Alpha")) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(NextShowsHost("10.77.0.3"));
    ASSERT_TRUE(driver->Click({"push button", "Cancel", kWizard})) << driver->Error();
    EXPECT_TRUE(driver->WaitGone({"window", kWizard})) << driver->Dump();
}

TEST_F(NasCommandsGui, TheDeviceTheSearchChoseGoesToTheNextPageWithoutAClick)
{
    trevlo::fakenas::DiscoveryDevice only;
    only.name = "Solo";
    only.answerFrom = "10.77.0.2";
    SearchNetwork network({only});
    ASSERT_EQ(network.Error(), "");
    ASSERT_NO_FATAL_FAILURE(StartGui(false));
    ASSERT_TRUE(driver->Menu({"NAS", "Add"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kWizard})) << driver->Dump();

    // The found device is chosen by the page itself, and stays chosen through the list's
    // refills until the search has ended.
    const AtspiQuery list = AtspiQuery("table", "", kWizard);
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            trevlo::test::AtspiTable table;
            return driver->ReadTable(list, table) && table.rows.size() == 1;
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(WaitForSearchEnd());
    ASSERT_NO_FATAL_FAILURE(NextShowsHost("10.77.0.2"));
    ASSERT_TRUE(driver->Click({"push button", "Cancel", kWizard})) << driver->Error();
    EXPECT_TRUE(driver->WaitGone({"window", kWizard})) << driver->Dump();
}

TEST_F(NasCommandsGui, ANasTypedByHandIsAddedAndItsLoginPromptFixesItsState)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(false));
    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    EXPECT_TRUE(driver->Exists({"radio button", "Add a NAS manually", kWizard}));
    driver->Screenshot("nas_wizard_search_page.png");

    ASSERT_NO_FATAL_FAILURE(AddByHand(first.Port(), "nas_wizard_address_page.png"));
    ASSERT_TRUE(driver->WaitGone({"window", kWizard})) << driver->Dump();

    // Added without credentials: the login fails and the GUI asks for them.
    ASSERT_TRUE(driver->WaitFor({"window", kLogin}, 60000)) << Diagnosis();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return !ServerList().empty(); },
                                        trevlo::test::kExpectedWithin));
    driver->Screenshot("nas_login_prompt.png");
    ASSERT_TRUE(driver->TypeAfterLabel("User name:", "admin", kLogin)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Password:", "wrong", kLogin)) << driver->Error();
    ASSERT_TRUE(driver->Click({"push button", "OK", kLogin})) << driver->Error();
    // The wrong one is refused and said so.
    AtspiNode refusal;
    ASSERT_TRUE(
        driver->WaitFor(AtspiQuery("label", "Authentication Failed").Containing(), 60000, &refusal))
        << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "OK", refusal.window})) << driver->Error();
    EXPECT_TRUE(ServerHasState(first.Port(), 3));

    // Asked again (a refresh of the NAS re-arms the prompt), the right one is accepted.
    if (!driver->WaitFor({"window", kLogin}, 5000)) {
        // The tree's context menu on the NAS's item.
        ASSERT_NO_FATAL_FAILURE(SelectInTree(first.Port()));
        ASSERT_TRUE(driver->MouseClick(TreeItem(first.Port()), true)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"menu item", "Refresh"}, 60000)) << driver->Dump();
        ASSERT_TRUE(driver->Click({"menu item", "Refresh"})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", kLogin}, 60000)) << driver->Dump();
    }
    ASSERT_TRUE(driver->TypeAfterLabel("User name:", "admin", kLogin)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Password:", "secret", kLogin)) << driver->Error();
    ASSERT_TRUE(driver->Click({"push button", "OK", kLogin})) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] { return ServerHasState(first.Port(), 1) || ServerHasState(first.Port(), 5); },
        trevlo::test::kExpectedWithin));
    // The tree shows the NAS under its own name.
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Shelf").Containing(), 30000))
        << driver->Dump();
    driver->Screenshot("nas_added.png");
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(NasCommandsGui, ARefusedAddAnsweredAfterItsWaitsTimeLeavesTheWindowWorkingAndClosable)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(false));
    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    ASSERT_TRUE(driver->Click({"push button", "Next", kWizard})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Finish", kWizard).OnScreen()))
        << driver->Dump();
    // Nothing listens on port 9.
    ASSERT_TRUE(driver->TypeAfterLabel("IP/Domain Name:", "127.0.0.1", kWizard)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", "9", kWizard)) << driver->Error();
    const auto finished = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver->Click({"push button", "Finish", kWizard})) << driver->Error();

    const AtspiQuery refusal =
        AtspiQuery("label", "Connecting to 127.0.0.1:9 failed. Please check the settings.");
    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(refusal, 60000, &box)) << Diagnosis();
    driver->Screenshot("nas_add_refused.png");
    // The box stays unanswered past the wait's 15 s limit: the reply came in time, so the wait
    // stays up under the box all along.
    const AtspiQuery wait = AtspiQuery("label", "Please wait...").OnScreen();
    while (std::chrono::steady_clock::now() - finished < 17s) {
        ASSERT_TRUE(driver->Exists(wait)) << "the wait ended under the box\n" << driver->Dump();
        ASSERT_TRUE(driver->Exists(refusal)) << driver->Dump();
    }
    ASSERT_TRUE(driver->Click({"push button", "OK", box.window})) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(wait, 60000)) << driver->Dump();

    // The window works on: a dialog opens and closes, and SIGTERM ends the program.
    ASSERT_TRUE(driver->Menu({"Help", "About Trevlo..."})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", "About Trevlo"}, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "OK", "About Trevlo"})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", "About Trevlo"})) << driver->Dump();
    EXPECT_EQ(gui.Stop(SIGTERM), 0);
}

TEST_F(NasCommandsGui, EditChangesThePortAndRemoveAsksAndTakesTheNasAway)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(true));
    ASSERT_NO_FATAL_FAILURE(SelectInTree(first.Port()));

    ASSERT_TRUE(driver->Menu({"NAS", "Edit NAS Settings"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kEdit})) << driver->Dump();
    AtspiNode host;
    ASSERT_TRUE(driver->EntryAfterLabel("IP/Domain Name:", host, kEdit));
    EXPECT_EQ(host.text, "127.0.0.1");
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", std::to_string(second.Port()), kEdit))
        << driver->Error();
    driver->Screenshot("nas_edit_dialog.png");
    ASSERT_TRUE(driver->Click({"push button", "OK", kEdit})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", kEdit}, 60000)) << driver->Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            auto list = ServerList();
            return list.size() == 1 && list[0].port == static_cast<int>(second.Port());
        },
        trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver->WaitFor(TreeItem(second.Port()), 30000)) << driver->Dump();
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Attic").Containing(), 30000))
        << "the NAS's new name" << driver->Dump();

    ASSERT_NO_FATAL_FAILURE(SelectInTree(second.Port()));
    ASSERT_TRUE(driver->Menu({"NAS", "Remove"})) << driver->Error();
    AtspiNode question;
    // Named as the tree shows it.
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "Trevlo will remove Attic[127.0.0.1:" + std::to_string(second.Port()) +
                                "]. Do you want to continue?"),
        60000, &question))
        << driver->Dump();
    driver->Screenshot("nas_remove_question.png");
    ASSERT_TRUE(driver->Click({"push button", "OK", question.window})) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ServerList().empty(); },
                                        trevlo::test::kExpectedWithin));
    EXPECT_TRUE(driver->WaitGone(TreeItem(second.Port()), 30000)) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(NasCommandsGui, CancelEverywhereSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(true));

    // The wizard, on its first page and on its second with an address typed.
    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    ASSERT_TRUE(driver->Click({"push button", "Cancel", kWizard})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", kWizard})) << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    ASSERT_TRUE(driver->Click({"push button", "Next", kWizard})) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("IP/Domain Name:", "127.0.0.1", kWizard));
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", std::to_string(second.Port()), kWizard));
    ASSERT_TRUE(driver->Click({"push button", "Cancel", kWizard})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", kWizard})) << driver->Dump();

    // The edit dialog with a change typed, and the removal question.
    ASSERT_NO_FATAL_FAILURE(SelectInTree(first.Port()));
    ASSERT_TRUE(driver->Menu({"NAS", "Edit NAS Settings"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kEdit})) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", std::to_string(second.Port()), kEdit));
    ASSERT_TRUE(driver->Click({"push button", "Cancel", kEdit})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", kEdit})) << driver->Dump();
    ASSERT_TRUE(driver->Menu({"NAS", "Remove"})) << driver->Error();
    AtspiNode question;
    ASSERT_TRUE(
        driver->WaitFor(AtspiQuery("label", "Trevlo will remove").Containing(), 60000, &question))
        << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "Cancel", question.window})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", "Trevlo will remove").Containing()));

    // Exit answered with Cancel leaves the program running.
    ASSERT_TRUE(driver->Menu({"NAS", "Exit"})) << driver->Error();
    AtspiNode exitQuestion;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Are you sure you want to exit this program?"),
                                60000, &exitQuestion))
        << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "Cancel", exitQuestion.window}));
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", "Are you sure you want to exit this program?"),
                                 60000));

    const auto list = ServerList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].port, static_cast<int>(first.Port()));
    EXPECT_FALSE(ServerLogShows("[ModifyServer]"));
    EXPECT_FALSE(ServerLogShows("[DelServer]"));
    // The one AddServer run in the log is the test's own, before the GUI started.
    const std::string log = gui.ServerLog();
    const std::string run = "command[AddServer] and run";
    const auto firstAdd = log.find(run);
    EXPECT_EQ(log.find(run, firstAdd == std::string::npos ? 0 : firstAdd + 1), std::string::npos);
    // Still running once it has answered two polls since the Cancel.
    const size_t polls = gui.ServerLogCount(trevlo::test::kPollAnswered);
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return gui.ServerLogCount(trevlo::test::kPollAnswered) >= polls + 2; },
        trevlo::test::kExpectedWithin));
    EXPECT_FALSE(trevlo::test::ProcessGone(gui.Pid()));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(NasCommandsGui, ANasTheServerCannotSaveIsNotAddedAndTheWindowSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(true));
    // A folder stands where the server's settings file goes.
    const std::string file = server.SettingsFile();
    ASSERT_EQ(::rename(file.c_str(), (file + ".saved").c_str()), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);

    ASSERT_NO_FATAL_FAILURE(OpenWizard());
    ASSERT_NO_FATAL_FAILURE(AddByHand(second.Port()));

    AtspiNode message;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "The NAS list could not be saved in " + file +
                                                        ": Is a directory. The "
                                                        "NAS was not added.")
                                    .Containing(),
                                60000, &message))
        << Diagnosis();
    driver->Screenshot("nas_list_not_saved.png");
    ASSERT_TRUE(driver->Click({"push button", "OK", message.window})) << driver->Error();
    ASSERT_TRUE(
        driver->WaitGone(AtspiQuery("label", "The NAS list could not be saved").Containing()));

    const auto list = ServerList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].port, static_cast<int>(first.Port()));
    ASSERT_EQ(::rmdir(file.c_str()), 0);
    ASSERT_EQ(::rename((file + ".saved").c_str(), file.c_str()), 0);
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(NasCommandsGui, ASavedListThatCouldNotBeReadIsToldOnce)
{
    ASSERT_EQ(server.Stop(), 0);
    {
        std::ofstream damaged(server.SettingsFile(), std::ios::trunc);
        damaged << "{\"version\": 1, \"root\": {\"keys\": {\"Svr";
    }
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    serverPort = server.WaitListening();
    ASSERT_NE(serverPort, 0u) << server.ReadStderr();
    // A NAS added since, so the window has one and asks for none.
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", first.Port(), "admin",
                                             "secret", false, &error))
        << error;

    const AtspiQuery notice =
        AtspiQuery("label", "The saved NAS list could not be read completely. A copy of it is "
                            "kept in " +
                                server.SettingsFile() + ".corrupt-")
            .Containing();
    // The second start is a program of its own, as a user's next session is.
    trevlo::test::GuiProcess again{server};
    for (trevlo::test::GuiProcess* program : {&gui, &again}) {
        const bool firstStart = program == &gui;
        SCOPED_TRACE(firstStart ? "first start" : "second start");
        ASSERT_NO_FATAL_FAILURE(trevlo::test::StartDriven(*program, driver));
        if (firstStart) {
            AtspiNode shown;
            ASSERT_TRUE(driver->WaitFor(notice, 60000, &shown)) << driver->Dump();
            driver->Screenshot("nas_list_unread.png");
            ASSERT_TRUE(driver->Click({"push button", "OK", shown.window})) << driver->Error();
            ASSERT_TRUE(driver->WaitGone(notice));
        }
        ASSERT_TRUE(driver->WaitFor(TreeItem(first.Port()), 60000)) << driver->Dump();
        // The notice comes with the greeting's answer, before the first poll; two polls answered
        // since the tree showed the NAS are well past it.
        const size_t polls = program->ServerLogCount(trevlo::test::kPollAnswered);
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return program->ServerLogCount(trevlo::test::kPollAnswered) >= polls + 2; },
            trevlo::test::kExpectedWithin));
        EXPECT_FALSE(driver->Exists(notice)) << "told once only";
        EXPECT_EQ(program->Stop(), 0);
    }
}

// The NAS another client removes while the user edits it: OK sends nothing (to no address, and
// not to the NAS the tree selects by then), one box says it is gone, and the dialog does not
// come back for it.
TEST_F(NasCommandsGui, EditOfANasAnotherClientRemovedSendsNothingAndSaysSoOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartGui(true));
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", second.Port(), "admin",
                                             "secret", false, &error))
        << error;
    ASSERT_TRUE(driver->WaitFor(TreeItem(second.Port()), 90000)) << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(SelectInTree(first.Port()));
    ASSERT_TRUE(driver->Menu({"NAS", "Edit NAS Settings"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kEdit}, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", "8099", kEdit)) << driver->Error();

    ASSERT_EQ(trevlo::test::AsAnotherClient(serverPort, first.Port(), IPCCMD_DEL_SERVER, {}), 0u);
    ASSERT_TRUE(driver->WaitGone(TreeItem(first.Port()), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "OK", kEdit})) << driver->Error();

    std::string told;
    ASSERT_NO_FATAL_FAILURE(
        AnswerNasGone("Edit NAS Settings", "nas_edit_of_removed_nas.png", told));
    EXPECT_EQ(told.rfind("The NAS Shelf", 0), 0u) << told;
    // No dialog came back, and nothing was changed.
    EXPECT_FALSE(driver->Exists({"window", kEdit})) << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "failed").Containing())) << driver->Dump();
    EXPECT_FALSE(ServerLogShows("[ModifyServer]"));
    const auto list = ServerList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].port, static_cast<int>(second.Port()));
    EXPECT_EQ(gui.Stop(), 0);
}

// The login prompt of a NAS another client removed while it was up: OK sends the credentials
// nowhere and says what became of them.
TEST_F(NasCommandsGui, TheLoginPromptOfANasAnotherClientRemovedSendsNothingAndSaysSo)
{
    // Known with a wrong password: the login fails and the window asks for the right one.
    std::string error;
    ASSERT_TRUE(trevlo::test::AddNasToServer(serverPort, "127.0.0.1", first.Port(), "admin",
                                             "wrong", false, &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(trevlo::test::StartDriven(gui, driver));
    ASSERT_TRUE(driver->WaitFor({"window", kLogin}, 90000)) << Diagnosis();
    ASSERT_TRUE(driver->TypeAfterLabel("User name:", "admin", kLogin)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Password:", "secret", kLogin)) << driver->Error();

    ASSERT_EQ(trevlo::test::AsAnotherClient(serverPort, first.Port(), IPCCMD_DEL_SERVER, {}), 0u);
    ASSERT_TRUE(driver->WaitGone(TreeItem(first.Port()), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "OK", kLogin})) << driver->Error();

    std::string told;
    ASSERT_NO_FATAL_FAILURE(AnswerNasGone("Log In", "nas_login_of_removed_nas.png", told));
    EXPECT_EQ(told.rfind("The NAS ", 0), 0u) << told;
    EXPECT_FALSE(ServerLogShows("[ConfirmPass]"));
    EXPECT_FALSE(driver->Exists({"window", kLogin})) << driver->Dump();
    EXPECT_TRUE(ServerList().empty());
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
