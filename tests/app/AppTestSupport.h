#pragma once
#include <atomic>
// A headless GUI for CMainFrameCore: a message queue pumped by the test, timers on a virtual
// clock, a scripted server behind the link and dialogs that record what they were asked to show.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Frame/MainFrameCore.h"
#include "App/Core/Frame/RssCommands.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Session/KeptReplies.h"
#include "Common/IpcArg.h"
#include "Common/MorvaneRegistry.h"
#include "Common/ServerListHandover.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    // A posted call (message 0) instead of a message.
    std::function<void()> call;
};

class FakeLoop final : public IMessagePoster {
public:
    bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool PostCall(std::function<void()> call) override;
    // Runs the oldest posted message; false when none was waiting.
    bool RunOne();
    // Runs messages until none is left (including those posted meanwhile).
    void RunAll();
    // Every message ever posted, by number; the calls under 0.
    size_t CountPosted(uint32_t message) const;

    CMainFrameCore* core = nullptr;
    // Another program's logic takes the messages instead, when set.
    std::function<void(const Posted&)> handler;
    std::deque<Posted> queue;
    std::vector<uint32_t> history;
    // How deep RunOne runs inside itself now, and at most: 1 when nothing ran a loop of its own.
    int depth = 0;
    int maxDepth = 0;
};

// A request as the server received it, with readers for its arguments.
// A queued request of the type with every argument its row names: texts (and the task's name)
// "t1", integers 1, a list of ids {1, 2} and a whole 3.0 settings block.
SendCmd_Info CompleteEntry(uint32_t type, const wxString& host = "10.0.0.2", int port = 8080);

struct SentRequest {
    uint32_t command = 0;
    std::vector<uint8_t> bytes;
    wxString Text(uint32_t key) const;
    uint32_t UInt(uint32_t key) const;
    bool Has(uint32_t key) const;
};

// Builds a message of the protocol (a reply, here) on the heap.
CIPCCmd* BuildMessage(uint32_t vendorKey, uint32_t command, const std::vector<IpcArg>& args);

class FakeLink final : public IServerLink {
public:
    explicit FakeLink(FakeLoop& loop) : m_Loop(loop) {}
    ~FakeLink() override;

    void Start(uint32_t port, uint32_t vendorKey) override;
    bool Connect() override;
    void Stop() override;
    bool Send(const CIPCCmd& request) override;
    OwnedIpcCmd TakeReply(uintptr_t connection) override;
    std::unique_ptr<CServerArray> TakeServerList(const CIPCCmd& reply, int& read) override;
    void GiveBackServerList(std::unique_ptr<CServerArray> list) override;

    // The server answers: the reply is queued on the connection, a server list read from it,
    // and posted, as the reader thread does.
    void Reply(uint32_t command, const std::vector<IpcArg>& args);
    // The same, as kept and posted by the reader of the connection numbered `connection`.
    void ReplyOn(uintptr_t connection, uint32_t command, const std::vector<IpcArg>& args);
    // A reply with just a result code.
    void ReplyResult(uint32_t command, uint32_t result);
    // The server goes away: the reader reports the connection lost.
    void Drop();

    std::vector<uint32_t> Commands() const;
    std::vector<uint32_t> TakeCommands();

    bool listening = true; // Connect succeeds
    bool sendSucceeds = true;
    bool connected = false;
    uint32_t port = 0;
    uint32_t vendorKey = 0;
    int connectAttempts = 0;
    std::vector<SentRequest> sent;
    // The scripted server: called for every request sent, may Reply.
    std::function<void(const SentRequest&)> onRequest;

private:
    FakeLoop& m_Loop;
    uintptr_t m_nConnection = 0;
    CKeptReplies m_Kept;
    CServerListHandover m_Lists;
};

class FakeTimers final : public ITimerHost {
public:
    void StartTimer(int id, uint32_t intervalMs) override;
    void StopTimer(int id) override;
    bool IsRunning(int id) const { return running.count(id) != 0; }
    uint64_t IntervalOf(int id) const;
    // Moves the virtual clock on; every timer due meanwhile fires in time order, and after each
    // expiry the posted messages are run.
    void Advance(uint64_t ms);

