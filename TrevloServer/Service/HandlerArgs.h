#pragma once
// The course every per-NAS handler takes: read its arguments in order, find its node, run the
// node operation and answer.
#include "Common/IPCCmd.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/StoredPassword.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <wx/string.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

// Reads the arguments in order; the first missing one makes the request WrongFormat, and the
// ones after it keep their zero or empty values (the reply still carries what was read). The
// command's own arguments (those after host and port) are read by place: each read takes the key
// of the next argument of the command's row in Common/IpcCommandTable.h.
struct IpcArgs {
    const CIPCCmd& request;
    bool ok = true;
    const IpcCommandInfo* row = FindIpcCommand(request.GetCommand());
    size_t next = 0;

    void Text(uint32_t key, wxString& out)
    {
        if (ok && !request.GetParamString(key, out))
            ok = false;
    }
    void UInt(uint32_t key, uint32_t& out)
    {
        if (ok && !request.GetParamUInt(key, out))
            ok = false;
    }
    // The command's next own argument. A read the row does not have there (another kind, or
    // past its end) is the handler's fault; the request is then WrongFormat.
    void Text(wxString& out)
    {
        if (const IpcArgField* field = Next())
            field->kind == IpcArgKind::Text ? Text(field->key, out) : Refuse();
    }
    // An integer, or the count of a list of ids.
    void UInt(uint32_t& out)
    {
        if (const IpcArgField* field = Next())
            field->kind == IpcArgKind::UInt || field->kind == IpcArgKind::IdList
                ? UInt(field->key, out)
                : Refuse();
    }

    // Credentials the NAS list would keep (the password only when it is to be saved): ones too
    // long for their stored form make the request WrongFormat, so nothing of them is taken, rather
    // than an entry saved without them.
    void StorableLogin(const wxString& user, const wxString& password)
    {
        if (ok && !CanStoreLogin(user, password))
            ok = false;
    }

private:
    const IpcArgField* Next()
    {
        const size_t at = next++;
        if (!ok)
            return nullptr;
        if (!row || at >= row->args.nCount) {
            Refuse();
            return nullptr;
        }
        return &row->args.aFields[at];
    }
    void Refuse() { ok = false; }
};

// The host and port every per-NAS request begins with, and the node they name.
struct NasTarget {
    wxString host;
    uint32_t port = 0;
    CSvrNodeBaseArray::NodePtr node;
};

// Task ids, indexes and numbers travel as u32 and reach the NAS as signed decimal.
inline int32_t SignedArg(uint32_t value) { return static_cast<int32_t>(value); }

// One per-NAS command from request to reply, the course every such handler takes: read the host,
// the port and the command's own arguments, find the node, run the node operation on it, and
// answer in the command's reply shape (also when an argument was missing or the NAS is unknown).
// The node found stays alive while the handler uses it, even when it is removed meanwhile.
class NasCommand {
public:
    NasCommand(CTrevloServerDlg& dlg, const CIPCCmd& request) : m_Dlg(dlg), m_Request(request) {}

    // `read` takes the command's own arguments (IpcArgs); `run` gets the node only when every
    // argument was there and the NAS is known, and gives the IPC result.
    template <typename Read, typename Run> NasCommand& Ipc(Read read, Run run)
    {
        IpcArgs args{m_Request};
        args.Text(IPCKEY_HOST, m_Target.host);
        args.UInt(IPCKEY_PORT, m_Target.port);
        read(args);
        m_Result = Find(args);
        if (m_Result == IPCRESULT_SUCCESS)
            m_Result = run(*m_Target.node);
        return *this;
    }
    // The same with a node operation whose node result maps the way of most commands; it gets
    // the place of the NAS's error code (the detail of the reply).
    template <typename Read, typename Run> NasCommand& Node(Read read, Run run)
    {
        return Ipc(read, [&](CSvrNodeBase& node) { return IpcResultFromNode(run(node, &m_Err)); });
    }

    uint32_t Result() const { return m_Result; }
    int Err() const { return m_Err; }
    const NasTarget& Target() const { return m_Target; }
    CSvrNodeBaseArray& Nodes() const { return m_Dlg.GetNodeArray(); }
    uint32_t VendorKey() const { return m_Dlg.GetVendorKey(); }
    uint32_t Command() const { return m_Request.GetCommand(); }

    // The answer, its reply in the shape of the command's row: the values of its fields in
    // order.
    IpcAnswer Reply(std::initializer_list<ReplyValue> values,
                    const std::vector<IpcArg>& trailing = {}) const
    {
        return AnswerInShape(VendorKey(), Command(), m_Result, values, trailing);
    }
    // The two shapes of most commands: the result alone, or the result and the NAS's error code.
    IpcAnswer ReplyResult() const { return Reply({m_Result}); }
    IpcAnswer ReplyDetail() const { return ReplyDetail(m_Err); }
    IpcAnswer ReplyDetail(int detail) const { return Reply({m_Result, detail}); }

private:
    // WrongFormat for a missing argument, ServerNotExist for an unknown NAS, else Success with
    // the node found.
    uint32_t Find(const IpcArgs& args)
    {
        if (!args.ok)
            return IPCRESULT_WRONG_FORMAT;
        if (m_Target.port > 65535)
            return IPCRESULT_SERVER_NOT_EXIST;
        m_Target.node = Nodes().FindNode(m_Target.host, static_cast<int>(m_Target.port));
        return m_Target.node ? IPCRESULT_SUCCESS : IPCRESULT_SERVER_NOT_EXIST;
    }

    CTrevloServerDlg& m_Dlg;
    const CIPCCmd& m_Request;
    NasTarget m_Target;
    uint32_t m_Result = IPCRESULT_SUCCESS;
    int m_Err = 0;
};
