#pragma once
// The hand-over between two starts of a client program: the running one listens on a local
// socket in the user's runtime folder; a second start sends it one line and ends.
#include "Common/TextHelpers.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class wxEventLoopSource;

namespace trevlo {
class SingleInstanceLock;
}

class CInstanceChannel {
public:
    CInstanceChannel();
    ~CInstanceChannel();
    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    // The socket of the program `name` beside its held single-instance lock; empty when the lock
    // has no path.
    static std::string PathBeside(const trevlo::SingleInstanceLock& lock, const std::string& name);

    // Listens at `path`, replacing a stale socket there; only the caller may hold the
    // single-instance lock when calling this, or it could take over a live peer's socket.
    // The socket is 0600 and connections of other users are refused besides.
    bool Listen(const std::string& path);
    // Stops listening (the socket file goes); connections not yet polled are refused, so their
    // senders see that nobody took their line.
    void Close();
    bool IsListening() const { return m_fd >= 0; }
    // Takes the lines of waiting connections without blocking the GUI thread for long; each
    // line taken is acknowledged to its sender.
    void Poll(const std::function<void(const std::string&)>& onLine);
    // Polls whenever a connection waits, from the toolkit's event loops (modal ones too), until
    // Close: the program sleeps until a second start knocks instead of waking to look.
    bool Watch(std::function<void(const std::string&)> onLine);
    // Connections wait unanswered from now on; the socket stays until Close.
    void StopWatching();
    // One line to the running instance; false when nobody listens there. With `confirmed`, true
    // only once the instance acknowledged the line (it was taken, not just buffered); a line
    // whose acknowledgement did not come in time is not taken later either.
    static bool Send(const std::string& path, const std::string& line, bool confirmed = false);

    // Longest line either side accepts: room for the longest link the programs take and a word
    // before it.
    static constexpr size_t kMaxLine = kMaxLinkBytes + 1024;

private:
    class CReadWaiting;

    int m_fd = -1;
    std::string m_path;
    std::unique_ptr<CReadWaiting> m_pWaiting;
    std::unique_ptr<wxEventLoopSource> m_pSource;
};
