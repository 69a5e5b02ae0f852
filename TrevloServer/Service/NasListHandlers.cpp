// The handlers of the NAS-list commands: adding, removing, changing and refreshing NAS devices,
// confirming a password, the server lists, and the GUI program's announcement.
#include "TrevloServer/Service/NasListHandlers.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Node/NodeStateRecord.h"
#include "TrevloServer/Service/HandlerArgs.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "TrevloServer/Transport/NasHost.h"

namespace {

using Args = IpcArgs;

// The nodes' ready records go out as they lie, in one gather write.
IpcAnswer ServerList(CTrevloServerDlg& dlg, uint32_t command)
{
    ServerListReply list;
    if (!BuildServerListReply(list, dlg.GetVendorKey(), command, dlg.GetNodeArray().Snapshot()))
        return {};
    return {IPCRESULT_SUCCESS, std::move(list)};
}

} // namespace

IpcAnswer OnAddServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    Args a{request};
    wxString host, user, password;
    uint32_t port = 0, secure = 0;
    a.Text(IPCKEY_HOST, host);
    a.UInt(IPCKEY_PORT, port);
    a.UInt(secure);
    a.Text(user);
    a.Text(password);
    // The password is not saved with a NAS added; the user name is.
    a.StorableLogin(user, wxString());
    uint32_t result = IPCRESULT_WRONG_FORMAT;
    NasListSaveResult saved;
    if (a.ok) {
        CSvrNodeBaseArray& nodes = dlg.GetNodeArray();
        int code = SVR_RESULT_REJECTED;
        CSvrNodeBaseArray::NodePtr node;
        bool inserted = false;
        // Only a host name or an address may reach a request's "Host:" line.
        if (IsValidNasHost(host) && port > 0 && port <= 65535)
            node =
                nodes.MakeServerNode(host, static_cast<int>(port), user, password, secure ? 1 : 0,
                                     code, &CTrevloServerDlg::NodeLog, &dlg, 0, 0);
        // A NAS that would be gone after a restart is not added: the list stays as saved.
        if (node)
            saved = dlg.AddToNasList(node, code, inserted);
        if (!node || (!inserted && saved)) {
            result = code == SVR_RESULT_EXISTS         ? IPCRESULT_SERVER_EXIST
                     : code == SVR_RESULT_NO_MEMORY    ? IPCRESULT_MEMORY_ERROR
                     : code == SVR_RESULT_DISCONNECTED ? IPCRESULT_SERVER_DISCONNECT
                                                       : IPCRESULT_SERVER_NOT_EXIST;
        } else if (!saved) {
            result = IPCRESULT_OPERATION_FAILED;
        } else {
            // The node just added, wherever other connections have moved it (a node removed
            // meanwhile refuses to start).
            node->StartThread();
            if (dlg.GetGuiConnection())
                node->Worker().m_hClientConnectedEvent.Set();
            result = IPCRESULT_SUCCESS;
        }
    }
    return AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), result, {host, port, result},
                         UnsavedListArgs(saved));
}

IpcAnswer OnDelServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    Args a{request};
    wxString host;
    uint32_t port = 0;
    a.Text(IPCKEY_HOST, host);
    a.UInt(IPCKEY_PORT, port);
    uint32_t result = IPCRESULT_WRONG_FORMAT;
    NasListSaveResult saved;
    if (a.ok) {
        // A NAS the saved list would bring back at the next start stays: all of it or nothing.
        bool removed = false;
        saved = dlg.RemoveFromNasList(dlg.GetNodeArray().FindNode(host, static_cast<int>(port)),
                                      removed);
        result = !saved    ? IPCRESULT_OPERATION_FAILED
                 : removed ? IPCRESULT_SUCCESS
                           : IPCRESULT_SERVER_NOT_EXIST;
    }
    return AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), result, {result},
                         UnsavedListArgs(saved));
}

