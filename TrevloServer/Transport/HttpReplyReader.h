#pragma once
// Reading an HTTP/1.x reply from a NAS, whatever the NAS sends.
//
// HttpReplyReader is the parser alone: it takes the bytes as they arrive, in pieces of any size,
// and knows the status line, the header and the body. The body ends at Content-Length when the
// header gives one, is de-chunked for Transfer-Encoding: chunked, and otherwise ends when the NAS
// closes the connection; all three give the same body. Each line (status, header, chunk size,
// trailer) may be up to kMaxLineBytes long and is read whole; the body grows geometrically up to
// the reader's limit. Nothing the NAS sends makes it read or write out of bounds: anything it
// cannot take is an error with a reason.
//
// ReadHttpStatusLine and ReadHttpRest drive a parser from a transport with the requesters' time
// budgets. They never ask the transport for bytes the reply does not announce, so a NAS that
// keeps the connection open after a framed reply costs no wait.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VkHttpTran;

class HttpReplyReader {
public:
    static constexpr size_t kMaxLineBytes = 8 * 1024;
    static constexpr size_t kMaxHeaderLines = 256;
    static constexpr size_t kMaxBodyBytes = size_t{1} << 30;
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

    // The body grows in the buffer the thread gave back last (see ReturnReplyBuffer); one
    // never taken goes back when the reader ends.
    explicit HttpReplyReader(size_t maxBodyBytes = kMaxBodyBytes);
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
    // Header lines read so far (also of interim replies); a driver gives each its own budget.
    size_t HeadLinesRead() const { return m_headLines; }

    // The header lines of the final reply in arrival order (continuation lines joined).
    const std::vector<Header>& Headers() const { return m_headers; }
    const std::string& Body() const { return m_body; }
    std::string TakeBody() { return std::move(m_body); }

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
    std::string m_body;
    size_t m_remaining = 0; // body or chunk bytes still owed
};

// Reply bodies are large (a list of thousands of tasks is megabytes) and come every few seconds
// on the same threads. Rather than growing each body from nothing, copying it at every step and
// handing its memory back to the system in between, a thread keeps one buffer: a body read is
// given back once its reply has been read, and the next reader of the thread grows in it. Only
// buffers up to kKeptReplyBuffer bytes are kept.
constexpr size_t kKeptReplyBuffer = size_t{64} << 20;
// An empty buffer with the capacity of the one kept (then no longer kept), or a new one.
std::string TakeReplyBuffer();
// Keeps the buffer (emptied) for the thread's next reply when it is larger than the one kept.
void ReturnReplyBuffer(std::string&& buffer);

// Time budgets of one reply, in the transport's budget units (see VkHttpTran).
struct HttpReplyBudgets {
    int statusLineMs = 30000; // for the whole status line
    int headerLineMs = 30000; // afresh for each header line
    int bodyReadMs = 60000;   // afresh for each read of the body
};

enum class HttpReadResult {
    Ok,       // the part asked for was read
    Stopped,  // a stop was seen; the reader keeps what came before
    NoStatus, // no status line: nothing came in time, the connection ended, or not HTTP
    Failed,   // the reply broke off or broke the rules after its status line
    TooLarge, // the body passed the reader's limit
};

// Reads until the reader has the status line.
HttpReadResult ReadHttpStatusLine(VkHttpTran& tran, HttpReplyReader& reader,
                                  const HttpReplyBudgets& budgets);
// Reads the rest of the reply: header and body. A body that ends at close also ends when a read
// of it spends its whole budget (the NAS neither closes nor sends).
HttpReadResult ReadHttpRest(VkHttpTran& tran, HttpReplyReader& reader,
                            const HttpReplyBudgets& budgets);
