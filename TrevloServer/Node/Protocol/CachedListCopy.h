#pragma once
// Replacing one of a node's cached lists (site accounts, download filters) with a list the NAS
// sent whole.
#include "TrevloServer/Records/RecordCopy.h"

#include <atomic>

// Makes `cache` a copy of the records read, overwriting only those whose bytes differ; `changed`
// tells whether any did. Nothing changes when the node is stopping or the cache cannot grow (the
// records this call appended are dropped again): false then, and for a record missing on either
// side. The caller holds the node lock, so a reply builder never sees half a list.
template <class Cache, class Source>
bool ReplaceCachedList(Cache& cache, const Source& read, const std::atomic<bool>& stop,
                       bool& changed)
{
    changed = false;
    if (stop.load())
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
