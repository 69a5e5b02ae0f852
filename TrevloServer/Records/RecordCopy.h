#pragma once
// Refreshing a cached list of fixed-layout records from a reply: only records whose bytes differ
// are written, so a poll that changes nothing changes nothing. The records have no padding and
// are zero-filled when made, so equal bytes are equal records. A record that is not plain (the
// feed record, whose items grow on demand) defines == and assignment with the same meaning.
#include "Common/TaskRecords.h"

#include <atomic>
#include <cstring>
#include <type_traits>

// Overwrites `cached` with `read` when they differ; true when it did.
template <class Record> bool CopyIfChanged(Record& cached, const Record& read)
{
    if constexpr (kIsPlainRecord<Record>) {
        if (std::memcmp(&cached, &read, sizeof(Record)) == 0)
            return false;
        std::memcpy(&cached, &read, sizeof(Record));
    } else {
        if (cached == read)
            return false;
        cached = read;
    }
    return true;
}

// Makes the cached list `count` long (setCount) and copies record i of the reply (read(i)) over
// cached(i) where they differ, until a stop or the first missing record. Returns whether any
// record was overwritten; nothing is copied when the list cannot grow.
template <class Record, class SetCount, class GetCached, class GetRead>
bool CopyChanged(int count, const std::atomic<bool>& stop, SetCount setCount, GetCached cached,
                 GetRead read)
{
    if (!setCount(count))
        return false;
    bool changed = false;
    for (int i = 0; i < count && !stop.load(); ++i) {
        Record* dest = cached(i);
        const Record* src = read(i);
        if (!dest || !src)
            break;
        changed = CopyIfChanged(*dest, *src) || changed;
    }
    return changed;
}
