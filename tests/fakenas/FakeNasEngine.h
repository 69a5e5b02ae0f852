#pragma once
// The servers behind FakeNas (internal to the test NAS).
#include "tests/fakenas/FakeNas.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace trevlo::fakenas {

class FakeNasEngine {
public:
    virtual ~FakeNasEngine() = default;
    // Binds 127.0.0.1 on a free port and serves: the port, 0 on failure.
    virtual uint16_t Start() = 0;
    virtual void Stop() = 0;
    virtual std::array<uint8_t, 32> CertificateSha256() const = 0;
    virtual void RotateCertificate() = 0;
};

std::unique_ptr<FakeNasEngine> MakeRawEngine(FakeNas& nas, const FakeNas::Options& options);
std::unique_ptr<FakeNasEngine> MakeHttplibEngine(FakeNas& nas, const FakeNas::Options& options);

// The reply head as the raw engine sends it: status line, the reply's headers, the framing
// header, "Connection: close" unless the connection stays open, and the empty line.
std::string SerializeHead(const FakeReply& reply);
// The body as it goes on the wire (chunked when asked).
std::string SerializeBody(const FakeReply& reply);

} // namespace trevlo::fakenas
