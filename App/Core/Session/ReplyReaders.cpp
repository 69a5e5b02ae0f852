/*
 * Reads a reply's list through its command's reply shape, and checks the claimed count against the
 * number of arguments the reply holds before anything is sized by it.
 */
#include "App/Core/Session/ReplyReaders.h"

#include "Common/IpcCommandTable.h"

const IpcReplyField* ReadReplyList(const CIPCCmd& reply, uint32_t& count)
{
    const IpcReplyField* list = IpcReplyOf(reply.GetCommand()).List();
    // Each item is one argument, so a larger count cannot be real. For example, a count of 500 in
    // a reply holding 20 arguments gives null.
    if (!list || !reply.GetParamUInt(list->key, count) || count > reply.GetArgsHeld())
        return nullptr;
    return list;
}

std::optional<uint32_t> NasListCount(const CIPCCmd& reply)
{
    uint32_t result = 0, count = 0;
    // A failed result gives no count even when the list is present.
    if (!reply.GetParamUInt(IPCKEY_RESULT, result) || result != IPCRESULT_SUCCESS)
        return std::nullopt;
    const IpcReplyField* list = ReadReplyList(reply, count);
    if (!list || list->kind != IpcReplyKind::RecordList)
        return std::nullopt;
    return count;
}

std::vector<wxString> ReadTextList(const CIPCCmd& reply)
{
    uint32_t count = 0;
    const IpcReplyField* list = ReadReplyList(reply, count);
    if (!list || list->kind != IpcReplyKind::TextList)
        return {};
    return reply.GetParamStrings(list->itemBase, count);
}
