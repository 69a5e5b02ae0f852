/*
 * Holds the test NAS's shared core: helpers that read headers, parameters and multipart parts of a
 * recorded request, reply builders, the wire form of reply heads and bodies, and the FakeNas
 * object that the engines call into. Start makes an engine. The engine calls NoteConnection for
 * each accepted connection and Dispatch for each request. Dispatch picks a forced reply, a routed
 * handler or the fallback under the state lock, then records the request under a separate lock and
 * wakes WaitForRequests. A third mutex guards the stopping and released flags that engine threads
 * sleep on in WaitForStop and WaitForRelease, so Stop can wake every delayed, hanging or held
 * reply.
 */
#include "tests/fakenas/FakeNas.h"

#include <openssl/evp.h>

#include "platform/HexDigit.h"
#include "tests/fakenas/FakeNasEngine.h"

#include <chrono>
#include <cstdio>

namespace trevlo::fakenas {

namespace {

// Lowers ASCII letters only; every other byte passes unchanged, which is enough for header and
// parameter names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares while ignoring ASCII case; strings of different length never match, so a name with a
// trailing space differs.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// SerializeHead uses this so it adds no framing or Connection header that the reply already
// carries.
bool HasHeader(const HeaderList& headers, std::string_view name)
{
    for (const auto& h : headers)
        if (EqualsNoCase(h.first, name))
            return true;
    return false;
}

// Strips only spaces and tabs at both ends and returns a view into the same text; an all-blank
// input becomes empty.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A parameter of a header value ("form-data; name=\"F_NAME\"; filename=\"a;b.torrent\""): the
// segments after the first ';', split outside double quotes, quotes taken off.
bool HeaderParam(std::string_view value, std::string_view key, std::string& out)
{
    std::vector<std::string_view> segments;
    bool quoted = false;
    size_t start = 0;
    // The loop runs one past the end so the last segment is flushed at i == size; each quote
    // toggles the quoted state, so the ';' in "a;b.torrent" stays inside its segment.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '"')
            quoted = !quoted;
        if (i == value.size() || (value[i] == ';' && !quoted)) {
            segments.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // Segment 0 is the value itself (e.g. form-data) and is skipped. The first segment whose key
    // matches in any case wins, so a repeated key yields its first value, and a segment without
    // '=' is ignored.
    for (size_t s = 1; s < segments.size(); ++s) {
        const std::string_view segment = Trim(segments[s]);
        const size_t eq = segment.find('=');
        if (eq == std::string_view::npos || !EqualsNoCase(Trim(segment.substr(0, eq)), key))
            continue;
        std::string_view text = Trim(segment.substr(eq + 1));
        // Quotes are removed only when both ends carry one. Example: ` filename = "a;b.torrent"`
        // gives a;b.torrent.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        out.assign(text);
        return true;
    }
    // out is left untouched when the key is absent, so the caller's earlier value survives.
    return false;
}

// The parts of a multipart form body, split at the boundary its Content-Type names, up to its
// close delimiter or to where the body stops making sense.
std::vector<FormPart> SplitForm(const std::string* contentType, const std::string& body)
{
    std::vector<FormPart> parts;
    std::string boundary;
    // Only a Content-Type whose media type (the text before its first ';') is multipart/form-data
    // and whose boundary is non-empty is split; anything else yields no parts.
    if (!contentType ||
        !EqualsNoCase(Trim(std::string_view(*contentType).substr(0, contentType->find(';'))),
                      "multipart/form-data") ||
        !HeaderParam(*contentType, "boundary", boundary) || boundary.empty())
        return parts;
    const std::string delimiter = "--" + boundary;
    // The find skips any preamble before the first delimiter.
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // After the close delimiter ("--") nothing more is a part.
        if (body.compare(pos, 2, "\r\n") != 0)
            break;
        pos += 2;
        // A part's headers end at its first blank line; a part without one stops the split, and
        // the parts found so far are returned.
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos)
            break;
        const size_t contentStart = headEnd + 4;
        // The content ends before the CRLF that precedes the next delimiter, so that CRLF belongs
        // to the boundary. Example: with boundary X, "--X\r\nH: v\r\n\r\nabc\r\n--X--" yields the
        // content "abc".
        const size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
            break;
        FormPart part;
        std::string_view head(body.data() + pos, headEnd - pos);
        // Each header line is split at its first colon; lines without a colon are skipped, and
        // only Content-Disposition and Content-Type are kept.
        while (!head.empty()) {
            const size_t eol = head.find("\r\n");
            const std::string_view line = head.substr(0, eol);
            head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view field = Trim(line.substr(0, colon));
            const std::string_view value = line.substr(colon + 1);
            if (EqualsNoCase(field, "Content-Disposition")) {
                HeaderParam(value, "name", part.name);
                HeaderParam(value, "filename", part.filename);
            } else if (EqualsNoCase(field, "Content-Type")) {
                part.contentType = Trim(value);
            }
        }
        part.content = body.substr(contentStart, next - contentStart);
        parts.push_back(std::move(part));
        // Resumes at the next delimiter, past its leading CRLF, so the loop's step past the
        // delimiter lands right after it.
        pos = next + 2;
    }
    return parts;
}

} // namespace

