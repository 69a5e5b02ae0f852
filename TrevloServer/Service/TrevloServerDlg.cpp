#include "TrevloServer/Service/TrevloServerDlg.h"

#include "Common/MorvaneRegistry.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Node/NodeStateRecord.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "platform/Tick.h"

#include <cstdio>
#include <cstring>
#include <sys/uio.h>
#include <variant>
#include <vector>

namespace {
constexpr uint32_t kListenRetryMs = 1000;
// How long the end waits for every NAS's worker together.
constexpr uint32_t kEndWaitMs = 5000;
} // namespace

CTrevloServerDlg::CTrevloServerDlg(trevlo::MessageLoop& loop, CMorvaneRegistry& store)
    : m_Loop(loop), m_Store(store), m_NasList(store, m_NodeArray), m_dwVendorKey(ReadVendorKey())
{
    m_NodeArray.SetPinStore(m_NasList.GetPinStore());
    // A certificate pinned at a NAS's first handshake is saved at once, so a crash never lets
    // another certificate be trusted afresh. The save runs on the loop: the handshake's thread
    // may hold its node's lock, which a save takes for every node.
    m_NasList.GetPinStore()->SetChangeCallback([this] {
        std::lock_guard lock(m_hLogMutex);
        if (!m_bShutdown)
            m_Loop.Post([this] {
                if (!m_bDestroyed)
                    SaveNasList();
            });
    });
    // The folder is made whether or not a log is written.
    wxString why;
    wxString folder = PrepareUserDataFolder(&why);
    if (!folder.empty())
        m_strLogFile = folder + "/TrevloServer.log";
    else if (DebugMode == 2)
        TellLogUnusable(why);
}

void CTrevloServerDlg::TellLogUnusable(const wxString& why)
{
    // Once: a log that cannot be written would otherwise say so at every line.
    if (m_bLogUnusableTold)
        return;
    m_bLogUnusableTold = true;
    std::fprintf(stderr, "TrevloServer: the log could not be opened: %s\n", why.utf8_str().data());
    std::fflush(stderr);
}

CTrevloServerDlg::~CTrevloServerDlg()
{
    if (!m_bDestroyed)
        DestroyWindow();
}

std::vector<IpcArg> UnsavedListArgs(const NasListSaveResult& saved, bool shapeHasDetail)
{
    std::vector<IpcArg> args;
    if (saved)
        return args;
    if (!shapeHasDetail)
        args.push_back(IpcArg::U(IPCKEY_DETAIL, static_cast<uint32_t>(saved.error)));
    args.push_back(IpcArg::S(IPCKEY_ERROR_TEXT, wxString::FromUTF8(saved.path)));
    return args;
}

void CTrevloServerDlg::LoadNasList()
{
    m_NasList.LoadNasList(&CTrevloServerDlg::NodeLog, this, &CTrevloServerDlg::WarnLog);
}

NasListSaveResult CTrevloServerDlg::SaveNasList() { return TellUnsaved(m_NasList.SaveNasList()); }

NasListSaveResult CTrevloServerDlg::AddToNasList(const CSvrNodeBaseArray::NodePtr& node, int& code,
                                                 bool& inserted)
{
    return TellUnsaved(m_NasList.AddAndSave(node, code, inserted));
}

NasListSaveResult CTrevloServerDlg::TellUnsaved(const NasListSaveResult& saved)
{
    if (!saved)
        WarnLog(this, wxString::Format("CTrevloServerDlg::SaveNasList: the NAS list could not be "
                                       "saved in %s: %s",
                                       wxString::FromUTF8(saved.path),
                                       wxString::FromUTF8(std::strerror(saved.error))));
    return saved;
}

void CTrevloServerDlg::WarnLog(void* context, const wxString& line)
{
    // With /DEBUG the log list writes every line to standard error already.
    if (DebugMode != 1) {
        std::fprintf(stderr, "TrevloServer: %s\n", line.utf8_str().data());
        std::fflush(stderr);
    }
    DebugPrint(static_cast<CTrevloServerDlg*>(context), "%s", line);
}

void CTrevloServerDlg::NodeLog(void* context, const wxString& line)
{
    DebugPrint(static_cast<CTrevloServerDlg*>(context), "%s", line);
}

