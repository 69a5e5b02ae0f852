// The task commands. Each reads its arguments, finds its NAS, runs the node operation on this
// connection's thread and answers in its reply shape, also when an argument was missing or the
// NAS is unknown.
#include "TrevloServer/Service/TaskHandlers.h"

#include "Common/IpcCommandTable.h"
#include "TrevloServer/Records/ServerBTFileInfoArray.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/Tick.h"
#include "platform/Utf16.h"

#include <mutex>
#include <vector>

namespace {

// A detail request older than this is dropped: the client has moved on.
constexpr uint32_t kDetailMaxAgeMs = 3000;

// A fresh cycle of this node, without opening any gate.
void RefreshNodeAndWait(CSvrNodeBase& node) { node.WaitRefreshDone(node.RequestRefresh()); }

// A fixed text field of a record, up to its terminator.
template <size_t N> wxString FieldText(const char16_t (&field)[N])
{
    // N comes from the array's type, so the field's whole declared extent is passed as the limit.
    return trevlo::FromUtf16(field, N);
}

} // namespace

// Adds a torrent and answers with the result, the node's error code, the torrent's name from the
// detail record and the paths of its files.
IpcAnswer OnAddBTTask(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString path, unused, moveFolder;
    uint32_t showTorrent = 0;
    server::CBTFileInfoArray files;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            // The move folder comes before the path in the request, the reverse of the order
            // AddBTTask takes them.
            a.Text(moveFolder);
            a.Text(path);
            // This text is read and then dropped, so that the flag after it is taken from its own
            // place.
            a.Text(unused);
            a.UInt(showTorrent);
        },
        [&](CSvrNodeBase& node, int* err) {
            return node.AddBTTask(path, moveFolder, showTorrent, files, err);
        });
    // The files are read whatever AddBTTask returned, so a failed add still answers in the full
    // shape, with whatever the node left in the array.
    std::vector<wxString> paths;
    paths.reserve(static_cast<size_t>(files.GetSize()));
    for (int i = 0; i < files.GetSize(); ++i)
        paths.push_back(FieldText(files.GetAt(i)->Path));
    return c.Reply({c.Result(), c.Err(), FieldText(files.Detail().Name), ReplyValue::Texts(paths)});
}

IpcAnswer OnAddV1HttpTask(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString url, saveTo, user, password;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            a.Text(url);
            a.Text(saveTo);
            a.Text(user);
            a.Text(password);
        },
        [&](CSvrNodeBase& node, int* err) {
            return node.AddV1HttpTask(url, saveTo, user, password, err);
        });
    // This command has no error text; the empty third field keeps the reply in the same shape as
    // the newer add.
    return c.Reply({c.Result(), c.Err(), wxString()});
}

IpcAnswer OnAddV2HttpTask(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString url, user, password, operation, errorText;
    uint32_t account = 0;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            a.Text(url);
            a.Text(user);
            a.Text(password);
            a.Text(operation);
            a.UInt(account);
        },
        [&](CSvrNodeBase& node, int* err) {
            return node.AddHttpTask(url, user, password, operation, SignedArg(account), err,
                                    errorText);
        });
    return c.Reply({c.Result(), c.Err(), errorText});
}

IpcAnswer OnEnableGMill(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString user, password;
    uint32_t save = 0;
    NasListSaveResult saved;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(user);
            a.Text(password);
            a.UInt(save);
            // The password is handed over as storable only when the client asked to save it;
            // otherwise an empty one goes with the user.
            a.StorableLogin(user, save ? password : wxString());
        },
        [&](CSvrNodeBase& node) {
            // The choice is recorded on the node before the enable runs, and it stays set when the
            // enable fails and returns early.
            node.State().SetSavePassword(save ? 1 : 0);
            int err = 0;
            const int nodeResult = node.EnableGMill(user, password, &err);
            if (nodeResult != NODE_RESULT_OK)
                return IpcResultFromNode(nodeResult);
            // Only a successful enable gets here: the node finishes a fresh cycle before the list
            // is saved.
            RefreshNodeAndWait(node);
            // The service is on; the client is told that the saved list lacks the credentials.
            saved = dlg.SaveNasList();
            return saved ? IpcResultFromNode(nodeResult)
                         : static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED);
        });
    // On a failed save, the reply carries what UnsavedListArgs adds after the result.
    return c.Reply({c.Result()}, UnsavedListArgs(saved));
}

IpcAnswer OnDelTask(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString list;
    uint32_t task = 0, deleteFile = 0;
    NasCommand c(dlg, request);
    c.Node(
        [&](IpcArgs& a) {
            a.Text(list);
            a.UInt(task);
            a.UInt(deleteFile);
        },
        [&](CSvrNodeBase& node, int* err) {
            return node.DelTask(list, SignedArg(task), deleteFile, err);
        });
    // The task id is sent back as it was read from the request.
    return c.Reply({c.Result(), c.Err(), task});
}

