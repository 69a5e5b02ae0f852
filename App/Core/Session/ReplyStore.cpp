#include "App/Core/Session/ReplyStore.h"

#include "App/Core/Session/ReplyReaders.h"
#include "Common/IPCCmd.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/ServerStateDecoder.h"

#include <wx/arrstr.h>

#include <cstring>

bool ReadV1SettingBlock(const CIPCCmd& reply, uint8_t (&block)[kV1SettingSize])
{
    uint32_t size = kV1SettingSize;
    return reply.GetParamBytes(IPCKEY_SETTINGS, block, size) && size == kV1SettingSize;
}

CServer* NasOfReply(const CIPCCmd& reply, const FindNas& find)
{
    const IpcReplyFields& shape = IpcReplyOf(reply.GetCommand());
    const IpcReplyField* hostField = shape.Find(IpcReplyKind::NasHost);
    const IpcReplyField* portField = shape.Find(IpcReplyKind::NasPort);
    wxString host;
    uint32_t port = 0;
    if (!find || !hostField || !portField || !reply.GetParamString(hostField->key, host) ||
        !reply.GetParamUInt(portField->key, port))
        return nullptr;
    return find(host, static_cast<int>(port));
}

namespace {

void StoreAccounts(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, find);
    if (server && server->Generation().IsModern())
        FillRecordArray(reply, server->m_AccountInfoArray, &CAccountInfoArray::GetAt);
}

void StoreRssJobs(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, find);
    if (server && server->Generation().IsModern())
        FillRecordArray(reply, server->m_RSSDownloaderInfoArray, &CRSSDownloaderInfoArray::GetAt);
}

void StoreSearchEngines(const CIPCCmd& reply, const FindNas& find)
{
    if (CServer* server = NasOfReply(reply, find))
        FillRecordArray(reply, server->m_BTSearchEngineArray, &CBTSearchEngineArray::GetAt);
}

void AppendSearchResults(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, find);
    uint32_t count = 0;
    const IpcReplyField* list = ReadReplyList(reply, count);
    if (!server || !list)
        return;
    CTaskInfoArray& tasks = server->m_TaskInfoArray;
    const int held = tasks.GetSearchResultCount();
    if (!tasks.SetSearchResultCount(held + static_cast<int>(count)))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (auto* record = tasks.GetSearchResult(held + static_cast<int>(i)))
            CopyRecordArg(reply, list->itemBase + i, *record);
}

} // namespace

bool StoreReplyData(const CIPCCmd& reply, bool ok, const FindNas& find)
{
    switch (reply.GetCommand()) {
    case IPCCMD_QUERY_SETTINGS: {
        CServer* server = ok ? NasOfReply(reply, find) : nullptr;
        uint8_t block[kV1SettingSize];
        if (server && server->Generation().IsLegacy() && ReadV1SettingBlock(reply, block))
            std::memcpy(server->m_V1Setting, block, kV1SettingSize);
        return true;
    }
    case IPCCMD_ACCESS_SHARE: {
        wxString shareTime;
        CServer* server = ok ? NasOfReply(reply, find) : nullptr;
        if (server && reply.GetParamString(IPCKEY_SHARE_TIME, shareTime))
            server->m_strShareTime = shareTime;
        return true;
    }
    case IPCCMD_ACCESS_DHT: {
        uint32_t get = 0, dht = 0;
        if (!ok || !reply.GetParamUInt(IPCKEY_ACCESS, get) || get != 1)
            return true;
        CServer* server = NasOfReply(reply, find);
        if (server && reply.GetParamUInt(IPCKEY_DHT, dht))
            server->m_dwDHT = dht;
        return true;
    }
    case IPCCMD_QUERY_JOB_FOLDER: {
        wxString folder;
        CServer* server = ok ? NasOfReply(reply, find) : nullptr;
        if (server && reply.GetParamString(IPCKEY_FOLDER, folder))
            server->SetJobFolder(folder.wc_str());
        return true;
    }
    case IPCCMD_GET_SHARE_FOLDER: {
        uint32_t count = 0;
        CServer* server = ok ? NasOfReply(reply, find) : nullptr;
        if (!server || !ReadReplyList(reply, count))
            return true;
        wxArrayString names;
        for (const wxString& name : ReadTextList(reply))
            names.Add(name);
        server->SetShareFolders(names);
        return true;
    }
    case IPCCMD_QUERY_ACCOUNT:
        if (ok)
            StoreAccounts(reply, find);
        return true;
    case IPCCMD_QUERY_RSS_MANAGER:
        if (ok)
            StoreRssJobs(reply, find);
        return true;
    case IPCCMD_GET_SEARCH_ENGINES_V3:
        if (ok)
            StoreSearchEngines(reply, find);
        return true;
    case IPCCMD_DO_BT_SEARCH_V3:
        if (ok)
            AppendSearchResults(reply, find);
        return true;
    default: return false;
    }
}
