#pragma once
// What the task list's parts read from any kind of row: its activity, its task's id and name,
// and what makes it the same task from one refresh to the next.
#include "App/Core/TaskList/JobRowData.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// A transferring, paused or other task; Other for rows of no task.
JobActivity ActivityOf(const CJobBaseData* data);
// The categories that list tasks (of any generation's task lists).
bool IsTaskCategory(int category);
// The id a row's task has on its NAS (a BT row's task id, not its place); -1 for a search result.
int RowTaskId(const CJobBaseData& data);
// The name a row's task shows: a feed's title for an RSS row; empty for a search result.
wxString RowTaskName(const CJobBaseData& data);
bool IsLegacyRow(JobRowKind kind);
// Whether two rows show what the list knows a task by (they may still be two tasks of one name).
bool SameIdentity(const CJobBaseData& a, const CJobBaseData& b);

// What makes a row the same task from one poll to the next. The texts are views into the row
// objects, which outlive every use of an identity. Two tasks can share what a row shows of them
// (two mirrors of one file have one name): `nth` tells them apart by their order among the rows
// that share the rest, in the NAS's records.
struct RowIdentity {
    int64_t n = 0;
    std::wstring_view a;
    std::wstring_view b;
    const void* p = nullptr;
    const void* q = nullptr;
    int nth = 0;
    bool operator==(const RowIdentity& o) const
    {
        return n == o.n && a == o.a && b == o.b && p == o.p && q == o.q && nth == o.nth;
    }
};

struct RowIdentityHash {
    size_t operator()(const RowIdentity& k) const
    {
        const std::hash<std::wstring_view> text;
        return text(k.a) ^ (text(k.b) * 31u) ^ (std::hash<int64_t>()(k.n) * 1000003u) ^
               std::hash<const void*>()(k.p) ^ (std::hash<const void*>()(k.q) * 7u) ^
               (static_cast<size_t>(k.nth) * 0x9E3779B9u);
    }
};

using RowIdentitySet = std::unordered_set<RowIdentity, RowIdentityHash>;

using RowIdentityCounts = std::unordered_map<RowIdentity, int, RowIdentityHash>;

RowIdentity IdentityOf(const CJobBaseData& row);
// The rows of the identities `counted` holds (unnumbered), in the order of the NAS's records
// (`source`, each row's place in them, which sorting the list does not change), each with its
// identity numbered among the rows that share it; `shared` says how many rows share each.
std::vector<std::pair<size_t, RowIdentity>> NumberRows(const JobRows& rows,
                                                       const std::vector<int>& source,
                                                       const RowIdentitySet& counted,
                                                       RowIdentityCounts& shared);
// The identity without its number among the rows that share it.
RowIdentity Unnumbered(RowIdentity id);
