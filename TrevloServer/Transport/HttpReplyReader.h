#pragma once
// Reading an HTTP/1.x reply from a NAS, whatever the NAS sends.
//
// HttpReplyReader is the parser alone: it takes the bytes as they arrive, in pieces of any size,
// and knows the status line, the header and the body. The body ends at Content-Length when the
// header gives one, is de-chunked for Transfer-Encoding: chunked, and otherwise ends when the NAS
// closes the connection; all three give the same body. Each line (status, header, chunk size,
// trailer) may be up to kMaxLineBytes long and is read whole. The body grows geometrically in one
// buffer up to kInlineBodyBytes and beyond that in blocks of kBodyBlockBytes, so what is read is
// never copied while the body grows; every byte is counted against the reader's limit, and every
// buffer against the budget all readers share, before it is made. Nothing the NAS sends makes it
// read or write out of bounds: anything it cannot take is an error with a reason.
//
// ReadHttpStatusLine and ReadHttpRest drive a parser from a transport with the requesters' time
// budgets. They never ask the transport for bytes the reply does not announce, so a NAS that
// keeps the connection open after a framed reply costs no wait.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VkHttpTran;

// The largest reply body a NAS request takes. The largest replies a NAS sends are its task lists:
// the 3.0 list of 10,000 tasks (twenty times the 500 a category of this program takes) is about
// 6 MiB of JSON, a BitTorrent file list of a torrent with 50,000 files about as much; the older
// generations' XML lists are smaller. 64 MiB leaves ten times that room, and keeps what a device
// that never ends its reply can take from the program's memory to one such buffer per request.
constexpr size_t kMaxNasReplyBytes = size_t{64} << 20;

// What the readers of NAS replies hold at once, counted over all threads. Each reply keeps to its
// own limit, but every worker polls its NAS at the same time, so ten devices that never end their
// replies would otherwise hold ten limits; a reply whose next buffer would pass the budget fails as
// one above its own limit does. Twice the limit of one reply: a reply of the largest size still
// fits while others are read beside it.
constexpr size_t kSharedReplyBudgetBytes = 2 * kMaxNasReplyBytes;

class ReplyBudget {
public:
    explicit ReplyBudget(size_t limit) : m_limit(limit) {}
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;
    size_t Limit() const { return m_limit; }
    size_t Held() const { return m_held.load(); }

    // One reader's part of the budget, given back when it ends.
    class Share {
    public:
        explicit Share(ReplyBudget& budget) : m_budget(&budget) {}
        ~Share() { Release(); }
        Share(Share&& other) noexcept;
        Share& operator=(Share&&) = delete;
        // Holds `bytes` in all; false, holding what it held, when the budget has no room for them.
        bool GrowTo(size_t bytes);
        void Release();
        const ReplyBudget& Budget() const { return *m_budget; }

    private:
        ReplyBudget* m_budget;
        size_t m_bytes = 0;
    };

private:
    const size_t m_limit;
    std::atomic<size_t> m_held{0};
};

// The budget every NAS reply of the program is read in.
ReplyBudget& SharedReplyBudget();

class HttpReplyReader {
public:
    static constexpr size_t kMaxLineBytes = 8 * 1024;
    static constexpr size_t kMaxHeaderLines = 256;
    static constexpr size_t kMaxBodyBytes = kMaxNasReplyBytes;
    // Interim (1xx) replies skipped before the final one.
    static constexpr int kMaxInterimReplies = 8;

    enum class Framing { Unknown, ContentLength, Chunked, UntilClose, NoBody };
    enum class Error {
        None,
        BadStatusLine,    // the first line is not "HTTP/1.0 " or "HTTP/1.1 " and a status code
        LineTooLong,      // a line without line feed after kMaxLineBytes
        TooManyHeaders,   // more than kMaxHeaderLines header or trailer lines
        BadContentLength, // not a decimal number, or several that differ
        BadChunk,         // a chunk size that is not hexadecimal, or data not ended by a line end
        BodyTooLarge,     // the body would pass the reader's limit
        Truncated,        // the connection ended before the reply did
    };
    using Header = std::pair<std::string, std::string>;

