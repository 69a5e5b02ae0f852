#pragma once
// The NAS whose replies a thread reads: its stop flag ends the thread's reading of a reply (the
// readers take a reply straight into records as it is parsed, and ask between values and within
// long texts), so a reply read while its NAS stops, as every NAS does when the program ends,
// gives nothing.
class INasTransportOwner;

// Whether a parse on this thread should end now: the NAS of the thread's ReplyParseScope is being
// stopped.
bool ParseStopped();

// The NAS whose replies the thread reads while the scope lasts: its stop flag ends the thread's
// parses. Scopes nest; the owner must outlive the scope.
class ReplyParseScope {
public:
    explicit ReplyParseScope(INasTransportOwner& owner);
    ~ReplyParseScope();
    ReplyParseScope(const ReplyParseScope&) = delete;
    ReplyParseScope& operator=(const ReplyParseScope&) = delete;

private:
    INasTransportOwner* m_previous;
};
