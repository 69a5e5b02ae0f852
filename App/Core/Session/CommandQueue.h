#pragma once
// A client's command queue and the reply slots of the requests a client sends.
//
// A shared "result of the last reply" cannot tell whether the request a caller waits for was
// answered at all. Every request therefore gets a slot of its own that records what became of it:
// answered (with the reply's result code), not sent (no connection, the send failed), lost (sent,
// and the connection went before its reply), stopped (the user stopped waiting), refused before
// sending (incomplete record) or dropped unsent. A run reads its outcome from its own slots only,
// so a lost connection or a missing reply is reported as such, never as the success of some
// earlier reply.
#include "App/Core/Session/SendCmdInfo.h"
#include "Common/IpcCommands.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

enum class SlotState : uint8_t {
    Queued,      // appended, not sent yet
    Outstanding, // sent, waiting for its reply
    Answered,    // the reply came; nResult holds its result code
    NotSent,     // never went out: there was no connection, or the send failed
    Lost,        // sent, and the connection went before its reply came
    Stopped,     // the user stopped waiting for it; its reply, when it comes, is dropped
    Refused,     // taken from the queue without sending: the record did not fit its type
    Dropped,     // cleared from the queue before it was sent
};

struct ReplySlot {
    SlotState state = SlotState::Queued;
    // The reply's result code once answered; the failure code otherwise.
    uint32_t nResult = IPCRESULT_UNKNOWN;

    void Answer(uint32_t result);
    void Fail(SlotState how);
    bool IsOpen() const { return state == SlotState::Queued || state == SlotState::Outstanding; }
    // Answered with success: the request did what it asked.
    bool Succeeded() const { return state == SlotState::Answered && nResult == IPCRESULT_SUCCESS; }
};

// The requests one caller queued and waits for (a frame request or a frame command).
class CQueueRun {
public:
    // A slot for the next request the caller appends.
    std::shared_ptr<ReplySlot> NewSlot();
    size_t GetCount() const { return m_Slots.size(); }
    // The slot of the run's `index`th request, in the order they were appended.
    const ReplySlot& SlotAt(size_t index) const { return *m_Slots.at(index); }
    bool Owns(const ReplySlot* slot) const;
    // True while one of its requests has not ended.
    bool HasOpenSlots() const;
    // The run's result, walking the slots in order: a request without a reply or a refused one
    // ends the walk with its failure code (6 no reply, 1 refused); a dropped one ends it with the
    // failure that made the run stop (the last result, when not 0) or 13 (dropped); otherwise
    // the last reply's result counts (so a skipped error followed by a success gives 0, as the
    // user chose to go on). A run without requests gives 0.
    uint32_t Result() const;

private:
    std::vector<std::shared_ptr<ReplySlot>> m_Slots;
};

class CCommandQueue {
public:
    // Takes the entry; it gets a fresh slot when it has none.
    void Append(SendCmd_Info info);
    bool IsEmpty() const { return m_Entries.empty(); }
    size_t GetCount() const { return m_Entries.size(); }
    const SendCmd_Info* PeekFront() const
    {
        return m_Entries.empty() ? nullptr : &m_Entries.front();
    }
    // The first entry, taken out; the queue must not be empty.
    SendCmd_Info TakeFront();
    // Every entry, first to last, leaving the queue empty.
    std::deque<SendCmd_Info> TakeAll();
    // The entries whose slots `run` holds, first to last; the others stay.
    std::deque<SendCmd_Info> TakeRun(const CQueueRun& run);

private:
    std::deque<SendCmd_Info> m_Entries;
};
