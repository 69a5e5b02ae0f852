#pragma once
// What a reply of the local protocol carries, described once per shape: the keys of its
// arguments and their kinds, in the order they travel. Each command's row in
// Common/IpcCommandTable.h names its shape; the server writes every reply through the shape of
// its command's row, and the clients find a reply's lists and the NAS it names by the same
// description.
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>

enum class IpcReplyShape : uint8_t {
    Result,           // the result alone
    ResultDetail,     // the result and the NAS's error code
    ServerKey,        // host, port and the result
    ServerEdit,       // the result, the old and the new address, the name and the secure flag
    ServerList,       // the whole NAS list
    ShortServerList,  // the browser program's short NAS list
    AddBTTask,        // the torrent's name and its file paths
    ErrorText,        // the result, the detail and the NAS's own text
    DelTask,          // the result, the detail and the task
    TaskOperation,    // the result, the detail, the echo, the verb and the task
    Settings,         // the NAS and its settings block
    ShareTime,        // the NAS, the access flag and the share time
    Dht,              // the NAS, the access flag and the DHT flag
    JobFolder,        // the NAS and a task's folder
    ShareFolder,      // the NAS and its share folders
    Diagnosis,        // the result and the diagnosis text
    AccountList,      // the NAS and its site accounts
    RssList,          // the NAS and its feeds and filters
    SearchEngineList, // the NAS and its search engines
    SearchResultList, // the NAS and the results of a torrent search
    Update,           // the newest version and its link
    EchoedName,       // the result, the detail and the name the request carried
};

enum class IpcReplyKind : uint8_t {
    UInt,
    Text,
    Block,
    // The NAS the reply is about: its host (a text) and its port (an integer).
    NasHost,
    NasPort,
    // A count under the field's key, then that many items under itemBase + i: texts, or records
    // byte for byte.
    TextList,
    RecordList,
};

struct IpcReplyField {
    uint32_t key = 0;
    IpcReplyKind kind = IpcReplyKind::UInt;
    // Lists only: the key of the first item, and the most items the reply carries (a longer
    // list is cut to that many).
    uint32_t itemBase = 0;
    uint32_t maxItems = 0;

    constexpr bool IsList() const
    {
        return kind == IpcReplyKind::TextList || kind == IpcReplyKind::RecordList;
    }
};

// The most arguments a reply carries besides a list's items.
constexpr size_t kMaxIpcReplyFields = 8;

// The most site accounts and RSS download filters the server reads from a NAS. Their replies
// carry as many, so nothing read is ever left out of a reply: each reply holds one list, so its
// items' keys may run on past the first key of another reply's list.
constexpr uint32_t kMaxAccountRecords = 4096;
constexpr uint32_t kMaxRssJobRecords = 1024;

// The fields of one shape, in the order they travel.
struct IpcReplyFields {
    IpcReplyShape shape{};
    IpcReplyField aFields[kMaxIpcReplyFields]{};
    uint8_t nCount = 0;

    constexpr IpcReplyFields(IpcReplyShape of, std::initializer_list<IpcReplyField> fields)
        : shape(of)
    {
        for (const IpcReplyField& field : fields)
            aFields[nCount++] = field;
    }
    constexpr std::span<const IpcReplyField> Fields() const { return {aFields, nCount}; }
    // The list the shape carries; null when it carries none.
    constexpr const IpcReplyField* List() const
    {
        for (const IpcReplyField& field : Fields())
            if (field.IsList())
                return &field;
        return nullptr;
    }
    // The field of the NAS's host or port; null when the reply names no NAS.
    constexpr const IpcReplyField* Find(IpcReplyKind kind) const
    {
        for (const IpcReplyField& field : Fields())
            if (field.kind == kind)
                return &field;
        return nullptr;
    }
};

