#pragma once
// What a NAS reply costs once its bytes have come. The parsers that build a whole tree of a reply
// (jsoncpp's values, TinyXML's nodes) take 5 to 60 times the body's size, so a reply well within
// its byte limit could take gigabytes once parsed. Before such a parse a scan of the bytes, which
// allocates nothing, tells what the tree would take; the parse goes ahead only when that stays
// within kMaxReplyTreeBytes and the budget every reply of the program shares (SharedReplyBudget)
// has room for the tree and for the body it is read from. Otherwise the reply is refused as one
// that cannot be read, and the refusal is logged. The readers that take a reply straight into
// records need no tree and take no part of the budget.
//
// The scans and those readers also end early when the thread's NAS is being stopped (as every
// NAS is when the program ends): a reply read while its NAS stops gives nothing.
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <atomic>
#include <cstddef>
#include <string>

class INasTransportOwner;

// The largest tree one reply may make: the largest replies read into a tree, such as the file
// list of a torrent of 50,000 files (some 45 MiB of jsoncpp values), stay below it; the task lists
// are read into their records without one. Whatever ten NAS send, the replies' bytes and trees
// together stay within what all replies may hold at once (kSharedReplyBudgetBytes).
constexpr size_t kMaxReplyTreeBytes = size_t{64} << 20;

// The part of the shared budget one parse holds: its body and its tree, from the parse until the
// tree is gone.
class ReplyParseCharge {
public:
    ReplyParseCharge() : ReplyParseCharge(SharedReplyBudget()) {}
    explicit ReplyParseCharge(ReplyBudget& budget) : m_share(budget) {}
    ReplyParseCharge(ReplyParseCharge&&) noexcept = default;

    // Holds the body and the tree a scan measured (treeBytes, or SIZE_MAX when the scan was
    // stopped), releasing what an earlier parse held. False, holding nothing, when the tree passes
    // kMaxReplyTreeBytes, the budget has no room, or the scan was stopped; the refusal is logged
    // to the thread's NAS (see ReplyParseScope). `what` names the reply's kind for the log.
    bool Take(size_t bodyBytes, size_t treeBytes, const char* what);
    void Release() { m_share.Release(); }

private:
    ReplyBudget::Share m_share;
};

// How many parses the thread has had refused so far: a caller that would read a reply again
// after a refusal can tell that it was refused.
unsigned RefusedParses();

// A scan's answer for a tree it stopped measuring (the stop flag came, or the tree passed the
// limit it was given).
constexpr size_t kTreeUnmeasured = static_cast<size_t>(-1);

// Whether a parse on this thread should end now: the NAS of the thread's ReplyParseScope is being
// stopped.
bool ParseStopped();

// The NAS whose replies the thread reads while the scope lasts: its stop flag ends the thread's
// parses, and a refused parse is logged to it. Scopes nest; the owner must outlive the scope.
class ReplyParseScope {
public:
    explicit ReplyParseScope(INasTransportOwner& owner);
    ~ReplyParseScope();
    ReplyParseScope(const ReplyParseScope&) = delete;
    ReplyParseScope& operator=(const ReplyParseScope&) = delete;

private:
    INasTransportOwner* m_previous;
};
