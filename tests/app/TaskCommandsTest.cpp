// The frame's task commands: the requests each one queues for the selected tasks (last selected
// first, one refresh at the end), the all-task commands of generation 3.0, the BT search, and
// open containing folder with its refused and opened locations.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/FolderLocation.h"
#include "App/Core/Dialogs/ShareTimeDialog.h"
#include "App/Core/Frame/RssCommands.h"
#include "App/Core/Frame/SettingsCommand.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "Common/IpcCommands.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>
#include <wx/regex.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace apptest;

namespace {

using Commands = std::vector<uint32_t>;

class FakeHost final : public ITaskCommandHost {
public:
    CJobListModel* VisibleTaskList() override { return &list; }
    bool ConfirmDelete(int& removeFiles, bool allCompleted) override
    {
        ++deleteDialogs;
        if (whileAsking)
            whileAsking();
        askedAllCompleted = allCompleted;
        removeFiles = removeAnswer;
        return deleteOk;
    }
    int TrackActionMenu(const std::vector<MenuItem>& menu) override
    {
        actionMenus += static_cast<int>(menu.size());
        return actionChoice;
    }
    void RunShareTimeDialog(const ShareTimeTarget& target, IShareTimeRequests& requests) override
    {
        shareTime.push_back(wxString::Format("%s %s:%d cat%d task%d", target.v10 ? "1.0" : "0.0",
                                             target.host, target.port, target.category,
                                             target.taskId)
                                .utf8_string());
        if (shareTimeTyped.empty())
            return;
        // Kept as the dialog keeps it, until its write has ended.
        CShareTimeDialogCore& core =
            shareCore.emplace(target.v10, target.host, target.port, target.category, target.taskId,
                              &requests, nullptr, target.findTask);
        if (whileAsking)
            whileAsking();
        // OK with the typed share time and the DHT box clicked.
        core.Write(shareTimeTyped, true, true, true,
                   [this](CShareTimeDialogCore::WriteEnd end) { lastWrite = end; });
    }
    bool RunBTFileDialog(CBTFileChoice& choice) override
    {
        for (const BT_File_Info& e : choice.Entries())
            offered.push_back(
                wxString::Format("%d:%d:%s", e.nIndex, e.nChecked, e.strName).utf8_string());
        if (whileAsking)
            whileAsking();
        if (fileRows.empty())
            return false;
        choice.ApplyRows(fileRows);
        return true;
    }

    CJobListModel list;
    int deleteDialogs = 0;
    // What happens while the delete, task-property or file dialog is up (polls go on meanwhile).
    std::function<void()> whileAsking;
    bool askedAllCompleted = false;
    int removeAnswer = 0;
    bool deleteOk = true;
    int actionMenus = 0;
    int actionChoice = 0;
    // The task-property dialog: the share time typed before OK; empty: it reads and writes
    // nothing.
    wxString shareTimeTyped;
    std::optional<CShareTimeDialogCore::WriteEnd> lastWrite; // what the last OK answered
    std::optional<CShareTimeDialogCore> shareCore;
    // The file dialog: the rows' check states on OK; empty: cancelled.
    std::vector<bool> fileRows;
    std::vector<std::string> offered;   // "index:checked:name" of every entry shown
    std::vector<std::string> shareTime; // "generation host:port category task" of each dialog
};

class FakeShare final : public IShareAccess {
public:
    int Stat(const wxString& location, const wxString& user, const wxString& password) override
    {
        if (onStat)
            onStat();
        stats.push_back((location + " " + user + ":" + password).utf8_string());
        const auto own = answers.find(location.utf8_string());
        const int result = location == notFound   ? kNotFound
                           : own != answers.end() ? own->second
                                                  : statResult;
        ++statCount; // the last touch of the test's state
        return result;
    }
    bool Open(const wxString& location, const wxString& failureText) override
    {
        opened.push_back(location.utf8_string());
        toldIfNotOpened.push_back(failureText.utf8_string());
        return openResult;
    }
    int statResult = 0;
    bool openResult = true;
    // What the user is told if the file manager's opener fails later, for each location opened.
    std::vector<std::string> toldIfNotOpened;
    wxString notFound;
    std::map<std::string, int> answers; // a location's own answer
    std::function<void()> onStat;       // called on the checking thread before each answer
    std::atomic<int> statCount{0};
    std::vector<std::string> stats, opened;
};

// A connected frame whose tree shows one NAS of the given generation, with the server answering
// every request with success.
struct CommandFixture : Harness {
    explicit CommandFixture(const char* version, int category)
    {
        Create();
        NasRecord nas;
        nas.version = "9.9";
        ServerListReply({nas});
        server = core->GetTreeModel().GetAt(0);
        server->m_strVersion = version;
        server->SetName(wxS("MyNas"));
        server->SetUserName(wxS("alice"));
        server->SetPassword(wxS("secret"));
        core->GetTreeModel().SetSelection(TREE_LEVEL_CATEGORY, server, category);
        link.TakeCommands();
        link.sent.clear();
        link.onRequest = [this](const SentRequest& r) {
            if (r.command == IPCCMD_QUERY_JOB_FOLDER) {
                link.Reply(r.command,
                           {IpcArg::U(IPCKEY_RESULT, jobFolderResult),
                            IpcArg::S(IPCKEY_HOST, server->m_strHost),
                            IpcArg::U(IPCKEY_PORT, static_cast<uint32_t>(server->m_nPort)),
                            IpcArg::S(87, jobFolder)});
                return;
            }
            if (r.command != IPCCMD_QUERY_SERVER && r.command != IPCCMD_QUERY_TREVLO_UPDATE)
                link.ReplyResult(r.command, 0);
        };
        commands = std::make_unique<CTaskCommands>(*core, dialogs, host, sharePtr);
    }

    // Shows these tasks in the list and selects the given rows.
    void ShowTasks(int category, std::vector<int> selected, int count = 3)
    {
        if (server->Generation().IsLegacy()) {
            tasks.SetRunCount(count);
            tasks.SetPauseCount(count);
            tasks.SetFinishCount(count);
            for (int i = 0; i < count; ++i) {
                const uint32_t id = i == rowWithoutId ? UINT32_MAX : static_cast<uint32_t>(i);
                tasks.GetRunTask(i)->nId = id;
                tasks.GetPauseTask(i)->nId = id;
                tasks.GetFinishTask(i)->nId = static_cast<uint32_t>(i);
                SetRecordText(tasks.GetRunTask(i)->szName, wxString::Format("run%d", i));
                SetRecordText(tasks.GetPauseTask(i)->szName, wxString::Format("paused%d", i));
                SetRecordText(tasks.GetFinishTask(i)->szName, wxString::Format("done%d", i));
            }
        } else {
            const int list = category == TRVCAT_PAUSED ? BT_LIST_PAUSED : BT_LIST_ALL;
            tasks.SetBTTaskCount(list, count);
            for (int i = 0; i < count; ++i) {
                CompactBTTask& t = *tasks.EditBTTask(i, list);
                t.ID = static_cast<uint32_t>(40 + i);
                t.nIndex = static_cast<uint32_t>(i);
                t.queuePosition = i + 1;
                t.type = i == 1 ? TASK_TYPE_HTTP : TASK_TYPE_BT;
                t.Is_Paused = 1;
                SetRecordText(t.Name, wxString::Format("task%d.torrent", i));
            }
        }
        JobListRefresh args;
        args.nCategory = category;
        args.generation = server->Generation();
        args.pTasks = &tasks;
        args.nShareAccess = 0;
        host.list.Refresh(args);
        host.list.OnSelectionChanged(selected, selected.empty() ? -1 : selected.back());
        link.sent.clear();
    }

    // The requests sent, without the polls that follow each successful reply.
    std::vector<SentRequest> Requests()
    {
        std::vector<SentRequest> out;
        for (const SentRequest& r : link.sent)
            if (r.command != IPCCMD_QUERY_SERVER)
                out.push_back(r);
        return out;
    }

    // The sent requests as "command:task id/list".
    std::vector<std::string> SentToLists()
    {
        std::vector<std::string> out;
        for (const SentRequest& r : Requests())
            out.push_back(std::to_string(r.command) +
                          (r.Has(84) ? ":" + std::to_string(r.UInt(84)) : std::string()) +
                          (r.Has(83) ? "/" + r.Text(83).utf8_string() : std::string()));
        return out;
    }

    // The sent requests as "command:task id" (or the value under key 192).
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (const SentRequest& r : Requests()) {
            std::string text = std::to_string(r.command);
            if (r.Has(84))
                text += ":" + std::to_string(r.UInt(84));
            if (r.Has(192))
                text += "=" + std::to_string(r.UInt(192));
            if (r.Has(83))
                text += "/" + r.Text(83).utf8_string();
            out.push_back(text);
        }
        return out;
    }

    CServer* server = nullptr;
    // A row of the old generations' lists whose task has no id (-1); -1: none.
    int rowWithoutId = -1;
    CTaskInfoArray tasks;
    FakeHost host;
    std::shared_ptr<FakeShare> sharePtr = std::make_shared<FakeShare>();
    FakeShare& share = *sharePtr;
    uint32_t jobFolderResult = 0;
    wxString jobFolder = "/Download/complete";
    std::unique_ptr<CTaskCommands> commands;
};

