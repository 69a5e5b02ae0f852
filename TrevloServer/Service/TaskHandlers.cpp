// The task commands. Each reads its arguments, finds its NAS, runs the node operation on this
// connection's thread and answers in its reply shape, also when an argument was missing or the
// NAS is unknown.
#include "TrevloServer/Service/TaskHandlers.h"

#include "TrevloServer/Node/ServerBTFileInfoArray.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/Tick.h"
#include "platform/Utf16.h"

#include <mutex>
#include <vector>

namespace {

constexpr uint32_t KEY_USER = 3;
constexpr uint32_t KEY_PASSWORD = 4;
constexpr uint32_t KEY_SAVE_PASSWORD = 5;
constexpr uint32_t KEY_ECHO = 6;
constexpr uint32_t KEY_WAKE = 9;
constexpr uint32_t KEY_MOVE_FOLDER = 80;
constexpr uint32_t KEY_TORRENT_PATH = 81;
constexpr uint32_t KEY_UNUSED_TEXT = 82;
constexpr uint32_t KEY_LIST = 83;
constexpr uint32_t KEY_TASK = 84;
constexpr uint32_t KEY_DELETE_FILE = 85;
constexpr uint32_t KEY_URL = 88;
constexpr uint32_t KEY_SAVE_TO = 89;
constexpr uint32_t KEY_LINK_USER = 90;
constexpr uint32_t KEY_LINK_PASSWORD = 91;
constexpr uint32_t KEY_LINK_OPERATION = 92;
constexpr uint32_t KEY_ACCOUNT_ID = 93;
constexpr uint32_t KEY_ENCLOSURE = 94;
constexpr uint32_t KEY_FEED_ID = 98;
constexpr uint32_t KEY_FILE_INDEX = 105;
constexpr uint32_t KEY_FILE_CHECKED = 106;
constexpr uint32_t KEY_CLIENT_TICK = 107;
constexpr uint32_t KEY_FILE_NAME = 109;
constexpr uint32_t KEY_CHECKED_LIST = 110;
constexpr uint32_t KEY_UNCHECKED_LIST = 111;
constexpr uint32_t KEY_SHOW_TORRENT = 112;

// A detail request older than this is dropped: the client has moved on.
constexpr uint32_t kDetailMaxAgeMs = 3000;

// The NAS's error code as it travels in R2.
uint32_t Detail(int errCode) { return static_cast<uint32_t>(errCode); }

// A fresh cycle of this node, without opening any gate.
void RefreshNodeAndWait(CSvrNodeBase& node) { node.WaitRefreshDone(node.RequestRefresh()); }

// A fixed text field of a record, up to its terminator.
template <size_t N> wxString FieldText(const char16_t (&field)[N])
{
    return trevlo::FromUtf16(field, N);
}

wxString VerbOf(uint32_t command)
{
    switch (command) {
    case IPCCMD_START_V1_TASK: return "restart";
    case IPCCMD_PAUSE_TASK: return "pause";
    case IPCCMD_STOP_TASK: return "stop";
    case IPCCMD_UP_TASK: return "up";
    case IPCCMD_DOWN_TASK: return "down";
    case IPCCMD_START_V2_TASK: return "resume";
    default: return wxString();
    }
}

} // namespace

uint32_t OnAddBTTask(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasTarget t;
    wxString path, unused, moveFolder;
    uint32_t showTorrent = 0;
    int err = 0;
    server::CBTFileInfoArray files;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_TORRENT_PATH, path);
            a.Text(KEY_UNUSED_TEXT, unused);
            a.Text(KEY_MOVE_FOLDER, moveFolder);
            a.UInt(KEY_SHOW_TORRENT, showTorrent);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.AddBTTask(path, moveFolder, showTorrent, files, &err));
        });
    std::vector<wxString> paths;
    paths.reserve(static_cast<size_t>(files.GetSize()));
    for (int i = 0; i < files.GetSize(); ++i)
        paths.push_back(FieldText(files.GetAt(i)->Path));
    return ReplyOutcome(BuildAddBTTaskReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                            Detail(err), FieldText(files.m_Detail.Name), paths),
                        result);
}

uint32_t OnAddV1HttpTask(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString url, saveTo, user, password;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_URL, url);
            a.Text(KEY_SAVE_TO, saveTo);
            a.Text(KEY_LINK_USER, user);
            a.Text(KEY_LINK_PASSWORD, password);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.AddLegacyHttpTask(url, saveTo, user, password, &err));
        });
    return ReplyOutcome(BuildErrorTextReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                            Detail(err), wxString()),
                        result);
}

uint32_t OnAddV2HttpTask(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString url, user, password, operation, errorText;
    uint32_t account = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_URL, url);
            a.Text(KEY_LINK_USER, user);
            a.Text(KEY_LINK_PASSWORD, password);
            a.Text(KEY_LINK_OPERATION, operation);
            a.UInt(KEY_ACCOUNT_ID, account);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.AddHttpTask(
                url, user, password, operation, static_cast<int32_t>(account), &err, errorText));
        });
    return ReplyOutcome(BuildErrorTextReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                            Detail(err), errorText),
                        result);
}

