#pragma once
// The browser menu program's logic without its window: the NAS list as QueryServer2 reports it,
// the URL dialog's requests for share folders and site accounts, and the add-link flow that turns
// a link (or a numbered batch) into tasks on the NAS the user picks. The connection, the queue
// and its waits are the client session's, as in the GUI.
//
// The hidden window (CTrevloIEMenuExtDlg) owns one core and forwards its private messages and
// timers to it; the session's messages and its reconnect timer go on to the session, which calls
// back the core's answers (ISessionEvents) and runs each reply with the program's few reply rules
// and the completions its requests carry. Everything runs on the GUI thread; only the link's
// reader thread posts.
//
// Links arrive through AddUrl (the command line, or a later start handing its link over). A
// link that arrives while another one's flow runs waits for it: flows never nest, and every
// link is handled in the order it came.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/NasList.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Session/CommandQueue.h"
#include "App/Core/Session/LinkRequestEncoder.h"
#include "App/Core/Session/ReplyStore.h"
#include "BrowserMenu/Core/NotAddedLinks.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CServer;
class CServerArray;
class CUrlTaskDlgCore;

// The program's timers.
enum IEMenuExtTimer : int {
    IETIMER_RECONNECT = 4, // a connection attempt every kReconnectIntervalMs while not connected
    IETIMER_FIRST_CONNECT = 5, // how long a link waits for the first connection
    IETIMER_SETTLE = 6,        // asks again for the NAS list while its NAS are still connecting
    IETIMER_IDLE = 7,          // nothing left to do: another link may still come for a moment
};
// With nothing left to do and no box up, the program waits this long for another link.
inline constexpr uint32_t kIEIdleExitMs = 3000;
// A link given at start-up waits this long for the server program, which may just be starting.
inline constexpr uint32_t kIEFirstConnectMs = 15000;
// A server program that has just started lists its NAS before it has reached them: the list is
// asked for again this often, this many times, while none is usable and some is still connecting.
inline constexpr uint32_t kIESettleMs = 500;
inline constexpr int kIESettleRounds = 60;

// What the core asks of its window, besides the dialogs.
class IIEMenuExtUi {
public:
    virtual ~IIEMenuExtUi() = default;
    // The URL task dialog over its controller, modally; true on OK.
    virtual bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) = 0;
    // The user-interface language again, so that a choice made meanwhile in the GUI counts.
    virtual void ApplyLanguage() = 0;
    // A dialog or message box of the program is up: a help page's failure, say, is told however
    // late it comes, also once the link's dialog has closed.
    virtual bool IsBoxUp() = 0;
    // Nothing was left to do for kIEIdleExitMs (no flow runs, no link waits) and no box is up:
    // the program may end.
    virtual void OnIdle() = 0;
};

class CTrevloIEMenuExtCore final : public ITaskDialogHost,
                                   private ISessionEvents,
                                   private IReplyData {
public:
    CTrevloIEMenuExtCore(IServerLink& link, ITimerHost& timers, IDialogs& dialogs,
                         IMessagePoster& poster, IIEMenuExtUi& ui);
    ~CTrevloIEMenuExtCore() override;
    CTrevloIEMenuExtCore(const CTrevloIEMenuExtCore&) = delete;
    CTrevloIEMenuExtCore& operator=(const CTrevloIEMenuExtCore&) = delete;

    // ----- life of the window
    // The first connection attempt; on failure the reconnect timer runs.
    void OnInitDialog();
    // Drops the queue, closes the connection and stops the timers.
    void OnDestroy();
    // A private message; false when the core does not handle it.
    bool OnFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);
    bool OnTimer(int id);

    // ----- the automation method: hands a link to the program. Returns at once; the flow runs
    // from the message loop.
    void AddUrl(const wxString& link);
    // True while a flow runs or links wait.
    bool IsBusy() const { return m_bFlowRunning || !m_PendingLinks.empty(); }
    // Nothing is left to do: IIEMenuExtUi::OnIdle follows kIEIdleExitMs later, unless a link
    // comes first; while a box is up it follows once the last box has been closed, whenever it
    // came.
    void WaitIdle();
    // What was said of each link that was not added, in order, one text to a link: it is no link
    // a NAS can download, there was no server program or NAS to take it, the NAS refused it, the
    // user stopped the wait for it, or the program ended first. The user's Cancel in the link
    // dialog is no failure; anything else is, and the program then ends with a failure.
    const std::vector<wxString>& NotTaken() const { return m_NotTaken; }
    // The program is ending: the links still waiting are not added, nor is the one whose flow
    // runs once its dialogs have ended, nor any link that comes after.
    void EndFlows();

    // The server program could not be found or started at `path` (LaunchServerProgram): a link
    // that finds no server running is told so at once rather than after waiting for one.
    void SetServerProgramMissing(const wxString& path) { m_strMissingServer = path; }
    // Where the links not added for want of a connection are listed, one file to a box that
    // tells them (ListLinks): the user's own folder of the programs (PrepareUserDataFolder)
    // unless set otherwise; empty, with why, when there is none.
    using ListFolder = LinkListFolder;
    void SetListFolder(ListFolder folder) { m_ListFolder = std::move(folder); }

    // ----- connection
    CClientSession& Session() { return m_Session; }
    int GetConnectionState() const { return m_Session.GetConnectionState(); }
    bool IsConnected() const { return m_Session.IsConnected(); }
    uint32_t GetIpcPort() const { return m_Session.GetIpcPort(); }

    // ----- the NAS list
    // Sends QueryServer2 and runs a wait dialog until its reply was handled; false when it
    // ended without one (the user stopped it, the connection went, the request could not go).
    bool RefreshServersWithWait();
    // Takes the new list: the NAS stand in its order, those it lacks are removed.
    void MergeServerList(CServerArray& list) { m_Servers.Merge(list, NasListOrder::Reply); }
    int CountUsableServers() const;
    CServer* FindServer(const wxString& host, int port) { return m_Servers.Find(host, port); }

    // ----- the URL dialog's requests, each the result of its own reply (0 success, 6 when none
    // came).
    uint32_t GetShareFolders(const ServerRequest& request);
    uint32_t QueryAccounts(const ServerRequest& request);

    // ITaskDialogHost: the URL dialog offers the NAS of this list.
    bool HasServerList() override { return true; }
    int GetServerCount() override { return m_Servers.GetCount(); }
    CServer* GetServerAt(int index) override { return m_Servers.GetAt(index); }
    CServer* GetSelectedServer() override { return nullptr; }
    bool IsServerProgramConnected() override { return IsConnected(); }
    intptr_t RequestShareFolders(const wxString& host, int port) override;
    intptr_t RequestAccounts(const wxString& host, int port) override;

