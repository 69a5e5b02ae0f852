/*
 * Parses an HTTP/1.x reply incrementally. Feed accepts bytes in any split and drives a state
 * machine from the status line through the header to one of three body framings: a declared
 * length, chunks, or until the close. FeedClose either ends a body framed by the close or marks
 * the reply truncated. Body bytes go first into an inline string taken from TakeReplyBuffer and
 * then into mapped blocks. Every growth is first charged to the shared ReplyBudget through Hold.
 * When a sink is set, it receives the inline bytes in pieces through HandOver. Any failure sets
 * the state to Failed with one Error, after which Feed consumes nothing.
 */
#include "TrevloServer/Transport/HttpReplyReader.h"

#include "platform/HexDigit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// What a declared length may make us reserve before its bytes have arrived.
constexpr size_t kMaxReserve = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII-only and independent of the C locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace

HttpReplyReader::HttpReplyReader(size_t maxBodyBytes, ReplyBudget& budget)
    : m_maxBody(maxBodyBytes), m_body(TakeReplyBuffer()), m_share(budget)
{
}

// The buffer goes back to the pool for the next reply unless the reader failed with BodyTooLarge.
HttpReplyReader::~HttpReplyReader()
{
    if (m_error != Error::BodyTooLarge)
        ReturnReplyBuffer(std::move(m_body));
}

// Reserves the exact total, then copies the inline part followed by each block in order.
std::string HttpReplyReader::Body() const
{
    std::string body;
    body.reserve(m_size);
    body.append(m_body);
    for (const ReplyBlock& block : m_blocks)
        body.append(block.data.get(), block.size);
    return body;
}

// Moves the inline string, the blocks and the budget share into a ReplyBody without copying the
// bytes. The reader is left empty, so BodySize reads 0 afterwards.
ReplyBody HttpReplyReader::TakeBodyPieces()
{
    ReplyBody body(std::move(m_body), std::move(m_blocks), std::move(m_share));
    m_body = std::string();
    m_blocks.clear();
    m_blockBytes = 0;
    m_size = 0;
    return body;
}

const char* DescribeHttpReplyError(HttpReplyReader::Error error)
{
    using Error = HttpReplyReader::Error;
    switch (error) {
    case Error::None: return "no error";
    case Error::BadStatusLine: return "no HTTP status line";
    case Error::LineTooLong: return "a line longer than 8 KiB";
    case Error::TooManyHeaders: return "more than 256 header lines";
    case Error::BadContentLength: return "a Content-Length that is no length";
    case Error::BadChunk: return "a broken chunk";
    case Error::BodyTooLarge: return "a body above the limit";
    case Error::Truncated: return "a reply cut short";
    case Error::BodyRefused: return "a body its reader could not read";
    }
    // Reached only for a value outside the enumerators.
    return "an unknown fault";
}

namespace {

// A header value as the log may show it: printable ASCII, at most 60 characters.
std::string LogSafe(std::string_view value)
{
    // Bytes outside 0x20 to 0x7E, which includes CR and every UTF-8 byte, become '?'. Example:
    // "nginx\r" is shown as "nginx?".
    constexpr size_t kMaxShown = 60;
    std::string shown;
    for (char c : value.substr(0, kMaxShown))
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (value.size() > kMaxShown)
        shown += "...";
    return shown;
}

const std::string* FindHeader(const HttpReplyReader& reader, std::string_view name)
{
    // Returns the first match; later headers of the same name are ignored.
    for (const auto& h : reader.Headers())
        if (EqualsNoCase(h.first, name))
            return &h.second;
    return nullptr;
}

} // namespace

