// The raw engine: our own accept loop, one thread per connection, requests kept byte for byte.
#include "tests/fakenas/FakeNasEngine.h"
#include "tests/fakenas/TestCertificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string_view>
#include <thread>

namespace trevlo::fakenas {

namespace {

// Cap on the bytes buffered while looking for the end of a request head; once it is passed,
// ReadRequest gives up and the connection closes.
constexpr size_t kMaxHead = 1u << 20;
// Largest Content-Length accepted; a bigger value ends the connection before any body byte is
// read.
constexpr size_t kMaxRequestBody = 256u << 20;

// Strips spaces and tabs at the front, and spaces, tabs and a carriage return at the back, so a
// line split at '\n' loses the '\r' of its CRLF ending.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// ASCII prefix test that ignores case; it is used for header names and the Content-Type value, so
// "content-length" matches "Content-Length".
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The end of the request head (just behind its empty line), or npos.
size_t FindHeadEnd(const std::string& bytes)
{
    // Both line-end styles are searched, and whichever blank line comes first wins.
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    // Example: "GET / HTTP/1.1\r\n\r\n" has crlf at 14 and no lf match, giving 18, the offset of
    // the first body byte.
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

// The request line so far holds only text: binary bytes mean the peer does not speak HTTP.
// The request line so far: a method of printable ASCII, then a target that may carry UTF-8
// (clients send text above U+007F unencoded in a query), never a control byte.
bool LooksLikeHttp(const std::string& pending)
{
    // Only the first line is checked; with no newline yet the whole buffer is checked, and an
    // empty buffer passes so that the caller reads more.
    const size_t end = std::min(pending.find('\n'), pending.size());
    bool inMethod = true;
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(pending[i]);
        // The first space ends the method, so bytes at or above 0x80 are refused only before it.
        if (c == ' ')
            inMethod = false;
        // Tab and carriage return are the only control bytes let through.
        if ((c < 0x20 && c != '\r' && c != '\t') || c == 0x7F || (inMethod && c >= 0x80))
            return false;
    }
    return true;
}

// Wraps one accepted socket, reading and writing through OpenSSL when an SSL object is given and
// through plain recv/send otherwise.
class Stream {
public:
    Stream(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}

