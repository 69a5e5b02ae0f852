// A task operation as the user sees it: the time from the GUI's request (Pause, then Start, of
// one task of a generation 3.0 test NAS on loopback) to the moment the GUI's copy of the NAS, from
// which its task row is drawn, shows the task in its new state. The built TrevloServer serves
// the GUI's own logic (the frame core, its command queue, its task commands and the real
// connection), run here without windows on a message loop of this program's. The same for a link
// added through the add-task dialog of each generation (3.0, and 2.0 beside it), from its OK to
// the moment its row is in the task list the window shows, which the tree fills from the server's
// list replies. Goal: under 0.5 s.
//
// It runs in a network namespace of its own (tests/support/netns-run), so the server's fixed
// ports are free and nothing else reaches the programs.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/MainFrameCore.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Session/IpcServerLink.h"
#include "App/Core/Tree/SvrTreeController.h"
#include "Common/MorvaneRegistry.h"
#include "bench/BenchSupport.h"
#include "tests/support/DemoNas.h"
#include "tests/support/ServerProcess.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The GUI thread's message loop: posted messages and calls in order, and the frame's timers.
class Loop final : public IMessagePoster, public ITimerHost {
public:
    std::function<void(uint32_t, uintptr_t, intptr_t)> onMessage;
    std::function<void(int)> onTimer;

    bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        std::lock_guard lock(m_Mutex);
        m_Posted.push_back({message, wParam, lParam, {}});
        m_Ready.notify_one();
        return true;
    }
    bool PostCall(std::function<void()> call) override
    {
        std::lock_guard lock(m_Mutex);
        m_Posted.push_back({0, 0, 0, std::move(call)});
        m_Ready.notify_one();
        return true;
    }
    void StartTimer(int id, uint32_t intervalMs) override
    {
        m_Timers[id] = {std::chrono::milliseconds(intervalMs), Clock::now() + Ms(intervalMs)};
    }
    void StopTimer(int id) override { m_Timers.erase(id); }

    // Handles what is due, waiting up to `waitMs` for something to come.
    void RunOnce(int waitMs)
    {
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
        for (const auto& [id, timer] : m_Timers)
            until = std::min(until, timer.due);
        Posted next;
        {
            std::unique_lock lock(m_Mutex);
            m_Ready.wait_until(lock, until, [this] { return !m_Posted.empty(); });
            if (!m_Posted.empty()) {
                next = std::move(m_Posted.front());
                m_Posted.pop_front();
            }
        }
        if (next.call)
            next.call();
        else if (next.message)
            onMessage(next.message, next.wParam, next.lParam);
        const Clock::time_point now = Clock::now();
        for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
            if (it->second.due <= now) {
                const int id = it->first;
                it->second.due = now + it->second.interval;
                onTimer(id);
                break; // the handler may have changed the timers
            }
    }

private:
    struct Posted {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        std::function<void()> call;
    };
    struct Timer {
        Clock::duration interval;
        Clock::time_point due;
    };
    static std::chrono::milliseconds Ms(uint32_t ms) { return std::chrono::milliseconds(ms); }

    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Posted> m_Posted;
    std::map<int, Timer> m_Timers;
};

// A wait dialog runs the loop until it is closed, as the real one does.
class Wait final : public IWaitDialog {
public:
    explicit Wait(Loop& loop) : m_Loop(loop) {}
    int RunModal() override
    {
        while (m_nCode == 0)
            m_Loop.RunOnce(50);
        return m_nCode;
    }
    void Show(std::function<void(int)> ended) override { m_Ended = std::move(ended); }
    void Close(int /*code*/) override { m_Ended = nullptr; }
    void PostClose(int code) override
    {
        m_Loop.PostCall([this, code] {
            m_nCode = code;
            if (m_Ended)
                std::exchange(m_Ended, nullptr)(code);
        });
    }

private:
    Loop& m_Loop;
    int m_nCode = 0;
    std::function<void(int)> m_Ended;
};

// No window: every question is answered OK, and a message shown is counted.
class Windows final : public IDialogs, public IFrameView {
public:
    explicit Windows(Loop& loop) : m_Loop(loop) {}
    int messages = 0;

