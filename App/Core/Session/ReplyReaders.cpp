#include "App/Core/Session/ReplyReaders.h"

#include "Common/IpcCommandTable.h"

const IpcReplyField* ReadReplyList(const CIPCCmd& reply, uint32_t& count)
{
    const IpcReplyField* list = IpcReplyOf(reply.GetCommand()).List();
    if (!list || !reply.GetParamUInt(list->key, count) || count > reply.GetArgCount())
        return nullptr;
    return list;
}

std::vector<wxString> ReadTextList(const CIPCCmd& reply)
{
    std::vector<wxString> texts;
    uint32_t count = 0;
    const IpcReplyField* list = ReadReplyList(reply, count);
    if (!list || list->kind != IpcReplyKind::TextList)
        return texts;
    for (uint32_t i = 0; i < count; ++i) {
        wxString text;
        if (!reply.GetParamString(list->itemBase + i, text))
            break;
        texts.push_back(text);
    }
    return texts;
}
