// The rows of the previous refresh that the builders take again (CJobRowReuse): by place, by
// record digest and by task identity.
#include "App/Core/TaskList/JobRowBuild.h"

#include <atomic>
#include <functional>
#include <string_view>

void CJobRowReuse::Add(const JobRowPtr& row)
{
    if (row && row->nSourceHash)
        m_Rows.emplace(row->nSourceHash, row);
}

void CJobRowReuse::AddSpare(JobRowPtr&& row)
{
    if (row && row.use_count() == 1 && row->Kind() == JobRowKind::BT)
        m_Spare.push_back(std::static_pointer_cast<CBTJobData>(std::move(row)));
}

std::shared_ptr<CBTJobData> CJobRowReuse::TakeSpareBT()
{
    if (m_Spare.empty())
        return nullptr;
    std::shared_ptr<CBTJobData> row = std::move(m_Spare.back());
    m_Spare.pop_back();
    return row;
}

namespace {
// A key of a task row's identity: a "3.0" row's id and type, a "2.0" row's position and name.
// Two identities can share a key; a row found by it is checked whole.
uint64_t BTRowKey(const BTRowIdentity& identity)
{
    uint64_t code = static_cast<uint64_t>(identity.nTypeCode);
    if (!identity.bV3) {
        const std::u16string_view name = identity.pName ? identity.pName->View() : u"";
        code = 0x9E3779B97F4A7C15ull ^ std::hash<std::u16string_view>()(name);
    }
    return (static_cast<uint64_t>(static_cast<uint32_t>(identity.nNumber)) << 32) ^ code;
}

BTRowIdentity IdentityOfRow(const CBTJobData& row)
{
    return row.bV3 ? BTRowIdentity{true, row.nTaskId, row.TypeCode(), nullptr}
                   : BTRowIdentity{false, row.nPosition, 0, &row.v.name};
}

bool HasIdentity(const CBTJobData& row, const BTRowIdentity& identity)
{
    if (row.bV3 != identity.bV3)
        return false;
    if (identity.bV3)
        return row.nTaskId == identity.nNumber && row.TypeCode() == identity.nTypeCode;
    static const CInternedText none;
    return row.nPosition == identity.nNumber &&
           row.v.name == (identity.pName ? *identity.pName : none);
}

// A shown row that only the list holds: a task row of 2.0 or 3.0 may be built again in place.
bool MayBuildInPlace(const JobRowPtr& row)
{
    return row.use_count() == 1 && row->Kind() == JobRowKind::BT;
}

std::atomic<uint64_t> g_nReuseSerial{0};
} // namespace

CJobRowReuse::CJobRowReuse() : m_nSerial(++g_nReuseSerial) {}

// A row is taken at most once: taken by one key, it leaves the other map too.
JobRowPtr CJobRowReuse::Take(uint64_t hash)
{
    auto it = m_Rows.find(hash);
    if (it == m_Rows.end())
        return nullptr;
    JobRowPtr row = std::move(it->second);
    m_Rows.erase(it);
    if (row && row->Kind() == JobRowKind::BT) {
        auto current =
            m_Current.find(BTRowKey(IdentityOfRow(static_cast<const CBTJobData&>(*row))));
        if (current != m_Current.end() && current->second == row)
            m_Current.erase(current);
    }
    return row;
}

void CJobRowReuse::AddCurrent(const JobRowPtr& row)
{
    if (!row || !MayBuildInPlace(row))
        return;
    m_Current.emplace(BTRowKey(IdentityOfRow(static_cast<const CBTJobData&>(*row))),
                      std::static_pointer_cast<CBTJobData>(row));
}

std::shared_ptr<CBTJobData> CJobRowReuse::TakeCurrentBT(const BTRowIdentity& identity)
{
    auto it = m_Current.find(BTRowKey(identity));
    if (it == m_Current.end())
        return nullptr;
    std::shared_ptr<CBTJobData> row = std::move(it->second);
    m_Current.erase(it);
    auto byDigest = m_Rows.find(row->nSourceHash);
    if (byDigest != m_Rows.end() && byDigest->second == row)
        m_Rows.erase(byDigest);
    // Its identity is checked whole: two identities could share a key.
    if (!HasIdentity(*row, identity))
        return nullptr;
    return row;
}

void CJobRowReuse::AddInBuildOrder(const JobRows& rows, const std::vector<int>& buildIndex)
{
    // Anything but one row for each place of the previous build is looked up by key throughout.
    constexpr size_t kNone = static_cast<size_t>(-1);
    m_PlacedAt.assign(rows.size(), kNone);
    bool whole = buildIndex.size() == rows.size();
    for (size_t k = 0; whole && k < rows.size(); ++k) {
        const auto at = static_cast<size_t>(buildIndex[k]);
        whole = buildIndex[k] >= 0 && at < m_PlacedAt.size() && m_PlacedAt[at] == kNone && rows[k];
        if (whole)
            m_PlacedAt[at] = k;
    }
    if (!whole) {
        m_PlacedAt.clear();
        for (const JobRowPtr& row : rows) {
            AddCurrent(row);
            Add(row);
        }
        return;
    }
    m_pPlaced = &rows;
    m_nNextPlaced = 0;
}

void CJobRowReuse::AddRemainingByKey()
{
    for (size_t i = m_nNextPlaced; i < m_PlacedAt.size(); ++i) {
        const JobRowPtr& row = (*m_pPlaced)[m_PlacedAt[i]];
        // Asked before the maps hold it too.
        if (MayBuildInPlace(row))
            m_Current.emplace(BTRowKey(IdentityOfRow(static_cast<const CBTJobData&>(*row))),
                              std::static_pointer_cast<CBTJobData>(row));
        Add(row);
    }
    m_PlacedAt.clear();
    m_nNextPlaced = 0;
}

JobRowPtr CJobRowReuse::TakeFor(uint64_t hash, const BTRowIdentity* identity, bool& sameRecord)
{
    if (m_nNextPlaced < m_PlacedAt.size()) {
        const JobRowPtr& at = (*m_pPlaced)[m_PlacedAt[m_nNextPlaced]];
        if (hash && at->nSourceHash == hash) {
            ++m_nNextPlaced;
            sameRecord = true;
            return at;
        }
        if (identity && MayBuildInPlace(at) &&
            HasIdentity(static_cast<const CBTJobData&>(*at), *identity)) {
            ++m_nNextPlaced;
            sameRecord = false;
            return at;
        }
        AddRemainingByKey();
    }
    if (m_Rows.empty() && m_Current.empty())
        return nullptr;
    ++m_nLookedUp;
    if (JobRowPtr row = Take(hash)) {
        sameRecord = true;
        return row;
    }
    sameRecord = false;
    return identity ? TakeCurrentBT(*identity) : nullptr;
}

void CJobRowReuse::NoteRebuilt(CJobBaseData& row, size_t buildIndex, bool shownChanged)
{
    row.nRebuiltBy = m_nSerial;
    if (!shownChanged)
        return;
    if (m_ShowsChange.size() <= buildIndex)
        m_ShowsChange.resize(buildIndex + 1);
    m_ShowsChange[buildIndex] = true;
}