    std::unique_ptr<IWaitDialog> CreateWaitDialog(WaitParent, WaitOwner*) override
    {
        return std::make_unique<Wait>(m_Loop);
    }
    int ShowMessageBox(IWaitDialog*, const wxString& text, const wxString&, BoxIcon,
                       BoxButtons) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", text.utf8_string().c_str());
        return kDialogOk;
    }
    int ShowErrorDialog(IWaitDialog*, const wxString& text, const wxString&) override
    {
        ++messages;
        std::fprintf(stderr, "error: %s\n", text.utf8_string().c_str());
        return kDialogOk;
    }
    bool ConfirmPassword(const CServer&, PasswordEntry&) override { return false; }
    bool ShowNoServerDialog() override { return false; }

    bool IsModalDialogOpen() override { return false; }
    void SetStatusPaneText(StatusPane, const wxString&) override {}
    bool ShowTrayBalloon(const wxString&, const wxString&) override { return true; }
    void RunAddServerCommand() override {}
    void OpenWebLink(const wxString&) override {}
    int GetFocusedTaskId() override { return -1; }
    int32_t GetFocusedTaskType() override { return -1; }
    int GetSelectedTaskCount() override { return 0; }
    int GetFirstSelectedTaskId() override { return -1; }
    void ShowTaskDetail(int, DetailFiles) override {}
    void ShowHttpTaskDetail(int) override {}

private:
    Loop& m_Loop;
};

// The task list the task commands work on: the NAS's list of all tasks, one row selected.
class Host final : public ITaskCommandHost {
public:
    CJobListModel list;
    CJobListModel* VisibleTaskList() override { return &list; }
    bool ConfirmDelete(int&, bool) override { return false; }
    int TrackActionMenu(const std::vector<MenuItem>&) override { return 0; }
    bool RunBTFileDialog(CBTFileChoice&) override { return false; }
    void RunShareTimeDialog(const ShareTimeTarget&, IShareTimeRequests&) override {}
};

class NoShare final : public IShareAccess {
public:
    int Stat(const wxString&, const wxString&, const wxString&) override { return kNoAccess; }
    bool Open(const wxString&, const wxString&) override { return false; }
};

// The add-task dialogs without windows: each runs its controller as its window does (the 3.0
// dialog's fetch of folders and accounts, the 2.0 dialog's of accounts), takes `link` as typed
// and is closed with OK, whose moment is `okAt`.
class AddDialogs final : public IAddTaskUi {
public:
    AddDialogs(Loop& loop, CFrameTaskDialogHost& host) : m_Loop(loop), m_Host(host) {}
    wxString link;
    Clock::time_point okAt;
    int messages = 0;

    bool ChooseNewJob(int&) override { return false; }
    bool ChooseTorrentFiles(std::vector<wxString>&) override { return false; }
    bool RunBTTaskDialog(CBTTaskDlgCore&) override { return false; }
    bool RunUrlTaskDialog(CUrlTaskDlgCore&) override { return false; }
    bool RunUrlTaskDialog2(CUrlTaskDlg2Core& dialog) override
    {
        dialog.OnInitDialog(wxString());
        if (dialog.OnDeferredInit().step != DialogStep::Continue)
            return false;
        dialog.SetUrlText(link);
        okAt = Clock::now();
        const DialogOutcome ok = dialog.OnOK();
        return ok.step == DialogStep::EndOk && ok.nMessage == 0;
    }
    bool RunAddTaskDialog(CAddTaskDlgCore& dialog) override
    {
        bool fetched = false;
        {
            CAddTaskFetch fetch(
                m_Host.GetQueueDrainedEvent(),
                [this](std::function<void()> call) { return m_Loop.PostCall(std::move(call)); },
                [this] { m_Host.PostSendNext(); }, [&fetched] { fetched = true; });
            fetch.Start();
            while (!fetched)
                m_Loop.RunOnce(5);
        }
        m_Host.ClearCommands();
        if (CServer* server = m_Host.FindServer(dialog.GetHost(), dialog.GetPort()))
            dialog.TakeServerData(*server);
        dialog.SetReady(true);
        if (dialog.OnAddLinks(link).nMessage != 0)
            return false;
        dialog.ShowOptionsPage();
        okAt = Clock::now();
        AddTasksRequest request = dialog.BuildRequest();
        m_Host.SubmitAddTasks(request);
        return true;
    }
    bool RunBTFileDialog(CBTFileChoice&) override { return false; }
    void ShowMessage(const wxString& text, BoxIcon) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", text.utf8_string().c_str());
    }

private:
    Loop& m_Loop;
    CFrameTaskDialogHost& m_Host;
};

// The server tree and the task list the window shows, without their widgets: the tree's items
// follow the copy on a rebuild armed as the tree view arms it (a timer of no delay: here a call
// posted to the loop), and the list in use is the rows the list widget draws.
class ShownLists final : public ISvrTreeHost {
public:
    ShownLists(Loop& loop, CSvrTreeModel& model) : tree(model, *this), m_Loop(loop)
    {
        tree.SetRebuildArm([this] {
            if (std::exchange(m_bArmed, true))
                return;
            m_Loop.PostCall([this] {
                m_bArmed = false;
                tree.Rebuild();
            });
        });
        tree.Create();
    }
    ~ShownLists() override { tree.SetRebuildArm({}); }