using Sent = std::vector<std::string>;
const std::string kRefresh = std::to_string(IPCCMD_REFRESH_SERVER);
std::string Req(uint32_t command, const std::string& rest)
{
    return std::to_string(command) + rest;
}

TEST(TaskCommands, RestartQueuesTheLastSelectedTaskFirstAndOneRefresh)
{
    {
        CommandFixture f("2.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0, 1, 2});
        EXPECT_TRUE(f.commands->Run(ID_TASK_RESTART));
        EXPECT_EQ(f.Sent(),
                  (Sent{Req(IPCCMD_START_V2_TASK, ":42/bt"), Req(IPCCMD_START_V2_TASK, ":41/bt"),
                        Req(IPCCMD_START_V2_TASK, ":40/bt"), kRefresh}));
        EXPECT_EQ(f.dialogs.waitEnds.size(), 1u) << "one wait for the whole run";
        EXPECT_FALSE(f.core->IsBusy());
        EXPECT_EQ(f.link.sent[0].Text(6), "MyNas") << "the operation text is the NAS's name";
    }
    {
        CommandFixture f("1.0", TRVCAT_PAUSED);
        f.ShowTasks(TRVCAT_PAUSED, {0, 2});
        f.commands->Run(IDC_TB_START);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_START_V1_TASK, ":2/pause"),
                                  Req(IPCCMD_START_V1_TASK, ":0/pause"), kRefresh}));
    }
    {
        // Generation 3.0 names each task's own type.
        CommandFixture f("3.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0, 1});
        f.commands->Run(ID_TASK_PAUSE);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_PAUSE_TASK, ":41/HTTP"),
                                  Req(IPCCMD_PAUSE_TASK, ":40/BT"), kRefresh}));
    }
}

// Each command on selected tasks serves its own lists on each generation; in any other list it
// sends nothing.
TEST(TaskCommands, EachTaskCommandServesItsOwnListsOnEachGeneration)
{
    struct Case {
        const char* version;
        int category;
        int command;
        Sent sent;
    } cases[] = {
        {"1.0", TRVCAT_RUN, ID_TASK_PAUSE, {Req(IPCCMD_PAUSE_TASK, ":0/run"), kRefresh}},
        {"1.0", TRVCAT_PAUSED, ID_TASK_PAUSE, {}},
        {"1.0", TRVCAT_RUN, ID_TASK_RESTART, {}},
        {"1.0", TRVCAT_RUN, ID_TASK_PRIORITY_UP, {Req(IPCCMD_UP_TASK, ":0/run"), kRefresh}},
        {"1.0", TRVCAT_PAUSED, ID_TASK_PRIORITY_UP, {}},
        {"2.0", TRVCAT_ALL, ID_TASK_PRIORITY_DOWN, {Req(IPCCMD_DOWN_TASK, ":40/bt"), kRefresh}},
        {"3.0", TRVCAT_PAUSED, ID_TASK_PAUSE, {}},
        {"3.0", TRVCAT_PAUSED, ID_TASK_RESTART, {Req(IPCCMD_START_V2_TASK, ":40/BT"), kRefresh}},
    };
    for (const Case& c : cases) {
        CommandFixture f(c.version, c.category);
        f.ShowTasks(c.category, {0});
        f.commands->Run(c.command);
        EXPECT_EQ(f.Sent(), c.sent) << c.version << " " << c.category << " " << c.command;
    }
}

TEST(TaskCommands, RestartWhileAllTasksArePausedForAWhileShowsTheRemainingTime)
{
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {3660, "Pause /Restart Download Task [ Remain time : 1 hour 1 minute ]"},
        {45, "Pause /Restart Download Task [ Remain time : < 1 ]"},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0});
        f.server->m_dwPauseAllTime = c.seconds;
        f.commands->Run(ID_TASK_RESTART);
        EXPECT_TRUE(f.link.sent.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].text.utf8_string(), c.text);
        EXPECT_EQ(f.dialogs.shown[0].title, "Alert");
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(TaskCommands, DeleteSendsTheDialogsChoiceForEverySelectedTask)
{
    struct Case {
        const char* version;
        int category;
        bool ok;
        int remove;
        Sent expected;
    } cases[] = {
        {"2.0",
         TRVCAT_ALL,
         true,
         1,
         {Req(IPCCMD_DEL_TASK, ":42=1/bt"), Req(IPCCMD_DEL_TASK, ":40=1/bt"), kRefresh}},
        {"1.0",
         TRVCAT_FINISHED,
         true,
         0,
         {Req(IPCCMD_DEL_TASK, ":2/finish"), Req(IPCCMD_DEL_TASK, ":0/finish"), kRefresh}},
        {"3.0",
         TRVCAT_PAUSED,
         true,
         0,
         {Req(IPCCMD_DEL_TASK, ":42/BT"), Req(IPCCMD_DEL_TASK, ":40/BT"), kRefresh}},
        {"2.0", TRVCAT_ALL, false, 1, {}},
    };
    for (const Case& c : cases) {
        CommandFixture f(c.version, c.category);
        f.ShowTasks(c.category, {0, 2});
        f.host.deleteOk = c.ok;
        f.host.removeAnswer = c.remove;
        f.commands->Run(ID_TASK_DELETE);
        // The delete-files flag travels under 85.
        Sent sent;
        for (const SentRequest& r : f.Requests()) {
            std::string text = std::to_string(r.command);
            if (r.Has(84))
                text += ":" + std::to_string(r.UInt(84));
            if (r.Has(85) && r.UInt(85))
                text += "=1";
            if (r.Has(83))
                text += "/" + r.Text(83).utf8_string();
            sent.push_back(text);
        }
        EXPECT_EQ(sent, c.expected) << c.version;
        EXPECT_EQ(f.host.deleteDialogs, 1);
        EXPECT_FALSE(f.host.askedAllCompleted);
    }
    // Nothing selected: the message, no request.
    CommandFixture f("2.0", TRVCAT_ALL);
    f.ShowTasks(TRVCAT_ALL, {});
    f.commands->Run(ID_TASK_DELETE);
    EXPECT_TRUE(f.link.sent.empty());
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text, "Please select a download task.");
    EXPECT_EQ(f.dialogs.shown[0].icon, BoxIcon::Error);
}

// The delete dialog waits for the user while polls go on: what is deleted is the task chosen,
// by the number it has when the user says OK, whatever the polls did to the rows and their
// selection meanwhile.
// The finished list of a 1.0 NAS showing these tasks, numbered from 0.
void ShowFinished(CommandFixture& f, const std::vector<const char*>& names)
{
    const int n = static_cast<int>(names.size());
    f.tasks.SetFinishCount(n);
    for (int i = 0; i < n; ++i) {
        tagTaskInfo_Finish& t = *f.tasks.GetFinishTask(i);
        t.nId = static_cast<uint32_t>(i);
        SetRecordText(t.szName, names[static_cast<size_t>(i)]);
    }
    JobListRefresh args;
    args.nCategory = TRVCAT_FINISHED;
    args.generation = f.server->Generation();
    args.pTasks = &f.tasks;
    f.host.list.Refresh(args);
}