uint32_t OnEnableGMill(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                       CSocketManager*)
{
    NasTarget t;
    wxString user, password;
    uint32_t save = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_USER, user);
            a.Text(KEY_PASSWORD, password);
            a.UInt(KEY_SAVE_PASSWORD, save);
        },
        [&](CSvrNodeBase& node) {
            {
                std::lock_guard lock(node.m_csNode);
                node.m_bSavePassword = save ? 1 : 0;
            }
            int err = 0;
            const int nodeResult = node.EnableGMill(user, password, &err);
            if (nodeResult == NODE_RESULT_OK) {
                RefreshNodeAndWait(node);
                dlg.SaveNasList();
            }
            return IpcResultFromNode(nodeResult);
        });
    return ReplyOutcome(BuildResultReply(reply, dlg.GetVendorKey(), request.GetCommand(), result),
                        result);
}

uint32_t OnDelTask(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasTarget t;
    wxString list;
    uint32_t task = 0, deleteFile = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_LIST, list);
            a.UInt(KEY_TASK, task);
            a.UInt(KEY_DELETE_FILE, deleteFile);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.DelTask(list, SignedArg(task), deleteFile, &err));
        });
    return ReplyOutcome(BuildDelTaskReply(reply, dlg.GetVendorKey(), request.GetCommand(), result,
                                          Detail(err), task),
                        result);
}

uint32_t OnTaskOperation(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString echo, list;
    uint32_t task = 0;
    int err = 0;
    const wxString verb = VerbOf(request.GetCommand());
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_ECHO, echo);
            a.Text(KEY_LIST, list);
            a.UInt(KEY_TASK, task);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.OperationTask(verb, list, SignedArg(task), &err));
        });
    return ReplyOutcome(BuildTaskOperationReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                                result, Detail(err), echo, verb, task),
                        result);
}

uint32_t OnTaskDiagnosis(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString list, text;
    uint32_t task = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_LIST, list);
            a.UInt(KEY_TASK, task);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.QueryTaskDiagnosis(list, SignedArg(task), text));
        });
    return ReplyOutcome(
        BuildDiagnosisReply(reply, dlg.GetVendorKey(), request.GetCommand(), result, text), result);
}

uint32_t OnDownFeed(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    NasTarget t;
    wxString link;
    uint32_t feedId = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.Text(KEY_ENCLOSURE, link);
            a.UInt(KEY_FEED_ID, feedId);
        },
        [&](CSvrNodeBase& node) {
            const int32_t id = static_cast<int32_t>(feedId);
            wxString message;
            return IpcResultFromNode(node.GetVersion() == "3.0"
                                         ? node.DownloadFeedV3(link, id)
                                         : node.DownloadFeed(link, id, message, &err));
        });
    return ReplyOutcome(BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                               result, Detail(err)),
                        result);
}

uint32_t OnSetBTFileState(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                          CSocketManager*)
{
    NasTarget t;
    uint32_t task = 0, index = 0, checked = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_TASK, task);
            a.UInt(KEY_FILE_INDEX, index);
            a.UInt(KEY_FILE_CHECKED, checked);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(
                node.SetBTFileState(SignedArg(task), SignedArg(index), checked, &err));
        });
    return ReplyOutcome(BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                               result, Detail(err)),
                        result);
}

uint32_t OnQueryBTFiles(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                        CSocketManager*)
{
    NasTarget t;
    uint32_t task = 0, wake = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_TASK, task);
            a.UInt(KEY_WAKE, wake);
        },
        [&](CSvrNodeBase& node) {
            if (wake)
                RefreshNodeAndWait(node);
            return IpcResultFromNode(node.QueryBTFiles(SignedArg(task), &err));
        });
    return ReplyOutcome(BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                               result, Detail(err)),
                        result);
}

uint32_t OnQueryBTDetail(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager*)
{
    NasTarget t;
    wxString type;
    uint32_t task = 0, sentAt = 0;
    int err = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_TASK, task);
            a.Text(KEY_LIST, type);
            a.UInt(KEY_CLIENT_TICK, sentAt);
        },
        [&](CSvrNodeBase&) {
            // Both ticks count milliseconds since the machine started; unsigned subtraction
            // keeps the age right across the counter's wrap.
            if (trevlo::GetTickMs() - sentAt >= kDetailMaxAgeMs)
                return static_cast<uint32_t>(IPCRESULT_OPERATION_DROPPED);
            return IpcResultFromWrapper(
                dlg.GetNodeArray().QueryBTDetail(t.node, SignedArg(task), type, &err));
        });
    return ReplyOutcome(BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                               result, Detail(err)),
                        result);
}

uint32_t OnSetBTFilestateV3(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                            CSocketManager*)
{
    NasTarget t;
    wxString fileName, checked, unchecked;
    uint32_t task = 0;
    const uint32_t result = RunNasCommand(
        dlg.GetNodeArray(), request, t,
        [&](IpcArgs& a) {
            a.UInt(KEY_TASK, task);
            a.Text(KEY_FILE_NAME, fileName);
            a.Text(KEY_CHECKED_LIST, checked);
            a.Text(KEY_UNCHECKED_LIST, unchecked);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(
                node.SetBTFileStateV3(SignedArg(task), fileName, checked, unchecked));
        });
    return ReplyOutcome(
        BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(), result, 0), result);
}