    CSvrTreeController tree;

    void SwitchListFrame(int, int) override {}
    void CategorySelected(int, int) override {}
    IJobListView* GetJobList(ListFrameKind frame) override
    {
        return frame == ListFrameKind::PreV2 ? &m_PreV2 : &m_V2V3;
    }

    // Selects the category item `category` of the NAS's server item; false when it has none.
    bool Select(CServer& copy, int category)
    {
        CTreeItem* item = tree.FindServerItem(copy);
        CTreeItem* found = item ? Find(*item, category) : nullptr;
        if (found)
            tree.OnSelectionChanged(found);
        return found != nullptr;
    }
    // Whether the list the window shows has a row with a cell reading `text`.
    bool Shows(const wxString& text) const
    {
        const CJobListModel& list = m_V2V3.model;
        for (int row = 0; row < list.GetRowCount(); ++row)
            for (size_t column = 0; column < list.GetColumns().size(); ++column)
                if (list.GetCellText(row, static_cast<int>(column)) == text)
                    return true;
        return false;
    }

private:
    struct List final : IJobListView {
        CJobListModel model;
        void RefreshList(int category, NasGeneration generation, CTaskInfoArray& tasks,
                         int supportedVersion, int credentialResult, int feedIndex,
                         const wxString& nas) override
        {
            model.Refresh(JobListRefresh::OfNas(category, generation, tasks, supportedVersion,
                                                credentialResult, feedIndex, nas));
        }
        void ClearList() override { model.Clear(); }
        TaskListSelection GetSelection() const override { return model.GetSelectionState(); }
        int GetFocusedTaskId() const override { return -1; }
        int32_t GetFocusedTaskType() const override { return -1; }
    };
    static CTreeItem* Find(CTreeItem& item, int category)
    {
        for (const auto& child : item.children) {
            if (child->nData == category && !child->feed)
                return child.get();
            if (CTreeItem* found = Find(*child, category))
                return found;
        }
        return nullptr;
    }

    Loop& m_Loop;
    bool m_bArmed = false;
    List m_PreV2, m_V2V3;
};

constexpr uint32_t kTaskId = 20; // the demo 3.0 NAS's downloading BitTorrent task

// The task's row in the list of all tasks as the GUI's copy of the NAS has it; -1 while the copy
// has none.
int RowOf(CServer* server)
{
    const CTaskInfoArray* tasks = server ? &server->m_TaskInfoArray : nullptr;
    for (int i = 0; tasks && i < tasks->GetBTTaskCount(BT_LIST_ALL); ++i)
        if (const CompactBTTask* task = tasks->GetBTTask(i, BT_LIST_ALL);
            task && task->ID == kTaskId)
            return i;
    return -1;
}