    // Some bytes; 0 at the end of the connection or on failure.
    size_t Read(char* buffer, size_t size)
    {
        // SSL_read takes an int length, so a read asks for at most 2^30 bytes; any non-positive
        // result, a clean close included, reads as 0.
        if (m_ssl) {
            const int n =
                SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        // A recv interrupted by a signal is retried; other errors and the end of the stream both
        // give 0.
        while (true) {
            const ssize_t n = ::recv(m_fd, buffer, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
    }

    // Loops until every byte has gone out, since both send and SSL_write may take only part of the
    // data; it returns false on the first failed call.
    bool Write(const char* data, size_t size)
    {
        while (size > 0) {
            if (m_ssl) {
                // Each SSL_write is handed at most 1 MiB.
                const int n =
                    SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
                if (n <= 0)
                    return false;
                data += n;
                size -= static_cast<size_t>(n);
            } else {
                // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of
                // raising SIGPIPE.
                const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                data += n;
                size -= static_cast<size_t>(n);
            }
        }
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl;
};

// Runs its own loopback listener and serves each accepted connection on a separate thread, handing
// every parsed request to FakeNas::Dispatch and writing back the reply it returns.
class RawEngine : public FakeNasEngine {
public:
    RawEngine(FakeNas& nas, const FakeNas::Options& options) : m_nas(nas), m_options(options) {}
    ~RawEngine() override { Stop(); }

    uint16_t Start() override;
    void Stop() override;
    std::array<uint8_t, 32> CertificateSha256() const override;
    void RotateCertificate() override;

private:
    // There is one per accepted socket. The serving thread resets fd to -1 under m_mutex just
    // before closing the socket and sets done last, so the accept loop can then join the thread
    // and drop the entry.
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool MakeContext();
    void AcceptLoop();
    void Serve(Connection& connection);
    bool ReadRequest(Stream& stream, std::string& pending, RecordedRequest& request);
    // Sends the reply; true when the connection stays open for another request.
    bool SendReply(Stream& stream, const FakeReply& reply);
    bool WriteDripping(Stream& stream, const char* data, size_t size, const FakeReply& reply);
    // FakeReply::endless: filler until the peer or the NAS ends it, or until `limit` bytes of it
    // went (then held when the reply hangs); always false (closed).
    bool WriteWithoutEnd(Stream& stream, const FakeReply& reply, size_t limit);

    FakeNas& m_nas;
    const FakeNas::Options m_options;
    int m_listen = -1;
    // Self-pipe: Stop writes a byte to m_wake[1], and AcceptLoop polls m_wake[0] next to the
    // listener, so it wakes even when no client connects.
    int m_wake[2] = {-1, -1};
    std::thread m_acceptThread;
    // Set only after Start has succeeded; it makes Stop do nothing after a failed start or a
    // second Stop.
    bool m_started = false;

    mutable std::mutex m_mutex; // the connections and the TLS context
    std::list<std::unique_ptr<Connection>> m_connections;
    // MakeContext replaces these two together. Serve copies m_ctx under the lock, so a connection
    // keeps the context it started with even after RotateCertificate.
    std::shared_ptr<TestCertificate> m_cert;
    std::shared_ptr<SSL_CTX> m_ctx;
};

// Builds the new certificate and context before taking the lock, then swaps both in; on any
// failure the previous pair stays in use.
bool RawEngine::MakeContext()
{
    std::shared_ptr<TestCertificate> cert = TestCertificate::Make();
    if (!cert)
        return false;
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!ctx || !ConfigureServerContext(ctx.get(), *cert, m_options.tls10Only))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cert = std::move(cert);
    m_ctx = std::move(ctx);
    return true;
}

uint16_t RawEngine::Start()
{
    // SSL_write writes to the socket without MSG_NOSIGNAL, so SIGPIPE is ignored for the whole
    // process to keep a closing peer from ending it.
    std::signal(SIGPIPE, SIG_IGN);
    if (m_options.tls && !MakeContext())
        return 0;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return 0;
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port is left at 0, so the kernel picks a free one; getsockname then reads it back for
    // the return value.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &len) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return 0;
    }
    m_started = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    // Every setup failure above returns 0; success returns the chosen port.
    return ntohs(address.sin_port);
}

// The order matters: the accept thread is stopped first so no connection is added, then every open
// socket is shut down to wake threads blocked in a read, and only then are the threads joined,
// outside the lock.
void RawEngine::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    const char wake = 'x';
    (void)!::write(m_wake[1], &wake, 1);
    m_acceptThread.join();
    ::close(m_listen);
    m_listen = -1;

    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An entry whose fd is -1 has already closed its socket; shutting down that number could
        // hit an unrelated descriptor.
        for (const auto& c : m_connections)
            if (c->fd >= 0)
                ::shutdown(c->fd, SHUT_RDWR);
        // The list is moved out so the joins run without m_mutex, which Serve still needs in order
        // to finish.
        connections.swap(m_connections);
    }
    for (const auto& c : connections)
        c->thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void RawEngine::AcceptLoop()
{
    while (true) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A poll error other than EINTR ends the loop; after EINTR the revents are still checked.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe, or a stopping NAS, ends the loop before anything is
        // accepted.
        if (fds[1].revents || m_nas.IsStopping())
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        m_nas.NoteConnection();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished connections are reaped at each accept, so the list holds the live ones plus
        // those that finished since the last accept.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->done.load()) {
                (*it)->thread.join();
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The thread gets a reference to the heap Connection, which stays valid because its
        // unique_ptr leaves the list only after the thread is joined. The lock is still held here,
        // so the entry is listed before Serve can take m_mutex.
        Connection& c = *connection;
        m_connections.push_back(std::move(connection));
        c.thread = std::thread([this, &c] { Serve(c); });
    }
}

void RawEngine::Serve(Connection& connection)
{
    const int fd = connection.fd;
    SSL* ssl = nullptr;
    bool ready = true;
    // With stallHandshake the TLS handshake is never started: the thread waits until the NAS stops
    // and then closes the socket.
    if (m_options.tls) {
        if (m_options.stallHandshake) {
            m_nas.WaitForStop(FakeNas::kForever);
            ready = false;
        } else {
            std::shared_ptr<SSL_CTX> ctx;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ctx = m_ctx;
            }
            ssl = SSL_new(ctx.get());
            // A failed SSL_new, SSL_set_fd or handshake skips serving and goes straight to
            // cleanup.
            ready = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
        }
    }
    if (ready) {
        Stream stream(fd, ssl);
        std::string pending;
        // Requests on one connection are served one after another; bytes left over in pending
        // carry into the next ReadRequest, so pipelined requests are kept.
        while (!m_nas.IsStopping()) {
            RecordedRequest request;
            if (!ReadRequest(stream, pending, request))
                break;
            request.secure = m_options.tls;
            const FakeReply reply = m_nas.Dispatch(std::move(request));
            if (!SendReply(stream, reply))
                break;
        }
        // No close_notify is sent while stopping, because Stop has already shut the socket down.
        if (ssl && !m_nas.IsStopping())
            SSL_shutdown(ssl);
    }
    // SSL_free accepts null, so the plain and failed-handshake paths need no branch here;
    // ERR_clear_error drops any errors that failed OpenSSL calls queued on this thread.
    SSL_free(ssl);
    ERR_clear_error();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the lock so that Stop does not shut down this number after it has been
        // closed and possibly reused.
        connection.fd = -1;
    }
    ::close(fd);
    connection.done.store(true);
}