std::string DescribeHttpReply(const HttpReplyReader& reader)
{
    // Example: "HTTP 200, Content-Type "text/html", 512 bytes of body". A failed reader adds its
    // error text.
    std::string text = reader.HasStatus() ? "HTTP " + std::to_string(reader.GetStatus())
                                          : std::string("no HTTP status");
    if (const std::string* type = FindHeader(reader, "Content-Type"))
        text += ", Content-Type \"" + LogSafe(*type) + "\"";
    if (const std::string* server = FindHeader(reader, "Server"))
        text += ", Server \"" + LogSafe(*server) + "\"";
    text += ", " + std::to_string(reader.BodySize()) + " bytes of body";
    if (reader.HasFailed())
        text += std::string(", ") + DescribeHttpReplyError(reader.GetError());
    return text;
}

std::string DescribeTooLargeReply(const HttpReplyReader& reader)
{
    // Three causes are told apart: the shared budget ran out, a Content-Length was announced above
    // the limit, or a chunked or close-framed body grew past the limit.
    if (reader.PassedSharedBudget())
        return std::to_string(reader.BodySize()) + " bytes of body came, and more would pass the " +
               std::to_string(reader.Budget().Limit()) + " bytes all replies may hold at once";
    const std::string limit = std::to_string(reader.MaxBodyBytes());
    if (reader.GetFraming() == HttpReplyReader::Framing::ContentLength)
        return "a body of " + std::to_string(reader.AnnouncedLength()) +
               " bytes announced, more than the " + limit + " bytes a reply may have";
    return "more than the " + limit + " bytes a reply may have";
}

bool HttpReplyReader::Hold(size_t bytes)
{
    // GrowTo takes this reader's total holding, not an increment. PassedSharedBudget later tells
    // this cause from the per-reply limit.
    if (m_share.GrowTo(bytes))
        return true;
    m_passedBudget = true;
    Fail(Error::BodyTooLarge);
    return false;
}

bool HttpReplyReader::GrowInline(size_t capacity)
{
    // The new inline capacity is charged together with the bytes already in blocks, before
    // anything is reserved.
    if (!Hold(capacity + m_blockBytes))
        return false;
    if (capacity > m_body.capacity()) {
        // A new string reserves exactly what is asked; growing this one in place would double
        // its capacity past the limit.
        std::string grown;
        grown.reserve(capacity);
        grown.append(m_body);
        m_body.swap(grown);
    }
    return true;
}

// Returns true once there is free space where the next append goes. The order matters: spare
// inline capacity first, then doubling the inline string up to its cap, then a new block.
bool HttpReplyReader::MakeRoom(size_t wanted)
{
    if (m_blocks.empty()) {
        // The buffer kept from the thread's last reply counts as soon as this body is in it.
        if (m_body.size() < m_body.capacity())
            return Hold(BodyCapacity());
        const size_t inlineLimit = std::min(kInlineBodyBytes, m_maxBody);
        // Example: with capacity 4096 full and 100 bytes wanted, max(4196, 8192) gives 8192, then
        // capped at inlineLimit.
        if (m_body.capacity() < inlineLimit)
            return GrowInline(
                std::min(std::max(m_body.size() + wanted, m_body.capacity() * 2), inlineLimit));
    } else if (m_blocks.back().size < m_blocks.back().Capacity()) {
        return true;
    }
    // bytes is never 0 here: AppendBody loops only while bytes remain, and it has checked that
    // they fit under m_maxBody, so m_size is below it.
    const size_t bytes = std::min(kBodyBlockBytes, m_maxBody - m_size);
    if (!Hold(BodyCapacity() + bytes))
        return false;
    char* mapped = MapReplyBlock(bytes);
    // A failed mapping is reported as BodyTooLarge even though the budget allowed it.
    if (!mapped) {
        Fail(Error::BodyTooLarge);
        return false;
    }
    // The deleter carries the block's length so the block can be unmapped whole.
    m_blocks.push_back({std::unique_ptr<char, ReplyBlock::Unmap>(mapped, {bytes})});
    m_blockBytes += bytes;
    return true;
}

