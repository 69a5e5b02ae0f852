#pragma once
// What a request does with its reply, given where the request is made: the data it takes, the
// message it shows and what follows. A request without one, and every part a completion leaves
// empty, takes the reply rule of its command (ReplyTable.h), which is the default completion.
// The session calls the completion on the GUI thread when the request's own reply comes, and
// never for a reply of another request.
#include <cstdint>
#include <functional>
#include <optional>

class CIPCCmd;

// A reply as its completion reads it, with its (possibly corrected) result.
struct ReplyInput {
    const CIPCCmd& reply;
    bool hasResult = false;
    uint32_t result = 0;
    // The user asked for this answer (ReplyCompletion::bAsked).
    bool asked = false;
    // The reply says the request succeeded.
    bool Ok() const { return hasResult && result == 0; }
};

enum class ReplyNext : uint8_t {
    None,    // nothing follows
    Next,    // the session posts its next step: the next queued request goes out
    NextNow, // the same, handled at once instead of posted
    Close,   // end the wait of the request that was sent at once (OK)
};

struct ReplyCompletion {
    // What the request takes of its reply's data, in place of the rule's data step.
    std::function<void(const ReplyInput&)> data;
    // The message the reply shows, in place of the rule's; the user's choice (kDialogOk, or
    // kDialogCancel to stop the queue's run).
    std::function<int(const ReplyInput&)> message;
    // What follows, in place of the rule's.
    std::optional<ReplyNext> next;
    // The user asked for the answer (a refresh, a check for a newer release): the rule's data
    // step tells it even where it stays silent otherwise.
    bool bAsked = false;
    // What follows when no reply will come for a request sent at once (Send): its connection
    // was lost first. Not called when the program closes the session.
    std::function<void()> unanswered;

    // A completion that only says the user asked.
    static ReplyCompletion Asked()
    {
        ReplyCompletion completion;
        completion.bAsked = true;
        return completion;
    }
};