bool CTrevloServerDlg::OnInitDialog()
{
    LoadNasList();
    m_IpcServer.SetConnectionCallback(&CTrevloServerDlg::OnConnectionStateCallback, this);
    m_IpcServer.SetReceiveCallback(&CTrevloServerDlg::OnRecieveCallback, this);
    m_IpcServer.Start(kIpcFirstPort, m_dwVendorKey);
    uint32_t port = 0;
    if (!m_IpcServer.Listen(port)) {
        DebugPrint(this, "CTrevloServerDlg::OnInitDialog: no free port from %u to %u",
                   kIpcFirstPort, kIpcFirstPort + kIpcPortCount - 1);
        RequestClose();
        return false;
    }
    m_dwListenPort = port;
    m_Store.WriteInt("", "SocketPort", port);
    DebugPrint(this, "CTrevloServerDlg::OnInitDialog: listening on port %u", port);
    return true;
}

void CTrevloServerDlg::RunModal()
{
    m_Loop.Run();
    if (!m_bDestroyed)
        DestroyWindow();
}

void CTrevloServerDlg::RequestClose()
{
    m_Loop.Post([this] { DestroyWindow(); });
}

void CTrevloServerDlg::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    {
        // Holding the log mutex while the flag goes up means no writer is between its check
        // and its post: every line posted before is handled just below, none after.
        std::lock_guard lock(m_hLogMutex);
        m_bShutdown = true;
    }
    m_Loop.ProcessPending();
    // The nodes first: a connection's reader may be waiting on a NAS in a request, and joining
    // it must not wait for that NAS. Stopped nodes end their requests within a wait slice; one
    // reading a large reply ends after it, and the program does not wait for that long: told to
    // end, it ends within seconds, its list saved.
    // What the workers' replies hold goes with the process: given back block by block, it
    // held the end past its second.
    KeepReplyMemoryToExit(true);
    m_bWorkerLeftRunning = !m_NodeArray.EndAll(kEndWaitMs);
    // Then every connection is shut down before any reader is joined, so a reply that a client
    // does not take holds the end no longer than the others.
    m_IpcServer.BeginStop();
    m_IpcServer.Stop();
    // The pins made until now go with the list saved here.
    m_NasList.GetPinStore()->SetChangeCallback(nullptr);
    SaveNasList();
    m_Loop.Quit();
}

void CTrevloServerDlg::PostLogLine(const wxString& line)
{
    std::lock_guard lock(m_hLogMutex);
    if (m_bShutdown)
        return;
    wxString time = LogTimeStamp();
    wxString text = CutLogLine(line);
    m_Loop.Post([this, time, text] { OnServerLogLine(time, text); });
}

void CTrevloServerDlg::OnServerLogLine(const wxString& time, const wxString& line)
{
    if (DebugMode == 1) {
        while (m_LogList.size() >= kLogListRows)
            m_LogList.pop_back();
        m_LogList.emplace_front(time, line);
        std::fprintf(stderr, "%s  %s\n", time.utf8_str().data(), line.utf8_str().data());
        std::fflush(stderr);
    } else if (DebugMode == 2 && !m_strLogFile.empty()) {
        int error = 0;
        if (!WriteLogFileLine(m_strLogFile, wxString::Format("[%s] %s", time, line), &error))
            TellLogUnusable(m_strLogFile + ": " + wxString::FromUTF8(std::strerror(error)));
    }
}

void CTrevloServerDlg::OnRecieveCallback(void* context, CSocketManager* slot, OwnedIpcCmd message)
{
    auto* self = static_cast<CTrevloServerDlg*>(context);
    if (!self || !slot || !message)
        return;
    if (message->GetVendorKey() != self->m_dwVendorKey) {
        DebugPrint(self,
                   "CTrevloServerDlg::OnRecieveCallback: Recieve command[%s] but vendor key does "
                   "not match[0x%x]...",
                   IpcCommandName(*message), message->GetVendorKey());
        return;
    }
    // Each request as its connection's reader takes it, before it runs: one that is held shows
    // here at once, with the client's end of its connection.
    if (DebugMode != 0)
        DebugPrint(self, "CTrevloServerDlg::OnRecieveCallback: Connection[%u] read command[%s]",
                   static_cast<unsigned>(slot->GetPeerPort()), IpcCommandName(*message));
    self->RunRequest(slot, *message);
}

