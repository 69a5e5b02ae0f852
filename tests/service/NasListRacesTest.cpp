// The NAS-list commands while other connections change the same list: each command works on the
// node it found, a removed NAS never comes back, stopping a node twice at once is harmless, and
// a certificate pin goes only with an edit that stands.
#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "TrevloServer/Transport/CertPinStore.h"
#include "platform/MessageLoop.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/node/NodeTestSupport.h"
#include "tests/service/DispatchedReply.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/PrivateServerStore.h"
#include "tests/support/SettingsLockHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace trevlo::fakenas;
using trevlo::test::MakeRequest;
using trevlo::test::TestArg;
using trevlo::test::WaitFor;

namespace {

constexpr uint32_t kUser = 3, kPassword = 4, kSavePassword = 5, kNewHost = 7, kNewPort = 8,
                   kSecure = 49;
constexpr const char* kHost = "127.0.0.1";

// A NAS of generation 1.0 with one running task.
struct LegacyNas {
    FakeNas nas;
    LegacyNas()
    {
        InstallLegacyService(nas);
        InstallLegacyTaskLists(nas);
        InstallLegacyRssAndFolders(nas);
        {
            auto lock = nas.LockState();
            auto& service = nas.State<LegacyService>();
            service.version = "1.0";
            auto& lists = nas.State<LegacyTaskLists>();
            lists.basicToken = LegacyBasicToken(service);
            lists.sessionId = service.sessionId;
            lists.run.push_back({"movie.mkv", "Downloading", "1.5 MB", "50", "512 KB/s", "12 KB/s",
                                 "3/7", "1:02:03", "0.75", "on"});
        }
        EXPECT_TRUE(nas.Start());
    }
    uint16_t Port() const { return nas.Port(); }
};

// A node log that can hold the thread writing a chosen line until the test lets it go: so a
// test can change the list at the exact moment a command is busy with its NAS.
struct LogGate {
    std::mutex m;
    std::condition_variable cv;
    std::function<bool(const wxString&)> holds;
    bool entered = false;
    bool released = false;

    static void Write(void* context, const wxString& line)
    {
        auto* self = static_cast<LogGate*>(context);
        std::unique_lock lock(self->m);
        if (self->entered || !self->holds || !self->holds(line))
            return;
        self->entered = true;
        self->cv.notify_all();
        self->cv.wait_for(lock, std::chrono::seconds(30), [self] { return self->released; });
    }
    bool WaitEntered()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return entered; });
    }
    void Release()
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
};

wxString PortTag(uint16_t port) { return wxString::Format(":%u]", static_cast<unsigned>(port)); }

struct NasListRaces : ::testing::Test {
    // Declared first, so they outlive the nodes: a worker still running after a case's body
    // logs through the gate until the node array stops it.
    LogGate gate;
    std::atomic<std::thread::id> confirmer{};
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    CSvrNodeBaseArray& nodes = dlg.GetNodeArray();

    uint32_t Dispatch(uint32_t command, const std::vector<TestArg>& args)
    {
        auto request = MakeRequest(command, args);
        CIPCCmd reply;
        const uint32_t handled = DispatchWhole(reply, dlg, *request, nullptr);
        uint32_t result = 0;
        EXPECT_TRUE(reply.GetParamUInt(IPCKEY_RESULT, result)) << "every request is answered";
        EXPECT_EQ(result, handled);
        return result;
    }
    uint32_t Add(uint16_t port)
    {
        return Dispatch(IPCCMD_ADD_SERVER,
                        {TestArg::S(IPCKEY_HOST, kHost), TestArg::U(IPCKEY_PORT, port),
                         TestArg::U(kSecure, 0), TestArg::S(kUser, "admin"),
                         TestArg::S(kPassword, "secret")});
    }
    uint32_t Del(uint16_t port)
    {
        return Dispatch(IPCCMD_DEL_SERVER,
                        {TestArg::S(IPCKEY_HOST, kHost), TestArg::U(IPCKEY_PORT, port)});
    }
    uint32_t Modify(uint16_t port, uint16_t newPort)
    {
        return Dispatch(IPCCMD_MODIFY_SERVER,
                        {TestArg::S(IPCKEY_HOST, kHost), TestArg::U(IPCKEY_PORT, port),
                         TestArg::S(kNewHost, kHost), TestArg::U(kNewPort, newPort),
                         TestArg::U(kSecure, 0)});
    }
    uint32_t ConfirmPass(uint16_t port)
    {
        return Dispatch(IPCCMD_CONFIRM_PASS,
                        {TestArg::S(IPCKEY_HOST, kHost), TestArg::U(IPCKEY_PORT, port),
                         TestArg::S(kUser, "admin"), TestArg::S(kPassword, "secret"),
                         TestArg::U(kSavePassword, 1)});
    }
    // A node with its worker started and its first cycle done.
    CSvrNodeBaseArray::NodePtr AddRunning(uint16_t port, NodeLogFn log = nullptr,
                                          void* context = nullptr)
    {
        int code = -1;
        auto node = nodes.GetAt(
            nodes.AddServer(kHost, port, "admin", "secret", 0, code, log, context, 0, 0));
        EXPECT_TRUE(node && node->StartThread());
        EXPECT_TRUE(node && WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
        return node;
    }
    // A node that never connects (no worker): a placeholder in the list.
    bool AddIdle(const wxString& host, uint16_t port, const wxString& user)
    {
        // Only the node's existence matters to the callers (the list may be changing).
        int code = -1;
        return nodes.AddServer(host, port, user, "pw", 0, code, nullptr, nullptr, 0, 1) >= 0;
    }
    std::set<std::pair<wxString, int>> Addresses()
    {
        std::set<std::pair<wxString, int>> seen;
        for (const auto& n : nodes.Snapshot())
            EXPECT_TRUE(seen.insert({n->GetHost(), n->GetPort()}).second)
                << "one node per address: " << n->GetHost() << ":" << n->GetPort();
        return seen;
    }
};

} // namespace