std::string RecordedRequest::RequestLine() const { return method + " " + target + " " + version; }

// The pointer points into headers and stays valid while this request is neither changed nor
// destroyed.
const std::string* RecordedRequest::Header(std::string_view name) const
{
    for (const auto& h : headers)
        if (EqualsNoCase(h.first, name))
            return &h.second;
    return nullptr;
}

// Unlike Header, names here compare exactly. An absent parameter and one with an empty value both
// give an empty string; HasParam tells them apart.
std::string RecordedRequest::Param(std::string_view name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return std::string();
}

bool RecordedRequest::HasParam(std::string_view name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return true;
    return false;
}

// Parts already split by the httplib engine take precedence. Otherwise the body is split again on
// each call, which is how the raw engine's whole body gets parsed. A copy of the first part with a
// matching name is returned.
std::optional<FormPart> RecordedRequest::FindFormPart(std::string_view name) const
{
    const std::vector<FormPart> split =
        formParts.empty() ? SplitForm(Header("Content-Type"), body) : std::vector<FormPart>();
    for (const FormPart& part : formParts.empty() ? split : formParts)
        if (part.name == name)
            return part;
    return std::nullopt;
}

// The Content-Type goes first among the headers; SerializeHead appends the framing header after
// the reply's own headers.
FakeReply FakeReply::Text(std::string body, std::string contentType)
{
    FakeReply r;
    r.headers.emplace_back("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
}

FakeReply FakeReply::Json(std::string body) { return Text(std::move(body), "application/json"); }

// Status replies carry an HTML content type even when the body is empty.
FakeReply FakeReply::Status(int status, std::string body)
{
    FakeReply r = Text(std::move(body), "text/html");
    r.status = status;
    return r;
}

// Turns '+' into a space and a '%' followed by two hex digits into one byte; any other '%' is
// copied as it is. Example: "a%2Fb+c" becomes "a/b c".
std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   trevlo::HexDigitValue(text[i + 1]) >= 0 &&
                   trevlo::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(trevlo::HexDigitValue(text[i + 1]) * 16 +
                                     trevlo::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits on '&' and skips empty pairs, so "a=1&&b" gives two pairs. A pair without '=' gets an
// empty value, e.g. "x=1&y" gives (x,1),(y,""). Names and values are both decoded.
HeaderList ParseUrlEncoded(std::string_view text)
{
    HeaderList out;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            out.emplace_back(PercentDecode(pair.substr(0, eq)),
                             eq == std::string_view::npos ? std::string()
                                                          : PercentDecode(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos)
            break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

// Codes not listed get the generic word "Status"; a non-empty FakeReply::reason replaces the
// phrase in SerializeHead.
std::string ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string SerializeHead(const FakeReply& reply)
{
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? ReasonPhrase(reply.status) : reply.reason) + "\r\n";
    for (const auto& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    // A Content-Length the reply already carries is kept as it is, so a test can announce a length
    // that differs from the body; UntilClose adds no length, and the body ends at the close.
    switch (reply.framing) {
    case Framing::ContentLength:
        if (!HasHeader(reply.headers, "Content-Length"))
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        break;
    case Framing::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
    case Framing::UntilClose: break;
    }
    // A reply that will close says so, unless it sets its own Connection header.
    if (!reply.keepOpen && !HasHeader(reply.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Bodies go out unchanged unless they are chunked, and a chunkSize of 0 counts as 1. Each chunk is
// its size in lowercase hex, CRLF, the data and CRLF, and a zero chunk ends the body. Example:
// "abcde" with chunkSize 2 gives "2\r\nab\r\n2\r\ncd\r\n1\r\ne\r\n0\r\n\r\n". An empty body yields
// only the terminator.
std::string SerializeBody(const FakeReply& reply)
{
    if (reply.framing != Framing::Chunked)
        return reply.body;
    std::string out;
    const size_t piece = reply.chunkSize ? reply.chunkSize : 1;
    for (size_t pos = 0; pos < reply.body.size(); pos += piece) {
        const size_t n = std::min(piece, reply.body.size() - pos);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out.append(reply.body, pos, n);
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

FakeNas::FakeNas()
{
    // Every unrouted path answers 404 until SetFallback replaces this handler.
    m_fallback = [](const RecordedRequest&) { return FakeReply::Status(404, "Not Found"); };
}

// The engine's threads call back into this object, so the engine is stopped before the members go
// away.
FakeNas::~FakeNas() { Stop(); }

bool FakeNas::Start(const Options& options)
{
    // A second Start while an engine exists is refused.
    if (m_engine)
        return false;
    m_options = options;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // Cleared before the engine runs, so its threads do not see the stop of an earlier run.
        m_stopping = false;
    }
    m_engine = options.engine == Engine::Raw ? MakeRawEngine(*this, options)
                                             : MakeHttplibEngine(*this, options);
    // A null engine, or a port of 0 from the engine's Start, counts as failure and leaves no
    // engine behind.
    m_port = m_engine ? m_engine->Start() : 0;
    if (m_port == 0) {
        m_engine.reset();
        return false;
    }
    return true;
}

void FakeNas::Stop()
{
    if (!m_engine)
        return;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // The flag is raised and the waiters are woken before the engine stops. Threads sleeping
        // in WaitForStop or WaitForRelease (delays, hangs, held replies) then return, and the
        // engine can join them.
        m_stopping = true;
    }
    m_stopCv.notify_all();
    m_engine->Stop();
    m_engine.reset();
    m_port = 0;
}

bool FakeNas::IsStopping() const
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_stopping;
}

// kForever waits without limit. Otherwise this returns whether stopping became true within ms, and
// returns at once if it is already set; the predicate also absorbs spurious wakeups.
bool FakeNas::WaitForStop(int ms) const
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    if (ms == kForever) {
        m_stopCv.wait(lock, [this] { return m_stopping; });
        return true;
    }
    return m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void FakeNas::ReleaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // The flag stays set, so replies held later go out at once too. It shares the stop
        // condition variable, so both kinds of waiter wake.
        m_released = true;
    }
    m_stopCv.notify_all();
}

// Returns true whenever stopping is set, even if released is set as well; callers then abandon the
// reply.
bool FakeNas::WaitForRelease() const
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopCv.wait(lock, [this] { return m_stopping || m_released; });
    return m_stopping;
}

void FakeNas::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_routes[path] = std::move(handler);
}

Handler FakeNas::RouteOf(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const auto it = m_routes.find(path);
    // Returns a copy, so the caller can wrap the handler and route the wrapper without holding the
    // lock.
    return it != m_routes.end() ? it->second : Handler();
}

void FakeNas::SetFallback(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_fallback = std::move(handler);
}

void FakeNas::ForceReply(FakeReply reply, int count)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_forced = std::move(reply);
    // A negative count forces every reply until ClearForcedReply; a count of zero stores a reply
    // that Dispatch never uses.
    m_forcedCount = count;
}

void FakeNas::ClearForcedReply()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_forced.reset();
    m_forcedCount = 0;
}

