#include "App/Core/Session/ReplyStore.h"

#include "App/Core/Session/ReplyReaders.h"
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/ServerStateDecoder.h"

#include <wx/arrstr.h>

#include <cstring>

bool ReadV1SettingBlock(const CIPCCmd& reply, uint8_t (&block)[kV1SettingSize])
{
    uint32_t size = kV1SettingSize;
    return reply.GetParamBytes(IPCKEY_SETTINGS, block, size) && size == kV1SettingSize;
}

CServer* NasOfReply(const CIPCCmd& reply, uint32_t hostKey, uint32_t portKey, const FindNas& find)
{
    wxString host;
    uint32_t port = 0;
    if (!find || !reply.GetParamString(hostKey, host) || !reply.GetParamUInt(portKey, port))
        return nullptr;
    return find(host, static_cast<int>(port));
}

namespace {

void StoreAccounts(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, IPCKEY_LIST_HOST, IPCKEY_LIST_PORT, find);
    if (server && server->Generation().IsModern())
        FillRecordArray(reply, IPCKEY_ACCOUNT_COUNT, IPCKEY_ACCOUNT_ITEM,
                        server->m_AccountInfoArray, &CAccountInfoArray::GetAt);
}

void StoreRssJobs(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, IPCKEY_LIST_HOST, IPCKEY_LIST_PORT, find);
    if (server && server->Generation().IsModern())
        FillRecordArray(reply, IPCKEY_RSSJOB_COUNT, IPCKEY_RSSJOB_ITEM,
                        server->m_RSSDownloaderInfoArray, &CRSSDownloaderInfoArray::GetAt);
}

void StoreSearchEngines(const CIPCCmd& reply, const FindNas& find)
{
    if (CServer* server = NasOfReply(reply, IPCKEY_LIST_HOST, IPCKEY_LIST_PORT, find))
        FillRecordArray(reply, IPCKEY_SEARCH_COUNT, IPCKEY_SEARCH_ITEM,
                        server->m_BTSearchEngineArray, &CBTSearchEngineArray::GetAt);
}

void AppendSearchResults(const CIPCCmd& reply, const FindNas& find)
{
    CServer* server = NasOfReply(reply, IPCKEY_LIST_HOST, IPCKEY_LIST_PORT, find);
    uint32_t count = 0;
    if (!server || !ReadListCount(reply, IPCKEY_SEARCH_COUNT, count))
        return;
    CTaskInfoArray& tasks = server->m_TaskInfoArray;
    const int held = tasks.GetSearchResultCount();
    if (!tasks.SetSearchResultCount(held + static_cast<int>(count)))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (auto* record = tasks.GetSearchResult(held + static_cast<int>(i)))
            CopyRecordArg(reply, IPCKEY_SEARCH_ITEM + i, *record);
}

} // namespace

bool StoreReplyData(const CIPCCmd& reply, bool ok, const FindNas& find)
{
    switch (reply.GetCommand()) {
    case IPCCMD_QUERY_SETTINGS: {
        CServer* server = ok ? NasOfReply(reply, IPCKEY_HOST, IPCKEY_PORT, find) : nullptr;
        uint8_t block[kV1SettingSize];
        if (server && server->Generation().IsLegacy() && ReadV1SettingBlock(reply, block))
            std::memcpy(server->m_V1Setting, block, kV1SettingSize);
        return true;
    }
    case IPCCMD_ACCESS_SHARE: {
        wxString shareTime;
        CServer* server = ok ? NasOfReply(reply, IPCKEY_HOST, IPCKEY_PORT, find) : nullptr;
        if (server && reply.GetParamString(IPCKEY_SHARE_TIME, shareTime))
            server->m_strShareTime = shareTime;
        return true;
    }
    case IPCCMD_ACCESS_DHT: {
        uint32_t get = 0, dht = 0;
        if (!ok || !reply.GetParamUInt(IPCKEY_ACCESS, get) || get != 1)
            return true;
        CServer* server = NasOfReply(reply, IPCKEY_HOST, IPCKEY_PORT, find);
        if (server && reply.GetParamUInt(IPCKEY_DHT, dht))
            server->m_dwDHT = dht;
        return true;
    }
    case IPCCMD_QUERY_JOB_FOLDER: {
        wxString folder;
        CServer* server = ok ? NasOfReply(reply, IPCKEY_HOST, IPCKEY_PORT, find) : nullptr;
        if (server && reply.GetParamString(IPCKEY_FOLDER, folder))
            server->SetJobFolder(folder.wc_str());
        return true;
    }
    case IPCCMD_GET_SHARE_FOLDER: {
        uint32_t count = 0;
        CServer* server = ok ? NasOfReply(reply, IPCKEY_HOST, IPCKEY_PORT, find) : nullptr;
        if (!server || !ReadListCount(reply, IPCKEY_TEXT_COUNT, count))
            return true;
        wxArrayString names;
        for (const wxString& name : ReadTextList(reply, IPCKEY_TEXT_COUNT, IPCKEY_TEXT_ITEM))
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
