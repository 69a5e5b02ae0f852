// A task operation as the user sees it: the time from the GUI's request (Pause, then Start, of
// one task of a generation 3.0 test NAS on loopback) to the moment the GUI's copy of the NAS, from
// which its task row is drawn, shows the task in its new state. The built TrevloServer serves
// the GUI's own logic (the frame core, its command queue, its task commands and the real
// connection), run here without windows on a message loop of this program's. The same for a link
// added as the 3.0 add-task dialog adds it, to the moment its new row is in the copy. Goal: under
// 0.5 s.
//
// It runs in a network namespace of its own (tests/support/netns-run), so the server's fixed
// ports are free and nothing else reaches the programs.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/MainFrameCore.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Session/IpcServerLink.h"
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
    void PostClose(int code) override
    {
        m_Loop.PostCall([this, code] { m_nCode = code; });
    }

private:
    Loop& m_Loop;
    int m_nCode = 0;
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
    void SetStatusPaneText(int, const wxString&) override {}
    bool ShowTrayBalloon(const wxString&, const wxString&) override { return true; }
    void RunAddServerCommand() override {}
    void OpenWebLink(const wxString&) override {}
    int GetFocusedTaskId() override { return -1; }
    int32_t GetFocusedTaskType() override { return -1; }
    int GetSelectedTaskCount() override { return 0; }
    int GetFirstSelectedTaskId() override { return -1; }
    bool GetFirstSelectedSearchLink(wxString&) override { return false; }
    void ShowTaskDetail(int) override {}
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
    const size_t v30 = 2;
    std::string error;
    if (port == 0 || !nas.AddOneToServer(port, v30, &error)) {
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

    // New links, each added as the add-task dialog's OK adds it, to its row in the copy.
    std::vector<double> addTimes;
    constexpr int kAdds = 4;
    for (int i = 0; i < kAdds; ++i) {
        auto count = [&] {
            CServer* server = core.GetTreeModel().FindServer(wxS("127.0.0.1"), nasPort);
            return server ? server->m_TaskInfoArray.GetBTTaskCount(BT_LIST_ALL) : -1;
        };
        const int before = count();
        AddTasksRequest request;
        request.strHost = wxS("127.0.0.1");
        request.nPort = nasPort;
        request.links.push_back(wxString::Format("http://files.example/bench-%d.iso", i));
        request.strFolder = wxS("Download");
        const Clock::time_point sent = Clock::now();
        const uint32_t result = CAddTaskCommands::AddRequested(core, request, false);
        const Clock::time_point giveUp = sent + std::chrono::seconds(10);
        while (count() <= before && Clock::now() < giveUp)
            loop.RunOnce(5);
        if (result != 0 || count() <= before || windows.messages) {
            std::fprintf(stderr, "bench_task_operation: the added link never showed\n");
            return 1;
        }
        addTimes.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
        std::printf("  add: %.3f s\n", addTimes.back());
        std::fflush(stdout);
    }
    core.OnDestroy();
    const double addMedian = Median(addTimes);
    std::printf("added link to its row: median %.3f s, slowest %.3f s of %d; goal 0.5 s: %.2fx\n",
                addMedian, *std::max_element(addTimes.begin(), addTimes.end()), kAdds,
                addMedian / 0.5);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!trevlo::bench::InOwnNetworkNamespace())
        return trevlo::bench::ReexecInNamespace(argv, TREVLO_NETNS_RUN);
    (void)argc;
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    return Run();
}