bool RawEngine::ReadRequest(Stream& stream, std::string& pending, RecordedRequest& request)
{
    char buffer[16 * 1024];
    // Stray line ends between requests are skipped, as HTTP servers do.
    size_t headEnd;
    while (true) {
        // Leading CR and LF bytes are dropped on each pass; a buffer holding nothing but line ends
        // becomes empty.
        const size_t start = pending.find_first_not_of("\r\n");
        pending.erase(0, start == std::string::npos ? pending.size() : start);
        if (!LooksLikeHttp(pending)) {
            // A TLS hello or other binary: answer as web servers do, and close.
            static constexpr char kBadRequest[] =
                "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // A failed write is ignored, since the connection closes either way.
            stream.Write(kBadRequest, sizeof kBadRequest - 1);
            return false;
        }
        headEnd = FindHeadEnd(pending);
        if (headEnd != std::string::npos)
            break;
        // The cap is checked only while no head end has been found, so a head may pass kMaxHead by
        // up to one read.
        if (pending.size() > kMaxHead)
            return false;
        const size_t n = stream.Read(buffer, sizeof buffer);
        if (n == 0)
            return false;
        pending.append(buffer, n);
    }

    // The head includes its blank line, and the body begins at headEnd.
    std::string_view head(pending.data(), headEnd);
    const size_t lineEnd = head.find('\n');
    const std::string_view line = Trim(head.substr(0, lineEnd));
    // The method ends at the first space and the version starts after the last one, so a target
    // containing spaces stays whole. Example: "GET /a?b=1 HTTP/1.1" gives sp1 3 and sp2 10, so
    // target "/a?b=1", path "/a" and query "b=1".
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.rfind(' ');
    // A request line with fewer than two spaces is refused.
    if (sp1 == std::string_view::npos || sp2 == sp1)
        return false;
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(line.substr(sp2 + 1));
    const size_t q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);

    size_t contentLength = 0;
    std::string_view rest = head.substr(lineEnd + 1);
    // Header lines that are empty or have no colon are skipped rather than rejected.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view h = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t colon = h.find(':');
        if (h.empty() || colon == std::string_view::npos)
            continue;
        request.headers.emplace_back(std::string(Trim(h.substr(0, colon))),
                                     std::string(Trim(h.substr(colon + 1))));
        // The name must match "Content-Length" apart from case, all 14 characters. The value must
        // be 1 to 12 decimal digits, so stoull can neither overflow nor throw; if the header
        // repeats, the last one wins.
        if (StartsWithNoCase(request.headers.back().first, "Content-Length") &&
            request.headers.back().first.size() == 14) {
            const std::string& v = request.headers.back().second;
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                v.size() > 12)
                return false;
            contentLength = std::stoull(v);
        }
    }
    if (contentLength > kMaxRequestBody)
        return false;
    // Reads until the whole body is buffered; any bytes past it stay in pending for the next
    // request.
    while (pending.size() < headEnd + contentLength) {
        const size_t n = stream.Read(buffer, sizeof buffer);
        if (n == 0)
            return false;
        pending.append(buffer, n);
    }
    // raw holds the head and body exactly as received, original line endings included.
    request.raw = pending.substr(0, headEnd + contentLength);
    request.rawIsExact = true;
    request.body = pending.substr(headEnd, contentLength);
    pending.erase(0, headEnd + contentLength);

    // Query parameters come first and the fields of a urlencoded body follow, so params holds both
    // in that order.
    request.params = ParseUrlEncoded(request.query);
    const std::string* type = request.Header("Content-Type");
    if (type && StartsWithNoCase(*type, "application/x-www-form-urlencoded")) {
        HeaderList form = ParseUrlEncoded(request.body);
        request.params.insert(request.params.end(), form.begin(), form.end());
    }
    return true;
}

// With no drip delay the data goes out in one write. Otherwise it goes in pieces of dripBytes (at
// least 1), with a dripMs wait before every piece after the first: 10 bytes with dripBytes 4 go as
// 4, 4 and 2 bytes with two waits. A true result from WaitForStop ends the write with false.
bool RawEngine::WriteDripping(Stream& stream, const char* data, size_t size, const FakeReply& reply)
{
    if (reply.dripMs <= 0)
        return stream.Write(data, size);
    const size_t piece = std::max<size_t>(reply.dripBytes, 1);
    for (size_t pos = 0; pos < size; pos += piece) {
        if (pos > 0 && m_nas.WaitForStop(reply.dripMs))
            return false;
        if (!stream.Write(data + pos, std::min(piece, size - pos)))
            return false;
    }
    return true;
}

