#include "TrevloServer/Service/NodeListReplies.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Service/IpcReply.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct ListLayout {
    uint32_t countKey;
    uint32_t itemBase;
    // The item keys of one list end where the next list's begin.
    uint32_t maxItems;
};

ListLayout LayoutOf(NodeList list)
{
    switch (list) {
    case NodeList::Accounts:
        return {IPCKEY_ACCOUNT_COUNT, IPCKEY_ACCOUNT_ITEM,
                IPCKEY_RSSJOB_ITEM - IPCKEY_ACCOUNT_ITEM};
    case NodeList::RssJobs:
        return {IPCKEY_RSSJOB_COUNT, IPCKEY_RSSJOB_ITEM, IPCKEY_TEXT_ITEM - IPCKEY_RSSJOB_ITEM};
    case NodeList::SearchEngines:
    case NodeList::SearchResults: return {IPCKEY_SEARCH_COUNT, IPCKEY_SEARCH_ITEM, 65536};
    }
    return {0, 0, 0};
}

// Appends the records of one list (the caller holds the node's lock).
template <typename Get>
void AppendRecords(std::vector<ReplyArg>& args, const ListLayout& layout, int count, Get get)
{
    const uint32_t n =
        std::min<uint32_t>(static_cast<uint32_t>(std::max(count, 0)), layout.maxItems);
    std::vector<ReplyArg> items;
    for (uint32_t i = 0; i < n; ++i) {
        const auto* record = get(static_cast<int>(i));
        if (!record)
            break;
        items.push_back(ReplyArg::B(layout.itemBase + i, record, sizeof(*record)));
    }
    args.push_back(ReplyArg::U(layout.countKey, static_cast<uint32_t>(items.size())));
    args.insert(args.end(), items.begin(), items.end());
}

} // namespace

bool BuildNodeListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                        const wxString& host, uint32_t port, CSvrNodeBase* node, NodeList list)
{
    const ListLayout layout = LayoutOf(list);
    std::vector<ReplyArg> args{ReplyArg::S(IPCKEY_LIST_HOST, host),
                               ReplyArg::U(IPCKEY_LIST_PORT, port)};
    if (!node) {
        args.push_back(ReplyArg::U(layout.countKey, 0));
        args.push_back(ReplyArg::U(IPCKEY_RESULT, result));
        return BuildReply(reply, vendorKey, command, args);
    }
    std::lock_guard lock(node->State().m_csNode);
    {
        CSvrNodeBase& n = *node;
        switch (list) {
        case NodeList::Accounts:
            AppendRecords(args, layout, n.State().m_AccountInfoArray.GetCount(),
                          [&](int i) { return n.State().m_AccountInfoArray.GetAt(i); });
            break;
        case NodeList::RssJobs:
            AppendRecords(args, layout, n.State().m_RSSDownloaderInfoArray.GetCount(),
                          [&](int i) { return n.State().m_RSSDownloaderInfoArray.GetAt(i); });
            break;
        case NodeList::SearchEngines:
            AppendRecords(args, layout, n.State().m_BTSearchEngineArray.GetCount(),
                          [&](int i) { return n.State().m_BTSearchEngineArray.GetAt(i); });
            break;
        case NodeList::SearchResults:
            AppendRecords(args, layout, n.State().m_TaskInfoArray.GetSearchResultCount(),
                          [&](int i) { return n.State().m_TaskInfoArray.GetSearchResult(i); });
            break;
        }
    }
    args.push_back(ReplyArg::U(IPCKEY_RESULT, result));
    // The record bytes are copied while the lock still holds them in place.
    return BuildReply(reply, vendorKey, command, args);
}
