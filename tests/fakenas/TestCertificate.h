#pragma once
// Self-signed certificates for the test NAS, made at run time with OpenSSL (nothing on disk).
#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>

namespace trevlo::fakenas {

class TestCertificate {
public:
    // A new P-256 key and a self-signed certificate for it (CN=fakenas.test, valid one day);
    // null when OpenSSL fails.
    static std::shared_ptr<TestCertificate> Make();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    X509* Cert() const { return m_cert; }
    EVP_PKEY* Key() const { return m_key; }
    std::array<uint8_t, 32> Sha256() const;

private:
    TestCertificate(X509* cert, EVP_PKEY* key) : m_cert(cert), m_key(key) {}
    X509* m_cert;
    EVP_PKEY* m_key;
};

// Puts the certificate and key into a server context; with tls10Only the context speaks TLS 1.0
// only, with the legacy cipher list that such devices use.
bool ConfigureServerContext(SSL_CTX* ctx, const TestCertificate& cert, bool tls10Only);

} // namespace trevlo::fakenas
