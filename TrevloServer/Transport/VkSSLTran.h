#pragma once
// The HTTPS transport to a NAS: VkHttpTran's interface and budgets, carried over TLS (OpenSSL 3)
// on a non-blocking socket of its own. Connect, handshake and I/O wait in poll slices of kSliceMs,
// so the stop flag or an Abort ends any of them within one slice.
//
// Handshake. The library's defaults first. Older NAS devices speak only TLS 1.0 and lack secure
// renegotiation, which those defaults refuse: when the handshake itself fails (not the TCP
// connect, not a stop), one retry follows on a fresh connection with TLS 1.0 as the lowest
// version, the cipher list "DEFAULT:@SECLEVEL=0" and legacy renegotiation allowed.
//
// Trust. NAS devices use self-signed certificates, so no authority is consulted. Whichever attempt
// succeeds, the SHA-256 fingerprint of the certificate is checked against the pin store under the
// NAS's key (MakeNasPinKey of host and port): pinned at the first successful handshake, compared
// after that. A different certificate fails Connect just as a refused connection does, and is
// logged; clearing the pin in the store lets the next connection pin the new one.
//
// Threads. As VkHttpTran: Abort may come from any thread and only shuts the socket down; the
// owning thread frees the TLS objects (Close, the destructor), which are never used by two
// threads at once.
#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/VkHttpTran.h"

#include <wx/string.h>

#include <functional>
#include <string>

struct ssl_ctx_st;
struct ssl_st;
struct sockaddr_in;

class VkSSLTran : public VkHttpTran {
public:
    using LogFn = std::function<void(const wxString&)>;

    // Budget of one handshake attempt.
    static constexpr int kHandshakeBudgetMs = 20000;

    // pins must outlive the transport; log receives the lines about certificates and the legacy
    // retry (it may be empty).
    VkSSLTran(const std::atomic<bool>* stopFlag, ICertPinStore& pins, LogFn log);
    ~VkSSLTran() override;

    // Drops any connection; always true.
    bool Create() override;
    // Sends the TLS close notification when it can without waiting, then frees the TLS objects
    // and closes the socket. Owner thread only.
    void Close() override;
    // Fails (and disconnects) when a connection exists already. The budget bounds the TCP connect
    // of each attempt as in VkHttpTran; each handshake has kHandshakeBudgetMs.
    bool Connect(const char* host, uint16_t port, const int* budgetMs) override;

    // The connection was made by the legacy retry.
    bool UsedLegacyHandshake() const { return m_legacy; }

protected:
    bool IsOpen() const override;
    int RawSend(const char* data, int length, int& budgetMs) override;
    int RawRecv(char* data, int length, int& budgetMs) override;

private:
    enum class Attempt { Connected, HandshakeFailed, Failed, Stopped, Refused };

    Attempt TryConnect(const sockaddr_in& address, const std::string& host, uint16_t port,
                       bool legacy, int connectBudgetMs);
    Attempt CheckPin(const std::string& host, uint16_t port, bool legacy);
    void Disconnect();
    void Log(const wxString& text) const;

    ICertPinStore& m_pins;
    LogFn m_log;
    ssl_ctx_st* m_ctx = nullptr;
    ssl_st* m_ssl = nullptr;
    bool m_tlsUp = false;
    bool m_legacy = false;
};
