#pragma once
// What a request does with its reply, given where the request is made: the data it takes, the
// message it shows and what follows. A request without one, and every part a completion leaves
// empty, takes the reply rule of its command (ReplyTable.h), which is the default completion.
// The session runs the completion on the GUI thread exactly once: when the request's own reply
// comes (never for a reply of another request), or, when none will come, its `unanswered` part.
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

// How a request (or a run of them) ended.
enum class RequestEnd : uint8_t {
    Answered, // every reply came; the result says what the NAS did
    NotSent,  // nothing went out: there was no connection to the server program, or the send failed
    Lost,     // a request went out and the connection went before its reply came
    Stopped,  // the user stopped the wait
};

enum class ReplyNext : uint8_t {
    None,    // nothing follows
    Next,    // the session posts its next step: the next queued request goes out
    NextNow, // the same, handled at once instead of posted
    Close,   // nothing follows; the wait of a request sent at once ends with it (OK)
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
    // What follows when no reply will come: how the request ended instead. For a lost
    // connection it runs once the program's lost state is whole, in the order the requests were
    // sent. Not called when the program closes the session.
    std::function<void(RequestEnd)> unanswered;

    // A completion that only says the user asked.
    static ReplyCompletion Asked()
    {
        ReplyCompletion completion;
        completion.bAsked = true;
        return completion;
    }
};