void HttpReplyReader::AppendBody(const char* data, size_t size)
{
    // Counted before anything grows: the body never holds more than the limit.
    if (size > m_maxBody - m_size) {
        Fail(Error::BodyTooLarge);
        return;
    }
    while (size > 0) {
        // While streaming, the inline string is handed on and cleared once it reaches
        // kStreamPieceBytes, so the same string is reused for the next piece.
        if (m_sink && m_body.size() >= kStreamPieceBytes && !HandOver())
            return;
        if (!MakeRoom(size))
            return;
        size_t take = 0;
        if (m_blocks.empty()) {
            take = std::min(size, m_body.capacity() - m_body.size());
            m_body.append(data, take);
        } else {
            ReplyBlock& block = m_blocks.back();
            take = std::min(size, block.Capacity() - block.size);
            std::memcpy(block.data.get() + block.size, data, take);
            block.size += take;
        }
        m_size += take;
        data += take;
        size -= take;
    }
}

bool HttpReplyReader::HandOver()
{
    // The inline bytes are dropped whether or not the sink took them.
    const bool taken = m_sink->TakeBody(m_body.data(), m_body.size());
    m_body.clear();
    if (!taken) {
        m_refused = true;
        // Keeps the first error when the reader had already failed.
        if (m_state != State::Failed)
            Fail(Error::BodyRefused);
    }
    return taken;
}

bool HttpReplyReader::FlushBody()
{
    // Without a sink there is nothing to hand on. After a refusal, nothing more is offered.
    if (!m_sink || m_refused)
        return !m_refused;
    return m_body.empty() || HandOver();
}

void HttpReplyReader::Fail(Error error)
{
    m_state = State::Failed;
    m_error = error;
}

// Collects one line in m_line across any number of Feed calls. It returns true only when the LF
// has arrived, and used always moves past the bytes taken. Example: pieces "HTTP/1.1 2" and "00
// OK\r\n" give false, then true with m_line "HTTP/1.1 200 OK".
bool HttpReplyReader::TakeLine(const char* data, size_t size, size_t& used)
{
    const char* start = data + used;
    const size_t available = size - used;
    const void* lf = std::memchr(start, '\n', available);
    const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : available;
    // A carriage return before the line feed does not count against the limit.
    if (m_line.size() + take > kMaxLineBytes + 1) {
        Fail(Error::LineTooLong);
        return false;
    }
    m_line.append(start, take);
    used += lf ? take + 1 : take;
    if (!lf)
        return false;
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    if (m_line.size() > kMaxLineBytes) {
        Fail(Error::LineTooLong);
        return false;
    }
    return true;
}

// Returns the bytes consumed. Parsing stops at Done or Failed, so bytes past the end of a framed
// reply are left unused. Null data consumes nothing.
size_t HttpReplyReader::Feed(const char* data, size_t size)
{
    if (!data)
        return 0;
    size_t used = 0;
    while (used < size && m_state != State::Done && m_state != State::Failed) {
        switch (m_state) {
        case State::StatusLine:
        case State::HeaderLines:
        case State::ChunkSize:
        case State::ChunkDataEnd:
        case State::Trailers:
            if (TakeLine(data, size, used)) {
                OnLine();
                m_line.clear();
            }
            break;
        case State::LengthBody:
        case State::ChunkData: {
            // At most m_remaining is taken, so the line after a chunk is never read as data.
            const size_t take = std::min(m_remaining, size - used);
            AppendBody(data + used, take);
            // On failure, used is not advanced over the refused bytes.
            if (m_state == State::Failed)
                break;
            used += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_state == State::LengthBody ? State::Done : State::ChunkDataEnd;
            break;
        }
        case State::UntilClose: {
            const size_t take = size - used;
            AppendBody(data + used, take);
            if (m_state == State::Failed)
                break;
            used += take;
            break;
        }
        case State::Done:
        case State::Failed: break;
        }
    }
    // Hands the last streamed piece to the sink once the reply is complete.
    if (m_state == State::Done)
        FlushBody();
    return used;
}

