/*
 * Holds the task lists that a state record fills, with the decoder's per-item digests in
 * m_Decoded. Those digests stay valid only while the lists are left alone: every writing accessor
 * passes its result through Forget, which clears m_Decoded.valid. Whole sets move between arrays
 * with the Swap methods. ShareUnchangedRecords lets this array hold the other's records wherever
 * the item digests match, and keeps the replaced records in m_Released until DropReleasedRecords.
 * Totals returns the sums that KeepTotals cached for the current digest, and otherwise walks the
 * lists in SumTotals.
 */
#include "Common/TaskInfoArray.h"

#include <algorithm>
#include <new>
#include <utility>

int CTaskInfoArray::SetBTTaskCount(int category, int n)
{
    // Forget runs whatever the outcome, so even a category outside 0 to 5 marks the decoded state
    // not valid.
    return Forget(IsCategory(category) ? m_BT[category].SetCount(n) : 0);
}

int CTaskInfoArray::GetBTTaskCount(int category) const
{
    return IsCategory(category) ? m_BT[category].GetCount() : 0;
}

CompactBTTask* CTaskInfoArray::EditBTTask(int index, int category)
{
    return Forget(IsCategory(category) ? m_BT[category].GetAt(index) : nullptr);
}

const CompactBTTask* CTaskInfoArray::GetBTTask(int index, int category) const
{
    return IsCategory(category) ? m_BT[category].GetAt(index) : nullptr;
}

bool CTaskInfoArray::ShareBTTaskOfAllList(int index, int category, int allIndex)
{
    // The all list cannot be the target; only the five other categories can take one of its
    // records.
    if (!IsCategory(category) || category == BT_LIST_ALL || index < 0 ||
        index >= m_BT[category].GetCount() || allIndex < 0 ||
        allIndex >= m_BT[BT_LIST_ALL].GetCount())
        return false;
    // After sharing, the category list holds another record than the one its digests describe.
    m_Decoded.valid = false;
    m_BT[category].ShareAt(index, m_BT[BT_LIST_ALL], allIndex);
    return true;
}