TEST(TaskCommands, DeleteRemovesTheTasksSelectedWhenChosen)
{
    struct Case {
        const char* what;
        std::vector<const char*> during; // the finished list a poll shows while the box is up
        int selectMeanwhile;             // a row the selection moves to meanwhile; -1 none
        Sent expected;
    } cases[] = {
        {"a poll of the same list",
         {"other.iso", "same.iso", "same.iso"},
         -1,
         {Req(IPCCMD_DEL_TASK, ":2/finish"), kRefresh}},
        {"the task ahead leaves",
         {"same.iso", "same.iso"},
         -1,
         {Req(IPCCMD_DEL_TASK, ":1/finish"), kRefresh}},
        {"the selection moves",
         {"other.iso", "same.iso", "same.iso"},
         0,
         {Req(IPCCMD_DEL_TASK, ":2/finish"), kRefresh}},
        {"one of the two leaves: which is not known, and said", {"other.iso", "same.iso"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandFixture f("1.0", TRVCAT_FINISHED);
        const auto show = [&](const std::vector<const char*>& names) { ShowFinished(f, names); };
        show({"other.iso", "same.iso", "same.iso"});
        f.host.list.OnSelectionChanged({2}, 2);
        f.link.sent.clear();
        f.host.whileAsking = [&] {
            show(c.during);
            if (c.selectMeanwhile >= 0)
                f.host.list.OnSelectionChanged({c.selectMeanwhile}, c.selectMeanwhile);
        };
        f.commands->Run(ID_TASK_DELETE);
        EXPECT_EQ(f.SentToLists(), c.expected);
        // A confirmed deletion that finds none of its tasks says so.
        EXPECT_EQ(f.dialogs.shown.size(), c.expected.empty() ? 1u : 0u);
    }
}

TEST(TaskCommands, ADeleteTheConnectionFailedIsSaidAndOneAReconnectBroughtBackIsCarriedOut)
{
    enum class When { UnderTheBox, BackUnderTheBox, DuringTheWait };
    struct Case {
        const char* what;
        When when;
        Sent expected;
        const char* told; // what the one box says; empty: no box
    } cases[] = {
        {"lost under the box",
         When::UnderTheBox,
         {},
         "\"Delete\" was not carried out on the NAS MyNas"},
        {"lost and back under the box",
         When::BackUnderTheBox,
         {Req(IPCCMD_DEL_TASK, ":2/finish"), kRefresh},
         ""},
        {"lost while the NAS works on it",
         When::DuringTheWait,
         {Req(IPCCMD_DEL_TASK, ":2/finish")},
         "\"Delete\" may not have been carried out on the NAS MyNas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandFixture f("1.0", TRVCAT_FINISHED);
        const auto show = [&] { ShowFinished(f, {"a.iso", "b.iso", "c.iso"}); };
        show();
        f.host.list.OnSelectionChanged({2}, 2);
        f.link.sent.clear();
        f.host.whileAsking = [&] {
            if (c.when == When::DuringTheWait)
                return;
            f.link.Drop();
            f.Pump();
            f.host.list.Clear();
            if (c.when != When::BackUnderTheBox)
                return;
            // The reconnect timer runs under the box; the same NAS comes back with its tasks.
            f.server = f.ComeBack("1.0");
            f.server->SetName(wxS("MyNas"));
            f.core->GetTreeModel().SetSelection(TREE_LEVEL_CATEGORY, f.server, TRVCAT_FINISHED);
            show();
            f.link.sent.clear();
        };
        if (c.when == When::DuringTheWait)
            f.link.onRequest = [&](const SentRequest& r) {
                if (r.command == IPCCMD_DEL_TASK)
                    f.link.Drop();
            };
        f.commands->Run(ID_TASK_DELETE);
        EXPECT_EQ(f.SentToLists(), c.expected);
        if (*c.told == 0) {
            EXPECT_TRUE(f.dialogs.shown.empty());
        } else {
            ASSERT_EQ(f.dialogs.shown.size(), 1u) << "one box for the lost connection";
            EXPECT_TRUE(f.dialogs.shown[0].text.StartsWith(wxString::FromUTF8(c.told)))
                << f.dialogs.shown[0].text;
        }
    }
}

TEST(TaskCommands, PositionCommandsNeedExactlyOneTask)
{
    {
        CommandFixture f("2.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0, 1});
        f.commands->Run(ID_TASK_PRIORITY_UP);
        EXPECT_TRUE(f.link.sent.empty());
        EXPECT_EQ(f.dialogs.shown.at(0).text, "Please select a download task.");
        f.host.list.OnSelectionChanged({1}, 1);
        f.commands->Run(ID_TASK_PRIORITY_DOWN);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_DOWN_TASK, ":41/bt"), kRefresh}));
    }
    {
        // Generation 3.0 changes the priority instead.
        CommandFixture f("3.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {1});
        f.commands->Run(IDC_TB_UP);
        const std::vector<SentRequest> sent = f.Requests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].command, IPCCMD_CHANGE_PRIORITY_V3);
        EXPECT_EQ(sent[0].Text(32), "up");
        EXPECT_EQ(sent[0].Text(83), "HTTP");
        EXPECT_EQ(sent[0].UInt(36), 1u);
    }
}

TEST(TaskCommands, DiagnosisAsksAboutTheOneSelectedTaskOfAnOldNas)
{
    struct Case {
        const char* version;
        int category;
        std::vector<int> selected;
        Sent expected;
        bool selectMessage;
    } cases[] = {
        {"1.0", TRVCAT_RUN, {2}, {Req(IPCCMD_TASK_DIAGNOSIS, ":2/run")}, false},
        {"0.0", TRVCAT_PAUSED, {0}, {Req(IPCCMD_TASK_DIAGNOSIS, ":0/pause")}, false},
        {"1.0", TRVCAT_RUN, {0, 1}, {}, true},
        {"2.0", TRVCAT_ALL, {0}, {}, false},
    };
    for (const Case& c : cases) {
        CommandFixture f(c.version, c.category);
        f.ShowTasks(c.category, c.selected);
        f.commands->Run(IDC_TB_DIAGNOSIS);
        EXPECT_EQ(f.Sent(), c.expected) << c.version;
        EXPECT_EQ(f.dialogs.shown.size() == 1 &&
                      f.dialogs.shown[0].text == "Please select a download task.",
                  c.selectMessage)
            << c.version;
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(TaskCommands, BTPropertyOpensTheShareTimeDialogOfTheOneSelectedTaskOnly)
{
    struct Case {
        const char* version;
        int category;
        std::vector<int> selected;
        int rowWithoutId;
        std::vector<std::string> dialogs; // "generation category task", without the address
        bool selectMessage;
    } cases[] = {
        {"1.0", TRVCAT_RUN, {2}, -1, {"1.0 cat9 task2"}, false},
        {"0.0", TRVCAT_PAUSED, {0}, -1, {"0.0 cat10 task0"}, false},
        {"1.0", TRVCAT_RUN, {0, 1}, -1, {}, true},
        {"0.0", TRVCAT_PAUSED, {}, -1, {}, true},
        // A row without a task id names no task: nothing opens, and no other task stands in.
        {"1.0", TRVCAT_RUN, {0}, 0, {}, false},
        {"1.0", TRVCAT_FINISHED, {0}, -1, {}, false},
        {"2.0", TRVCAT_ALL, {0}, -1, {}, false},
    };
    for (const Case& c : cases) {
        CommandFixture f(c.version, c.category);
        f.rowWithoutId = c.rowWithoutId;
        f.ShowTasks(c.category, c.selected);
        f.commands->Run(IDC_TB_BT_PROPERTY);
        std::vector<std::string> opened;
        const std::string address =
            " " + f.server->m_strHost.utf8_string() + ":" + std::to_string(f.server->m_nPort);
        for (std::string d : f.host.shareTime) {
            const size_t at = d.find(address);
            if (at != std::string::npos)
                d.erase(at, address.size());
            opened.push_back(d);
        }
        EXPECT_EQ(opened, c.dialogs) << c.version << " " << c.selected.size();
        EXPECT_EQ(f.dialogs.shown.size() == 1 &&
                      f.dialogs.shown[0].text == "Please select a download task." &&
                      f.dialogs.shown[0].icon == BoxIcon::Error,
                  c.selectMessage)
            << c.version << " " << c.selected.size();
        EXPECT_TRUE(f.link.sent.empty()) << "the dialog itself reads and writes";
    }
    // The menu's command is the tool bar button's.
    CommandFixture f("1.0", TRVCAT_RUN);
    f.ShowTasks(TRVCAT_RUN, {1});
    f.commands->Run(ID_TASK_BT_PROPERTY);
    EXPECT_EQ(f.host.shareTime.size(), 1u);
}

TEST(TaskCommands, AllTaskCommandsOfGenerationThree)
{
    struct Case {
        int id;
        Sent expected;
    } cases[] = {
        {ID_START_ALL, {Req(IPCCMD_RESUME_ALL_V3, ""), kRefresh}},
        {ID_PAUSE_ALL, {Req(IPCCMD_PAUSE_ALL_V3, "=0"), kRefresh}},
        {ID_PAUSE_ALL_10_MINUTES, {Req(IPCCMD_PAUSE_ALL_V3, "=10"), kRefresh}},
        {ID_PAUSE_ALL_30_MINUTES, {Req(IPCCMD_PAUSE_ALL_V3, "=30"), kRefresh}},
        {ID_PAUSE_ALL_1_HOUR, {Req(IPCCMD_PAUSE_ALL_V3, "=60"), kRefresh}},
        {ID_PAUSE_ALL_3_HOURS, {Req(IPCCMD_PAUSE_ALL_V3, "=180"), kRefresh}},
        {ID_PAUSE_ALL_6_HOURS, {Req(IPCCMD_PAUSE_ALL_V3, "=360"), kRefresh}},
        {ID_REMOVE_ALL_COMPLETED_DATA, {Req(IPCCMD_REMOVE_ALL_V3, "=1"), kRefresh}},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.commands->Run(c.id);
        EXPECT_EQ(f.Sent(), c.expected) << c.id;
        EXPECT_EQ(f.host.deleteDialogs, 0);
    }
    {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.host.deleteOk = false;
        f.commands->Run(ID_REMOVE_ALL_COMPLETED);
        EXPECT_TRUE(f.link.sent.empty()) << "cancelled in its dialog";
        f.host.deleteOk = true;
        f.commands->Run(ID_REMOVE_ALL_COMPLETED);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_REMOVE_ALL_V3, "=0"), kRefresh}));
        EXPECT_TRUE(f.host.askedAllCompleted) << "asked about every completed task, not one";
    }
    {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0, 1, 2});
        f.commands->Run(ID_TASK_FIRST_PRIORITY);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_CHANGE_PRIORITY_V3, ":42/BT"),
                                  Req(IPCCMD_CHANGE_PRIORITY_V3, ":41/HTTP"),
                                  Req(IPCCMD_CHANGE_PRIORITY_V3, ":40/BT"), kRefresh}));
        EXPECT_EQ(f.Requests()[0].Text(32), "top");
        EXPECT_EQ(f.dialogs.waitEnds.size(), 1u);
    }
    {
        // A dialog over the frame: the guarded commands do nothing, the update check goes.
        CommandFixture f("3.0", TRVCAT_ALL);
        f.view.modalOpen = true;
        CFrameCommandRouter& router = f.Route(GuiHandler::Task, *f.commands);
        router.Execute(ID_PAUSE_ALL);
        router.Execute(ID_CHECK_UPDATES);
        EXPECT_EQ(f.Sent(), (Sent{std::to_string(IPCCMD_QUERY_TREVLO_UPDATE)}));
        EXPECT_FALSE(f.commands->Run(12345));
    }
}