    struct Timer {
        uint64_t due;
        uint32_t interval;
    };
    std::map<int, Timer> running;
    uint64_t now = 0;
    CMainFrameCore* core = nullptr;
    // Another program's logic takes the expiries instead, when set.
    std::function<void(int)> onTimer;
    FakeLoop* loop = nullptr;
    // Every expiry: (time, id).
    std::vector<std::pair<uint64_t, int>> fired;
};

class FakeDialogs;

// A wait. Shown without a loop (Show), as the program's are, it lets the test's loop run until
// it closes (FakeDialogs::waitsRunTheLoop), standing for the user looking at it: what the test did
// is then over when its call returns, as it was when waits ran loops of their own. A wait nothing
// ends is stopped, as the user would have to, or runs out its time limit.
class FakeWait final : public IWaitDialog {
public:
    FakeWait(FakeDialogs& owner, WaitParent p) : parent(p), m_Owner(owner) {}
    ~FakeWait() override;
    void Show(std::function<void(int)> ended) override;
    void Close(int code) override;
    // The first end asked for is the one the wait ends with, as a dialog's.
    void PostClose(int code) override;
    void SetAddNasTimeLimit() override { timeLimit = true; }
    void EndTimeLimit() override { timeLimit = false; }
    // The user presses Stop, or the time limit runs out.
    void Stop();
    // Tells the shown wait's end, once.
    void TellEnd();

    WaitParent parent;
    std::atomic<int> closeCode{0}; // 0 while open; a worker thread may close it
    bool timeLimit = false;        // a wait that nothing ends then runs out its 15 s
private:
    FakeDialogs& m_Owner;
    std::function<void(int)> m_Ended;
    // The test's thread; a close from another one is told by the loop the wait lets run.
    std::thread::id m_Thread = std::this_thread::get_id();
    // Outlives the wait, which its run's end destroys while the loop it lets run is on.
    std::shared_ptr<bool> m_pClosed = std::make_shared<bool>(false);
    bool m_bStoppedByUser = false;
};

struct ShownMessage {
    std::string kind; // "box" or "error-dialog"
    BoxIcon icon = BoxIcon::None;
    wxString text;
    wxString title;
    bool ownedByWait = false;
};

class FakeDialogs final : public IDialogs {
public:
    explicit FakeDialogs(FakeLoop& loop) : loop(loop) {}
    std::unique_ptr<IWaitDialog> CreateWaitDialog(WaitParent parent, WaitOwner* requester) override;
    int ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                       BoxIcon icon, BoxButtons buttons) override;
    int ShowErrorDialog(IWaitDialog* owner, const wxString& message,
                        const wxString& title) override;
    bool ConfirmPassword(const CServer& server, PasswordEntry& entry) override;
    bool ShowNoServerDialog() override;

    FakeLoop& loop;
    // How each wait ended: the close code, or 0 when nothing more happened and the user would
    // have had to stop it.
    std::vector<int> waitEnds;
    std::vector<WaitParent> waitParents;
    std::vector<ShownMessage> shown;
    int boxAnswer = kDialogOk;
    // The user leaves each box over a wait open until the wait's time limit, if it still has
    // one, has run out under it.
    bool boxesOutlastTimeLimits = false;
    int errorDialogAnswer = kDialogOk; // Skip
    // Hosts the password dialog was shown for; answers in order (none left: Cancel).
    std::vector<wxString> passwordAsked;
    std::deque<std::optional<PasswordEntry>> passwordAnswers;
    // What happens while the next password dialog is up.
    std::function<void()> whilePasswordUp;
    int noServerDialogs = 0;
    bool noServerAnswer = false;
    // Runs while a wait is up and nothing is queued; false when nothing more can happen.
    std::function<bool()> onIdle;
    // A shown wait runs the test's loop until it closes; false: the test runs the loop itself.
    bool waitsRunTheLoop = true;
    // The waits shown and not closed yet.
    std::vector<FakeWait*> shownWaits;
    // What happens while the next message box is up, as its modal loop runs events.
    std::function<void()> whileBoxUp;
};