void HttpReplyReader::FeedClose()
{
    // Only a close-framed body ends normally at the close. In any other unfinished state the reply
    // is truncated.
    if (m_state == State::UntilClose) {
        m_state = State::Done;
        FlushBody();
    } else if (m_state != State::Done && m_state != State::Failed) {
        Fail(Error::Truncated);
    }
}

void HttpReplyReader::OnLine()
{
    switch (m_state) {
    case State::StatusLine:
        // Stray empty lines before a status line are tolerated.
        if (!m_line.empty())
            OnStatusLine();
        break;
    case State::HeaderLines:
        if (m_line.empty())
            OnHeadEnd();
        else
            OnHeaderLine();
        break;
    case State::ChunkSize: OnChunkSizeLine(); break;
    case State::ChunkDataEnd:
        if (m_line.empty())
            m_state = State::ChunkSize;
        else
            Fail(Error::BadChunk);
        break;
    // Trailer lines are counted against the header limit but their content is dropped.
    case State::Trailers:
        if (m_line.empty())
            m_state = State::Done;
        else if (++m_trailerLines > kMaxHeaderLines)
            Fail(Error::TooManyHeaders);
        break;
    default: break;
    }
}

// Example: "HTTP/1.1 200 OK" and "HTTP/1.0   404" are accepted. "HTTP/1.1 2000", "HTTP/2 200" and
// "HTTP/1.1 099 x" are refused.
void HttpReplyReader::OnStatusLine()
{
    std::string_view line = m_line;
    if (line.substr(0, 9) != "HTTP/1.1 " && line.substr(0, 9) != "HTTP/1.0 ") {
        Fail(Error::BadStatusLine);
        return;
    }
    line.remove_prefix(9);
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    if (line.size() < 3 || (line.size() > 3 && !IsBlank(line[3]))) {
        Fail(Error::BadStatusLine);
        return;
    }
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            Fail(Error::BadStatusLine);
            return;
        }
        status = status * 10 + (line[i] - '0');
    }
    if (status < 100) {
        Fail(Error::BadStatusLine);
        return;
    }
    // A 1xx reply leaves m_status at 0, which is how OnHeadEnd tells it from the final reply.
    if (status < 200) {
        // An interim reply: its header is read and dropped, then the final reply follows.
        if (++m_interim > kMaxInterimReplies) {
            Fail(Error::BadStatusLine);
            return;
        }
    } else {
        m_status = status;
    }
    m_state = State::HeaderLines;
}