namespace ipc_reply {

using K = IpcReplyKind;
using S = IpcReplyShape;

constexpr IpcReplyField U(uint32_t key) { return {key, K::UInt}; }
constexpr IpcReplyField T(uint32_t key) { return {key, K::Text}; }
constexpr IpcReplyField Records(uint32_t countKey, uint32_t itemBase, uint32_t maxItems)
{
    return {countKey, K::RecordList, itemBase, maxItems};
}

constexpr IpcReplyField kResult = U(IPCKEY_RESULT);
constexpr IpcReplyField kDetail = U(IPCKEY_DETAIL);
constexpr IpcReplyField kHost{IPCKEY_HOST, K::NasHost};
constexpr IpcReplyField kPort{IPCKEY_PORT, K::NasPort};
// The lists of one NAS name it under other keys.
constexpr IpcReplyField kListHost{IPCKEY_LIST_HOST, K::NasHost};
constexpr IpcReplyField kListPort{IPCKEY_LIST_PORT, K::NasPort};
// Texts end where the ids' keys begin.
constexpr IpcReplyField kTexts{IPCKEY_TEXT_COUNT, K::TextList, IPCKEY_TEXT_ITEM,
                               IPCKEY_ID_ITEM - IPCKEY_TEXT_ITEM};
// The NAS records end where the result's key begins.
constexpr IpcReplyField kServers =
    Records(IPCKEY_SERVER_COUNT, IPCKEY_SERVER_RECORD, IPCKEY_RESULT - IPCKEY_SERVER_RECORD);
constexpr IpcReplyField kSearchItems = Records(IPCKEY_SEARCH_COUNT, IPCKEY_SEARCH_ITEM, 65536);

// Every shape, in the order of IpcReplyShape.
inline constexpr IpcReplyFields kShapes[] = {
    {S::Result, {kResult}},
    {S::ResultDetail, {kResult, kDetail}},
    {S::ServerKey, {kHost, kPort, kResult}},
    {S::ServerEdit,
     {kResult, kDetail, kHost, kPort, T(IPCKEY_NEW_HOST), U(IPCKEY_NEW_PORT), T(IPCKEY_SERVER_NAME),
      U(IPCKEY_SECURE)}},
    {S::ServerList, {kServers, kResult}},
    {S::ShortServerList, {kServers, kResult}},
    {S::AddBTTask, {kResult, kDetail, T(IPCKEY_TORRENT_NAME), kTexts}},
    {S::ErrorText, {kResult, kDetail, T(IPCKEY_ERROR_TEXT)}},
    {S::DelTask, {kResult, kDetail, U(IPCKEY_TASK)}},
    {S::TaskOperation, {kResult, kDetail, T(IPCKEY_ECHO), T(IPCKEY_VERB), U(IPCKEY_TASK)}},
    {S::Settings, {kResult, kDetail, kHost, kPort, {IPCKEY_SETTINGS, K::Block}}},
    {S::ShareTime, {kResult, kDetail, kHost, kPort, U(IPCKEY_ACCESS), T(IPCKEY_SHARE_TIME)}},
    {S::Dht, {kResult, kDetail, kHost, kPort, U(IPCKEY_ACCESS), U(IPCKEY_DHT)}},
    {S::JobFolder, {kResult, kHost, kPort, T(IPCKEY_FOLDER)}},
    {S::ShareFolder, {kResult, kHost, kPort, kTexts}},
    {S::Diagnosis, {kResult, T(IPCKEY_ERROR_TEXT)}},
    {S::AccountList,
     {kListHost, kListPort, Records(IPCKEY_ACCOUNT_COUNT, IPCKEY_ACCOUNT_ITEM, kMaxAccountRecords),
      kResult}},
    {S::RssList,
     {kListHost, kListPort, Records(IPCKEY_RSSJOB_COUNT, IPCKEY_RSSJOB_ITEM, kMaxRssJobRecords),
      kResult}},
    {S::SearchEngineList, {kListHost, kListPort, kSearchItems, kResult}},
    {S::SearchResultList, {kListHost, kListPort, kSearchItems, kResult}},
    {S::Update, {kResult, T(IPCKEY_UPDATE_VERSION), T(IPCKEY_UPDATE_LINK)}},
    {S::EchoedName, {kResult, kDetail, T(IPCKEY_FILTER_NAME)}},
};

constexpr bool InShapeOrder()
{
    for (size_t i = 0; i < std::size(kShapes); ++i)
        if (static_cast<size_t>(kShapes[i].shape) != i)
            return false;
    return static_cast<size_t>(S::EchoedName) + 1 == std::size(kShapes);
}
static_assert(InShapeOrder(), "one description per shape, in the order of IpcReplyShape");

} // namespace ipc_reply

// The description of a shape.
constexpr const IpcReplyFields& IpcReplyFieldsOf(IpcReplyShape shape)
{
    return ipc_reply::kShapes[static_cast<size_t>(shape)];
}
