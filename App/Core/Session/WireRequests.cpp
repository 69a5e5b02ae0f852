/*
 * Keeps the connection's requests in one list in the order they went out, and ends the ones that
 * get no reply. SendTracked parks the caller's OutgoingRequest in m_Outgoing and runs the send. If
 * Add runs during that send, it takes the parked state, numbers the request and appends it. A
 * changed m_nLastId is how SendTracked learns that a request went out. Stop hands open slots to
 * EndUnanswered. The lookups walk the list from the front, so the oldest match is found first.
 */
#include "App/Core/Session/WireRequests.h"

#include <utility>
#include <vector>

namespace {
// Any slot state other than Lost or Stopped reads as NotSent to the completion.
RequestEnd EndOf(SlotState how)
{
    switch (how) {
    case SlotState::Lost: return RequestEnd::Lost;
    case SlotState::Stopped: return RequestEnd::Stopped;
    default: return RequestEnd::NotSent;
    }
}
} // namespace

// A null slot or one no longer open is left alone. Otherwise the slot records `how` first, and
// only then does the completion's unanswered handler, if it has one, hear the matching end.
void EndUnanswered(const std::shared_ptr<ReplySlot>& slot, ReplyCompletion& completion,
                   SlotState how)
{
    if (!slot || !slot->IsOpen())
        return;
    slot->Fail(how);
    if (completion.unanswered)
        completion.unanswered(EndOf(how));
}

// Example: m_nLastId is 4, the send calls Add, which numbers its request 5, and 5 is returned. If
// nothing went out, m_Outgoing still holds the attachment. The exchange hands it back to the
// caller and clears it, so a later request does not pick it up.
uint64_t CWireRequests::SendTracked(const std::function<void()>& send, OutgoingRequest& outgoing)
{
    const uint64_t before = m_nLastId;
    m_Outgoing = std::move(outgoing);
    send();
    if (m_nLastId != before)
        return m_nLastId;
    outgoing = std::exchange(m_Outgoing, {});
    return 0;
}

void CWireRequests::Add(uint32_t command)
{
    // Taking m_Outgoing empties it, so an attachment rides on one request only. A request sent
    // with nothing attached gets a fresh slot of its own.
    OutgoingRequest outgoing = std::exchange(m_Outgoing, {});
    WireRequest request;
    request.nId = ++m_nLastId;
    request.nCommand = command;
    request.pSlot = outgoing.pSlot ? outgoing.pSlot : std::make_shared<ReplySlot>();
    request.pSlot->state = SlotState::Outstanding;
    request.completion = std::move(outgoing.completion);
    request.bQueued = outgoing.bQueued;
    request.pWait = outgoing.pWait;
    m_OnWire.push_back(std::move(request));
}

void CWireRequests::Stop(const Pick& which)
{
    // Told after the walk: what a completion shows may take replies off the list meanwhile.
    std::vector<std::pair<std::shared_ptr<ReplySlot>, ReplyCompletion>> stopped;
    for (WireRequest& request : m_OnWire) {
        // Requests not picked, or whose slot has already ended, are passed over.
        if (!which(request) || !request.pSlot->IsOpen())
            continue;
        // Its wait is over: the reply, which still comes, is only taken off the list.
        request.pWait = nullptr;
        stopped.emplace_back(request.pSlot, request.completion);
    }
    for (auto& [slot, completion] : stopped)
        EndUnanswered(slot, completion, SlotState::Stopped);
}

WireRequest* CWireRequests::OldestUnanswered(uint32_t command)
{
    // The list is appended in sending order, so the first match is the oldest. Requests whose
    // reply is already being answered are skipped.
    for (WireRequest& request : m_OnWire)
        if (!request.bAnswering && request.nCommand == command)
            return &request;
    return nullptr;
}

bool CWireRequests::IsAwaiting(uint32_t command) const
{
    for (const WireRequest& request : m_OnWire)
        if (request.nCommand == command && !request.bAnswering)
            return true;
    return false;
}

bool CWireRequests::IsAnswering(const Pick& which) const
{
    for (const WireRequest& request : m_OnWire)
        if (request.bAnswering && which(request))
            return true;
    return false;
}

bool CWireRequests::HasQueued() const
{
    for (const WireRequest& request : m_OnWire)
        if (request.bQueued)
            return true;
    return false;
}

// Only the first request with this id is removed; an id not on the list changes nothing.
void CWireRequests::Forget(uint64_t id)
{
    for (auto it = m_OnWire.begin(); it != m_OnWire.end(); ++it) {
        if (it->nId == id) {
            m_OnWire.erase(it);
            return;
        }
    }
}
