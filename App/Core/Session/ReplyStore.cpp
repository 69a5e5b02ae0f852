/*
 * Implements the data steps that write a reply's contents into the client's copy of the NAS that
 * the reply names. NasOfReply finds that copy through the host and port fields of the command's
 * reply shape and FindNas. Each Store step first needs a successful reply (ReplyInput::Ok) and a
 * found NAS, then writes only what the reply carries, so a failed reply, or one naming an unknown
 * NAS, leaves the copy as it was. HasV1Settings is the promise check that goes with
 * StoreV1Settings.
 */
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
    // The size read back must equal the full block, so a shorter argument fails instead of passing
    // as a whole block.
    return reply.GetParamBytes(IPCKEY_SETTINGS, block, size) && size == kV1SettingSize;
}

CServer* IReplyData::NasOfReply(const CIPCCmd& reply)
{
    const IpcReplyFields& shape = IpcReplyOf(reply.GetCommand());
    const IpcReplyField* hostField = shape.Find(IpcReplyKind::NasHost);
    const IpcReplyField* portField = shape.Find(IpcReplyKind::NasPort);
    wxString host;
    uint32_t port = 0;
    // Both fields must exist in the command's shape and be present in the reply, so a command
    // whose reply names no NAS gives null.
    if (!hostField || !portField || !reply.GetParamString(hostField->key, host) ||
        !reply.GetParamUInt(portField->key, port))
        return nullptr;
    return FindNas(host, static_cast<int>(port));
}

bool IReplyData::HasV1Settings(const CIPCCmd& reply)
{
    // Only a NAS of the older generations is sent the block; the task limits rest on it.
    const CServer* server = NasOfReply(reply);
    uint8_t block[kV1SettingSize];
    // A reply naming no known NAS, or a NAS that is not of a legacy generation, keeps its promise
    // without any check. Only the reply for a legacy NAS must carry the whole block.
    return !server || !server->Generation().IsLegacy() || ReadV1SettingBlock(reply, block);
}

void IReplyData::StoreV1Settings(const ReplyInput& in)
{
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    uint8_t block[kV1SettingSize];
    // The block is read into a local buffer first, so m_V1Setting is overwritten only by a
    // complete block.
    if (server && server->Generation().IsLegacy() && ReadV1SettingBlock(in.reply, block))
        std::memcpy(server->m_V1Setting, block, kV1SettingSize);
}

void IReplyData::StoreShareTime(const ReplyInput& in)
{
    wxString shareTime;
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    if (server && in.reply.GetParamString(IPCKEY_SHARE_TIME, shareTime))
        server->m_strShareTime = shareTime;
}

void IReplyData::StoreDht(const ReplyInput& in)
{
    uint32_t get = 0, dht = 0;
    // The DHT value is stored only when the access argument reads 1. Any other value, or a missing
    // one, leaves m_dwDHT alone.
    if (!in.Ok() || !in.reply.GetParamUInt(IPCKEY_ACCESS, get) || get != 1)
        return;
    CServer* server = NasOfReply(in.reply);
    if (server && in.reply.GetParamUInt(IPCKEY_DHT, dht))
        server->m_dwDHT = dht;
}

void IReplyData::StoreJobFolder(const ReplyInput& in)
{
    wxString folder;
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    if (server && in.reply.GetParamString(IPCKEY_FOLDER, folder))
        server->SetJobFolder(folder.wc_str());
}

void IReplyData::StoreShareFolders(const ReplyInput& in)
{
    uint32_t count = 0;
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    // ReadReplyList is checked first, so a reply whose count is missing or larger than the reply
    // leaves the share folders untouched instead of setting an empty list.
    if (!server || !ReadReplyList(in.reply, count))
        return;
    wxArrayString names;
    for (const wxString& name : ReadTextList(in.reply))
        names.Add(name);
    server->SetShareFolders(names);
}

void IReplyData::StoreAccounts(const ReplyInput& in)
{
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    // Accounts and RSS filters are filled only on a modern-generation NAS. The search engines
    // below are filled for any generation.
    if (server && server->Generation().IsModern())
        FillRecordArray(in.reply, server->m_AccountInfoArray, &CAccountInfoArray::GetAt);
}

void IReplyData::StoreRssFilters(const ReplyInput& in)
{
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    if (server && server->Generation().IsModern())
        FillRecordArray(in.reply, server->m_RSSDownloaderInfoArray,
                        &CRSSDownloaderInfoArray::GetAt);
}

void IReplyData::StoreSearchEngines(const ReplyInput& in)
{
    if (CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr)
        FillRecordArray(in.reply, server->m_BTSearchEngineArray, &CBTSearchEngineArray::GetAt);
}

void IReplyData::StoreSearchResults(const ReplyInput& in)
{
    CServer* server = in.Ok() ? NasOfReply(in.reply) : nullptr;
    uint32_t count = 0;
    const IpcReplyField* list = ReadReplyList(in.reply, count);
    if (!server || !list)
        return;
    CTaskInfoArray& tasks = server->m_TaskInfoArray;
    // New results go after those already held. With 10 held and a count of 5, the array grows to
    // 15, and records 10 to 14 take list items 0 to 4.
    const int held = tasks.GetSearchResultCount();
    // If the array cannot grow, nothing is copied and the results already held stay as they were.
    if (!tasks.SetSearchResultCount(held + static_cast<int>(count)))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (auto* record = tasks.GetSearchResult(held + static_cast<int>(i)))
            CopyRecordArg(in.reply, list->itemBase + i, *record);
}
