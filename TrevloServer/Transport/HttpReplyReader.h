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
// A reader given a sink (StreamBodyTo) keeps no body: it hands the body on in pieces of up to
// kStreamPieceBytes as they fill, and holds one piece at a time.
//
// HttpReplyRead.h drives a parser from a transport.
#include "TrevloServer/Transport/ReplyBody.h"
#include "TrevloServer/Transport/ReplyBudget.h"
#include "TrevloServer/Transport/ReplyBuffers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Takes a reply's body in pieces as it comes, in order (see HttpReplyReader::StreamBodyTo).
class HttpBodySink {
public:
    // The next piece; false when the body is of no further use to its reader, which ends the
    // reply (Error::BodyRefused).
    virtual bool TakeBody(const char* data, size_t size) = 0;

protected:
    HttpBodySink() = default;
    HttpBodySink(const HttpBodySink&) = default;
    HttpBodySink& operator=(const HttpBodySink&) = default;
    ~HttpBodySink() = default;
};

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
        BodyRefused,      // the sink the body streams to could not read it
    };
    using Header = std::pair<std::string, std::string>;

    // The part of a body kept in one growing buffer; a larger body goes on in blocks.
    static constexpr size_t kInlineBodyBytes = kKeptReplyBuffer;
    static constexpr size_t kBodyBlockBytes = size_t{1} << 20;
    // The pieces a streamed body is handed on in: what the one buffer holds.
    static constexpr size_t kStreamPieceBytes = kInlineBodyBytes;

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

    // From now on the body goes to `sink` (null: it is kept) in pieces as they fill; the last
    // piece goes once the reply is complete. Set before the body begins; the sink must outlive
    // the reads.
    void StreamBodyTo(HttpBodySink* sink) { m_sink = sink; }
    // Hands the sink what the reader holds of a body that broke off (whatever came before a
    // break-off is what the NAS said); false when the sink refused this piece or one before.
    bool FlushBody();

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
    // The bytes of body that came, also those handed to a sink.
    size_t BodySize() const { return m_size; }
    // The memory the body's buffers hold.
    size_t BodyCapacity() const { return m_body.capacity() + m_blockBytes; }
    // A copy of the body so far (of a streamed body: the piece held).
    std::string Body() const;
    // The body as it lies, in its buffer and blocks, which it holds against the budget from now
    // on: a reader reads it there, with no copy.
    ReplyBody TakeBodyPieces();
    // The body in one string; its blocks are given back as they are copied, and the reader's
    // part of the budget with them.
    std::string TakeBody() { return TakeBodyPieces().Join(); }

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
    // Hands the piece held to the sink and empties it; false (the reply failed) when refused.
    bool HandOver();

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
    std::string m_body;               // the first kInlineBodyBytes of the body
    std::vector<ReplyBlock> m_blocks; // the rest, each block mapped apart so it goes back whole
    size_t m_blockBytes = 0;
    size_t m_size = 0;
    ReplyBudget::Share m_share;
    bool m_passedBudget = false;
    size_t m_remaining = 0; // body or chunk bytes still owed
    uint64_t m_announced = 0;
    HttpBodySink* m_sink = nullptr;
    bool m_refused = false;
};

// What went wrong with a reply, in words for the log.
const char* DescribeHttpReplyError(HttpReplyReader::Error error);
// What answered, for the log: the status, the content type and server the reply named (printable
// ASCII, cut short), the body's size, and the fault that ended the reply if one did.
std::string DescribeHttpReply(const HttpReplyReader& reader);
// The limit a reply passed, for the log: the length it announced, or how much came before the
// reader stopped taking it.
std::string DescribeTooLargeReply(const HttpReplyReader& reader);