void HttpReplyReader::OnHeaderLine()
{
    // Every line is counted first, including continuations and lines that are dropped. m_line is
    // never empty here, because an empty line is routed to OnHeadEnd, so front() is safe.
    if (++m_headLines > kMaxHeaderLines) {
        Fail(Error::TooManyHeaders);
        return;
    }
    const std::string_view line = m_line;
    if (IsBlank(line.front())) {
        // A folded continuation of the previous header line.
        if (!m_headers.empty()) {
            const std::string_view more = Trim(line);
            if (!more.empty()) {
                m_headers.back().second += ' ';
                m_headers.back().second.append(more);
            }
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return; // not a header; nothing we need depends on it
    const std::string_view name = line.substr(0, colon);
    // Example: "Host : x" is dropped because its name ends in a blank.
    if (name.empty() || std::any_of(name.begin(), name.end(), IsBlank))
        return;
    m_headers.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
}

void HttpReplyReader::OnHeadEnd()
{
    // The header of an interim reply ends here and is discarded. m_headLines is not reset, so
    // interim and final header lines count toward one limit.
    if (m_status == 0) {
        m_headers.clear();
        m_state = State::StatusLine;
        return;
    }
    m_headComplete = true;
    // No body follows these statuses, whatever the length headers say.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::NoBody;
        m_state = State::Done;
        return;
    }

    // Transfer-Encoding takes precedence over Content-Length. Only the last non-empty coding of
    // the header values counts. Example: "gzip, chunked" is chunked, and "chunked, gzip" runs
    // until the close.
    bool hasTransferEncoding = false;
    std::string_view lastCoding;
    for (const Header& h : m_headers) {
        if (!EqualsNoCase(h.first, "Transfer-Encoding"))
            continue;
        hasTransferEncoding = true;
        std::string_view value = h.second;
        const size_t comma = value.rfind(',');
        if (comma != std::string_view::npos)
            value.remove_prefix(comma + 1);
        if (!Trim(value).empty())
            lastCoding = Trim(value);
    }
    if (hasTransferEncoding) {
        // Only a final "chunked" frames the body; any other coding runs until the close.
        if (EqualsNoCase(lastCoding, "chunked")) {
            m_framing = Framing::Chunked;
            m_state = State::ChunkSize;
        } else {
            m_framing = Framing::UntilClose;
            m_state = State::UntilClose;
        }
        return;
    }

    // Each Content-Length header may hold a comma-separated list, and every value across all
    // headers must be equal. Example: "10, 10" gives 10, "10, 12" fails, and an empty value fails.
    bool hasLength = false;
    uint64_t length = 0;
    for (const Header& h : m_headers) {
        if (!EqualsNoCase(h.first, "Content-Length"))
            continue;
        std::string_view rest = h.second;
        do {
            const size_t comma = rest.find(',');
            const std::string_view token = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (token.empty()) {
                Fail(Error::BadContentLength);
                return;
            }
            uint64_t value = 0;
            for (char c : token) {
                if (c < '0' || c > '9') {
                    Fail(Error::BadContentLength);
                    return;
                }
                // Saturates: a length of twenty digits is as much too large as one of ten.
                const uint64_t digit = static_cast<uint64_t>(c - '0');
                // Example: 99999999999999999999 saturates to UINT64_MAX and is then refused by the
                // limit below.
                value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
            }
            if (hasLength && value != length) {
                Fail(Error::BadContentLength);
                return;
            }
            hasLength = true;
            length = value;
        } while (!rest.empty());
    }
    if (!hasLength) {
        m_framing = Framing::UntilClose;
        m_state = State::UntilClose;
        return;
    }
    m_framing = Framing::ContentLength;
    m_announced = length;
    // The announced length is checked against the limit before anything is reserved.
    if (length > m_maxBody) {
        Fail(Error::BodyTooLarge);
        return;
    }
    m_remaining = static_cast<size_t>(length);
    if (m_remaining == 0) {
        m_state = State::Done;
        return;
    }
    // At most kMaxReserve is reserved ahead of the bytes, so a large announced length cannot claim
    // memory it has not sent.
    if (m_body.capacity() < m_remaining && m_body.capacity() < kMaxReserve &&
        !GrowInline(std::min({m_remaining, kMaxReserve, m_maxBody})))
        return;
    m_state = State::LengthBody;
}

void HttpReplyReader::OnChunkSizeLine()
{
    // Reads hex digits until the first other character. Example: "1a;name=x" gives 26 and its
    // extension is ignored, while "0" starts the trailers.
    std::string_view line = Trim(m_line);
    uint64_t size = 0;
    size_t digits = 0;
    while (digits < line.size() && trevlo::HexDigitValue(line[digits]) >= 0) {
        size = size * 16 + static_cast<uint64_t>(trevlo::HexDigitValue(line[digits]));
        ++digits;
        // The check runs after each digit and includes the bytes already held, so neither one
        // chunk nor the sum of all chunks can pass m_maxBody.
        if (size > m_maxBody - m_size) {
            Fail(Error::BodyTooLarge);
            return;
        }
    }
    line.remove_prefix(digits);
    line = Trim(line);
    if (digits == 0 || (!line.empty() && line.front() != ';')) {
        Fail(Error::BadChunk);
        return;
    }
    if (size == 0) {
        m_state = State::Trailers;
        return;
    }
    m_remaining = static_cast<size_t>(size);
    m_state = State::ChunkData;
}
