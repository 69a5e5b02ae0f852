/*
 * Builds a reply that carries one of a node's cached lists. The command's reply shape picks the
 * list, and the records are read while the node's state lock is held. Records caps the count at
 * the list field's maxItems and raises a negative count to zero. It stops at the first index the
 * list cannot give, so a reply never carries a gap.
 */
#include "TrevloServer/Service/NodeListReplies.h"

#include "Common/IpcCommandTable.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Service/IpcReply.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The records of one list, as many as the list's keys hold (the caller holds the node's lock).
template <typename Get> std::vector<IpcArg> Records(uint32_t maxItems, int count, Get get)
{
    // Example: a count of -3 becomes 0 records; a count of 500 with maxItems 100 becomes 100.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::max(count, 0)), maxItems);
    std::vector<IpcArg> records;
    for (uint32_t i = 0; i < n; ++i) {
        const auto* record = get(static_cast<int>(i));
        // A missing record ends the list, so the reply holds only the records before it.
        if (!record)
            break;
        records.push_back(IpcArg::B(0, record, sizeof(*record)));
    }
    return records;
}

} // namespace

bool BuildNodeListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                        const wxString& host, uint32_t port, CSvrNodeBase* node)
{
    const IpcReplyFields& shape = IpcReplyOf(command);
    const IpcReplyField* list = shape.List();
    // A command whose reply shape has no list field cannot take a list reply.
    if (!list)
        return false;
    if (!node)
        return BuildReply(reply, vendorKey, command, {host, port, ReplyValue::Records({}), result});
    // The locked view lives until the function returns, so the list cannot be replaced while
    // BuildReply below reads the record bytes.
    const auto caches = node->State().Locked();
    std::vector<IpcArg> records;
    {
        const uint32_t max = list->maxItems;
        switch (shape.shape) {
        case IpcReplyShape::AccountList:
            records = Records(max, caches.Accounts().GetCount(),
                              [&](int i) { return caches.Accounts().GetAt(i); });
            break;
        case IpcReplyShape::RssList:
            records = Records(max, caches.Filters().GetCount(),
                              [&](int i) { return caches.Filters().GetAt(i); });
            break;
        case IpcReplyShape::SearchEngineList:
            records = Records(max, caches.SearchEngines().GetCount(),
                              [&](int i) { return caches.SearchEngines().GetAt(i); });
            break;
        case IpcReplyShape::SearchResultList:
            records = Records(max, caches.Tasks().GetSearchResultCount(),
                              [&](int i) { return caches.Tasks().GetSearchResult(i); });
            break;
        // Any shape other than these four makes the build fail.
        default: return false;
        }
    }
    // The record bytes are copied while the lock still holds them in place.
    return BuildReply(reply, vendorKey, command,
                      {host, port, ReplyValue::Records(std::move(records)), result});
}