    // The part of a body kept in one growing buffer; a larger body goes on in blocks.
    static constexpr size_t kInlineBodyBytes = size_t{1} << 20;
    // The room a large body taken whole (TakeBody) has behind its end, for a reader that pads
    // it where it is instead of copying it.
    static constexpr size_t kBodyPaddingRoom = 16;
    static constexpr size_t kBodyBlockBytes = size_t{1} << 20;

    // The body starts in the buffer the thread gave back last (see ReturnReplyBuffer); one
    // never taken goes back when the reader ends. Its buffers are held against `budget`.
    explicit HttpReplyReader(size_t maxBodyBytes = kMaxBodyBytes,
                             ReplyBudget& budget = SharedReplyBudget());
    ~HttpReplyReader();
    HttpReplyReader(HttpReplyReader&&) = default;

    // Takes bytes in arrival order and returns how many it used: all of them until the reply is
    // complete or has failed, then only those that belonged to it.
    size_t Feed(const char* data, size_t size);
    size_t Feed(std::string_view bytes) { return Feed(bytes.data(), bytes.size()); }
    // The connection ended: completes a body that ends at close, and cuts anything else short.
    void FeedClose();

    bool HasStatus() const { return m_status != 0; }
    // The final status code (100-999), 0 until its line is read.
    int GetStatus() const { return m_status; }
    // The status line and the header have been read.
    bool IsHeadComplete() const { return m_headComplete; }
    bool IsComplete() const { return m_state == State::Done; }
    bool HasFailed() const { return m_state == State::Failed; }
    Error GetError() const { return m_error; }
    Framing GetFraming() const { return m_framing; }
    // The Content-Length the reply announced (also one above the limit), 0 without one.
    uint64_t AnnouncedLength() const { return m_announced; }
    size_t MaxBodyBytes() const { return m_maxBody; }
    // The body failed as too large because the budget all readers share had no room for it.
    bool PassedSharedBudget() const { return m_passedBudget; }
    const ReplyBudget& Budget() const { return m_share.Budget(); }

    // The header lines of the final reply in arrival order (continuation lines joined).
    const std::vector<Header>& Headers() const { return m_headers; }
    size_t BodySize() const { return m_size; }
    // The memory the body's buffers hold.
    size_t BodyCapacity() const { return m_body.capacity() + m_blockBytes; }
    // A copy of the body so far.
    std::string Body() const;
    // The body in one string; its blocks are given back as they are copied, and the reader's
    // part of the budget with them.
    std::string TakeBody();

private:
    enum class State {
        StatusLine,
        HeaderLines,
        LengthBody,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        UntilClose,
        Done,
        Failed,
    };

    // Collects one line; true when it is complete (line end removed) in m_line.
    bool TakeLine(const char* data, size_t size, size_t& used);
    void OnLine();
    void OnStatusLine();
    void OnHeaderLine();
    void OnHeadEnd();
    void OnChunkSizeLine();
    void Fail(Error error);
    // Appends body bytes the limit has room for, growing the buffer geometrically but never past
    // the limit.
    void AppendBody(const char* data, size_t size);
    // Room for at least one more body byte and, in the one buffer, for `wanted` where the limits
    // allow; false (the reply failed as too large) when the budget or the system has none.
    bool MakeRoom(size_t wanted);
    // The one buffer grown to `capacity`, the budget holding it.
    bool GrowInline(size_t capacity);
    // Holds `bytes` of buffers against the budget; fails the reply when it has no room.
    bool Hold(size_t bytes);

    struct BlockUnmap {
        size_t bytes;
        void operator()(char* block) const;
    };
    struct Block {
        std::unique_ptr<char, BlockUnmap> data;
        size_t size = 0;
    };

    const size_t m_maxBody;
    State m_state = State::StatusLine;
    Error m_error = Error::None;
    Framing m_framing = Framing::Unknown;
    int m_status = 0;
    int m_interim = 0;
    bool m_headComplete = false;
    size_t m_headLines = 0;
    size_t m_trailerLines = 0;
    std::string m_line;
    bool m_lineDone = false;
    std::vector<Header> m_headers;
    std::string m_body;          // the first kInlineBodyBytes of the body
    std::vector<Block> m_blocks; // the rest, each block mapped apart so it goes back whole
    size_t m_blockBytes = 0;
    size_t m_size = 0;
    ReplyBudget::Share m_share;
    bool m_passedBudget = false;
    size_t m_remaining = 0; // body or chunk bytes still owed
    uint64_t m_announced = 0;
};

