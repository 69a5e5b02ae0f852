#pragma once
// Trust on first use for NAS certificates. NAS devices present self-signed certificates, so no
// authority can vouch for them; instead the SHA-256 fingerprint of the certificate a NAS shows at
// its first successful handshake is pinned, and any other certificate later is refused.
//
// The store is an interface so that the node array can keep the pins with the NAS entries
// (removing or editing a NAS clears its pin); CMemoryCertPinStore keeps them in memory.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

using CertFingerprint = std::array<uint8_t, 32>;

enum class PinVerdict {
    FirstUse, // nothing was pinned: this certificate is pinned now
    Match,    // the pinned certificate
    Mismatch, // another certificate than the pinned one: refuse the connection
};

class ICertPinStore {
public:
    virtual ~ICertPinStore() = default;

    // The one step a handshake takes: pins the fingerprint when the NAS has none, else compares.
    // Atomic, so two first connections at once cannot both pin different certificates.
    virtual PinVerdict CheckOrPin(const std::string& nasKey, const CertFingerprint& fp) = 0;
    virtual std::optional<CertFingerprint> GetPin(const std::string& nasKey) const = 0;
    virtual void SetPin(const std::string& nasKey, const CertFingerprint& fp) = 0;
    virtual void ClearPin(const std::string& nasKey) = 0;
};

// The key of a NAS in a pin store: the host in lower case, a colon and the port.
std::string MakeNasPinKey(const std::string& host, uint16_t port);

// "AB:CD:..." (95 characters), for log lines and for storing a pin as text.
wxString FingerprintToHex(const CertFingerprint& fp);
// The reverse; also takes the hex digits without colons. Empty for anything else.
std::optional<CertFingerprint> FingerprintFromHex(const wxString& text);

class CMemoryCertPinStore : public ICertPinStore {
public:
    PinVerdict CheckOrPin(const std::string& nasKey, const CertFingerprint& fp) override;
    std::optional<CertFingerprint> GetPin(const std::string& nasKey) const override;
    void SetPin(const std::string& nasKey, const CertFingerprint& fp) override;
    void ClearPin(const std::string& nasKey) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, CertFingerprint> m_pins;
};
