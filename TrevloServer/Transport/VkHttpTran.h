#pragma once
// The plain HTTP transport to a NAS: one object per request, connected once, used for one request
// and its reply, then closed and deleted. It knows nothing of HTTP beyond reading lines; the reply
// is interpreted by HttpReplyReader.
//
// Waiting. The socket is a non-blocking TCP socket, and every wait is a poll of one slice
// (kSliceMs), or of one connect step (kConnectStepMs), so no call blocks for longer than that.
// Before each slice the transport looks at its owner's stop flag and at its own abort flag, so
// another thread ends any wait within one slice (an Abort at once). (wxWidgets' client socket
// cannot do this on worker threads: there its blocking mode makes the descriptor blocking, and a
// connect to a host that does not answer then waits for the kernel's time-out of minutes.)
//
// Budgets. Every waiting operation takes a pointer to a budget in milliseconds; null means
// kDefaultBudgetMs. A budget counts slices rather than wall time: each slice costs kSliceMs
// whether or not the socket was ready in it, one read or write step follows each slice, and a
// budget of 0 allows no slice at all. Send and ReadSome write the remaining budget back; Connect
// only reads it.
//
// Deadline. A budget bounds one call and is given afresh by the caller for each line or read, so
// a NAS that sends a byte now and then could hold a request for ever. A requester therefore also
// sets a deadline in wall time for the whole request (SetDeadline): once it has passed, every
// connect step, slice and handshake wait ends with TranReadEnd::DeadlinePassed.
//
// Threads. A transport belongs to the thread that made it. The only calls other threads may make
// are Abort and IsStopped; the owner's stop flag may be raised by any thread at any time.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

struct sockaddr_in;

// Error numbers that GetError reports (the numbering of wxWidgets' socket errors).
constexpr int kTranErrNone = 0;
constexpr int kTranErrIo = 2;
constexpr int kTranErrNoHost = 5;
constexpr int kTranErrWouldBlock = 7;
constexpr int kTranErrTimedOut = 8;

// Why the last read ended without (more) data.
enum class TranReadEnd {
    None,           // it delivered data
    Closed,         // the peer closed the connection
    BudgetSpent,    // no data within the budget
    Stopped,        // the stop flag was raised or the transport was aborted
    Failed,         // the connection failed (reset, TLS error, no connection)
    DeadlinePassed, // the deadline of the whole request passed
};

class VkHttpTran {
public:
    static constexpr int kDefaultBudgetMs = 25000;
    static constexpr int kSliceMs = 250;
    static constexpr int kConnectStepMs = 100;

    // stopFlag: the owning node's stop flag (it must outlive the transport); null means the
    // transport is stopped only through Abort.
    explicit VkHttpTran(const std::atomic<bool>* stopFlag);
    virtual ~VkHttpTran();
    VkHttpTran(const VkHttpTran&) = delete;
    VkHttpTran& operator=(const VkHttpTran&) = delete;

    // The error number of the last step that failed; 0 at construction and after Close.
    int GetError() const { return m_nError; }

    // Makes the (not yet connected) socket; false when one exists already.
    virtual bool Create();
    // Drops the connection and the socket; any state. Owner thread only.
    virtual void Close();
    // Connects to a host (a DNS name or dotted IPv4 address: anything else is refused) in steps of
    // kConnectStepMs, at most budget / kConnectStepMs of them. False when there is no socket, the
    // host is null or not a host, the name does not resolve, the peer refuses, the steps run out
    // or a stop is seen. A budget below one step makes no waiting step.
    virtual bool Connect(const char* host, uint16_t port, const int* budgetMs);

    // Writes all length bytes; false when length is 0 or less, the budget runs out, the
    // connection fails or a stop is seen.
    bool Send(const void* data, int length, int* budgetMs);
    // Returns as soon as any bytes are there (at most length); 0 when none came, with the reason
    // in LastReadEnd. This is the read that HttpReplyReader's loop uses: it never waits for bytes
    // the peer does not owe.
    int ReadSome(void* data, int length, int* budgetMs);

    TranReadEnd LastReadEnd() const { return m_readEnd; }

    using Clock = std::chrono::steady_clock;
    // The moment the request this transport carries must be over; none by default. Owner thread.
    void SetDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    void SetDeadlineIn(int ms) { SetDeadline(Clock::now() + std::chrono::milliseconds(ms)); }
    // The deadline is set and has passed.
    bool DeadlinePassed() const { return m_deadline && Clock::now() >= *m_deadline; }

    // Ends every present and future wait of this transport at once: the socket is shut down (not
    // closed: the owner's Close and destructor free everything) and the owner's request fails
    // through its normal path. Any thread.
    void Abort();
    // The stop flag is raised or the transport was aborted. Any thread.
    bool IsStopped() const;

protected:
    // Whether the transport can read and write now.
    virtual bool IsOpen() const;
    // Writes some of the bytes: the count (> 0), or -1 with m_nError set when it failed, or 0
    // when the budget ran out or a stop was seen.
    virtual int RawSend(const char* data, int length, int& budgetMs);
    // Reads some bytes: the count (> 0), or 0 with the reason in m_readEnd.
    virtual int RawRecv(char* data, int length, int& budgetMs);

    // The TCP steps both transports share.
    // Resolves a host name or dotted address to its first IPv4 address.
    static bool ResolveHost(const char* host, uint16_t port, sockaddr_in& address);
    // Opens a non-blocking socket (unless Create made one) and connects it in connect steps.
    bool ConnectSocket(const sockaddr_in& address, int budgetMs);
    // One poll slice on the socket (shorter when the deadline comes first): false when a stop was
    // seen, the budget was spent, the deadline passed or the socket failed (m_readEnd says
    // which); true when the socket is ready or the slice passed.
    bool WaitSlice(short events, int& budgetMs);
    // Closes the socket under the lock Abort takes, so Abort never reaches a reused descriptor.
    void CloseSocket();
    int Socket() const { return m_fd; }

    int m_nError = kTranErrNone;
    TranReadEnd m_readEnd = TranReadEnd::None;

private:
    bool OpenSocket();
    void SetSocket(int fd);

    const std::atomic<bool>* const m_pStopFlag;
    std::atomic<bool> m_aborted{false};
    // Written by the owner under the lock, read by Abort under it.
    mutable std::mutex m_fdMutex;
    int m_fd = -1;
    bool m_connected = false;
    std::optional<Clock::time_point> m_deadline;
};
