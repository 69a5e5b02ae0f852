#pragma once
// What may stand where a NAS host goes: the transports resolve it and the requests carry it in
// their "Host:" header, so nothing but a host name or an address may get there.
#include <wx/string.h>

#include <string>
#include <string_view>

// True for a DNS name (labels of letters, digits, "-" and "_", 1 to 63 characters each, not
// beginning or ending with "-", at most 253 characters in all, one trailing "." allowed) or a
// dotted IPv4 address (four decimal numbers 0-255). A name whose last label is all digits must be
// such an address, so "1.2.3" or "300.1.1.1" are refused rather than left to the resolver's
// looser reading.
bool IsValidNasHost(std::string_view host);
bool IsValidNasHost(const wxString& host);
inline bool IsValidNasHost(const std::string& host)
{
    return IsValidNasHost(std::string_view(host));
}
inline bool IsValidNasHost(const char* host)
{
    return host && IsValidNasHost(std::string_view(host));
}
