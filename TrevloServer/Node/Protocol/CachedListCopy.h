#pragma once
// Replacing one of a node's cached lists (site accounts, download filters) with a list the NAS
// sent whole, and how long such a list may be. Every generation's list read goes through here.
#include "Common/AccountInfoArray.h"
#include "Common/IpcReplyShape.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "TrevloServer/Records/RecordCopy.h"

#include <atomic>
#include <cstddef>

// The most records each cached list holds: as many as its reply to a client carries, since a
// client reads no more.
constexpr size_t CachedListLimit(const CAccountInfoArray&) { return kMaxAccountRecords; }
constexpr size_t CachedListLimit(const CRSSDownloaderInfoArray&) { return kMaxRssJobRecords; }

// Whether the cache can hold a list of `sent` records whole. A longer list is refused, not cut:
// the user would see a list without the records past the cut and take them for gone on the NAS.
template <class Cache> constexpr bool CachedListHolds(const Cache& cache, size_t sent)
{
    return sent <= CachedListLimit(cache);
}

// Makes `cache` a copy of the list the NAS sent, `sent` records long, of which `read` holds the
// records read, overwriting only those whose bytes differ; `changed` tells whether any did.
// Nothing changes, and the answer is false, when the cache cannot hold the list whole, when
// `read` lacks some of the records sent, when the node is stopping, or when the cache cannot
// grow (the records this call appended are dropped again). The caller holds the node lock, so a
// reply builder never sees half a list.
template <class Cache, class Source>
bool ReplaceCachedList(Cache& cache, const Source& read, size_t sent, const std::atomic<bool>& stop,
                       bool& changed)
{
    changed = false;
    if (stop.load() || !CachedListHolds(cache, sent) || read.GetCount() < 0 ||
        static_cast<size_t>(read.GetCount()) != sent)
        return false;
    const int before = cache.GetCount();
    const int count = read.GetCount();
    if (!cache.SetCount(count)) {
        cache.SetCount(before);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* cached = cache.GetAt(i);
        const auto* fresh = read.GetAt(i);
        if (!cached || !fresh)
            return false;
        changed = CopyIfChanged(*cached, *fresh) || changed;
    }
    return true;
}
