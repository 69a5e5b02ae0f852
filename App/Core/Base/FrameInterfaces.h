#pragma once
// The seams between the GUI logic (CMainFrameCore) and everything around it: the window system
// (the frame and its views, modal dialogs, timers, the GUI thread's message queue) and the
// connection to the server program. The widget layer implements them with wxWidgets; tests
// implement them with a virtual clock, a scripted server and recorded dialogs.
#include "Common/IPCCmd.h"
#include "Common/Server.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class CServer;
enum class DetailFiles; // App/Core/TaskList/JobRowData.h

// The GUI thread's queue of private messages (PostMessage to the main frame).
class IMessagePoster {
public:
    virtual ~IMessagePoster() = default;
    // Any thread. Queues the message; the GUI thread later hands it to
    // CMainFrameCore::OnFrameMessage. False when the queue takes no more messages (the caller
    // then still owns what lParam points to).
    virtual bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Any thread. Queues `call`, which the GUI thread later runs itself (while the frame is not
    // closed); false when the queue takes no more. A part of the logic posts its own work so.
    virtual bool PostCall(std::function<void()> call) = 0;
};

// The connection to the server program. Its reader thread keeps each received reply for the GUI
// thread and posts WM_TRV_IPC_RECEIVED (wParam the connection's number) for it to take it
// (TakeReply); a lost connection is posted as WM_TRV_IPC_DISCONNECTED, both through the
// IMessagePoster the link was given. Everything else is called on the GUI thread.
class IServerLink {
public:
    virtual ~IServerLink() = default;
    // Keeps the port and the vendor key for the next Connect.
    virtual void Start(uint32_t port, uint32_t vendorKey) = 0;
    // One connection attempt; true when connected.
    virtual bool Connect() = 0;
    // Closes the connection; nothing more is posted for it.
    virtual void Stop() = 0;
    // Sends one built request whole; false when it could not be sent.
    virtual bool Send(const CIPCCmd& request) = 0;
    // The oldest reply the reader kept, for a post of WM_TRV_IPC_RECEIVED with `connection`;
    // null when nothing is kept or the post came from an earlier connection (whose replies are
    // dropped).
    virtual OwnedIpcCmd TakeReply(uintptr_t connection) = 0;
    // The server list that the connection's reader read from a taken QueryServer reply, whole,
    // with ReadServerList's answer in read; null when it was not read there (the caller then
    // reads the reply itself).
    virtual std::unique_ptr<CServerArray> TakeServerList(const CIPCCmd& /*reply*/, int& /*read*/)
    {
        return nullptr;
    }
    // Hands a taken list back, holding what the server tree gave it in exchange, for the next
    // reply to be read into.
    virtual void GiveBackServerList(std::unique_ptr<CServerArray> /*list*/) {}
};

// The frame's timers (SetTimer / KillTimer). A timer repeats until stopped; starting a running
// timer restarts it with the new interval. Expiry calls CMainFrameCore::OnTimer on the GUI
// thread.
class ITimerHost {
public:
    virtual ~ITimerHost() = default;
    virtual void StartTimer(int id, uint32_t intervalMs) = 0;
    virtual void StopTimer(int id) = 0;
};

// The wait dialog (CWaitDlg). A command's wait is shown without a loop of its own (Show): the
// loop it came from goes on handling messages and timers, so replies arrive and end the wait.
class IWaitDialog {
public:
    virtual ~IWaitDialog() = default;
    // Shows the wait over its parent, which takes no input while it shows, and returns at once.
    // `ended` hears, from the loop, the first end asked for: the user's Stop (WAIT_END_CANCEL),
    // the time limit's (WAIT_END_ADD_NAS_TIMEOUT) or a PostClose's code.
    virtual void Show(std::function<void(int)> ended) = 0;
    // Takes a shown wait down: what it waited for has ended with `code`.
    virtual void Close(int code) = 0;
    // Posts WM_TRV_CLOSE_WAIT with the code (WAIT_END_OK, WAIT_END_CANCEL) to the dialog.
    virtual void PostClose(int code) = 0;
    // The add-NAS command's limit: the wait ends by itself after 15 s with
    // WAIT_END_ADD_NAS_TIMEOUT.
    virtual void SetAddNasTimeLimit() {}
    // The awaited reply came: the limit is over, however long what the reply shows stays open.
    virtual void EndTimeLimit() {}
};

// Whose child a wait dialog is.
enum class WaitParent { None, Frame, Requester };

// The requesting dialog that owns a wait dialog for WaitParent::Requester. Only the window side
// knows what it is (App/Toolkit/WaitAndErrorDialogs.h converts); the core passes it along.
struct WaitOwner;

enum class BoxIcon { None, Error, Warning, Question, Information };
enum class BoxButtons { Ok, OkCancel };

// What a message box or the error dialog returns.
constexpr int kDialogOk = 1; // OK, or "Skip" in the error dialog
constexpr int kDialogCancel = 2;

// What the login password dialog (CConfirmPasswdDlg) returns on OK.
struct PasswordEntry {
    wxString strUser;
    wxString strPassword;
    bool bRemember = false;
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A wait dialog, not shown yet; `requester` is the requesting dialog for WaitParent::Requester
    // (as the frame request handed it over), otherwise null.
    virtual std::unique_ptr<IWaitDialog> CreateWaitDialog(WaitParent parent,
                                                          WaitOwner* requester) = 0;
    // A message box owned by `owner` (the running wait dialog) or, when null, by the frame. An
    // empty title means the application's name. kDialogOk or kDialogCancel.
    virtual int ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                               BoxIcon icon, BoxButtons buttons) = 0;
    // The error dialog (CErrorMessageDlg) with "Skip" and "Cancel"; an empty title shows none.
    virtual int ShowErrorDialog(IWaitDialog* owner, const wxString& message,
                                const wxString& title) = 0;
    // The login password dialog for a NAS, owned by the frame; true on OK.
    virtual bool ConfirmPassword(const CServer& server, PasswordEntry& entry) = 0;
    // The no-NAS dialog (CNoServerDlg) owned by the frame; true on OK.
    virtual bool ShowNoServerDialog() = 0;
};