private:
    // ISessionEvents: the program's answers to its session.
    void OnConnected(bool first) override;
    void OnConnectionLost() override;
    // IReplyData: the share folders and accounts are kept as the GUI keeps them; the NAS list is
    // QueryServer2's.
    CServer* FindNas(const wxString& host, int port) override { return FindServer(host, port); }
    void TakeNasList(const ReplyInput& in) override;
    // A queue run of one request, its waits the window's children; the queue goes on after its
    // reply.
    RunOutcome RunOne(SendCmd_Info info);
    // Asks for the NAS list; true when the request went out. The list's wait waits for its reply.
    void SendListRequest(bool awaited);
    void OnAwaitedList(const std::shared_ptr<ReplySlot>& slot, const ReplyInput& in);
    bool ListIsSettling() const;
    // The message of an add-task reply that failed, whose refusal is kept for the link's line; the
    // user's choice.
    int ShowAddTaskFailure(const ReplyInput& in);

    void OnAddUrlRequest();
    void RunAddUrl(const wxString& link);
    bool WaitForFirstConnection();
    void RunAddLinkFlow(const wxString& link);
    void SendLinks(const CUrlTaskDlgCore& dialog);
    // Tells that the add request of `link` ended with `end` and did not add it: the NAS's
    // refusal, no connection to send it on, a connection lost after it had gone out, or a stopped
    // wait (after both of which the NAS may still add it). Unless `named`, a link the connection
    // kept from the NAS is named in the box that tells it, and `named` set.
    void TellAddFailed(const wxString& link, RequestEnd end, bool& named);
    void ShowMessage(const wxString& text);
    void TellLinkNotTaken(const wxString& text);
    // `link` was not added: `said` is noted (and shown with `show`); once the program is ending,
    // that is what is noted instead, and nothing is shown.
    void TellNotAdded(const wxString& link, const wxString& said, bool show);
    // `link` was not added for want of a connection to the server program: the user is told
    // once the links that wait are done (TellUnconnected), in one box for all such links.
    void TellNotConnected(const wxString& link);
    // The connection went while the dialog of `link` was up, or before its request could go:
    // nothing was sent, and that box names it, the link the user was adding.
    void TellLostWhileAdding(const wxString& link);
    // The connection went after the add request of `link` had gone out: it may not have been
    // added, and is told in that same box.
    void TellLostInFlight(const wxString& link);
    // The box for the links not added for want of a connection since the last one: the way this
    // program tells it, which of them may have been added all the same, and for more than one
    // link how many and the file that lists them.
    void TellUnconnected();

    ITimerHost& m_Timers;
    IDialogs& m_Dialogs;
    IMessagePoster& m_Poster;
    IIEMenuExtUi& m_Ui;

    CClientSession m_Session;
    bool m_bFirstConnectOver = false;

    CNasList m_Servers;
    // The refresh waiting for its list, and how often it may still ask again.
    std::shared_ptr<ReplySlot> m_pListSlot;
    int m_nSettleRounds = 0;

    std::deque<wxString> m_PendingLinks;
    std::vector<wxString> m_NotTaken;
    // Links not added for want of a connection, not told yet: each is counted and listed, and
    // named when it is one of these.
    struct UnconnectedLink {
        wxString link;
        // Its request had gone out when the connection went, so it may have been added.
        bool sent = false;
        // The user was adding it (its dialog was up, or its request about to go) when the
        // connection went.
        bool whileAdding = false;
    };
    std::vector<UnconnectedLink> m_Unconnected;
    wxString m_strMissingServer;
    ListFolder m_ListFolder;
    bool m_bFlowRunning = false;
    bool m_bFlowPosted = false;
    bool m_bEnding = false;
    // What the last add request's refusal said; empty when it was not refused.
    wxString m_strAddRefusal;
};