IpcAnswer OnModifyServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    Args a{request};
    wxString host, newHost, name;
    uint32_t port = 0, newPort = 0, secure = 0;
    a.Text(IPCKEY_HOST, host);
    a.UInt(IPCKEY_PORT, port);
    a.Text(newHost);
    a.UInt(newPort);
    a.UInt(secure);
    uint32_t result = IPCRESULT_WRONG_FORMAT;
    NasListSaveResult saved;
    if (a.ok) {
        CSvrNodeBaseArray& nodes = dlg.GetNodeArray();
        // An edit that changes only the host's letter case is an edit of the same entry.
        auto node = nodes.FindNode(host, static_cast<int>(port));
        auto atNew = nodes.FindNode(newHost, static_cast<int>(newPort));
        if (atNew && atNew != node) {
            result = IPCRESULT_SERVER_EXIST;
        } else if (!node) {
            result = IPCRESULT_SERVER_NOT_EXIST;
        } else if (!IsValidNasHost(newHost) || newPort == 0 || newPort > 65535) {
            result = IPCRESULT_SERVER_DISCONNECT;
        } else {
            // A node for the new address, then the list saved with it in the old one's place, and
            // only once that save stands the running list changed: a refused login or a disabled
            // service there changes it too, and the file says the same. An edited NAS may present
            // another certificate: its pin starts afresh once the edit stands.
            int code = SVR_RESULT_REJECTED;
            auto fresh = nodes.MakeEditedNode(node, newHost, static_cast<int>(newPort),
                                              secure ? 1 : 0, code);
            int placed = SVR_RESULT_OK;
            if (fresh)
                saved = dlg.ReplaceInNasList(node, fresh, placed);
            if (placed != SVR_RESULT_OK)
                code = placed;
            else if (fresh)
                name = fresh->GetServerName();
            result = !saved                        ? IPCRESULT_OPERATION_FAILED
                     : code == SVR_RESULT_REJECTED ? IPCRESULT_SERVER_NOT_EXIST
                     : code == SVR_RESULT_EXISTS   ? IPCRESULT_SERVER_EXIST
                                                   : IpcResultFromModify(code);
        }
    }
    return AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), result,
                         {result, saved.error, host, port, newHost, newPort, name, secure},
                         UnsavedListArgs(saved, true));
}

IpcAnswer OnConfirmPass(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    Args a{request};
    wxString host, user, password;
    uint32_t port = 0, save = 0;
    a.Text(IPCKEY_HOST, host);
    a.UInt(IPCKEY_PORT, port);
    a.Text(user);
    a.Text(password);
    a.UInt(save);
    a.StorableLogin(user, save ? password : wxString());
    uint32_t result = IPCRESULT_WRONG_FORMAT;
    NasListSaveResult saved;
    if (a.ok) {
        CSvrNodeBaseArray& nodes = dlg.GetNodeArray();
        auto node = nodes.FindNode(host, static_cast<int>(port));
        int code = nodes.ReLogin(node, host, static_cast<int>(port), user, password, save ? 1 : 0);
        if (code == SVR_RESULT_OK) {
            CSvrNodeBaseArray::RefreshAndWait(node);
            // The login holds for this run; the client is told the saved list has the old one.
            saved = dlg.SaveNasList();
            result = saved ? IPCRESULT_SUCCESS : IPCRESULT_OPERATION_FAILED;
        } else {
            result =
                code == SVR_RESULT_AUTH_FAILED ? IPCRESULT_AUTH_FAILED : IPCRESULT_SERVER_NOT_EXIST;
        }
    }
    return AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), result, {result},
                         UnsavedListArgs(saved));
}

IpcAnswer OnQueryServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    return ServerList(dlg, request.GetCommand());
}

IpcAnswer OnRefreshServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    wxString host;
    uint32_t port = 0;
    // Both keys are optional: without them, or for an unknown NAS, only the list is sent.
    if (request.GetParamString(IPCKEY_HOST, host) && request.GetParamUInt(IPCKEY_PORT, port)) {
        CSvrNodeBaseArray::RefreshWithGates(
            dlg.GetNodeArray().FindNode(host, static_cast<int>(port)));
    }
    return ServerList(dlg, request.GetCommand());
}

IpcAnswer OnRefreshAllServers(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    dlg.GetNodeArray().RefreshWithGates(-1);
    return ServerList(dlg, request.GetCommand());
}

IpcAnswer OnQueryServer2(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager*)
{
    CSvrNodeBaseArray& nodes = dlg.GetNodeArray();
    nodes.RefreshAll();
    nodes.RefreshAndWait(-1);
    return AnswerWhole(IPCRESULT_SUCCESS, [&](CIPCCmd& reply) {
        return WriteShortServerListReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                         nodes.Snapshot());
    });
}

IpcAnswer OnTrevloAppConnected(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot)
{
    // The GUI program is told once where the copy of a NAS list that could not be read is kept,
    // and at every greeting that the list's file cannot be read at all, since no change is saved.
    std::vector<IpcArg> unread;
    const NasListSaveResult unreadable = dlg.GetNasList().UnreadableList();
    const wxString copy = dlg.GetNasList().TakeUnreadListCopy();
    if (!unreadable) {
        unread.push_back(IpcArg::U(IPCKEY_DETAIL, static_cast<uint32_t>(unreadable.error)));
        unread.push_back(IpcArg::S(IPCKEY_ERROR_TEXT, wxString::FromUTF8(unreadable.path)));
    } else if (!copy.empty()) {
        unread.push_back(IpcArg::S(IPCKEY_ERROR_TEXT, copy));
    }
    // A greeting that cannot be answered takes no role: the client never learns it has one.
    IpcAnswer answer = AnswerInShape(dlg.GetVendorKey(), request.GetCommand(), IPCRESULT_SUCCESS,
                                     {IPCRESULT_SUCCESS}, unread);
    if (answer.result == IPCRESULT_SUCCESS) {
        dlg.SetGuiConnection(slot);
        dlg.GetNodeArray().SetClientConnected();
    }
    return answer;
}
