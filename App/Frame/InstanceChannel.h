#pragma once
// The hand-over between two starts of the GUI program: the running one listens on a local
// socket in the user's runtime folder; a second start sends it one short line and ends.
#include <functional>
#include <string>

class CInstanceChannel {
public:
    CInstanceChannel() = default;
    ~CInstanceChannel();
    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    // Listens at `path`, replacing a stale socket there; only the caller may hold the
    // single-instance lock when calling this, or it could take over a live peer's socket.
    // The socket is 0600 and connections of other users are refused besides.
    bool Listen(const std::string& path);
    // Takes the lines of waiting connections without blocking the GUI thread for long.
    void Poll(const std::function<void(const std::string&)>& onLine);
    // One line to the running instance; false when nobody listens there.
    static bool Send(const std::string& path, const std::string& line);

    // Longest line either side accepts.
    static constexpr size_t kMaxLine = 256;

private:
    int m_fd = -1;
    std::string m_path;
};