const CompactBTTask* TaskOf(CServer* server)
{
    const int row = RowOf(server);
    return row < 0 ? nullptr : server->m_TaskInfoArray.GetBTTask(row, BT_LIST_ALL);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Run()
{
    trevlo::test::DemoNasSet nas;
    trevlo::test::ServerProcess server;
    if (!nas.Start() || !server.Start()) {
        std::fprintf(stderr, "bench_task_operation: the test NAS or the server did not start\n");
        return 1;
    }
    const uint32_t port = server.WaitListening();
    const size_t v20 = 1;
    const size_t v30 = 2;
    std::string error;
    if (port == 0 || !nas.AddOneToServer(port, v30, &error) ||
        !nas.AddOneToServer(port, v20, &error)) {
        std::fprintf(stderr, "bench_task_operation: the NAS was not added: %s\n", error.c_str());
        return 1;
    }
    // The GUI's side finds the server where it recorded its port.
    for (const std::string& variable : server.PrivateEnvironment())
        putenv(strdup(variable.c_str()));

    Loop loop;
    Windows windows(loop);
    CMorvaneRegistry settings;
    CIpcServerLink link(loop);
    CMainFrameCore core(windows, link, loop, windows, loop, settings);
    loop.onMessage = [&core](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        intptr_t result = 0;
        core.OnFrameMessage(message, wParam, lParam, result);
    };
    loop.onTimer = [&core](int id) { core.OnTimer(id); };
    ShownLists shown(loop, core.GetTreeModel());
    core.OnCreate();

    const uint16_t nasPort = nas.Entries()[v30].port;
    CServer* copy = nullptr;
    const Clock::time_point loadBy = Clock::now() + std::chrono::seconds(30);
    while (!TaskOf(copy) && Clock::now() < loadBy) {
        loop.RunOnce(50);
        copy = core.GetTreeModel().FindServer(wxS("127.0.0.1"), nasPort);
    }
    if (!TaskOf(copy)) {
        std::fprintf(stderr, "bench_task_operation: the GUI never showed the NAS's tasks\n");
        return 1;
    }

    Host host;
    CTaskCommands commands(core, windows, host, std::make_shared<NoShare>());
    std::vector<double> times;
    constexpr int kOperations = 8;
    for (int i = 0; i < kOperations; ++i) {
        copy = core.GetTreeModel().FindServer(wxS("127.0.0.1"), nasPort);
        core.GetTreeModel().SetSelection(TREE_LEVEL_CATEGORY, copy, TRVCAT_ALL);
        JobListRefresh args;
        args.nCategory = TRVCAT_ALL;
        args.generation = copy->Generation();
        args.pTasks = &copy->m_TaskInfoArray;
        host.list.Refresh(args);
        const int row = RowOf(copy);
        host.list.OnSelectionChanged({row}, row);
        const bool paused = TaskOf(copy)->Is_Paused != 0;

        const Clock::time_point sent = Clock::now();
        commands.Run(paused ? ID_TASK_RESTART : ID_TASK_PAUSE);
        const Clock::time_point giveUp = sent + std::chrono::seconds(10);
        bool changed = false;
        while (!changed && Clock::now() < giveUp) {
            const CompactBTTask* task =
                TaskOf(core.GetTreeModel().FindServer(wxS("127.0.0.1"), nasPort));
            changed = task && (task->Is_Paused != 0) != paused;
            if (!changed)
                loop.RunOnce(5);
        }
        if (!changed || windows.messages) {
            std::fprintf(stderr, "bench_task_operation: the task did not change\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
        std::printf("  %s: %.3f s\n", paused ? "start" : "pause", times.back());
        std::fflush(stdout);
    }
    const double median = Median(times);
    std::printf("task operation to its row: median %.3f s, slowest %.3f s of %d; goal 0.5 s: "
                "%.2fx\n",
                median, *std::max_element(times.begin(), times.end()), kOperations, median / 0.5);

    // New links, each added through the add-task dialog of its NAS's generation, from its OK to
    // the new row in the list the window shows.
    CFrameTaskDialogHost dialogHost(core);
    AddDialogs dialogs(loop, dialogHost);
    CAddTaskCommands adds(core, dialogs, dialogHost);
    constexpr int kAdds = 6;
    bool added = true;
    for (const size_t index : {v30, v20}) {
        const trevlo::test::DemoNasEntry& entry = nas.Entries()[index];
        std::vector<double> addTimes;
        for (int i = 0; added && i < kAdds; ++i) {
            CServer* target = core.GetTreeModel().FindServer(wxS("127.0.0.1"), entry.port);
            const wxString name = wxString::Format("bench-%s-%d.iso", entry.version, i);
            dialogs.link = "http://files.example/" + name;
            dialogs.okAt = {};
            // The list the new row shows in: the 3.0 NAS's list of all tasks, the 2.0 NAS's
            // HTTP/FTP list, selected in the tree as the user selects it.
            if (!target || !shown.Select(*target, index == v30 ? TRVCAT_ALL : TRVCAT_HTTP)) {
                std::fprintf(stderr, "bench_task_operation: the tree has no list of the %s NAS\n",
                             entry.version.c_str());
                added = false;
                break;
            }
            if (index == v30)
                adds.AddTasksV3(*target, wxString());
            else
                adds.AddLinkTasks(0);
            const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
            while (!shown.Shows(name) && Clock::now() < giveUp)
                loop.RunOnce(5);
            if (dialogs.okAt == Clock::time_point{} || !shown.Shows(name) || windows.messages ||
                dialogs.messages) {
                std::fprintf(stderr,
                             "bench_task_operation: the link added to the %s NAS never "
                             "showed\n",
                             entry.version.c_str());
                added = false;
                break;
            }
            addTimes.push_back(std::chrono::duration<double>(Clock::now() - dialogs.okAt).count());
            std::printf("  add (%s): %.3f s\n", entry.version.c_str(), addTimes.back());
            std::fflush(stdout);
        }
        if (!added)
            break;
        const double addMedian = Median(addTimes);
        std::printf("added link to its row, %s NAS: median %.3f s, slowest %.3f s of %d; goal "
                    "0.5 s: %.2fx\n",
                    entry.version.c_str(), addMedian,
                    *std::max_element(addTimes.begin(), addTimes.end()), kAdds, addMedian / 0.5);
        std::fflush(stdout);
    }
    core.OnDestroy();
    if (!added)
        return 1;
    return 0;
}

} // namespace

int main(int, char** argv)
{
    return trevlo::bench::RunProgramsInOwnNamespace(argv, TREVLO_NETNS_RUN, Run);
}