class FakeView final : public IFrameView {
public:
    bool IsModalDialogOpen() override { return modalOpen; }
    void SetStatusPaneText(StatusPane pane, const wxString& text) override { panes[pane] = text; }
    bool ShowTrayBalloon(const wxString& title, const wxString& text) override
    {
        balloons.push_back(title + "|" + text);
        return balloonsShown;
    }
    void RunAddServerCommand() override { ++addServerRuns; }
    void OpenWebLink(const wxString& link) override { openedLinks.push_back(link); }
    int GetFocusedTaskId() override { return focusedTaskId; }
    int32_t GetFocusedTaskType() override { return focusedTaskType; }
    int GetSelectedTaskCount() override { return selectedCount; }
    int GetFirstSelectedTaskId() override { return firstSelectedTaskId; }
    void ShowTaskDetail(int taskId, DetailFiles files) override
    {
        details.push_back("BT " + std::to_string(taskId) +
                          (files == DetailFiles::Loading  ? " files loading"
                           : files == DetailFiles::Failed ? " files failed"
                                                          : ""));
    }
    void ShowHttpTaskDetail(int taskId) override
    {
        details.push_back("HTTP " + std::to_string(taskId));
    }

    bool modalOpen = false;
    std::map<StatusPane, wxString> panes;
    std::vector<wxString> balloons;
    bool balloonsShown = true; // false: no notification service runs
    int addServerRuns = 0;
    std::vector<wxString> openedLinks;
    int focusedTaskId = -1;
    int32_t focusedTaskType = TASK_TYPE_BT;
    int selectedCount = 0;
    int firstSelectedTaskId = -1;
    std::vector<std::string> details;
};

// One NAS as a server-state record: the head fields, then for generation "1.0" empty task lists
// and a settings block, and when tasksHeld is not 0 the counts of a cut list.
struct NasRecord {
    wxString name = "nas";
    wxString host = "10.0.0.2";
    uint32_t port = 8080;
    uint32_t state = 1;
    wxString version = "1.0";
    uint32_t tasksHeld = 0;
    uint32_t tasksShown = 0;
};
std::vector<uint8_t> StateRecord(const NasRecord& nas);
// The arguments of a QueryServer reply listing these NAS.
std::vector<IpcArg> ServerListArgs(const std::vector<std::vector<uint8_t>>& records,
                                   uint32_t result = 0);

// Everything wired together, with the GUI's own settings store.
class Harness {
public:
    Harness();
    ~Harness();

    // The frame is created: the first connection attempt, then every posted message.
    void Create();
    void Pump() { loop.RunAll(); }
    // A queue run or a direct request started on the session's one road, the loop run until
    // its end has come; that end.
    RunOutcome RunQueue(CQueueRun& run);
    RunOutcome RunDirect(uint32_t command, const std::function<int(CLinkRequestEncoder&)>& send);
    void Advance(uint64_t ms) { timers.Advance(ms); }
    // The server answers with its NAS list (and the frame handles it).
    void ServerListReply(const std::vector<NasRecord>& nas);
    // After a lost connection: the reconnect timer fires and the server lists the fixtures' one
    // NAS again, which the tree then holds as generation `version`; its new copy.
    CServer* ComeBack(const char* version);
    // The frame's router over `commands`, for the rows of `handler`: what the menus and buttons
    // run, with the open-dialog guard the frame gives it.
    template <class Commands> CFrameCommandRouter& Route(GuiHandler handler, Commands& commands)
    {
        router.SetModalQuery([this] { return core->IsModalDialogOpen(); });
        router.SetRowHandlers(handler, [&commands](int id) { commands.Run(id); });
        return router;
    }

    FakeLoop loop;
    FakeTimers timers;
    FakeLink link{loop};
    FakeDialogs dialogs{loop};
    FakeView view;
    CMorvaneRegistry settings;
    std::unique_ptr<CMainFrameCore> core;
    CFrameCommandRouter router;
};

// The RSS manager's changes started and the loop run until they have ended; what became of them.
RssFiltersOutcome ApplyFiltersNow(const FrameParts& parts, const RssFiltersRequest& request,
                                  FakeLoop& loop);

} // namespace apptest