bool CTaskInfoArray::SetBTTask(int index, int category, const tagBTTaskInfo& record)
{
    CompactBTTask* task = EditBTTask(index, category);
    if (!task)
        return false;
    // Assign may allocate; running out of memory comes back as false instead of an exception.
    try {
        task->Assign(record);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CTaskInfoArray::SwapV1Lists(CTaskInfoArray& other) noexcept
{
    m_Run.Swap(other.m_Run);
    m_Pause.Swap(other.m_Pause);
    m_Finish.Swap(other.m_Finish);
}

void CTaskInfoArray::SwapV2Lists(CTaskInfoArray& other) noexcept
{
    for (int category = 0; category < kBTListTypeCount; ++category)
        m_BT[category].Swap(other.m_BT[category]);
    m_FileLists.Swap(other.m_FileLists);
    m_Http.Swap(other.m_Http);
    m_RSSTitles.Swap(other.m_RSSTitles);
    // The digests move with the lists they describe, so each array's RecordDigest still matches
    // its own lists.
    std::swap(m_Decoded, other.m_Decoded);
}

void CTaskInfoArray::ShareUnchangedRecords(const CTaskInfoArray& other)
{
    if (!other.m_Decoded.valid)
        return;
    // "Empty" means the HTTP, file and BitTorrent lists are all empty; the feeds are not checked.
    bool empty = m_Http.GetCount() == 0 && m_FileLists.GetCount() == 0;
    for (int category = 0; category < kBTListTypeCount; ++category)
        empty = empty && m_BT[category].GetCount() == 0;
    if (empty) {
        // A reader's first set: taking the other's whole spares it reading every task again.
        bool shared = m_Http.ShareAll(other.m_Http) && m_FileLists.ShareAll(other.m_FileLists);
        // The loop stops at the first ShareAll that fails, and a failure leaves the decoded state
        // not valid.
        for (int category = 0; category < kBTListTypeCount && shared; ++category)
            shared = m_BT[category].ShareAll(other.m_BT[category]);
        // Copying the other's digest vectors allocates and may throw.
        try {
            if (shared)
                m_Decoded = other.m_Decoded;
            else
                m_Decoded.valid = false;
        } catch (const std::bad_alloc&) {
            m_Decoded.valid = false; // the next record is read in full
        }
        return;
    }
    // Sharing item by item compares the digests of both sides, so both must be valid.
    if (!m_Decoded.valid)
        return;
    // Builds a predicate over item index i that is true only when both digest vectors reach i and
    // hold equal digests, so the extra items of a longer list are never shared. List 0 is HTTP and
    // 1 plus the category is BitTorrent.
    auto sameItem = [&](int list) {
        return [mine = &m_Decoded.items[list], theirs = &other.m_Decoded.items[list]](size_t i) {
            return i < mine->size() && i < theirs->size() && (*mine)[i] == (*theirs)[i];
        };
    };
    m_Http.ShareWhere(other.m_Http, sameItem(0), m_Released);
    for (int category = 0; category < kBTListTypeCount; ++category)
        m_BT[category].ShareWhere(other.m_BT[category], sameItem(1 + category), m_Released);
    // An item of the all list is a task with its files.
    m_FileLists.ShareWhere(other.m_FileLists, sameItem(1 + BT_LIST_ALL), m_Released);
}

namespace {

// Walks the all list for rates and sums, then the HTTP list. HTTP rates add only to underWayRate.
TaskTotals SumTotals(const CTaskInfoArray& tasks)
{
    TaskTotals sums;
    for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_ALL); ++i) {
        const CompactBTTask* task = tasks.GetBTTask(i, BT_LIST_ALL);
        if (!task)
            continue;
        sums.upload += task->UL_Rate;
        sums.download += task->DL_Rate;
        // The byte after the paused flag marks a task left out of the sums of tasks under way.
        if (task->reserved3[0] == 1)
            continue;
        switch (task->Status) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
        case 8: break;
        default: continue;
        }
        sums.underWay = true;
        // A negative rate adds nothing.
        sums.underWayRate += std::max(task->DL_Rate, 0);
        if (task->Size > 0 && task->Progress >= 0) {
            // A progress above 100 counts as 100.
            const uint64_t percent = static_cast<uint64_t>(std::min(task->Progress, 100));
            sums.underWayTotal += task->Size;
            // Splitting Size avoids overflowing Size * percent. For example, Size 1050 at 40 gives
            // 10*40 + 50*40/100 = 420.
            sums.underWayDone += task->Size / 100 * percent + task->Size % 100 * percent / 100;
        }
    }
    for (int i = 0; i < tasks.GetHttpCount(); ++i) {
        const tagHttpTaskInfo* task = tasks.GetHttpTask(i);
        if (!task || task->reserved2[0] == 1 || (task->Status != 1 && task->Status != 2))
            continue;
        sums.underWayRate += std::max(task->DL_Rate, 0);
        if (task->Size > 0) {
            sums.underWayTotal += task->Size;
            // Downloaded is capped at Size, so the done bytes never exceed the total.
            sums.underWayDone += std::min(task->Downloaded, task->Size);
        }
    }
    return sums;
}

} // namespace

TaskTotals CTaskInfoArray::Totals() const
{
    // The cache holds only when KeepTotals stored it for this digest and no write has cleared
    // valid since.
    if (m_Decoded.valid && m_Decoded.totalsDigest == m_Decoded.digest)
        return m_Decoded.totals;
    return SumTotals(*this);
}

void CTaskInfoArray::KeepTotals()
{
    // The sums are worked out once per digest; a repeated call for the same record does nothing.
    if (!m_Decoded.valid || m_Decoded.totalsDigest == m_Decoded.digest)
        return;
    m_Decoded.totals = SumTotals(*this);
    m_Decoded.totalsDigest = m_Decoded.digest;
}
