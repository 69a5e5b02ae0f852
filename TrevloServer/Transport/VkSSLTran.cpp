/*
 * Layers OpenSSL TLS over the TCP steps of VkHttpTran, checking the server certificate against a
 * pin store keyed by host and port instead of a certificate chain. Connect resolves the host, then
 * TryConnect opens the socket, builds a fresh context and session, and drives the non-blocking
 * handshake through WaitSlice; when that handshake fails, Connect tries once more with a legacy
 * configuration. CheckPin hashes the peer certificate with SHA-256 and accepts it on first use or
 * on a match. RawSend and RawRecv override the plain ones with SSL_write and SSL_read, so Send and
 * ReadSome work unchanged; a failure clears m_tlsUp, which IsOpen requires.
 */
#include "TrevloServer/Transport/VkSSLTran.h"

#include "TrevloServer/Transport/NasHost.h"
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <cstring>
#include <mutex>

namespace {

void InitTls()
{
    static std::once_flag once;
    // call_once runs the library set-up on one thread only, however many transports connect at
    // once.
    std::call_once(once, [] {
        OPENSSL_init_ssl(0, nullptr);
        // A write to a NAS that has gone must fail with EPIPE, not end the program; the TLS
        // library writes with plain send().
        trevlo::IgnoreSigpipe();
    });
}

bool IsIpv4Literal(const std::string& host)
{
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

} // namespace

VkSSLTran::VkSSLTran(const std::atomic<bool>* stopFlag, ICertPinStore& pins, LogFn log)
    : VkHttpTran(stopFlag), m_pins(pins), m_log(std::move(log))
{
}

VkSSLTran::~VkSSLTran() { Disconnect(); }

void VkSSLTran::Log(const wxString& text) const
{
    if (m_log)
        m_log(text);
}

bool VkSSLTran::IsOpen() const { return VkHttpTran::IsOpen() && m_ssl && m_tlsUp; }

void VkSSLTran::Disconnect()
{
    // Frees the session before its context, and both before the descriptor they use is closed.
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    CloseSocket();
    m_tlsUp = false;
    ERR_clear_error();
}

bool VkSSLTran::Create()
{
    Disconnect();
    return true;
}

void VkSSLTran::Close()
{
    // The close notification goes out only when the connection is sound and it needs no wait.
    if (IsOpen() && !IsStopped()) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
    }
    Disconnect();
    m_nError = kTranErrNone;
}

bool VkSSLTran::Connect(const char* host, uint16_t port, const int* budgetMs)
{
    if (Socket() >= 0 || m_ssl || m_ctx) {
        Disconnect();
        return false;
    }
    if (!host || IsStopped() || !IsValidNasHost(host))
        return false;
    InitTls();
    sockaddr_in address{};
    if (!ResolveHost(host, port, address)) {
        m_nError = kTranErrNoHost;
        return false;
    }
    // Each attempt gets the full budget for its TCP connect, so a retried connection may wait up
    // to twice as long; the handshake has a budget of its own.
    const int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    const std::string name(host);
    m_legacy = false;
    Attempt attempt = TryConnect(address, name, port, false, budget);
    // The legacy retry follows only a handshake failure, never a TCP failure, a refusal by the pin
    // check or a stop.
    if (attempt == Attempt::HandshakeFailed && !IsStopped() && !DeadlinePassed()) {
        attempt = TryConnect(address, name, port, true, budget);
        m_legacy = attempt == Attempt::Connected;
    }
    if (attempt != Attempt::Connected || IsStopped()) {
        Disconnect();
        return false;
    }
    m_tlsUp = true;
    return true;
}

VkSSLTran::Attempt VkSSLTran::TryConnect(const sockaddr_in& address, const std::string& host,
                                         uint16_t port, bool legacy, int connectBudgetMs)
{
    // Disconnect first, so the legacy retry starts on a new socket rather than the one the failed
    // handshake used.
    Disconnect();
    if (!ConnectSocket(address, connectBudgetMs))
        return IsStopped() ? Attempt::Stopped : Attempt::Failed;
    const int fd = Socket();

    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        return Attempt::Failed;
    // No chain verification here: trust comes from the pin that CheckPin compares after the
    // handshake.
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);
    // Many NAS web servers close without a TLS close notification; that is an end, not an error.
    SSL_CTX_set_options(m_ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (legacy) {
        // TLS 1.0 as the lowest version and security level 0 let the handshake accept the protocol
        // versions, keys and ciphers that OpenSSL's default settings reject.
        if (SSL_CTX_set_min_proto_version(m_ctx, TLS1_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(m_ctx, "DEFAULT:@SECLEVEL=0") != 1)
            return Attempt::Failed;
        SSL_CTX_set_options(m_ctx, SSL_OP_LEGACY_SERVER_CONNECT);
    }
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl || SSL_set_fd(m_ssl, fd) != 1)
        return Attempt::Failed;
    // Server name indication is sent only for names; an IPv4 literal is not a valid SNI host name.
    if (!IsIpv4Literal(host))
        SSL_set_tlsext_host_name(m_ssl, host.c_str());

    int budget = kHandshakeBudgetMs;
    while (true) {
        if (IsStopped())
            return Attempt::Stopped;
        ERR_clear_error();
        const int rc = SSL_connect(m_ssl);
        if (rc == 1)
            break;
        const int error = SSL_get_error(m_ssl, rc);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return IsStopped() ? Attempt::Stopped : Attempt::HandshakeFailed;
        if (!WaitSlice(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, budget))
            return m_readEnd == TranReadEnd::Stopped ? Attempt::Stopped : Attempt::HandshakeFailed;
    }
    ERR_clear_error();
    return CheckPin(host, port, legacy);
}