void CTrevloServerDlg::RunRequest(CSocketManager* slot, const CIPCCmd& message)
{
    uint32_t t0 = trevlo::GetTickMs();
    IpcAnswer answer = m_RunCommand ? m_RunCommand(*this, message, slot)
                                    : IpcAnswer{IPCRESULT_OPERATION_FAILED, CIPCCmd()};
    uint32_t t1 = trevlo::GetTickMs();
    if (m_bShutdown) {
        // The program is ending and has cut its NAS requests short: a failure here would tell
        // the client the NAS refused what it may still carry out. The connection ends unanswered
        // instead, which the client tells as a request that may not have been carried out.
        DebugPrint(this, "CTrevloServerDlg::RunRequest: %s ended unanswered by the program's end",
                   IpcCommandName(message));
        return;
    }
    if (const auto* pieces = std::get_if<ServerListReply>(&answer.reply)) {
        std::vector<iovec> parts = pieces->Pieces();
        m_IpcServer.SendPieces(slot, parts.data(), parts.size());
        DebugPrint(this,
                   "CTrevloServerDlg::RunRequest: a server list of %llu bytes; the nodes' "
                   "records hold %llu bytes",
                   static_cast<unsigned long long>(pieces->Size()),
                   static_cast<unsigned long long>(StateRecordBudget().Held()));
    } else if (const CIPCCmd& whole = std::get<CIPCCmd>(answer.reply); whole.IsComplete()) {
        m_IpcServer.Send(slot, whole.GetBuffer(), whole.GetUsed());
    } else {
        // A reply that could not be built is still one the client waits for: the failure in the
        // command's shape, or, when not even that can be had, the end of the connection, so
        // that no request of it waits for ever.
        if (answer.result == IPCRESULT_SUCCESS)
            answer.result = IPCRESULT_MEMORY_ERROR;
        CIPCCmd failure;
        const bool told = BuildFailureReply(failure, m_dwVendorKey, message, answer.result);
        WarnLog(this, wxString::Format("CTrevloServerDlg::RunRequest: the reply to %s could not "
                                       "be built; %s",
                                       IpcCommandName(message),
                                       told ? "answered " + IpcResultName(answer.result)
                                            : wxString("the connection is ended")));
        if (told)
            m_IpcServer.Send(slot, failure.GetBuffer(), failure.GetUsed());
        else if (slot)
            slot->ShutdownSocket();
    }
    uint32_t t2 = trevlo::GetTickMs();
    DebugPrint(this,
               "CTrevloServerDlg::OnRecieveCallback: Recieve command[%s] and run result[%s] and "
               "Time[%d:%d]",
               IpcCommandName(message), IpcResultName(answer.result), static_cast<int>(t1 - t0),
               static_cast<int>(t2 - t1));
}

int CTrevloServerDlg::OnConnectionStateCallback(void* context, CSocketManager* slot, int event)
{
    auto* self = static_cast<CTrevloServerDlg*>(context);
    if (!self)
        return 0;
    switch (event) {
    case SOCKEVT_ACCEPTED: DebugPrint(self, "Connection Established"); break;
    case SOCKEVT_ACCEPT_FAILED: DebugPrint(self, "Connection Failed"); break;
    case SOCKEVT_LOST: {
        DebugPrint(self, "Connection Abandonned");
        // The reader reports this after its last request was answered, so nothing of this
        // connection runs any more.
        CSocketManager* expected = slot;
        if (self->m_pGuiConnection.compare_exchange_strong(expected, nullptr))
            // The GUI program's connection went away: the nodes stop polling for it.
            self->m_NodeArray.ResetClientConnected();
        break;
    }
    default: break;
    }
    self->m_Loop.Post([self, slot, event] { self->OnServerConnEvent(slot, event); });
    return 0;
}

void CTrevloServerDlg::OnServerConnEvent(CSocketManager* slot, int event)
{
    if (!slot || m_bDestroyed)
        return;
    if (m_IpcServer.HandleConnectionEvent(event, slot))
        ScheduleListenRetry();
}

void CTrevloServerDlg::ScheduleListenRetry()
{
    // Accept failed or no reader could be started: try again after a pause, for as long as it
    // takes, so a passing shortage (of descriptors, say) does not leave the program deaf. The
    // listening socket stays, so the port, and the recorded "SocketPort", never change.
    m_Loop.PostDelayed(kListenRetryMs, [this] {
        uint32_t port = 0;
        if (m_bDestroyed || m_IpcServer.GetListenSlot())
            return;
        if (!m_IpcServer.ResumeListening(port)) {
            DebugPrint(this, "CTrevloServerDlg: listening again failed");
            ScheduleListenRetry();
        }
    });
}
