#include "App/Core/Session/ReplyReaders.h"

bool ReadListCount(const CIPCCmd& reply, uint32_t key, uint32_t& count)
{
    return reply.GetParamUInt(key, count) && count <= reply.GetArgCount();
}

std::vector<wxString> ReadTextList(const CIPCCmd& reply, uint32_t countKey, uint32_t itemBase)
{
    std::vector<wxString> texts;
    uint32_t count = 0;
    if (!ReadListCount(reply, countKey, count))
        return texts;
    for (uint32_t i = 0; i < count; ++i) {
        wxString text;
        if (!reply.GetParamString(itemBase + i, text))
            break;
        texts.push_back(text);
    }
    return texts;
}
