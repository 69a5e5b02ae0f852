#pragma once
// The main frame's logic without its window: the frame's own data steps of its replies (the NAS
// list, a renamed NAS, the search's steps, the update check), the private messages the frame
// handles, the per-server prompts and the status bar texts. The connection, the command queue,
// its waits and the storing of the replies' NAS data are the client session's (CClientSession);
// the requests that change a feature are built by its command class (CRssCommands,
// CSettingsCommand, CAddTaskCommands), which also answers the requests of the dialogs it opens, and
// the BT search (its start, its timer and its steps) is CSearchCommands', which the core hands
// its timer and the replies.
//
// The widget frame (CMainFrame) owns one CMainFrameCore and forwards to it: its private messages
// (OnFrameMessage), its timers (OnTimer), creation (OnCreate) and DestroyWindow (OnDestroy). The
// session's messages and its reconnect timer go on to the session, which runs each reply with
// the GUI's reply rules (ReplyTable.h) on the core's data steps and calls back the core's answers
// (ISessionEvents). The core reaches the window system only through the interfaces of
// FrameInterfaces.h and the server program only through its CClientSession. Everything runs on
// the GUI thread; only the link's reader thread posts (WM_TRV_IPC_RECEIVED,
// WM_TRV_IPC_DISCONNECTED).
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Frame/SearchCommands.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Session/CommandQueue.h"
#include "App/Core/Session/ReplyTable.h"
#include "App/Core/TaskList/JobRowData.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IpcCommands.h"
#include "Common/SameNas.h"
#include "Common/Server.h"
#include "Common/TrevloIpcClient.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CJobListModel;
class CMorvaneRegistry;

class CMainFrameCore final : public IFrameState, private ISessionEvents, private IReplyData {
public:
    CMainFrameCore(IFrameView& view, IServerLink& link, ITimerHost& timers, IDialogs& dialogs,
                   IMessagePoster& poster, CMorvaneRegistry& settings);
    ~CMainFrameCore() override;
    CMainFrameCore(const CMainFrameCore&) = delete;
    CMainFrameCore& operator=(const CMainFrameCore&) = delete;

    // ----- life of the frame
    // The connection part of the frame's creation: the port, then the first connection attempt.
    void OnCreate();
    // The core's part of DestroyWindow: drop the queue (queued server refreshes still go out),
    // write "SocketPort", close the connection and stop the timers.
    void OnDestroy();
    // A private message for the frame; false when the core does not handle it (the widget frame
    // then does: tray, drops, list frames, categories, BT search, completions).
    bool OnFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);
    // A frame timer; false for ids the core does not own.
    bool OnTimer(int id);

    // ----- the client session: connection, command queue, waits and request encoders
    CClientSession& Session() { return m_Session; }
    const CClientSession& Session() const { return m_Session; }
    void OnServersSynced();
    void RunServerPrompts();
    // The server program the frame starts (none in tests that start none): before the first
    // connection attempt, and whenever a reconnection finds none listening.
    void SetServerProgram(IServerProgram* program) { m_pServerProgram = program; }
    // The prompt of a first NAS list without NAS, once no dialog is open any more.
    void RunNoServerPrompt();
    void RefreshStatusBar();

    // ----- task limits (message boxes owned by the frame)
    bool CanAddTasks(CServer* server, int count) override;
    bool CanStartTaskV1(CServer* server) override;
    bool CanStartTaskV2(CServer* server) override;
    void ExpectFirstList() override { m_bFirstListTaken = false; }

    // ----- selection messages
    void OnJobSelected(int row);
    int OnQuerySelectedJob();

    // ----- the BT search: its start, its timer and its steps
    CSearchCommands& Search() { return m_Search; }

    // ----- the task list that shows, which the frame tells as it switches its list frames; the
    // commands read its rows here
    void ShowTaskList(CJobListModel* list) { m_pShownList = list; }
    CJobListModel* GetShownTaskList() const { return m_pShownList; }

    // ----- state the frame's commands and dialogs use
    CSvrTreeModel& GetTreeModel() { return m_Tree; }
    // The dialogs the frame's flows show.
    IDialogs& Dialogs() { return m_Dialogs; }
    bool IsBusy() const { return m_nBusy > 0; }
    void SetBusy(bool busy) override;
    const wxString& GetUpdateLink() const { return m_strUpdateLink; }
    // True while a dialog is open over the frame, including the core's own wait dialogs and
    // prompts.
    bool IsModalDialogOpen() override;
    // What the frame's command classes work with; a core stands for its parts where a command
    // class is made.
    const FrameParts& Parts() const { return m_Parts; }
    operator const FrameParts&() const { return m_Parts; }

private:
    class BusyScope;

    // ISessionEvents: the frame's answers to its session.
    void OnConnected(bool first) override;
    void OnConnectionLost() override;
    // A reconnection found no server program listening: it is started as at the frame's start.
    void OnNoServerListening();

    // IReplyData: the frame's own data steps of its reply rules.
    CServer* FindNas(const wxString& host, int port) override;
    void TakeNasList(const ReplyInput& in) override;
    void RenameNas(const ReplyInput& in) override;
    void SearchAnswered(const ReplyInput& in) override;
    void UpdateChecked(const ReplyInput& in) override;

    IFrameView& m_View;
    IServerLink& m_Link;
    ITimerHost& m_Timers;
    IDialogs& m_Dialogs;
    IMessagePoster& m_Poster;
    CMorvaneRegistry& m_Settings;

    CClientSession m_Session;

    // Server-list replies are read here only when the link's reader did not read them.
    CServerArray m_ServerList;
    CSvrTreeModel m_Tree;
    const FrameParts m_Parts{m_Session, m_Tree, m_Dialogs, *this};
    CSearchCommands m_Search;
    CJobListModel* m_pShownList = nullptr;

    // A task of a NAS (its host and port, its id).
    struct TaskOf {
        wxString host;
        int port = 0;
        int taskId = -1;
        bool operator==(const TaskOf& o) const
        {
            return taskId == o.taskId && IsSameNas(host, port, o.host, o.port);
        }
    };
    // The files of the last task selected: asked for (Loading), answered (Listed: the copy has
    // them with the NAS list read after the answer), or refused (Failed).
    TaskOf m_FilesTask;
    DetailFiles m_eFiles = DetailFiles::Listed;
    // The files were answered for: they show with the next NAS list taken.
    bool m_bFilesDue = false;
    // The detail query of `task` was answered with `failed`.
    void OnFilesAnswered(const TaskOf& task, bool failed);
    // Shows the detail of `task` again when it is the one the list shows.
    void ShowFilesOf(const TaskOf& task);

    int m_nBusy = 0;
    int m_nPromptDepth = 0;
    // Lives as long as the core: the prompts' next step, posted, finds out whether it still is.
    const std::shared_ptr<const bool> m_pAlive = std::make_shared<const bool>(true);
    // The program's first NAS list was taken (an empty one offers to add a NAS).
    bool m_bFirstListTaken = false;
    wxString m_strUpdateLink;
    bool m_bNoServerPromptDue = false;
    IServerProgram* m_pServerProgram = nullptr;
    // A copy of the server program that ended at once is told once until a connection is made;
    // the text waits here while a dialog is open.
    bool m_bServerFailureTold = false;
    // The status bar says the server program serves ten programs already: it stays said through
    // the next attempts, each of which connects before it is turned away, until a NAS list comes.
    bool m_bServerFullShown = false;
    wxString m_strServerFailure;
};