// The tree's record of the NAS: task `taskId` (41: the row 1 of a 2.0/3.0 list; 1: of a run
// list) in its list of all tasks, and its file lists: one of another task first, then three
// files of that task, the second switched off.
void AddFileLists(CServer& server, int taskId = 41)
{
    CTaskInfoArray& tasks = server.m_TaskInfoArray;
    tasks.SetBTTaskCount(BT_LIST_ALL, 1);
    tasks.EditBTTask(0, BT_LIST_ALL)->ID = static_cast<uint32_t>(taskId);
    SetRecordText(tasks.EditBTTask(0, BT_LIST_ALL)->Name, "my task");
    tasks.SetBTFileListCount(2);
    CBTFileInfoArray& other = *tasks.GetBTFileList(0);
    other.m_nTaskId = 40;
    other.SetCount(1);
    SetRecordText(other.GetAt(0)->Path, "other.bin");
    CBTFileInfoArray& files = *tasks.GetBTFileList(1);
    files.m_nTaskId = taskId;
    files.SetCount(3);
    const char* names[] = {"a/one.iso", "a/two.txt", "a/three.nfo"};
    for (int i = 0; i < 3; ++i) {
        tagFileInfo& f = *files.GetAt(i);
        f.Index = static_cast<uint32_t>(10 + i);
        f.Checked = i == 1 ? 0 : 1;
        SetRecordText(f.Path, names[i]);
    }
}

// The feed dialogs of the table below: OK with a new label, after what happens meanwhile.
class ChosenFeedDialogs final : public IRssDialogs {
public:
    bool RunAddFeed(wxString&, wxString&, const LabelCheck&) override { return false; }
    bool RunEditFeed(const wxString&, wxString& label, const LabelCheck&) override
    {
        if (whileAsking)
            whileAsking();
        label = "Renamed";
        return true;
    }
    void RunManager(const wxString&, int, const wxArrayString&, CServer&,
                    IRssFilterRequests&) override
    {
    }
    std::vector<FeedItemRow> SelectedFeedItems() override { return {}; }
    std::function<void()> whileAsking;
};

// The NAS's list as another client leaves it: the tasks or feeds named, in order. Each keeps the
// number it had among [lead, chosen, after] as its "3.0" id, while older generations number
// their lists by place.
struct ChosenRows {
    std::vector<const char*> names;
};
int StableId(const char* name)
{
    const std::string n = name;
    return n == "lead" ? 40 : n == "chosen" ? 41 : 42;
}

void ShowChosenRows(CommandFixture& f, int category, const ChosenRows& rows)
{
    CTaskInfoArray& tasks = f.server->m_TaskInfoArray;
    const int n = static_cast<int>(rows.names.size());
    if (category == TRVCAT_RSS) {
        tasks.SetRSSUserTitleCount(n);
        for (int i = 0; i < n; ++i) {
            tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
            SetRecordText(feed->User_Title, rows.names[static_cast<size_t>(i)]);
            SetRecordText(feed->URL, wxString::Format("http://feeds.example/%s.rss",
                                                      rows.names[static_cast<size_t>(i)]));
            feed->nItemCount = 1;
            feed->Items[0].ID = static_cast<uint32_t>(StableId(rows.names[static_cast<size_t>(i)]));
        }
        return;
    }
    if (f.server->Generation().IsLegacy()) {
        tasks.SetRunCount(n);
        tasks.SetPauseCount(n);
        for (int i = 0; i < n; ++i) {
            tasks.GetRunTask(i)->nId = static_cast<uint32_t>(i);
            tasks.GetPauseTask(i)->nId = static_cast<uint32_t>(i);
            SetRecordText(tasks.GetRunTask(i)->szName, rows.names[static_cast<size_t>(i)]);
            SetRecordText(tasks.GetPauseTask(i)->szName, rows.names[static_cast<size_t>(i)]);
        }
    } else {
        const bool v30 = f.server->Generation().Is30();
        tasks.SetBTTaskCount(BT_LIST_ALL, n);
        for (int i = 0; i < n; ++i) {
            CompactBTTask& t = *tasks.EditBTTask(i, BT_LIST_ALL);
            t.ID = static_cast<uint32_t>(v30 ? StableId(rows.names[static_cast<size_t>(i)]) : i);
            t.nIndex = static_cast<uint32_t>(i);
            t.queuePosition = i + 1;
            t.type = TASK_TYPE_BT;
            SetRecordText(t.Name, rows.names[static_cast<size_t>(i)]);
        }
    }
    JobListRefresh args;
    args.nCategory = category;
    args.generation = f.server->Generation();
    args.pTasks = &tasks;
    f.host.list.Refresh(args);
}

// Every command that opens a dialog or asks first on a chosen task or feed, on each generation
// that has it: another client removes the task ahead of the chosen one while the dialog is up,
// and OK acts on the chosen one by its number then; or it removes the chosen one, and OK says it
// is gone and sends nothing.
TEST(TaskCommands, ADialogOpenedOnATaskOrFeedActsOnItOrSaysItIsGone)
{
    const std::string share = std::to_string(IPCCMD_ACCESS_SHARE);
    const std::string dht = std::to_string(IPCCMD_ACCESS_DHT);
    const std::string files2 = std::to_string(IPCCMD_SET_BT_FILE_STATE);
    const std::string files3 = std::to_string(IPCCMD_SET_BT_FILE_STATE_V3);
    const std::string query = std::to_string(IPCCMD_QUERY_BT_FILES);
    const std::string del = std::to_string(IPCCMD_DEL_TASK);
    const std::string delFeed = std::to_string(IPCCMD_DEL_RSS_FEED);
    const std::string editFeed = std::to_string(IPCCMD_EDIT_RSS_FEED);
    struct Case {
        const char* command;
        const char* version;
        int category;
        int id;
        Sent afterLeadLeft; // what OK sends once "lead" has left
    } cases[] = {
        {"BT Download Property",
         "1.0",
         TRVCAT_RUN,
         ID_TASK_BT_PROPERTY,
         {share + ":0/run=77", dht + ":0/run"}},
        {"BT Download Property",
         "0.0",
         TRVCAT_PAUSED,
         ID_TASK_BT_PROPERTY,
         {share + ":0/pause=77"}},
        {"Delete", "1.0", TRVCAT_RUN, ID_TASK_DELETE, {del + ":0/run", kRefresh}},
        {"Delete", "0.5", TRVCAT_PAUSED, ID_TASK_DELETE, {del + ":0/pause", kRefresh}},
        {"Delete", "2.0", TRVCAT_ALL, ID_TASK_DELETE, {del + ":0/bt", kRefresh}},
        {"Delete", "3.0", TRVCAT_ALL, ID_TASK_DELETE, {del + ":41/BT", kRefresh}},
        {"BT File",
         "2.0",
         TRVCAT_ALL,
         IDC_TB_BT_FILE,
         {files2 + ":0", files2 + ":0", query + ":0"}},
        {"BT File", "3.0", TRVCAT_ALL, IDC_TB_BT_FILE, {files3 + ":41=chosen", query + ":41"}},
        {"Delete RSS feed",
         "2.0",
         TRVCAT_RSS,
         ID_RSS_DELETE,
         {delFeed + ":chosen@http://feeds.example/chosen.rss", kRefresh}},
        {"Delete RSS feed",
         "3.0",
         TRVCAT_RSS,
         ID_RSS_DELETE,
         {delFeed + ":chosen@http://feeds.example/chosen.rss", kRefresh}},
        {"Edit RSS feed", "3.0", TRVCAT_RSS, ID_RSS_EDIT, {editFeed + ":Renamed", kRefresh}},
    };
    for (const Case& c : cases) {
        for (const char* leaving : {"lead", "chosen"}) {
            SCOPED_TRACE(std::string(c.command) + " " + c.version + ", " + leaving + " leaves");
            CommandFixture f(c.version, c.category);
            ShowChosenRows(f, c.category, {{"lead", "chosen", "after"}});
            if (c.category == TRVCAT_RSS)
                f.core->GetTreeModel().SetSelection(TREE_LEVEL_FEED, f.server, TRVCAT_RSS,
                                                    wxString("chosen"));
            else
                f.host.list.OnSelectionChanged({1}, 1);
            if (c.id == IDC_TB_BT_FILE)
                AddFileLists(*f.server, c.version == std::string("3.0") ? 41 : 1);
            // AddFileLists wrote a list of its own: the three tasks again.
            ShowChosenRows(f, c.category, {{"lead", "chosen", "after"}});
            f.link.sent.clear();
            const auto meanwhile = [&] {
                ChosenRows left;
                for (const char* name : {"lead", "chosen", "after"})
                    if (std::string(name) != leaving)
                        left.names.push_back(name);
                ShowChosenRows(f, c.category, left);
                // As the tree does when the selected feed leaves: the next one is selected.
                if (c.category == TRVCAT_RSS && std::string(leaving) == "chosen")
                    f.core->GetTreeModel().SetSelection(TREE_LEVEL_FEED, f.server, TRVCAT_RSS,
                                                        wxString("after"));
            };
            f.host.whileAsking = meanwhile;
            f.host.shareTimeTyped = "77";
            f.host.fileRows = {false, true, true};
            f.dialogs.whileBoxUp = meanwhile;
            ChosenFeedDialogs feedDialogs;
            feedDialogs.whileAsking = meanwhile;
            CRssCommands feeds(*f.core, f.dialogs, feedDialogs);
            if (c.category == TRVCAT_RSS)
                feeds.Run(c.id);
            else
                f.commands->Run(c.id);

            Sent sent;
            for (const SentRequest& r : f.Requests()) {
                std::string text = std::to_string(r.command);
                if (r.Has(IPCKEY_TASK))
                    text += ":" + std::to_string(r.UInt(IPCKEY_TASK));
                if (r.Has(109))
                    text += "=" + r.Text(109).utf8_string();
                if (r.Has(IPCKEY_FEED_TITLE))
                    text += ":" + r.Text(IPCKEY_FEED_TITLE).utf8_string();
                if (r.Has(IPCKEY_FEED_URL))
                    text += "@" + r.Text(IPCKEY_FEED_URL).utf8_string();
                if (r.Has(IPCKEY_LIST))
                    text += "/" + r.Text(IPCKEY_LIST).utf8_string();
                if (r.Has(IPCKEY_SHARE_TIME))
                    text += "=" + r.Text(IPCKEY_SHARE_TIME).utf8_string();
                sent.push_back(text);
            }
            // What the user was told besides the question itself.
            std::vector<wxString> boxes;
            for (const ShownMessage& m : f.dialogs.shown)
                if (m.text != GuiString(IDS_ASK_DELETE_FEED))
                    boxes.push_back(m.text);
            if (std::string(leaving) == "lead") {
                EXPECT_EQ(sent, c.afterLeadLeft);
                EXPECT_TRUE(boxes.empty()) << boxes.front();
            } else {
                EXPECT_TRUE(sent.empty()) << sent.front();
                EXPECT_EQ(boxes.size(), 1u);
                if (boxes.empty())
                    continue;
                EXPECT_TRUE(boxes[0].StartsWith("\"chosen\" is no longer on the NAS MyNas. \"" +
                                                wxString(c.command) + "\" was not carried out."))
                    << boxes[0];
            }
        }
    }
}

