#pragma once
// Ports on 127.0.0.1 that misbehave at the TCP level, for connect tests.
#include <cstdint>
#include <vector>

namespace trevlo::fakenas {

// A port that nothing listens on (it was bound and released): a connect is refused at once.
uint16_t RefusedPort();

// A listening port whose accept queue is full and never drained: the kernel drops further
// connection requests, so a connect to it neither succeeds nor fails for a long time.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    // False when the queue could not be filled (then a connect may succeed).
    bool IsReady() const { return m_ready; }
    uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    bool m_ready = false;
    std::vector<int> m_fillers;
};

} // namespace trevlo::fakenas
