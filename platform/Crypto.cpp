/*
 * MD5 and SHA-256 come from OpenSSL's EVP digests, and RC4 is computed here. Md5 and Sha256 digest
 * one buffer in a single call. Sha256Stream keeps an EVP_MD_CTX behind a void pointer, which keeps
 * OpenSSL types out of the header, and casts it back in each method. Construction initialises the
 * context, Add feeds it, and Finish ends it and readies it for the next digest.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

namespace trevlo {

std::array<uint8_t, 16> Md5(const void* data, size_t len)
{
    std::array<uint8_t, 16> digest{};
    // size gets the length OpenSSL wrote; a digest of any other length than 16 bytes is treated as
    // a failure.
    unsigned int size = 0;
    // EVP_md5 resolves in the default library context through the default provider.
    if (EVP_Digest(data, len, digest.data(), &size, EVP_md5(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("MD5 is not available from OpenSSL");
    return digest;
}

std::array<uint8_t, 32> Sha256(const void* data, size_t len)
{
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    if (EVP_Digest(data, len, digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    return digest;
}

Sha256Stream::Sha256Stream() : m_context(EVP_MD_CTX_new())
{
    if (!m_context ||
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1) {
        // The constructor throws here, so the destructor will not run; the context must be freed
        // now, and EVP_MD_CTX_free accepts the null that a failed EVP_MD_CTX_new leaves.
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context)); }

void Sha256Stream::Add(const void* data, size_t len)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, len);
}

std::array<uint8_t, 32> Sha256Stream::Finish()
{
    auto* context = static_cast<EVP_MD_CTX*>(m_context);
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    // Initialising again right after the final step is what lets Add after Finish start a new
    // digest on the same object.
    if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1 || size != digest.size() ||
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    return digest;
}

void Rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len)
{
    // An empty key returns early, which also keeps key[i % keyLen] below from dividing by zero.
    if (keyLen == 0)
        return;
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // uint8_t arithmetic wraps at 256: j 200, s[i] 100 and key byte 10 give 310, stored as 54.
        // A 5-byte key is repeated, so i 7 uses key[2].
        j = static_cast<uint8_t>(j + s[i] + key[i % keyLen]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t n = 0; n < len; ++n) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        // The keystream byte is XORed into the data, so applying the same key a second time
        // restores the original bytes.
        data[n] ^= s[static_cast<uint8_t>(s[a] + s[b])];
    }
}

} // namespace trevlo
