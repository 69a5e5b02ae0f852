#pragma once
// The two primitives behind stored NAS passwords: MD5 (from OpenSSL) and RC4 (our own, since
// OpenSSL 3 keeps RC4 in the legacy provider, which we never load); SHA-256 (from OpenSSL) to
// tell whether a NAS reply is the one read before.
#include <array>
#include <cstddef>
#include <cstdint>

namespace trevlo {

// Throws std::runtime_error only when OpenSSL cannot provide MD5 at all.
std::array<uint8_t, 16> Md5(const void* data, size_t len);

// Throws std::runtime_error only when OpenSSL cannot provide SHA-256 at all.
std::array<uint8_t, 32> Sha256(const void* data, size_t len);

// The SHA-256 of bytes that come in pieces: the same digest as Sha256 of them joined. Throws
// std::runtime_error only when OpenSSL cannot provide SHA-256 at all.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void Add(const void* data, size_t len);
    // The digest of what was added; the stream starts afresh.
    std::array<uint8_t, 32> Finish();

private:
    void* m_context;
};

// Enciphers or deciphers data in place (the two are the same operation). An empty key leaves the
// data as it is.
void Rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len);

} // namespace trevlo
