#pragma once
// The test NAS: a small HTTP and HTTPS server on 127.0.0.1 (a free port) that stands in for the
// web server of a NAS in tests.
//
// What it answers is up to handlers registered per path (the CGI programs of each protocol
// generation are added as handlers; they keep their data in the NAS's in-memory state). Every
// request is recorded in arrival order. A reply can misbehave in the ways a NAS does: any status,
// a malformed body or even malformed reply bytes, a slow or dripping reply, a reply cut off in the
// body, no answer at all, a connection kept open, chunked or close-delimited framing. Over HTTPS
// it presents a self-signed certificate made at start-up, can switch to another certificate, and
// can speak TLS 1.0 only.
//
// Two engines serve the same handlers:
//  - Engine::Raw, a plain socket (and OpenSSL) loop of our own: it records each request's bytes
//    exactly as they arrived (header order and all), which golden tests of whole requests need,
//    and it can do every misbehaviour;
//  - Engine::Httplib, cpp-httplib's server: the ordinary HTTP server with its own request parsing
//    (multipart form parts, for one), for tests that want a server other than our own code. It
//    does every misbehaviour but FakeReply::raw and Options::stallHandshake.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace trevlo::fakenas {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart form body.
struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

// One request as the test NAS received it.
struct RecordedRequest {
    // The request's bytes exactly as they arrived (raw engine); the httplib engine rebuilds them
    // from what it parsed, with its own header order, and leaves rawIsExact false.
    std::string raw;
    bool rawIsExact = false;
    bool secure = false;
    std::string method;
    std::string target; // path and query as sent
    std::string version;
    std::string path;
    std::string query;
    HeaderList headers;
    std::string body;
    // The decoded query parameters, then the fields of an url-encoded form body, in order.
    HeaderList params;
    // The parts of a multipart form body as the httplib engine split it (the raw engine leaves
    // the body whole).
    std::vector<FormPart> formParts;

    std::string RequestLine() const;
    // The first header of that name (any case), or null.
    const std::string* Header(std::string_view name) const;
    // The first parameter of that name, or empty.
    std::string Param(std::string_view name) const;
    bool HasParam(std::string_view name) const;
    // The part of that name of a multipart form body, whichever engine received it; none when
    // the body is no such form or lacks the part.
    std::optional<FormPart> FindFormPart(std::string_view name) const;
};

enum class Framing {
    ContentLength, // Content-Length header
    Chunked,       // Transfer-Encoding: chunked, in pieces of FakeReply::chunkSize
    UntilClose,    // no length: the body ends when the NAS closes
};

struct FakeReply {
    int status = 200;
    std::string reason; // empty: the usual phrase of the status
    HeaderList headers; // sent in this order, before the framing header
    std::string body;
    Framing framing = Framing::ContentLength;
    size_t chunkSize = 1024;

    // Keep the connection open after the reply (keep-alive) instead of closing it.
    bool keepOpen = false;
    // Wait this long before the first byte of the reply.
    int delayMs = 0;
    // Send the reply in pieces of dripBytes with this pause between them.
    int dripMs = 0;
    size_t dripBytes = 64;
    // Send only this many bytes of the body as it goes on the wire (chunk heads count), then
    // close, or hold the connection when hang is set.
    std::optional<size_t> cutBodyAfter;
    // Never answer (with no cut), or hold the connection after the cut: in either case without
    // sending anything more until the NAS stops.
    bool hang = false;
    // Hold the reply until the test lets held replies go (FakeNas::ReleaseHeld) or the NAS
    // stops: a request the NAS took and carried out, whose answer comes when the test says.
    bool held = false;
    // Send exactly these bytes instead of a reply made from the fields above (then close, keep
    // open or hang as asked). Raw engine only.
    std::optional<std::string> raw;
    // After the body, go on sending filler bytes ('x') in pieces of endlessPiece (each a chunk
    // when the framing is chunked, and then without the last chunk) until the peer goes away or
    // the NAS stops, or until the body on the wire with its filler reaches cutBodyAfter; dripMs
    // and dripBytes pace the filler too. A Content-Length among the headers announces any length.
    // Raw engine only.
    bool endless = false;
    size_t endlessPiece = size_t{1} << 20;

