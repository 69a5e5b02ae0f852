#pragma once
// The owner of everything that lives for the server program's whole run: the IPC server, the
// vendor key, the debug log and the identity of the GUI program's connection. There is no
// window: the main thread's message loop plays the window's part, and every connection event
// and log line is posted to it.
#include "Common/IpcArg.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Service/DebugLog.h"
#include "TrevloServer/Service/IpcServer.h"
#include "TrevloServer/Service/NasListStore.h"
#include "platform/MessageLoop.h"

#include <wx/string.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

class CMorvaneRegistry;
struct IpcAnswer;

// What a reply to a command that changed the NAS list carries when the list could not be saved:
// the result is OperationFailed, and after the reply's shape come the system's error number
// under IPCKEY_DETAIL (left out when the shape has that key, which the caller then fills with
// it) and the settings file under IPCKEY_ERROR_TEXT. Nothing when the save went well.
std::vector<IpcArg> UnsavedListArgs(const NasListSaveResult& saved, bool shapeHasDetail = false);

class CTrevloServerDlg {
public:
    // Serves one command of the local protocol: its answer, the IPC result code and the reply to
    // send. The command handlers sit above this class and reach it; the program hands them in
    // before serving (SetCommandRunner), so this class never includes them.
    using CommandRunner = IpcAnswer (*)(CTrevloServerDlg& dlg, const CIPCCmd& message,
                                        CSocketManager* slot);

    CTrevloServerDlg(trevlo::MessageLoop& loop, CMorvaneRegistry& store);
    ~CTrevloServerDlg();
    CTrevloServerDlg(const CTrevloServerDlg&) = delete;
    CTrevloServerDlg& operator=(const CTrevloServerDlg&) = delete;

    void SetCommandRunner(CommandRunner runner) { m_RunCommand = runner; }
    // Starts serving; false when no port could be bound (the close is then already posted).
    bool OnInitDialog();
    // Runs the message loop until the program closes; the shutdown order has run on return.
    void RunModal();
    // Asks the loop to close the program; callable from any thread or a signal watcher.
    void RequestClose();
    // The shutdown order; runs on the loop.
    void DestroyWindow();
    // After the shutdown order: a NAS's worker that had not ended within the wait still runs,
    // so the program must end without tearing down what it may reach.
    bool WorkerLeftRunning() const { return m_bWorkerLeftRunning; }

    // Logs one line; callable from any thread. Nothing is formatted unless logging is on.
    template <typename... Args>
    static void DebugPrint(CTrevloServerDlg* dlg, const wxString& format, Args... args)
    {
        if (DebugMode == 0 || !dlg)
            return;
        dlg->PostLogLine(wxString::Format(format, args...));
    }
    void PostLogLine(const wxString& line);
    // On the loop: the list (mode 1, also written to standard error) or the file (mode 2).
    void OnServerLogLine(const wxString& time, const wxString& line);

    static void OnRecieveCallback(void* context, CSocketManager* slot, OwnedIpcCmd message);
    static int OnConnectionStateCallback(void* context, CSocketManager* slot, int event);
    void OnServerConnEvent(CSocketManager* slot, int event);

    uint32_t GetVendorKey() const { return m_dwVendorKey; }
    uint32_t GetListenPort() const { return m_dwListenPort; }
    const wxString& GetLogFile() const { return m_strLogFile; }
    CTrevloIpcServer& GetIpcServer() { return m_IpcServer; }
    CMorvaneRegistry& GetStore() { return m_Store; }
    // The rows of the log list, newest first (mode 1).
    const std::deque<std::pair<wxString, wxString>>& GetLogRows() const { return m_LogList; }

    CSvrNodeBaseArray& GetNodeArray() { return m_NodeArray; }
    // Raised when the program begins to end; every wait of a request that is not a node's (whose
    // own flags the nodes' end raises) looks at it.
    const std::atomic<bool>& GetStopFlag() const { return m_bShutdown; }
    // The node log: writes a node's line into the program's log (any thread).
    static void NodeLog(void* context, const wxString& line);
    // A line the user must see whether or not logging is on: on standard error, and in the log.
    static void WarnLog(void* context, const wxString& line);
    // The NAS list in the settings store: loaded at start, saved after every change. A save that
    // fails is logged as a warning, with the reason.
    void LoadNasList();
    NasListSaveResult SaveNasList();
    // A node made for the list put in and the list saved, or on a failed save taken out again
    // (CNasListStore::AddAndSave); the failure logged as SaveNasList logs it.
    NasListSaveResult AddToNasList(const CSvrNodeBaseArray::NodePtr& node, int& code,
                                   bool& inserted);
    // A node taken out of the list once the list saved without it stands
    // (CNasListStore::RemoveAndSave); the failure logged as SaveNasList logs it.
    NasListSaveResult RemoveFromNasList(const CSvrNodeBaseArray::NodePtr& node, bool& removed)
    {
        return TellUnsaved(m_NasList.RemoveAndSave(node, removed));
    }
    // A NAS's edited node put in its place once the list saved with it stands
    // (CNasListStore::ReplaceAndSave); the failure logged as SaveNasList logs it.
    NasListSaveResult ReplaceInNasList(const CSvrNodeBaseArray::NodePtr& old,
                                       const CSvrNodeBaseArray::NodePtr& fresh, int& code)
    {
        return TellUnsaved(m_NasList.ReplaceAndSave(old, fresh, code));
    }
    CNasListStore& GetNasList() { return m_NasList; }

    // The connection over which the GUI program announced itself, or none.
    void SetGuiConnection(CSocketManager* slot) { m_pGuiConnection = slot; }
    CSocketManager* GetGuiConnection() const { return m_pGuiConnection.load(); }

private:
    // Runs one request on its connection's reader and answers it: the reader reads the
    // connection's next request only after this reply went out, so a client gets its replies in
    // the order it asked and the connection holds one request in memory at a time (what that
    // costs: see IpcServer.h).
    void RunRequest(CSocketManager* slot, const CIPCCmd& message);
    void ScheduleListenRetry();
    NasListSaveResult TellUnsaved(const NasListSaveResult& saved);
    // With the log file on: one line on standard error that it cannot be written, and why.
    void TellLogUnusable(const wxString& why);

    trevlo::MessageLoop& m_Loop;
    CMorvaneRegistry& m_Store;
    std::deque<std::pair<wxString, wxString>> m_LogList;
    CSvrNodeBaseArray m_NodeArray;
    CNasListStore m_NasList;
    uint32_t m_dwVendorKey;
    CTrevloIpcServer m_IpcServer;
    uint32_t m_dwListenPort = 0;
    std::mutex m_hLogMutex;
    std::atomic<bool> m_bShutdown{false};
    wxString m_strLogFile;
    bool m_bLogUnusableTold = false; // on the loop's thread
    std::atomic<CSocketManager*> m_pGuiConnection{nullptr};
    bool m_bDestroyed = false;
    bool m_bWorkerLeftRunning = false;
    CommandRunner m_RunCommand = nullptr;
};