TEST(TaskCommands, BTFileSelectionSendsTheChosenFilesOfTheSelectedTask)
{
    const std::vector<std::string> offered = {"10:1:a/one.iso", "11:0:a/two.txt",
                                              "12:1:a/three.nfo"};
    {
        // "3.0": every file's index in one of the two lists, the task's name, then the query.
        CommandFixture f("3.0", TRVCAT_ALL);
        AddFileLists(*f.server);
        f.ShowTasks(TRVCAT_ALL, {1});
        f.host.fileRows = {false, true, true};
        EXPECT_TRUE(f.commands->Run(IDC_TB_BT_FILE));
        EXPECT_EQ(f.host.offered, offered);
        const std::vector<SentRequest> sent = f.Requests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].command, IPCCMD_SET_BT_FILE_STATE_V3);
        EXPECT_EQ(sent[0].UInt(84), 41u);
        EXPECT_EQ(sent[0].Text(109), "my task") << "the name in the NAS's list of all tasks";
        EXPECT_EQ(sent[0].Text(110), "11,12,");
        EXPECT_EQ(sent[0].Text(111), "10,");
        EXPECT_EQ(sent[1].command, IPCCMD_QUERY_BT_FILES);
        EXPECT_EQ(sent[1].UInt(84), 41u);
        EXPECT_EQ(sent[1].UInt(9), 1u);
        EXPECT_EQ(f.dialogs.waitEnds.size(), 1u);
        EXPECT_FALSE(f.core->IsBusy());
    }
    {
        // "2.0": one request per switched file, in the dialog's order, then the query.
        CommandFixture f("2.0", TRVCAT_ALL);
        AddFileLists(*f.server);
        f.ShowTasks(TRVCAT_ALL, {1});
        f.host.fileRows = {false, true, true};
        f.commands->Run(IDC_TB_BT_FILE);
        const std::vector<SentRequest> sent = f.Requests();
        ASSERT_EQ(sent.size(), 3u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(sent[i].command, IPCCMD_SET_BT_FILE_STATE);
            EXPECT_EQ(sent[i].UInt(84), 41u);
        }
        EXPECT_EQ(sent[0].UInt(105), 10u);
        EXPECT_EQ(sent[0].UInt(106), 0u);
        EXPECT_EQ(sent[1].UInt(105), 11u);
        EXPECT_EQ(sent[1].UInt(106), 1u);
        EXPECT_EQ(sent[2].command, IPCCMD_QUERY_BT_FILES);
        EXPECT_EQ(sent[2].UInt(84), 41u);
        EXPECT_EQ(f.dialogs.waitEnds.size(), 1u);
    }
    // At the click the selection may have changed, or the NAS not told the task's files yet (its
    // list is empty until it has): the user hears which.
    enum class Files { Listed, Empty, None };
    const wxString selectTask = "Please select a download task.";
    struct Case {
        const char* what;
        const char* version;
        int category;
        std::vector<int> selected;
        Files files;
        std::vector<bool> rows; // the dialog's answer; empty: cancelled
        bool dialog;            // whether the dialog opens
        std::vector<wxString> told;
    } cases[] = {
        {"2.0, nothing switched: no request, no wait",
         "2.0",
         TRVCAT_ALL,
         {1},
         Files::Listed,
         {true, false, true},
         true,
         {}},
        {"cancelled", "3.0", TRVCAT_ALL, {1}, Files::Listed, {}, true, {}},
        {"no file list for the task",
         "3.0",
         TRVCAT_ALL,
         {1},
         Files::None,
         {true, true, true},
         false,
         {"BT File: The files of the task task1.torrent are not known yet: they show on its Files "
          "tab "
          "once Trevlo has read them from the NAS. Please try again then."}},
        {"the task's file list not told yet",
         "2.0",
         TRVCAT_ALL,
         {1},
         Files::Empty,
         {true, true, true},
         false,
         {"BT File: The files of the task task1.torrent are not known yet: they show on its Files "
          "tab "
          "once Trevlo has read them from the NAS. Please try again then."}},
        {"no selected task",
         "3.0",
         TRVCAT_ALL,
         {},
         Files::Listed,
         {true, true, true},
         false,
         {"BT File: " + selectTask}},
        {"two selected tasks",
         "3.0",
         TRVCAT_ALL,
         {0, 1},
         Files::Listed,
         {true, true, true},
         false,
         {"BT File: " + selectTask}},
        {"older generation", "1.0", TRVCAT_RUN, {1}, Files::Listed, {true, true, true}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandFixture f(c.version, c.category);
        if (c.files != Files::None)
            AddFileLists(*f.server, NasGeneration::FromText(c.version).IsLegacy() ? 1 : 41);
        if (c.files == Files::Empty)
            f.server->m_TaskInfoArray.GetBTFileList(1)->SetCount(0);
        f.ShowTasks(c.category, c.selected);
        f.host.fileRows = c.rows;
        f.commands->Run(IDC_TB_BT_FILE);
        EXPECT_EQ(!f.host.offered.empty(), c.dialog);
        std::vector<wxString> told;
        for (const ShownMessage& m : f.dialogs.shown)
            told.push_back(m.title + ": " + m.text);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(f.Requests().empty());
        EXPECT_TRUE(f.dialogs.waitEnds.empty());
        EXPECT_FALSE(f.core->IsBusy());
    }
    {
        // A dialog over the frame: the command does nothing.
        CommandFixture f("3.0", TRVCAT_ALL);
        AddFileLists(*f.server);
        f.ShowTasks(TRVCAT_ALL, {1});
        f.view.modalOpen = true;
        EXPECT_TRUE(f.Route(GuiHandler::Task, *f.commands).Execute(IDC_TB_BT_FILE));
        EXPECT_TRUE(f.host.offered.empty());
    }
}

TEST(TaskCommands, ActionMenuRunsTheChosenCommandOnly)
{
    CommandFixture f("3.0", TRVCAT_ALL);
    f.commands->Run(IDC_TB_ACTION);
    EXPECT_TRUE(f.Sent().empty()) << "dismissed";
    f.host.actionChoice = ID_PAUSE_ALL_1_HOUR;
    f.commands->Run(IDC_TB_ACTION);
    EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_PAUSE_ALL_V3, "=60"), kRefresh}));
    const std::vector<MenuItem>& menu = NasActionMenu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[3].sub.size(), 5u);
    // The pauses read alike: a number and its unit, capitalised ("1 Hour", "6 Hours").
    const wxRegEx period("^[0-9]+ [A-Z][a-z]+$");
    for (const MenuItem& pause : menu[3].sub) {
        const wxString text = GuiString(pause.nTextId);
        EXPECT_TRUE(period.Matches(text)) << text.utf8_string();
    }
}