IpcAnswer OnTaskOperation(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString echo, list;
    uint32_t task = 0;
    int err = 0;
    // An id missing from the command table gives the None verb, which is still passed to the node.
    const IpcCommandInfo* row = FindIpcCommand(request.GetCommand());
    const IpcTaskVerb verb = row ? row->verb : IpcTaskVerb::None;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(echo);
            a.Text(list);
            a.UInt(task);
        },
        [&](CSvrNodeBase& node) {
            // The Ipc form passes no error slot, so the node's error lands in the local err, which
            // the reply sends.
            const int nodeResult = node.OperationTask(verb, list, SignedArg(task), &err);
            // An operation this NAS's generation does not have is refused before anything is
            // sent: a failed operation on a NAS that is still there, not a lost one.
            if (nodeResult == NODE_RESULT_REQUEST_FAILED && !node.HasTaskOperation(verb))
                return static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED);
            return IpcResultFromNode(nodeResult);
        });
    const char* verbText = IpcTaskVerbText(verb);
    // A verb with no text is sent as an empty string, never as a null pointer.
    return c.Reply({c.Result(), err, echo, wxString(verbText ? verbText : ""), task});
}

IpcAnswer OnTaskDiagnosis(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString list, text;
    uint32_t task = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.Text(list);
            a.UInt(task);
        },
        [&](CSvrNodeBase& node) {
            return IpcResultFromNode(node.QueryTaskDiagnosis(list, SignedArg(task), text));
        });
    // The reply holds the result and the diagnosis text the node wrote, which stays empty if the
    // node wrote none.
    return c.Reply({c.Result(), text});
}

IpcAnswer OnDownFeed(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString link;
    uint32_t feedId = 0;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.Text(link);
                a.UInt(feedId);
            },
            [&](CSvrNodeBase& node, int* err) {
                const int32_t id = SignedArg(feedId);
                // The message the node writes is dropped when the lambda returns and is never
                // sent.
                wxString message;
                return node.DownloadFeed(link, id, message, err);
            })
        .ReplyDetail();
}

IpcAnswer OnSetBTFileState(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t task = 0, index = 0, checked = 0;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.UInt(task);
                a.UInt(index);
                a.UInt(checked);
            },
            [&](CSvrNodeBase& node, int* err) {
                return node.SetBTFileState(SignedArg(task), SignedArg(index), checked, err);
            })
        .ReplyDetail();
}

IpcAnswer OnQueryBTFiles(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    uint32_t task = 0, wake = 0;
    return NasCommand(dlg, request)
        .Node(
            [&](IpcArgs& a) {
                a.UInt(task);
                a.UInt(wake);
            },
            [&](CSvrNodeBase& node, int* err) {
                // A nonzero wake makes the query wait out a whole refresh cycle first, so it reads
                // the node's state after that cycle.
                if (wake)
                    RefreshNodeAndWait(node);
                return node.QueryBTFiles(SignedArg(task), err);
            })
        .ReplyDetail();
}

IpcAnswer OnQueryBTDetail(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString type;
    uint32_t task = 0, sentAt = 0;
    int err = 0;
    NasCommand c(dlg, request);
    c.Ipc(
        [&](IpcArgs& a) {
            a.UInt(task);
            a.Text(type);
            // sentAt is the client's tick when it sent the request: with the tick now at 13000, a
            // request sent at 10000 is 3000 ms old and dropped, and one sent at 10001 is 2999 ms
            // old and runs.
            a.UInt(sentAt);
        },
        [&](CSvrNodeBase&) {
            // Both ticks count milliseconds since the machine started; unsigned subtraction
            // keeps the age right across the counter's wrap.
            if (trevlo::GetTickMs() - sentAt >= kDetailMaxAgeMs)
                return static_cast<uint32_t>(IPCRESULT_OPERATION_DROPPED);
            // The handler's own node argument goes unused: the query runs through the node array's
            // wrapper with the target's node, and the wrapper's result is what gets mapped.
            return IpcResultFromWrapper(
                c.Nodes().QueryBTDetail(c.Target().node, SignedArg(task), type, &err));
        });
    // The wrapper's error code goes into the reply; a dropped request leaves it at 0.
    return c.ReplyDetail(err);
}

IpcAnswer OnSetBTFilestateV3(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString fileName, checked, unchecked;
    uint32_t task = 0;
    return NasCommand(dlg, request)
        .Ipc(
            [&](IpcArgs& a) {
                a.UInt(task);
                a.Text(fileName);
                a.Text(checked);
                a.Text(unchecked);
            },
            [&](CSvrNodeBase& node) {
                // SetBTFileList returns no error code, so the reply's detail is sent as 0.
                return IpcResultFromNode(
                    node.SetBTFileList(SignedArg(task), fileName, checked, unchecked));
            })
        .ReplyDetail(0);
}