// The panes of the frame's status bar, in their order.
enum class StatusPane : int {
    Message,        // the connection's state
    PauseTime,      // the selected NAS's remaining pause time
    TransferTotals, // the selected NAS's transfer totals
    FirstLock,      // the keyboard's lock indicators, one pane each from here
};

// What the core asks of the frame window and its views.
class IFrameView {
public:
    virtual ~IFrameView() = default;
    // CMainFrame::IsModalDialogOpen: a dialog other than the drop area is open over the frame.
    virtual bool IsModalDialogOpen() = 0;
    // Writes a status bar pane.
    virtual void SetStatusPaneText(StatusPane pane, const wxString& text) = 0;
    // A balloon on the tray icon (the newer-version note); false when the desktop could show
    // none.
    virtual bool ShowTrayBalloon(const wxString& title, const wxString& text) = 0;
    // The frame's Add-NAS command, after the no-NAS dialog's OK.
    virtual void RunAddServerCommand() = 0;
    // Opens a web page (an http or https link) in the desktop's browser.
    virtual void OpenWebLink(const wxString& link) = 0;

    // The task list in use (the one the tree's current category shows).
    // The focused row's task id, -1 when none.
    virtual int GetFocusedTaskId() = 0;
    // The focused row's task type (TASK_TYPE_*) of a generation 3.0 list; -1 when no list shows.
    virtual int32_t GetFocusedTaskType() = 0;
    virtual int GetSelectedTaskCount() = 0;
    // The task id of the first selected row, -1 when none.
    virtual int GetFirstSelectedTaskId() = 0;
    // The tree fills the task detail pane from its copy (CSvrTreeView::ShowTaskDetail and
    // CSvrTreeView::ShowHttpTaskDetail).
    // `files`: what the Files tab says while the copy holds none of the task's files.
    virtual void ShowTaskDetail(int taskId, DetailFiles files) = 0;
    virtual void ShowHttpTaskDetail(int taskId) = 0;
};