TEST(TaskCommands, BTSearchStartsThenStopsAndDownloadsSelectedResults)
{
    CommandFixture f("3.0", TRVCAT_BT_SEARCH);
    f.server->m_BTSearchEngineArray.SetCount(1);
    f.server->m_BTSearchEngineArray.GetAt(0)->checked = 1;
    SetRecordText(f.server->m_BTSearchEngineArray.GetAt(0)->name, "engine");
    EXPECT_EQ(f.core->Search().Start(""), 0);
    EXPECT_TRUE(f.link.sent.empty());
    f.core->Search().Start("ubuntu");
    EXPECT_EQ(f.Requests().at(0).command, IPCCMD_GET_SEARCH_ENGINES_V3);
    EXPECT_EQ(f.Requests().at(1).command, IPCCMD_DO_BT_SEARCH_V3);
    EXPECT_EQ(f.server->m_nSearching, 1);
    f.core->Search().Start("ubuntu");
    EXPECT_EQ(f.server->m_nSearching, 0) << "the second press stops it";

    // Download without a selected result: the message, busy cleared.
    f.link.sent.clear();
    f.commands->Run(IDC_SEARCH_DOWNLOAD);
    EXPECT_TRUE(f.link.sent.empty());
    EXPECT_EQ(f.dialogs.shown.back().text, "Please select a download task.");
    EXPECT_EQ(f.dialogs.shown.back().title, "Error");
    EXPECT_FALSE(f.core->IsBusy());

    f.tasks.SetSearchResultCount(2);
    SetRecordText(f.tasks.GetSearchResult(0)->name, "r0");
    SetRecordText(f.tasks.GetSearchResult(0)->link, "http://t/0.torrent");
    SetRecordText(f.tasks.GetSearchResult(1)->link, "http://t/1.torrent");
    JobListRefresh args;
    args.nCategory = TRVCAT_BT_SEARCH;
    args.generation = NasGeneration::V30;
    args.pTasks = &f.tasks;
    f.host.list.Refresh(args);
    // Results without a sort key show last first: row 1 is result 0.
    f.host.list.OnSelectionChanged({1}, 1);
    f.commands->Run(IDC_SEARCH_DOWNLOAD);
    const std::vector<SentRequest> sent = f.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, IPCCMD_DOWNLOAD_SEARCHED_BT);
    EXPECT_EQ(sent[0].Text(94), "http://t/0.torrent");
    EXPECT_EQ(sent[0].Text(99), "r0");
}

// With several results downloaded at once, each reply marks the result it names: the first one
// failing stays as it was, and the others are marked.
TEST(TaskCommands, EachSearchedDownloadMarksTheResultsOfItsOwnLink)
{
    CommandFixture f("3.0", TRVCAT_BT_SEARCH);
    CTaskInfoArray& results = f.server->m_TaskInfoArray;
    // Results 0 to 2, and a fourth of result 0's name found at another link.
    results.SetSearchResultCount(4);
    for (int i = 0; i < 4; ++i) {
        SetRecordText(results.GetSearchResult(i)->name, wxString::Format("r%d", i % 3));
        SetRecordText(results.GetSearchResult(i)->link, wxString::Format("http://t/%d.torrent", i));
    }
    const wxString failing = "http://t/2.torrent";
    f.link.onRequest = [&](const SentRequest& r) {
        if (r.command != IPCCMD_DOWNLOAD_SEARCHED_BT)
            return;
        f.link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, r.Text(94) == failing ? 6u : 0u),
                                 IpcArg::U(IPCKEY_DETAIL, 0), IpcArg::S(99, r.Text(99))});
    };
    JobListRefresh args;
    args.nCategory = TRVCAT_BT_SEARCH;
    args.generation = NasGeneration::V30;
    args.pTasks = &results;
    f.host.list.Refresh(args);
    // Results without a sort key show last first: the twin is the first row, the failing result
    // 2 the second.
    f.host.list.OnSelectionChanged({1, 2, 3}, 1);
    f.commands->Run(IDC_SEARCH_DOWNLOAD);
    std::vector<wxString> links;
    for (const SentRequest& r : f.Requests())
        if (r.command == IPCCMD_DOWNLOAD_SEARCHED_BT)
            links.push_back(r.Text(94));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], failing);
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 4; ++i)
        kinds.push_back(results.GetSearchResult(i)->nKind);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{SEARCH_KIND_DOWNLOADED, SEARCH_KIND_DOWNLOADED, 0, 0}));
}

// The share's checks run on a thread of their own: the wait dialog runs until that thread closes
// it.
void AwaitShareChecks(CommandFixture& f)
{
    f.dialogs.onIdle = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
}

TEST(TaskCommands, OpenFolderOpensTheTasksFolderOnTheShare)
{
    {
        CommandFixture f("2.0", TRVCAT_ALL);
        AwaitShareChecks(f);
        f.ShowTasks(TRVCAT_ALL, {0});
        f.commands->Run(ID_TASK_OPEN_FOLDER);
        EXPECT_EQ(f.Sent(), (Sent{Req(IPCCMD_QUERY_JOB_FOLDER, ":40/bt")}));
        EXPECT_EQ(f.share.stats.at(0), "smb://10.0.0.2/Download alice:secret");
        EXPECT_EQ(f.share.opened,
                  (std::vector<std::string>{"smb://alice@10.0.0.2/Download/complete/task0"}));
        // An opener that fails only after it started still has the user told.
        EXPECT_EQ(f.share.toldIfNotOpened,
                  (std::vector<std::string>{"Failed to explore the download task folder.\n\nNo "
                                            "file manager could open "
                                            "smb://alice@10.0.0.2/Download/complete/task0."}));
        EXPECT_TRUE(f.dialogs.shown.empty());
        EXPECT_FALSE(f.core->IsBusy());
    }
    struct Case {
        const char* folder;
        uint32_t result;
        int statResult;
        bool openResult;
        const char* opened; // empty: nothing opened, the failure message
        const char* title;
    } cases[] = {
        {"\\Download\\missing", 0, 0, true, "smb://alice@10.0.0.2/Download/missing", nullptr},
        {"/Download/../etc", 0, 0, true, "", "Explore Folder"},
        {"/Download", 9, 0, true, "", ""},
        {"/Download", 6, 0, true, "", "Explore Folder"},
        {"/Download", 0, 13, true, "", "Explore Folder"},
        {"/Download", 0, 0, false, "smb://alice@10.0.0.2/Download/task0", ""},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        AwaitShareChecks(f);
        f.ShowTasks(TRVCAT_ALL, {0});
        f.jobFolder = c.folder;
        f.jobFolderResult = c.result;
        f.share.statResult = c.statResult;
        f.share.openResult = c.openResult;
        f.share.notFound = "smb://alice@10.0.0.2/Download/missing/task0";
        f.commands->Run(IDC_TB_OPEN_FOLDER);
        const std::vector<std::string> opened =
            *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{};
        EXPECT_EQ(f.share.opened, opened) << c.folder << " " << c.result;
        if (c.title) {
            ASSERT_EQ(f.dialogs.shown.size(), 1u) << c.folder;
            EXPECT_TRUE(
                f.dialogs.shown[0].text.StartsWith("Failed to explore the download task folder."));
            if (!c.openResult) {
                EXPECT_TRUE(f.dialogs.shown[0].text.EndsWith(
                    wxString("No file manager could open ") + c.opened + "."))
                    << f.dialogs.shown[0].text;
            }
            EXPECT_EQ(f.dialogs.shown[0].title, c.title) << c.folder << " " << c.result;
        } else {
            EXPECT_TRUE(f.dialogs.shown.empty());
        }
    }
    {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.ShowTasks(TRVCAT_ALL, {0, 1});
        f.commands->Run(ID_TASK_OPEN_FOLDER);
        EXPECT_TRUE(f.link.sent.empty());
        EXPECT_EQ(f.dialogs.shown.at(0).title, "Explore Folder");
    }
}