VkSSLTran::Attempt VkSSLTran::CheckPin(const std::string& host, uint16_t port, bool legacy)
{
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert) {
        Log(wxS("HTTPS: the NAS shows no certificate; connection refused"));
        return Attempt::Refused;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    const int ok = X509_digest(cert, EVP_sha256(), digest, &digestLen);
    X509_free(cert);
    CertFingerprint fp{};
    // The fingerprint holds exactly one SHA-256 digest; any other length fails the attempt.
    if (ok != 1 || digestLen != fp.size())
        return Attempt::Failed;
    std::memcpy(fp.data(), digest, fp.size());

    const std::string key = MakeNasPinKey(host, port);
    switch (m_pins.CheckOrPin(key, fp)) {
    case PinVerdict::FirstUse:
        Log(wxString::Format(wxS("HTTPS certificate pinned on first use (%s%s): SHA-256 %s"),
                             SSL_get_version(m_ssl), legacy ? ", legacy handshake" : "",
                             FingerprintToHex(fp)));
        return Attempt::Connected;
    case PinVerdict::Match: return Attempt::Connected;
    case PinVerdict::Mismatch: break;
    }
    const std::optional<CertFingerprint> pinned = m_pins.GetPin(key);
    Log(wxString::Format(
        wxS("HTTPS certificate changed: SHA-256 %s offered, %s pinned; connection refused"),
        FingerprintToHex(fp), pinned ? FingerprintToHex(*pinned) : wxString(wxS("none"))));
    return Attempt::Refused;
}

int VkSSLTran::RawSend(const char* data, int length, int& budgetMs)
{
    if (!IsOpen())
        return -1;
    while (true) {
        if (IsStopped())
            return 0;
        ERR_clear_error();
        const int n = SSL_write(m_ssl, data, length);
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // Either want can come during a write, since TLS may need to read in the middle of
            // one; the poll waits for the direction OpenSSL asks for.
            if (!WaitSlice(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, budgetMs))
                return 0;
            continue;
        }
        ERR_clear_error();
        if (IsStopped())
            return 0;
        m_nError = kTranErrIo;
        // This also makes IsOpen false, so any further read or write fails at once.
        m_tlsUp = false; // no close notification after a failure
        return -1;
    }
}

int VkSSLTran::RawRecv(char* data, int length, int& budgetMs)
{
    if (!IsOpen()) {
        m_readEnd = TranReadEnd::Failed;
        return 0;
    }
    while (true) {
        if (IsStopped()) {
            m_readEnd = TranReadEnd::Stopped;
            return 0;
        }
        ERR_clear_error();
        const int n = SSL_read(m_ssl, data, length);
        if (n > 0) {
            m_readEnd = TranReadEnd::None;
            return n;
        }
        const int error = SSL_get_error(m_ssl, n);
        // Checked before the error is interpreted, since the shutdown in Abort shows up here as an
        // end of file or a system-call error.
        if (IsStopped()) {
            m_readEnd = TranReadEnd::Stopped;
            return 0;
        }
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!WaitSlice(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, budgetMs))
                return 0;
            continue;
        }
        ERR_clear_error();
        // A close notification from the peer ends the reply as Closed; with
        // SSL_OP_IGNORE_UNEXPECTED_EOF set, OpenSSL also reports an end of file without one as
        // SSL_ERROR_ZERO_RETURN, so it lands here too.
        if (error == SSL_ERROR_ZERO_RETURN) {
            m_readEnd = TranReadEnd::Closed;
            return 0;
        }
        m_nError = kTranErrIo;
        m_readEnd = TranReadEnd::Failed;
        m_tlsUp = false;
        return 0;
    }
}
