#pragma once
// One road for every request: whatever sends it (the queue, a direct run, a request sent at once,
// a poll through the encoders), it joins the connection's one list of requests in the order sent.
// The server answers a connection's requests in that order, so a reply answers the oldest request
// still on the list; a reply of another command is a protocol fault that ends the connection.
// Each request's completion runs exactly once: with its reply, or unanswered (not sent, lost with
// the connection, or stopped by the user), and a wait ends when its request or run has ended.
// A command reads the end as a RunOutcome, which it cannot ignore.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/CommandQueue.h"
#include "App/Core/Session/ReplyCompletion.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// One request of the connection, from the moment it went out until its reply is done with.
struct WireRequest {
    uint64_t nId = 0;
    uint32_t nCommand = 0;
    // Where its end is recorded; a request nobody waits for has one of its own.
    std::shared_ptr<ReplySlot> pSlot;
    ReplyCompletion completion;
    // The queue's request: nothing else of the queue goes out until its reply is done with.
    bool bQueued = false;
    // Its reply came and its message is up: a later reply answers the next request.
    bool bAnswering = false;
    // The direct run's wait, which ends with the request.
    IWaitDialog* pWait = nullptr;
};

// What the next request the encoders send carries (set around a send of the session's own).
struct OutgoingRequest {
    std::shared_ptr<ReplySlot> pSlot;
    ReplyCompletion completion;
    bool bQueued = false;
    IWaitDialog* pWait = nullptr;
};

// Ends a request that was not answered: its slot records `how`, its completion hears it and
// a wait of its own ends. Nothing when it has ended already.
void EndUnanswered(const std::shared_ptr<ReplySlot>& slot, ReplyCompletion& completion,
                   SlotState how);

class CWireRequests {
public:
    using Pick = std::function<bool(const WireRequest&)>;

    // Runs `send` with `outgoing` attached to the request it sends; the request's id, or 0 when
    // it did not go out, and `outgoing` is left to the caller to end.
    uint64_t SendTracked(const std::function<void()>& send, OutgoingRequest& outgoing);
    // A request of `command` went out: it joins the list with what was attached to it.
    void Add(uint32_t command);
    // Ends the open requests on the list that `which` picks as stopped by the user.
    void Stop(const Pick& which);
    // The oldest request of `command` whose reply has not come; null when none.
    WireRequest* OldestUnanswered(uint32_t command);
    // A request of `command` waits for its reply.
    bool IsAwaiting(uint32_t command) const;
    // A request that `which` picks has its reply's message up.
    bool IsAnswering(const Pick& which) const;
    // The queue's request is on the list.
    bool HasQueued() const;
    void Forget(uint64_t id);
    // Empties the list; what was on it.
    std::deque<WireRequest> TakeAll() { return std::exchange(m_OnWire, {}); }

private:
    std::deque<WireRequest> m_OnWire;
    uint64_t m_nLastId = 0;
    OutgoingRequest m_Outgoing;
};