// What went wrong with a reply, in words for the log.
const char* DescribeHttpReplyError(HttpReplyReader::Error error);
// What answered, for the log: the status, the content type and server the reply named (printable
// ASCII, cut short), the body's size, and the fault that ended the reply if one did.
std::string DescribeHttpReply(const HttpReplyReader& reader);
// The limit a reply passed, for the log: the length it announced, or how much came before the
// reader stopped taking it.
std::string DescribeTooLargeReply(const HttpReplyReader& reader);

// Reply bodies come every few seconds on the same threads. Rather than growing each body from
// nothing, a thread keeps one buffer: a body read is given back once its reply has been parsed,
// and the next reader of the thread starts in it. Only buffers up to kKeptReplyBuffer bytes are
// kept (what the one growing buffer of a reader reaches), and never the buffer of a reply that
// passed its limit, so that what every thread keeps stays small whatever its NAS sent.
constexpr size_t kKeptReplyBuffer = HttpReplyReader::kInlineBodyBytes;
// An empty buffer with the capacity of the one kept (then no longer kept), or a new one.
std::string TakeReplyBuffer();
// Keeps the buffer (emptied) for the thread's next reply when it is larger than the one kept. A
// larger buffer is freed, and the heap the reply and its parse took is given back to the system.
void ReturnReplyBuffer(std::string&& buffer);

// Once the program is told to end, the memory of reply bodies is left to the end of the process:
// no block is unmapped and no heap trimmed any more. Ten workers reading replies without end hold
// a hundred blocks or more, and giving them back one by one after the signal took the end past
// its second, while the process's end frees them all at once. Set by the shutdown; a test clears
// it again.
void KeepReplyMemoryToExit(bool keep);
bool ReplyMemoryKeptToExit();
// How many blocks of reply bodies have been given back to the system so far.
size_t ReplyBlocksReturned();

// Time budgets of one reply, in the transport's budget units (see VkHttpTran).
struct HttpReplyBudgets {
    int statusLineMs = 30000; // for the whole status line
    int headerLineMs = 30000; // afresh for each header line, and for each piece of one
    int bodyReadMs = 60000;   // afresh for each read of the body
};

// The deadline of a whole request: every step's own limit spent once, the connect, the send, the
// status line, a header line and the body's last read (which a NAS that neither frames its body
// nor closes makes the reader wait out), so that no reply that keeps within each step's limit is
// cut, and one that trickles on ends nonetheless.
constexpr int HttpRequestDeadlineMs(int connectMs, int sendMs, const HttpReplyBudgets& reply)
{
    return connectMs + sendMs + reply.statusLineMs + reply.headerLineMs + reply.bodyReadMs;
}

enum class HttpReadResult {
    Ok,       // the part asked for was read
    Stopped,  // a stop was seen; the reader keeps what came before
    NoStatus, // no status line: nothing came in time, the connection ended, or not HTTP
    Failed,   // the reply broke off or broke the rules after its status line
    TooLarge, // the body passed the reader's limit
    TimedOut, // the transport's deadline for the whole request passed before the reply was read
};

// Reads until the reader has the status line.
HttpReadResult ReadHttpStatusLine(VkHttpTran& tran, HttpReplyReader& reader,
                                  const HttpReplyBudgets& budgets);
// Reads the rest of the reply: header and body. A header line's budget is renewed by every piece
// of it that comes, so a head that is still coming is never taken for one that ended. A body
// that ends at close also ends when a read of it spends its whole budget (the NAS neither closes
// nor sends); the transport's deadline ends any reply (TimedOut), however the bytes trickle in.
HttpReadResult ReadHttpRest(VkHttpTran& tran, HttpReplyReader& reader,
                            const HttpReplyBudgets& budgets);
