/*
 * Creates a throwaway P-256 key and a self-signed certificate in memory with OpenSSL and owns both
 * for the life of the object. Make must succeed before ConfigureServerContext can install the pair
 * in a server context, and Sha256 gives the certificate's fingerprint.
 */
#include "tests/fakenas/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace trevlo::fakenas {

std::shared_ptr<TestCertificate> TestCertificate::Make()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        return nullptr;
    X509* cert = X509_new();
    bool ok = cert != nullptr;
    if (ok) {
        uint8_t serial[8];
        RAND_bytes(serial, sizeof serial);
        // Clearing the top bit makes the serial encode as a positive ASN.1 integer.
        serial[0] &= 0x7F;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    if (ok) {
        X509_NAME* name = X509_get_subject_name(cert);
        // Version value 2 means an X.509 v3 certificate. It is valid from an hour ago to a day
        // ahead; the issuer is set to the subject, making it self-signed, and it is signed with
        // its own key.
        ok = X509_set_version(cert, 2) == 1 &&
             X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
             X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr &&
             X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("fakenas.test"), -1,
                                        -1, 0) == 1 &&
             X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, key) == 1 &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (!ok) {
        // Both free calls accept null, so this one path covers a failure at any step.
        X509_free(cert);
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::shared_ptr<TestCertificate>(new TestCertificate(cert, key));
}

TestCertificate::~TestCertificate()
{
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

std::array<uint8_t, 32> TestCertificate::Sha256() const
{
    std::array<uint8_t, 32> fp{};
    unsigned int len = 0;
    unsigned char md[EVP_MAX_MD_SIZE];
    // If the digest fails, the fingerprint stays all zeros.
    if (X509_digest(m_cert, EVP_sha256(), md, &len) == 1 && len == fp.size())
        std::copy(md, md + fp.size(), fp.begin());
    return fp;
}

bool ConfigureServerContext(SSL_CTX* ctx, const TestCertificate& cert, bool tls10Only)
{
    if (SSL_CTX_use_certificate(ctx, cert.Cert()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, cert.Key()) != 1)
        return false;
    if (tls10Only) {
        if (SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) != 1 ||
            SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0") != 1)
            return false;
    }
    return true;
}

} // namespace trevlo::fakenas
