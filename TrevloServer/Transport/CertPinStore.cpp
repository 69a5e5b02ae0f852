/*
 * Builds the keys and text forms of NAS certificate pins and keeps the pins in a map behind one
 * mutex. MakeNasPinKey turns host and port into the map key. FingerprintToHex and
 * FingerprintFromHex convert the 32-byte fingerprint to and from colon-separated hex.
 * CMemoryCertPinStore locks the same mutex in each of its four methods, so a check and a change
 * can never interleave.
 */
#include "TrevloServer/Transport/CertPinStore.h"

#include <cctype>

// Lower-cases byte by byte, with no locale or UTF-8 awareness. Example: "NAS.Home." with port 5001
// gives "nas.home:5001". Only one trailing dot is dropped.
std::string MakeNasPinKey(const std::string& host, uint16_t port)
{
    std::string key;
    key.reserve(host.size() + 6);
    for (char c : host)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (!key.empty() && key.back() == '.')
        key.pop_back(); // "nas." and "nas" are the same host
    key += ':';
    key += std::to_string(port);
    return key;
}

wxString FingerprintToHex(const CertFingerprint& fp)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(fp.size() * 3);
    // Example: the bytes 0xAB, 0x01 give "AB:01". A full fingerprint gives 64 digits and 31
    // colons.
    for (size_t i = 0; i < fp.size(); ++i) {
        if (i)
            text += ':';
        text += kHex[fp[i] >> 4];
        text += kHex[fp[i] & 0xF];
    }
    return wxString::FromAscii(text.c_str());
}

std::optional<CertFingerprint> FingerprintFromHex(const wxString& text)
{
    CertFingerprint fp{};
    size_t digits = 0;
    // Colons are skipped wherever they stand, so "AB:CD", "ABCD" and "A:BCD" read alike. Exactly
    // 64 hex digits in either case are required.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const auto c = (*it).GetValue();
        if (c == ':')
            continue;
        int v;
        if (c >= '0' && c <= '9')
            v = static_cast<int>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<int>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<int>(c - 'A' + 10);
        else
            return std::nullopt;
        if (digits >= fp.size() * 2)
            return std::nullopt;
        // The array starts zeroed, so each digit shifts into the low nibble. Example "AB": 0 << 4
        // | 10 = 0x0A, then 0x0A << 4 | 11 = 0xAB.
        fp[digits / 2] = static_cast<uint8_t>(fp[digits / 2] << 4 | v);
        ++digits;
    }
    if (digits != fp.size() * 2)
        return std::nullopt;
    return fp;
}

// emplace leaves an existing pin untouched, so its inserted flag alone tells a first use from a
// comparison. The lock makes the lookup and the insert one step.
PinVerdict CMemoryCertPinStore::CheckOrPin(const std::string& nasKey, const CertFingerprint& fp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto [it, inserted] = m_pins.emplace(nasKey, fp);
    if (inserted)
        return PinVerdict::FirstUse;
    return it->second == fp ? PinVerdict::Match : PinVerdict::Mismatch;
}

std::optional<CertFingerprint> CMemoryCertPinStore::GetPin(const std::string& nasKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_pins.find(nasKey);
    if (it == m_pins.end())
        return std::nullopt;
    return it->second;
}

// Overwrites any pin already stored, unlike CheckOrPin.
void CMemoryCertPinStore::SetPin(const std::string& nasKey, const CertFingerprint& fp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pins[nasKey] = fp;
}

void CMemoryCertPinStore::ClearPin(const std::string& nasKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pins.erase(nasKey);
}