    static FakeReply Text(std::string body, std::string contentType = "text/plain");
    static FakeReply Json(std::string body);
    static FakeReply Status(int status, std::string body = std::string());
};

using Handler = std::function<FakeReply(const RecordedRequest&)>;

class FakeNasEngine;

enum class Engine { Raw, Httplib };

struct FakeNasOptions {
    Engine engine = Engine::Raw;
    bool tls = false;
    // Speak TLS 1.0 only, with the legacy cipher list, as old NAS devices do.
    bool tls10Only = false;
    // Accept TCP connections but never answer the TLS handshake (raw engine).
    bool stallHandshake = false;
};

class FakeNas {
public:
    using Options = FakeNasOptions;

    FakeNas();
    ~FakeNas();
    FakeNas(const FakeNas&) = delete;
    FakeNas& operator=(const FakeNas&) = delete;

    // Binds 127.0.0.1 on a free port and serves; false when it cannot (or already serves).
    bool Start(const Options& options = Options());
    // Ends every connection (also hanging ones) and waits for the server's threads.
    void Stop();
    uint16_t Port() const { return m_port; }
    const Options& GetOptions() const { return m_options; }

    // Handlers by exact path. They run one at a time, under the state lock, on the server's
    // threads; the misbehaviours of their replies (delays, hangs) happen outside the lock.
    void Route(const std::string& path, Handler handler);
    // The handler routed at the path (null when none), e.g. to wrap it in another.
    Handler RouteOf(const std::string& path);
    // Answers requests that no route takes; the default answers 404.
    void SetFallback(Handler handler);
    // The next count replies (every reply while count is negative) are this one, whatever the
    // path; handlers are not called for them.
    void ForceReply(FakeReply reply, int count = -1);
    void ClearForcedReply();

    std::vector<RecordedRequest> Requests() const;
    size_t RequestCount() const;
    // Waits until at least count requests were recorded; false after timeoutMs.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    void ClearRequests();
    // TCP connections accepted so far.
    size_t ConnectionCount() const;
    // Every reply held (FakeReply::held), now and from now on, goes out.
    void ReleaseHeld();

    // HTTPS: the SHA-256 fingerprint of the certificate now presented, and a switch to a newly
    // made certificate for the following handshakes.
    std::array<uint8_t, 32> CertificateSha256() const;
    void RotateCertificate();

    // In-memory state for the handlers, one object per type, made on first use. Handlers run
    // under the state lock already; tests take LockState() before they look.
    template <typename T> T& State()
    {
        auto& slot = m_state[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    std::unique_lock<std::mutex> LockState() { return std::unique_lock<std::mutex>(m_stateMutex); }

    // --- for the engines ---
    // Records the request and finds its reply.
    FakeReply Dispatch(RecordedRequest request);
    void NoteConnection();
    // Sleeps up to ms; true when the NAS is stopping (at once or during the sleep). kForever
    // sleeps until the stop.
    static constexpr int kForever = -1;
    bool WaitForStop(int ms) const;
    bool IsStopping() const;
    // Waits until held replies may go; true when the NAS is stopping instead.
    bool WaitForRelease() const;

private:
    Options m_options;
    uint16_t m_port = 0;
    std::unique_ptr<FakeNasEngine> m_engine;

    mutable std::mutex m_stopMutex;
    mutable std::condition_variable m_stopCv;
    bool m_stopping = false;
    bool m_released = false;

    std::mutex m_stateMutex;
    std::map<std::string, Handler> m_routes;
    Handler m_fallback;
    std::optional<FakeReply> m_forced;
    int m_forcedCount = 0;
    std::map<std::type_index, std::shared_ptr<void>> m_state;

    mutable std::mutex m_recordMutex;
    mutable std::condition_variable m_recordCv;
    std::vector<RecordedRequest> m_requests;
    size_t m_connections = 0;
};

// Splits a query or url-encoded form text into decoded name/value pairs ("+" is a space).
HeaderList ParseUrlEncoded(std::string_view text);
std::string PercentDecode(std::string_view text);
// Standard Base64 on one line.
std::string Base64(std::string_view bytes);
// The usual reason phrase of a status ("OK", "Not Found"...).
std::string ReasonPhrase(int status);

} // namespace trevlo::fakenas
