// The cpp-httplib engine: the same handlers behind cpp-httplib's own server.
#include "tests/fakenas/FakeNasEngine.h"
#include "tests/fakenas/TestCertificate.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace trevlo::fakenas {

namespace {

// Names compare exactly; Handle drops these so the recorded headers hold only what the client
// sent.
bool IsPseudoHeader(const std::string& name)
{
    // cpp-httplib files the peer's and its own address among the request headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// Serves FakeNas through cpp-httplib on one listening thread that Serve starts. Misbehaviours play
// out in Handle (holds, delays, hangs before the head) and in Provide (drip, cut, hang after the
// cut); both wait on the NAS's stop signal, so Stop can end them.
class HttplibEngine : public FakeNasEngine {
public:
    HttplibEngine(FakeNas& nas, const FakeNas::Options& options) : m_nas(nas), m_options(options) {}
    ~HttplibEngine() override { Stop(); }

    uint16_t Start() override;
    void Stop() override;
    std::array<uint8_t, 32> CertificateSha256() const override;
    void RotateCertificate() override;

private:
    // Makes the server and serves on that port (0: any free one); the port, or 0.
    uint16_t Serve(uint16_t wantedPort);
    void Handle(const httplib::Request& req, httplib::Response& res);
    // Writes the body from offset on in pieces, honouring drip, cut and hang; false ends the
    // connection.
    bool Provide(const FakeReply& reply, size_t offset, httplib::DataSink& sink);

    FakeNas& m_nas;
    const FakeNas::Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    // Guards m_cert between RotateCertificate and CertificateSha256.
    mutable std::mutex m_mutex;
    std::shared_ptr<TestCertificate> m_cert;
    uint16_t m_port = 0;
};

uint16_t HttplibEngine::Start()
{
    // Refusing here makes FakeNas::Start fail rather than run a server that would complete the
    // handshake.
    if (m_options.stallHandshake)
        return 0; // only the raw engine can hold a handshake
    if (m_options.tls) {
        m_cert = TestCertificate::Make();
        if (!m_cert)
            return 0;
    }
    return Serve(0);
}

uint16_t HttplibEngine::Serve(uint16_t wantedPort)
{
    if (m_options.tls) {
        auto server = std::make_unique<httplib::SSLServer>([this](SSL_CTX& ctx) {
            return ConfigureServerContext(&ctx, *m_cert, m_options.tls10Only);
        });
        // A context setup that fails leaves the server invalid, and Serve returns 0.
        if (!server->is_valid())
            return 0;
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res);
    };
    // Only GET and POST are served, with a pattern that matches any path; the real routing happens
    // in FakeNas::Dispatch.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // A wanted port (after a rotation) must be bound exactly or Serve fails; 0 takes any free
    // loopback port.
    const int port = wantedPort
                         ? (m_server->bind_to_port("127.0.0.1", wantedPort) ? wantedPort : -1)
                         : m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        m_server.reset();
        return 0;
    }
    m_port = static_cast<uint16_t>(port);
    // The thread holds the server's raw pointer; Stop joins the thread before the server is
    // destroyed.
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // A stop before the server runs would be lost and leave its thread listening for ever.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<uint16_t>(port);
}

void HttplibEngine::Stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

std::array<uint8_t, 32> HttplibEngine::CertificateSha256() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cert ? m_cert->Sha256() : std::array<uint8_t, 32>{};
}

void HttplibEngine::RotateCertificate()
{
    // Does nothing without TLS or a running server; if no certificate can be made, the current one
    // stays in place.
    if (!m_options.tls || !m_server)
        return;
    std::shared_ptr<TestCertificate> cert = TestCertificate::Make();
    if (!cert)
        return;
    // A context in use by the server's workers must not change: the server is made again on
    // the same port with the new certificate (stopping it ends its workers first).
    const uint16_t port = m_port;
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cert = std::move(cert);
    }
    // Rebinds the port saved before Stop, so clients keep the same address.
    Serve(port);
}

bool HttplibEngine::Provide(const FakeReply& reply, size_t offset, httplib::DataSink& sink)
{
    const size_t size = reply.body.size();
    // cpp-httplib calls this repeatedly with the offset written so far, until it returns false or
    // the sink is done. limit is the body size, or cutBodyAfter when that is smaller.
    const size_t limit = reply.cutBodyAfter ? std::min(*reply.cutBodyAfter, size) : size;
    if (offset >= limit) {
        // An uncut body, or a cut at or past its size, completes normally. A real cut ends the
        // connection, after hanging until the NAS stops when hang is set. Example: a 100-byte body
        // with cutBodyAfter 40 and drip on gets one 40-byte write; the next call returns false.
        if (!reply.cutBodyAfter || *reply.cutBodyAfter >= size) {
            // cpp-httplib would hold a close-delimited reply open for its keep-alive time;
            // ending the provider with false makes it close at once, which ends the body.
            if (reply.framing == Framing::UntilClose)
                return false;
            sink.done();
            return true;
        }
        if (reply.hang)
            m_nas.WaitForStop(FakeNas::kForever);
        return false;
    }
    // The pause falls between pieces, not before the first; a stop during it ends the connection.
    if (offset > 0 && reply.dripMs > 0 && m_nas.WaitForStop(reply.dripMs))
        return false;
    // Without drip, pieces are 64 KiB, or chunkSize for chunked replies.
    size_t piece = 64 * 1024;
    if (reply.dripMs > 0)
        piece = std::max<size_t>(reply.dripBytes, 1);
    else if (reply.framing == Framing::Chunked)
        piece = std::max<size_t>(reply.chunkSize, 1);
    return sink.write(reply.body.data() + offset, std::min(piece, limit - offset));
}

