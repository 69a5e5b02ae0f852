/*
 * Keeps a client's pending requests in order and gives each one a shared reply slot, so that a
 * caller's run can find its own entries in the queue and read its outcome from its own slots.
 * CQueueRun makes a slot through NewSlot before the caller appends the entry that carries it.
 * TakeRun pulls out only the entries whose slot pointer the run holds, matched by address and not
 * by content. Result walks the run's slots in the order they were appended.
 */
#include "App/Core/Session/CommandQueue.h"

#include "Common/IpcCommands.h"

#include <utility>

void ReplySlot::Answer(uint32_t result)
{
    state = SlotState::Answered;
    nResult = result;
}

void ReplySlot::Fail(SlotState how)
{
    state = how;
    // Refused and Dropped each get a code of their own. Any other state passed in, such as
    // NotSent, Lost or Stopped, gets the unknown code, which Result then reports unchanged for
    // those states.
    switch (how) {
    case SlotState::Refused: nResult = IPCRESULT_WRONG_FORMAT; break;
    case SlotState::Dropped: nResult = IPCRESULT_OPERATION_DROPPED; break;
    default: nResult = IPCRESULT_UNKNOWN; break;
    }
}

std::shared_ptr<ReplySlot> CQueueRun::NewSlot()
{
    m_Slots.push_back(std::make_shared<ReplySlot>());
    return m_Slots.back();
}

bool CQueueRun::Owns(const ReplySlot* slot) const
{
    for (const auto& own : m_Slots)
        if (own.get() == slot)
            return true;
    return false;
}

bool CQueueRun::HasOpenSlots() const
{
    for (const auto& slot : m_Slots)
        if (slot->IsOpen())
            return true;
    return false;
}

uint32_t CQueueRun::Result() const
{
    uint32_t last = IPCRESULT_SUCCESS;
    for (const auto& slot : m_Slots) {
        switch (slot->state) {
        case SlotState::Answered: last = slot->nResult; break;
        case SlotState::Dropped:
        case SlotState::Queued:
            // Example: a slot answered with a nonzero code followed by a dropped slot gives that
            // nonzero code, the failure that made the run stop. A success followed by a dropped
            // slot gives the dropped code.
            return last != IPCRESULT_SUCCESS ? last : IPCRESULT_OPERATION_DROPPED;
        case SlotState::Outstanding: return IPCRESULT_UNKNOWN;
        case SlotState::NotSent:
        case SlotState::Lost:
        case SlotState::Stopped:
        case SlotState::Refused: return slot->nResult;
        }
    }
    return last;
}

void CCommandQueue::Append(SendCmd_Info info)
{
    if (!info.pSlot)
        info.pSlot = std::make_shared<ReplySlot>();
    m_Entries.push_back(std::move(info));
}

SendCmd_Info CCommandQueue::TakeFront()
{
    SendCmd_Info front = std::move(m_Entries.front());
    m_Entries.pop_front();
    return front;
}

std::deque<SendCmd_Info> CCommandQueue::TakeRun(const CQueueRun& run)
{
    std::deque<SendCmd_Info> taken;
    std::deque<SendCmd_Info> kept;
    for (SendCmd_Info& entry : m_Entries)
        (run.Owns(entry.pSlot.get()) ? taken : kept).push_back(std::move(entry));
    m_Entries.swap(kept);
    return taken;
}

std::deque<SendCmd_Info> CCommandQueue::TakeAll()
{
    std::deque<SendCmd_Info> all;
    all.swap(m_Entries);
    return all;
}