FakeReply FakeNas::Dispatch(RecordedRequest request)
{
    FakeReply reply;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A forced reply outranks routes. A positive count counts down, and the reply is dropped
        // when it reaches zero: ForceReply(r, 2) serves r to two requests, then routing resumes.
        if (m_forced && m_forcedCount != 0) {
            reply = *m_forced;
            if (m_forcedCount > 0 && --m_forcedCount == 0)
                m_forced.reset();
        } else {
            // Routes match the path exactly, without the query. Handlers run here under the state
            // lock, so only one runs at a time and each may use State without locking.
            const auto it = m_routes.find(request.path);
            reply = it != m_routes.end() ? it->second(request) : m_fallback(request);
        }
    }
    {
        // The request is recorded only after its reply is chosen, so Requests does not yet include
        // it while its handler runs. The separate mutex lets tests read the record without waiting
        // for the state lock.
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_requests.push_back(std::move(request));
    }
    // Wakes WaitForRequests callers, which check the count again.
    m_recordCv.notify_all();
    return reply;
}

void FakeNas::NoteConnection()
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    ++m_connections;
}

std::vector<RecordedRequest> FakeNas::Requests() const
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    // Returns a copy, so tests can look at it while the engines keep recording.
    return m_requests;
}

size_t FakeNas::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_requests.size();
}

bool FakeNas::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_recordMutex);
    // Returns true at once if count requests are already recorded.
    return m_recordCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_requests.size() >= count; });
}

void FakeNas::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_requests.clear();
}

size_t FakeNas::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_connections;
}

std::array<uint8_t, 32> FakeNas::CertificateSha256() const
{
    return m_engine ? m_engine->CertificateSha256() : std::array<uint8_t, 32>{};
}

void FakeNas::RotateCertificate()
{
    if (m_engine)
        m_engine->RotateCertificate();
}

std::string Base64(std::string_view bytes)
{
    // Holds 4 characters for each started 3-byte group, plus the NUL that EVP_EncodeBlock writes;
    // the string is then cut to the returned length. Example: 5 bytes reserve 4*((5+2)/3)+1 = 9
    // bytes and end as 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

} // namespace trevlo::fakenas