// Open Folder takes the NAS of the task when the user asks: another client removes it while its
// folder is asked for, and another NAS is selected by the answer; nothing of the other NAS (its
// host, its credentials) makes the share's path, and the user hears the NAS has gone. A wait the
// user stops is told once.
TEST(TaskCommands, OpenFolderActsOnTheTasksNasOrSaysItHasGoneOnce)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "the NAS leaves");
        CommandFixture f("3.0", TRVCAT_ALL);
        if (!stop)
            AwaitShareChecks(f);
        f.ShowTasks(TRVCAT_ALL, {0});
        f.link.onRequest = [&f, stop, answer = f.link.onRequest](const SentRequest& r) {
            if (r.command != IPCCMD_QUERY_JOB_FOLDER) {
                answer(r);
                return;
            }
            if (stop)
                return;
            CServerArray list;
            list.SetCount(1);
            CServer* other = list.GetAt(0);
            other->m_strName = "Other";
            other->m_strHost = "10.0.0.9";
            other->m_nPort = 8080;
            other->m_strVersion = "3.0";
            other->m_nState = 1;
            other->SetUserName(wxS("bob"));
            other->SetPassword(wxS("pw"));
            CSvrTreeModel& tree = f.core->GetTreeModel();
            tree.SyncServers(list);
            tree.SetSelection(TREE_LEVEL_CATEGORY, tree.GetAt(0), TRVCAT_ALL);
            // The fixture's own answer reads its NAS, which has gone.
            f.server = nullptr;
            f.link.Reply(r.command,
                         {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                          IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)),
                          IpcArg::S(87, "/Download/complete")});
        };
        f.commands->Run(ID_TASK_OPEN_FOLDER);
        EXPECT_TRUE(f.share.stats.empty()) << f.share.stats.front();
        EXPECT_TRUE(f.share.opened.empty());
        EXPECT_EQ(f.dialogs.shown.size(), 1u);
        if (f.dialogs.shown.empty())
            continue;
        EXPECT_TRUE(f.dialogs.shown[0].text.StartsWith(
            stop ? "\"Open containing folder\" may still be carried out on the NAS MyNas"
                 : "The NAS MyNas is no longer in Trevlo."))
            << f.dialogs.shown[0].text;
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(TaskCommands, OpenFolderFallsBackToTheNearestFolderThatIsThere)
{
    const std::string root = "smb://alice@10.0.0.2/";
    constexpr int kGone = IShareAccess::kNotFound, kDenied = IShareAccess::kNoAccess;
    constexpr int kUnreachable = 53;
    struct Case {
        std::map<std::string, int> answers; // below root; the others are there
        const char* opened; // below root; empty: nothing opened, the failure message
    } cases[] = {
        {{}, "Download/movies/film/task0"},
        {{{"Download/movies/film/task0", kGone}}, "Download/movies/film"},
        {{{"Download/movies/film/task0", kGone}, {"Download/movies/film", kGone}},
         "Download/movies"},
        {{{"Download/movies/film/task0", kGone},
          {"Download/movies/film", kGone},
          {"Download/movies", kGone}},
         "Download"},
        // A folder the user may not open is passed like one that is not there.
        {{{"Download/movies/film/task0", kDenied}}, "Download/movies/film"},
        {{{"Download/movies/film/task0", kGone},
          {"Download/movies/film", kDenied},
          {"Download/movies", kDenied}},
         "Download"},
        // The share itself missing, or out of reach halfway: nothing to open.
        {{{"Download/movies/film/task0", kGone},
          {"Download/movies/film", kGone},
          {"Download/movies", kGone},
          {"Download", kGone}},
         ""},
        {{{"Download/movies/film/task0", kDenied}, {"Download/movies/film", kUnreachable}}, ""},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        AwaitShareChecks(f);
        f.ShowTasks(TRVCAT_ALL, {0});
        f.jobFolder = "/Download/movies/film";
        for (const auto& [below, answer] : c.answers)
            f.share.answers[root + below] = answer;
        if (c.answers.count("Download"))
            f.share.notFound = "smb://10.0.0.2/Download";
        f.commands->Run(ID_TASK_OPEN_FOLDER);
        const std::vector<std::string> opened =
            *c.opened ? std::vector<std::string>{root + c.opened} : std::vector<std::string>{};
        EXPECT_EQ(f.share.opened, opened) << c.opened;
        EXPECT_EQ(f.dialogs.shown.size(), *c.opened ? 0u : 1u) << c.opened;
        EXPECT_FALSE(f.core->IsBusy());
    }
}

// The checks and the file manager's start happen off the GUI thread; a wait the user stops
// first leaves the command without a message, and nothing is opened after it.
TEST(TaskCommands, OpenFolderStoppedWhileTheShareIsCheckedOpensNothing)
{
    // Declared before the fixture: the checking thread may use them until the fixture goes.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::thread::id checkThread;
    CommandFixture f("3.0", TRVCAT_ALL);
    f.ShowTasks(TRVCAT_ALL, {0});
    const std::thread::id testThread = std::this_thread::get_id();
    f.share.onStat = [&] {
        std::unique_lock hold(lock);
        checkThread = std::this_thread::get_id();
        changed.notify_all();
        // A check on the test's own thread (the GUI thread) would wait for ever.
        if (checkThread != testThread)
            changed.wait(hold, [&] { return released; });
    };
    // The wait is stopped (nothing left to run) while the first check still blocks.
    f.commands->Run(ID_TASK_OPEN_FOLDER);
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return checkThread != std::thread::id(); });
        EXPECT_NE(checkThread, testThread);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(f.dialogs.shown.empty());
    EXPECT_FALSE(f.core->IsBusy());
    // The abandoned check ends by itself and opens nothing.
    for (int i = 0; i < 5000 && f.share.statCount.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(f.share.opened.empty());
}

TEST(TaskCommands, UpdateCheckKeepsOnlyAWebLinkToOpen)
{
    struct Case {
        const char* link;
        const char* kept;
        const char* balloon;
    } cases[] = {
        {"https://example.com/trevlo-2.1.tar.xz", "https://example.com/trevlo-2.1.tar.xz",
         "Trevlo|A new version (2.1) of Trevlo is available. Click here to download now."},
        {"file:///etc/passwd", "",
         "Trevlo|A new version (2.1) of Trevlo is available. Click here to download now."},
        {"", "", "Trevlo|No update available."},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.commands->Run(ID_CHECK_UPDATES);
        f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                     {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(113, c.link), IpcArg::S(114, "2.1")});
        f.Pump();
        EXPECT_EQ(f.core->GetUpdateLink(), c.kept) << c.link;
        ASSERT_EQ(f.view.balloons.size(), 1u) << c.link;
        EXPECT_EQ(f.view.balloons[0], c.balloon);
    }
}

// Answers the check the frame makes at its start, which the server program answers before the
// user's own (it answers in turn): that answer stays silent, so the next one is the user's.
void AnswerTheStartsOwnCheck(CommandFixture& f)
{
    f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                 {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(113, ""), IpcArg::S(114, "")});
    f.Pump();
    EXPECT_TRUE(f.dialogs.shown.empty()) << "the start's own check asks nobody";
    f.view.balloons.clear();
}

TEST(TaskCommands, TheUsersUpdateCheckIsAnsweredInABoxWhereNoNotificationCanBeShown)
{
    struct Case {
        bool asked;    // by the command, else the start's own check
        bool notified; // a notification service runs
        bool boxed;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.view.balloonsShown = c.notified;
        if (c.asked) {
            AnswerTheStartsOwnCheck(f);
            f.commands->Run(ID_CHECK_UPDATES);
        }
        f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                     {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(113, ""), IpcArg::S(114, "")});
        f.Pump();
        EXPECT_EQ(f.view.balloons.size(), 1u);
        ASSERT_EQ(f.dialogs.shown.size(), c.boxed ? 1u : 0u) << c.asked << c.notified;
        if (c.boxed) {
            EXPECT_EQ(f.dialogs.shown[0].text, "No update available.");
            EXPECT_EQ(f.dialogs.shown[0].icon, BoxIcon::Information);
        }
        // Told once: the next answer, the user's question being answered, is a balloon only.
        f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                     {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(113, ""), IpcArg::S(114, "")});
        f.Pump();
        EXPECT_EQ(f.dialogs.shown.size(), c.boxed ? 1u : 0u);
    }
}

TEST(TaskCommands, AnUpdateCheckThatCouldNotRunSaysWhyToTheUserWhoAskedOnly)
{
    struct Case {
        uint32_t result;
        bool asked; // by the command, else the start's own check
        const char* box;
    } cases[] = {
        {kUpdateNotConfigured, true,
         "Could not check for updates: no release host is set (the setting \"ReleaseHost\" of "
         "TrevloServer)."},
        {IPCRESULT_SERVER_DISCONNECT, true,
         "Could not check for updates: the release host could not be reached, or its list of "
         "releases could not be read."},
        {kUpdateNotConfigured, false, nullptr},
        {IPCRESULT_SERVER_DISCONNECT, false, nullptr},
    };
    for (const Case& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        if (c.asked) {
            AnswerTheStartsOwnCheck(f);
            f.commands->Run(ID_CHECK_UPDATES);
        }
        f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                     {IpcArg::U(IPCKEY_RESULT, c.result), IpcArg::S(113, ""), IpcArg::S(114, "")});
        f.Pump();
        EXPECT_TRUE(f.view.balloons.empty()) << c.result << c.asked;
        ASSERT_EQ(f.dialogs.shown.size(), c.box ? 1u : 0u) << c.result << c.asked;
        if (c.box) {
            EXPECT_EQ(f.dialogs.shown[0].text, c.box);
            EXPECT_EQ(f.dialogs.shown[0].icon, BoxIcon::Warning);
        }
    }
}

// No answer can come from a background program the GUI is not connected to, nor over a connection
// lost before the answer: the user who asked is told that it could not check, and why.
TEST(TaskCommands, AnUpdateCheckWithoutTheServerProgramSaysItCouldNotCheckAndWhy)
{
    const struct {
        bool lostBeforeAsking;
        const char* box;
    } cases[] = {
        {true, "Could not check for updates: Trevlo is not connected to its background program "
               "TrevloServer."},
        {false, "Could not check for updates: the connection to the background program "
                "TrevloServer was lost before it answered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        CommandFixture f("3.0", TRVCAT_ALL);
        AnswerTheStartsOwnCheck(f);
        f.link.listening = false;
        if (c.lostBeforeAsking) {
            f.link.Drop();
            f.Pump();
        }
        f.commands->Run(ID_CHECK_UPDATES);
        f.Pump();
        if (!c.lostBeforeAsking) {
            f.link.Drop();
            f.Pump();
        }
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].text, c.box);
        EXPECT_EQ(f.dialogs.shown[0].icon, BoxIcon::Warning);
        // The next connection's answers owe it nothing.
        f.link.listening = true;
        f.timers.Advance(kReconnectIntervalMs);
        f.Pump();
        EXPECT_EQ(f.dialogs.shown.size(), 1u);
    }
    // The start's own check, lost before its answer, stays silent.
    CommandFixture f("3.0", TRVCAT_ALL);
    f.link.listening = false;
    f.link.Drop();
    f.Pump();
    EXPECT_TRUE(f.dialogs.shown.empty());
}