// The NAS is removed while its edit is connecting to the new address: the edit answers "unknown
// NAS" and the NAS does not come back under its new address.
TEST_F(NasListRaces, EditOfANasRemovedMeanwhileIsUnknownAndNeverComesBack)
{
    LegacyNas oldNas, newNas;
    const wxString newTag = PortTag(newNas.Port());
    gate.holds = [newTag](const wxString& line) { return line.Contains(newTag); };
    auto old = AddRunning(oldNas.Port(), &LogGate::Write, &gate);
    ASSERT_TRUE(old);

    std::optional<uint32_t> modified;
    std::thread editor([&] { modified = Modify(oldNas.Port(), newNas.Port()); });
    ASSERT_TRUE(gate.WaitEntered()) << "the edit reaches the new address";
    EXPECT_EQ(Del(oldNas.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    gate.Release();
    editor.join();

    EXPECT_EQ(modified, static_cast<uint32_t>(IPCRESULT_SERVER_NOT_EXIST));
    EXPECT_EQ(nodes.Snapshot().size(), 0u);
    EXPECT_FALSE(old->IsThreadRunning());
}

// While a confirmed password is being tried, a NAS before it leaves the list: the refresh that
// follows is the confirmed NAS's, not the one that moved into its place.
TEST_F(NasListRaces, ConfirmedPasswordRefreshesItsOwnNasWhenTheListMoves)
{
    LegacyNas confirmed, next;
    const wxString tag = PortTag(confirmed.Port());
    gate.holds = [this, tag](const wxString& line) {
        return std::this_thread::get_id() == confirmer.load() && line.Contains(tag);
    };
    ASSERT_TRUE(AddIdle(kHost, 1, "before"));
    ASSERT_TRUE(AddRunning(confirmed.Port(), &LogGate::Write, &gate));
    ASSERT_TRUE(AddRunning(next.Port()));
    const size_t nextRequests = next.nas.RequestCount();

    std::optional<uint32_t> result;
    std::thread client([&] {
        confirmer = std::this_thread::get_id();
        result = ConfirmPass(confirmed.Port());
    });
    ASSERT_TRUE(gate.WaitEntered()) << "the login reaches the NAS";
    EXPECT_EQ(Del(1), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    gate.Release();
    client.join();

    EXPECT_EQ(result, static_cast<uint32_t>(IPCRESULT_SUCCESS));
    EXPECT_EQ(next.nas.RequestCount(), nextRequests) << "the other NAS was not refreshed";
}

// The program ends while an edit's save is under way: the edit, which the end voids, is answered
// as one the NAS could not take, the NAS is not unknown, and the list keeps it as it was.
TEST_F(NasListRaces, AnEditTheEndVoidsAfterItsSaveIsAnsweredServerDisconnect)
{
    LegacyNas oldNas, newNas;
    ASSERT_EQ(Add(oldNas.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    trevlo::test::SettingsLockHold hold(store.GetFile().Path());
    ASSERT_TRUE(hold.Held());
    std::optional<uint32_t> modified;
    std::thread editor([&] { modified = Modify(oldNas.Port(), newNas.Port()); });
    EXPECT_TRUE(WaitFor([&] { return hold.Awaited(); }, std::chrono::seconds(60)))
        << "the edit's save waits for the file";
    nodes.EndAll();
    hold.Release();
    editor.join();

    EXPECT_EQ(modified, static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
    EXPECT_EQ(nodes.FindServer(kHost, oldNas.Port()), 0);
}

// The program ends while a NAS being added is still connecting: the addition, which the end
// voids, is answered as an edit the end voids is, not as a NAS that is not there.
TEST_F(NasListRaces, AnAdditionTheEndVoidsIsAnsweredServerDisconnect)
{
    LegacyNas listed;
    ASSERT_EQ(Add(listed.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    FakeNas silent;
    FakeReply never;
    never.hang = true;
    silent.ForceReply(never);
    ASSERT_TRUE(silent.Start());
    std::optional<uint32_t> added;
    std::thread adder([&] { added = Add(silent.Port()); });
    EXPECT_TRUE(silent.WaitForRequests(1, 60000)) << "the addition reaches its NAS";
    nodes.EndAll();
    adder.join();

    EXPECT_EQ(added, static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
    EXPECT_EQ(nodes.FindServer(kHost, silent.Port()), -1);
    EXPECT_EQ(nodes.FindServer(kHost, listed.Port()), 0);
}

// A pin changes only with an edit that stands: a failed edit keeps the old one, a successful one
// drops the old address's pin.
TEST_F(NasListRaces, CertificatePinGoesOnlyWithAnEditThatStands)
{
    LegacyNas oldNas, newNas;
    FakeNas closed;
    ASSERT_TRUE(closed.Start());
    const uint16_t closedPort = closed.Port();
    closed.Stop(); // nobody answers there any more

    auto pins = dlg.GetNasList().GetPinStore();
    const std::string oldKey = MakeNasPinKey(kHost, oldNas.Port());
    CertFingerprint pin{};
    pin.fill(0xAB);
    ASSERT_TRUE(AddRunning(oldNas.Port()));
    pins->SetPin(oldKey, pin);

    EXPECT_EQ(Modify(oldNas.Port(), closedPort),
              static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
    EXPECT_TRUE(pins->GetPin(oldKey) == pin) << "the old node still runs: its pin stays";
    EXPECT_EQ(nodes.FindServer(kHost, oldNas.Port()), 0);

    EXPECT_EQ(Modify(oldNas.Port(), newNas.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    EXPECT_FALSE(pins->GetPin(oldKey).has_value()) << "the entry changed: its pin goes";
    EXPECT_EQ(nodes.FindServer(kHost, newNas.Port()), 0);
}

// Two connections change the same NAS at once, many times: an edit and a removal. Exactly one of
// them wins, the list never holds a removed or doubled NAS, and no stop escapes as an error.
TEST_F(NasListRaces, StressEditAndRemovalOfTheSameNas)
{
    LegacyNas oldNas, newNas;
    for (int round = 0; round < 25; ++round) {
        auto old = AddRunning(oldNas.Port());
        ASSERT_TRUE(old);
        std::atomic<uint32_t> modified{0}, deleted{0};
        std::thread editor([&] { modified = Modify(oldNas.Port(), newNas.Port()); });
        std::thread remover([&] { deleted = Del(oldNas.Port()); });
        editor.join();
        remover.join();

        const bool editStood = modified == IPCRESULT_SUCCESS;
        const bool removed = deleted == IPCRESULT_SUCCESS;
        EXPECT_NE(editStood, removed)
            << "round " << round << ": edit " << modified.load() << ", removal " << deleted.load();
        EXPECT_EQ(nodes.Snapshot().size(), editStood ? 1u : 0u) << "round " << round;
        EXPECT_FALSE(old->IsThreadRunning()) << "round " << round;
        Addresses();
        for (const auto& n : nodes.Snapshot())
            EXPECT_TRUE(n->IsThreadRunning());
        if (editStood) {
            EXPECT_EQ(Del(newNas.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
        }
        if (HasFailure())
            break;
    }
}

// A NAS is added while other connections remove it and churn the entries before it: the add
// starts the worker of its own node, never another's, and a node removed meanwhile stays stopped.
TEST_F(NasListRaces, StressAddWhileTheListChanges)
{
    LegacyNas nas;
    for (int round = 0; round < 25; ++round) {
        std::atomic<bool> done{false};
        std::thread churn([&] {
            for (uint16_t port = 1; !done; port = port % 20 + 1) {
                AddIdle(kHost, port, "idle");
                Del(port);
            }
        });
        std::thread remover([&] {
            while (!done)
                Del(nas.Port());
        });
        const uint32_t added = Add(nas.Port());
        done = true;
        churn.join();
        remover.join();
        EXPECT_TRUE(added == IPCRESULT_SUCCESS) << "round " << round << ": " << added;

        Addresses();
        for (const auto& n : nodes.Snapshot()) {
            const bool isNas = n->GetPort() == nas.Port();
            EXPECT_EQ(n->IsThreadRunning(), isNas)
                << "round " << round << ": only the added NAS has a worker, port " << n->GetPort();
        }
        Del(nas.Port());
        for (uint16_t port = 1; port <= 20; ++port)
            Del(port);
        if (HasFailure())
            break;
    }
}

// A password is confirmed while other connections remove and re-add the entries before it, many
// times: the login goes to the confirmed NAS and no other entry takes its address or credentials.
TEST_F(NasListRaces, StressConfirmPasswordWhileTheListChanges)
{
    LegacyNas nas;
    for (uint16_t port = 1; port <= 3; ++port)
        ASSERT_TRUE(AddIdle(kHost, port, "idle"));
    ASSERT_TRUE(AddRunning(nas.Port()));
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (uint16_t port = 1; !done; port = port % 3 + 1) {
            Del(port);
            AddIdle(kHost, port, "idle");
        }
    });
    for (int round = 0; round < 25 && !HasFailure(); ++round)
        EXPECT_EQ(ConfirmPass(nas.Port()), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    done = true;
    churn.join();

    Addresses();
    for (const auto& n : nodes.Snapshot()) {
        EXPECT_EQ(n->State().GetUser(), n->GetPort() == nas.Port() ? "admin" : "idle")
            << "port " << n->GetPort();
    }
}