void HttplibEngine::Handle(const httplib::Request& req, httplib::Response& res)
{
    RecordedRequest r;
    r.secure = m_options.tls;
    r.method = req.method;
    r.target = req.target;
    r.version = req.version;
    r.path = req.path;
    const size_t q = req.target.find('?');
    // The query comes from the target as sent, not rebuilt from params.
    r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    for (const auto& h : req.headers)
        if (!IsPseudoHeader(h.first))
            r.headers.emplace_back(h.first, h.second);
    r.body = req.body;
    for (const auto& p : req.params)
        r.params.emplace_back(p.first, p.second);
    for (const auto& f : req.files)
        r.formParts.push_back(
            {f.second.name, f.second.filename, f.second.content_type, f.second.content});
    // raw is rebuilt from the parsed fields in cpp-httplib's header order, so rawIsExact stays
    // false.
    r.raw = r.RequestLine() + "\r\n";
    for (const auto& h : r.headers)
        r.raw += h.first + ": " + h.second + "\r\n";
    r.raw += "\r\n" + r.body;

    const FakeReply reply = m_nas.Dispatch(std::move(r));
    // The request is already recorded; a reply this engine cannot send becomes a 500 that names
    // why.
    if (reply.raw) {
        res.status = 500;
        res.set_content("raw replies need the raw engine", "text/plain");
        return;
    }
    // A held reply waits for ReleaseHeld; if the NAS stops first, a 503 is set instead.
    if (reply.held && m_nas.WaitForRelease()) {
        res.status = 503;
        return;
    }
    // A hang without a cut, or a stop during the delay, keeps the worker until the NAS stops and
    // then gives up with a 503; a delay that runs out normally falls through to the reply.
    if ((reply.hang && !reply.cutBodyAfter) ||
        (reply.delayMs > 0 && m_nas.WaitForStop(reply.delayMs))) {
        m_nas.WaitForStop(FakeNas::kForever);
        res.status = 503;
        return;
    }
    res.status = reply.status;
    if (!reply.reason.empty())
        res.reason = reply.reason;
    std::string type = "text/plain";
    // Content-Type goes to set_content or the provider rather than being set as a header, and
    // Content-Length is dropped because cpp-httplib sets the length itself; names compare exactly
    // here.
    for (const auto& h : reply.headers) {
        if (h.first == "Content-Type")
            type = h.second;
        else if (h.first != "Content-Length")
            res.set_header(h.first, h.second);
    }
    if (!reply.keepOpen)
        res.set_header("Connection", "close");
    // A plain reply is handed over whole; drip, a cut or any other framing goes through a content
    // provider.
    if (reply.framing == Framing::ContentLength && reply.dripMs <= 0 && !reply.cutBodyAfter) {
        res.set_content(reply.body, type);
        return;
    }
    // Copied into a shared pointer because the provider outlives this call and may run many times.
    auto shared = std::make_shared<FakeReply>(reply);
    switch (reply.framing) {
    case Framing::ContentLength:
        // The announced length is the full body even when cutBodyAfter is smaller, so a cut reply
        // ends short of its Content-Length.
        res.set_content_provider(reply.body.size(), type,
                                 [this, shared](size_t offset, size_t, httplib::DataSink& sink) {
                                     return Provide(*shared, offset, sink);
                                 });
        break;
    case Framing::Chunked:
        res.set_chunked_content_provider(type,
                                         [this, shared](size_t offset, httplib::DataSink& sink) {
                                             return Provide(*shared, offset, sink);
                                         });
        break;
    case Framing::UntilClose:
        // With no length, cpp-httplib sends until the provider returns false, which Provide does
        // at the end of the body.
        res.set_content_provider(type, [this, shared](size_t offset, httplib::DataSink& sink) {
            return Provide(*shared, offset, sink);
        });
        break;
    }
}

} // namespace

std::unique_ptr<FakeNasEngine> MakeHttplibEngine(FakeNas& nas, const FakeNas::Options& options)
{
    return std::make_unique<HttplibEngine>(nas, options);
}

} // namespace trevlo::fakenas