// The box that says the check's connection was lost runs while the window reconnects: the
// connection made under it stands when it closes, with its NAS, its poll and its status.
TEST(TaskCommands, AReconnectWhileTheLostCheckIsToldStands)
{
    CommandFixture f("3.0", TRVCAT_ALL);
    AnswerTheStartsOwnCheck(f);
    f.commands->Run(ID_CHECK_UPDATES);
    f.dialogs.whileBoxUp = [&f] {
        EXPECT_EQ(f.core->GetTreeModel().GetCount(), 0) << "lost before the box";
        EXPECT_FALSE(f.timers.IsRunning(TIMER_POLL));
        f.timers.Advance(kReconnectIntervalMs);
        ASSERT_TRUE(f.core->Session().IsConnected());
        f.ServerListReply({NasRecord{}});
    };
    f.link.Drop();
    f.Pump();
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text, "Could not check for updates: the connection to the "
                                       "background program TrevloServer was lost before it "
                                       "answered.");
    EXPECT_TRUE(f.core->Session().IsConnected());
    EXPECT_EQ(f.core->GetTreeModel().GetCount(), 1);
    EXPECT_EQ(f.view.panes[StatusPane::Message], "");
    // The poll goes on, a list at a time.
    f.ServerListReply({NasRecord{}});
    f.link.TakeCommands();
    f.timers.Advance(kPollIntervalMs);
    EXPECT_EQ(f.link.TakeCommands(), std::vector<uint32_t>{IPCCMD_QUERY_SERVER});
}

// A message box cannot be clicked as a balloon can: where no notification shows, the answer
// asks whether to open the download page, and opens it on OK.
TEST(TaskCommands, ANewVersionAnsweredInABoxOffersItsPage)
{
    const struct {
        const char* link;
        int answer;
        const char* told;
        bool opened;
    } cases[] = {
        {"https://example.org/get", kDialogOk,
         "A new version (2.1) of Trevlo is available. Open its download page now?", true},
        {"https://example.org/get", kDialogCancel,
         "A new version (2.1) of Trevlo is available. Open its download page now?", false},
        {"ftp://example.org/get", kDialogOk, "A new version (2.1) of Trevlo is available.", false},
    };
    for (const auto& c : cases) {
        CommandFixture f("3.0", TRVCAT_ALL);
        f.view.balloonsShown = false;
        f.dialogs.boxAnswer = c.answer;
        AnswerTheStartsOwnCheck(f);
        f.commands->Run(ID_CHECK_UPDATES);
        f.link.Reply(IPCCMD_QUERY_TREVLO_UPDATE,
                     {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(113, c.link), IpcArg::S(114, "2.1")});
        f.Pump();
        ASSERT_EQ(f.dialogs.shown.size(), 1u) << c.link;
        EXPECT_EQ(f.dialogs.shown[0].text, c.told);
        EXPECT_FALSE(f.dialogs.shown[0].text.Contains("Click")) << "nothing to click in a box";
        EXPECT_EQ(f.view.openedLinks,
                  c.opened ? std::vector<wxString>{c.link} : std::vector<wxString>{});
    }
}

TEST(FolderLocation, NamePartsAndRefusedLocations)
{
    EXPECT_EQ(FolderNamePart("ubuntu-22.04.iso.torrent"), "ubuntu-22.04.iso");
    EXPECT_EQ(FolderNamePart("http://host/file.zip"), "");
    EXPECT_EQ(FolderNamePart("noextension"), "");

    struct Case {
        const char* host;
        const char* folder;
        const char* name;
        const char* user;
        bool ok;
        const char* share;
        const char* task;
    } cases[] = {
        {"nas", "/Public/dl", "movie", "", true, "smb://nas/Public", "smb://nas/Public/dl/movie"},
        {"NAS.local", "\\Public\\dl\\", "", "bob", true, "smb://nas.local/Public", ""},
        {"nas", "Public", "a b#?", "a@b", true, "smb://nas/Public",
         "smb://a%40b@nas/Public/a%20b%23%3F"},
        {"nas", "/Public/../../etc", "x", "", false, "", ""},
        {"nas", "/Public", "..", "", false, "", ""},
        {"nas", "/Public", "a/b", "", false, "", ""},
        {"nas", "/Public", "a\\b", "", false, "", ""},
        {"nas", "//", "x", "", false, "", ""},
        {"evil/host", "/Public", "x", "", false, "", ""},
        {"-x", "/Public", "x", "", false, "", ""},
    };
    for (const Case& c : cases) {
        FolderLocation location;
        EXPECT_EQ(BuildFolderLocation(c.host, c.folder, c.name, c.user, location), c.ok)
            << c.folder << " " << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(location.strShare, c.share);
        EXPECT_EQ(location.strTask, c.task);
    }
    EXPECT_TRUE(IsWebLink("https://example.com/x"));
    EXPECT_TRUE(IsWebLink("HTTP://example.com/x"));
    EXPECT_FALSE(IsWebLink("file:///etc/passwd"));
    EXPECT_FALSE(IsWebLink("javascript:alert(1)"));
    EXPECT_FALSE(IsWebLink("http://"));
}

// The server does not answer and the user stops the wait: the request had gone out, so the NAS
// may still carry it out (a paused task is paused all the same), and the user is told so.
TEST(TaskCommands, AWaitStoppedAfterItsRequestWentSaysTheNasMayStillCarryItOut)
{
    struct Case {
        const char* version;
        int category;
        int command;
        uint32_t request;
    } cases[] = {
        {"3.0", TRVCAT_ALL, ID_TASK_PAUSE, IPCCMD_PAUSE_TASK},
        {"1.0", TRVCAT_FINISHED, ID_TASK_DELETE, IPCCMD_DEL_TASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CommandFixture f(c.version, c.category);
        f.ShowTasks(c.category, {0});
        f.link.onRequest = [&f, &c, answer = f.link.onRequest](const SentRequest& r) {
            if (r.command != c.request)
                answer(r);
        };
        f.commands->Run(c.command);
        // The command's request went out (the refresh after it goes all the same).
        ASSERT_FALSE(f.Requests().empty());
        EXPECT_EQ(f.Requests()[0].command, c.request);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_TRUE(f.dialogs.shown[0].text.EndsWith(
            "\" may still be carried out on the NAS MyNas: the wait for its answer was stopped "
            "after its request had gone to the background program TrevloServer."))
            << f.dialogs.shown[0].text;
    }
}

// The task-property dialog's OK loses its connection, or the user stops its wait, while the share
// time is written: one box says so, the DHT write after it does not go, and the dialog stays with
// the typed value for OK again.
TEST(TaskCommands, AShareTimeWriteNotAnsweredIsToldOnceAndKeptInItsDialog)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "lost");
        CommandFixture f("1.0", TRVCAT_RUN);
        f.ShowTasks(TRVCAT_RUN, {0});
        f.host.shareTimeTyped = "77";
        f.link.onRequest = [&f, stop, answer = f.link.onRequest](const SentRequest& r) {
            const bool write = r.command == IPCCMD_ACCESS_SHARE && r.Has(IPCKEY_SHARE_TIME) &&
                               r.Text(IPCKEY_SHARE_TIME) == "77";
            if (!write)
                answer(r);
            else if (!stop)
                f.link.Drop();
        };
        f.commands->Run(ID_TASK_BT_PROPERTY);
        f.Pump();
        // Nothing after the share time's write: the DHT write stays with the dialog.
        std::vector<uint32_t> after;
        bool written = false;
        for (const SentRequest& r : f.Requests()) {
            if (written)
                after.push_back(r.command);
            written = written || (r.command == IPCCMD_ACCESS_SHARE && r.Has(IPCKEY_SHARE_TIME) &&
                                  r.Text(IPCKEY_SHARE_TIME) == "77");
        }
        EXPECT_TRUE(written);
        EXPECT_TRUE(after.empty()) << after.front();
        // The box names each write: the one that went, and the one that never did.
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        const wxString box = f.dialogs.shown[0].text;
        EXPECT_TRUE(box.StartsWith("\"BT Download Property\" on the NAS MyNas: ")) << box;
        EXPECT_TRUE(box.Contains(stop ? "stopped" : "lost")) << box;
        EXPECT_TRUE(box.Contains("as its request had gone out: \"Share Time\".")) << box;
        EXPECT_TRUE(box.Contains("never sent: \"DHT\".")) << box;
        EXPECT_EQ(f.host.lastWrite, CShareTimeDialogCore::WriteEnd::Kept);
    }
}

// Engine names are the NAS's texts: in the runs the settings page sends, "%", "&" and "=" in a
// name are escaped, so no name ends its pair or adds one.
TEST(TaskCommands, EngineChoicesCarryEveryNameWhole)
{
    CommandFixture f("3.0", TRVCAT_ALL);
    V3SettingsRequest request;
    request.strHost = f.server->m_strHost;
    request.nPort = f.server->m_nPort;
    request.nSettingsChanged = 0;
    request.bEnginesChanged = true;
    request.engines = {{"a&uncheckedName=b", true}, {"x=y", true}, {"100%", false}, {"b", false}};
    CSettingsCommand::ApplyV3(*f.core, request, nullptr);
    const std::vector<SentRequest> sent = f.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, IPCCMD_SET_SEARCH_ENGINES_V3);
    EXPECT_EQ(sent[0].Text(IPCKEY_ENGINES_ON),
              "checkedName=a%26uncheckedName%3Db&checkedName=x%3Dy&");
    EXPECT_EQ(sent[0].Text(IPCKEY_ENGINES_OFF), "uncheckedName=100%25&uncheckedName=b&");
}

} // namespace