bool RawEngine::WriteWithoutEnd(Stream& stream, const FakeReply& reply, size_t limit)
{
    // Every piece is the same filler. With chunked framing it is wrapped as one chunk:
    // endlessPiece 16 gives "10\r\n", 16 bytes and "\r\n", 22 bytes in all.
    const size_t size = std::max<size_t>(reply.endlessPiece, 1);
    std::string piece(size, 'x');
    if (reply.framing == Framing::Chunked) {
        char head[32];
        std::snprintf(head, sizeof head, "%zx\r\n", size);
        piece = head + piece + "\r\n";
    }
    while (!m_nas.IsStopping() && limit > 0) {
        // limit counts framed bytes, so the last piece may end inside a chunk.
        const size_t part = std::min(piece.size(), limit);
        if (!WriteDripping(stream, piece.data(), part, reply))
            return false;
        limit -= part;
        if (reply.dripMs > 0 && m_nas.WaitForStop(reply.dripMs))
            return false;
    }
    // The connection hangs only after a run has used up its limit; a stop or a failed write closes
    // it at once.
    if (limit == 0 && reply.hang)
        m_nas.WaitForStop(FakeNas::kForever);
    return false;
}

bool RawEngine::SendReply(Stream& stream, const FakeReply& reply)
{
    // A held reply waits for release; when WaitForRelease returns true, the connection is dropped
    // with no reply.
    if (reply.held && m_nas.WaitForRelease())
        return false;
    // A plain hang sends nothing at all; with cutBodyAfter or a raw reply, the hang comes after
    // the write instead.
    if (reply.hang && !reply.cutBodyAfter && !reply.raw) {
        m_nas.WaitForStop(FakeNas::kForever);
        return false;
    }
    if (reply.delayMs > 0 && m_nas.WaitForStop(reply.delayMs))
        return false;
    std::string bytes;
    size_t end;
    size_t headSize = 0;
    bool cut = false;
    // A raw reply is sent byte for byte, never cut and never made endless.
    if (reply.raw) {
        bytes = *reply.raw;
        end = bytes.size();
    } else {
        const std::string head = SerializeHead(reply);
        const std::string body = SerializeBody(reply);
        bytes = head + body;
        headSize = head.size();
        end = bytes.size();
        // The reply is cut only when the offset lies inside the body: cutBodyAfter 10 on a 50-byte
        // body sends the head and 10 body bytes.
        if (reply.cutBodyAfter && *reply.cutBodyAfter < body.size()) {
            end = head.size() + *reply.cutBodyAfter;
            cut = true;
        }
    }
    if (reply.endless && !reply.raw) {
        // A chunked body goes on without its last chunk.
        if (reply.framing == Framing::Chunked && !cut)
            end -= std::string_view("0\r\n\r\n").size();
        if (!WriteDripping(stream, bytes.data(), end, reply))
            return false;
        // The cut counts the filler as part of the body.
        const size_t sent = end - headSize;
        // Without a cut, the filler has no bound. Example: cutBodyAfter 100 with 40 body bytes
        // already sent leaves 60 filler bytes; a cut at or before the bytes already sent leaves
        // none.
        const size_t filler = !reply.cutBodyAfter          ? SIZE_MAX
                              : *reply.cutBodyAfter > sent ? *reply.cutBodyAfter - sent
                                                           : 0;
        return WriteWithoutEnd(stream, reply, filler);
    }
    if (!WriteDripping(stream, bytes.data(), end, reply))
        return false;
    if (reply.hang) {
        m_nas.WaitForStop(FakeNas::kForever);
        return false;
    }
    // A cut body, or a reply without keepOpen, closes the connection.
    return !cut && reply.keepOpen;
}

std::array<uint8_t, 32> RawEngine::CertificateSha256() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // All zeros when no certificate exists, as is the case without TLS.
    return m_cert ? m_cert->Sha256() : std::array<uint8_t, 32>{};
}

void RawEngine::RotateCertificate()
{
    // Without TLS there is no context to replace; a failed rebuild leaves the old certificate in
    // use.
    if (m_options.tls)
        MakeContext();
}

} // namespace

std::unique_ptr<FakeNasEngine> MakeRawEngine(FakeNas& nas, const FakeNas::Options& options)
{
    return std::make_unique<RawEngine>(nas, options);
}

} // namespace trevlo::fakenas
