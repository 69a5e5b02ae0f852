/*
 * Checks that a host is a DNS name or a dotted IPv4 address: the name is split on dots and each
 * label checked, and a name whose last label is all digits must also pass the stricter IPv4 check.
 */
#include "TrevloServer/Transport/NasHost.h"

namespace {

bool IsDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsDottedIpv4(std::string_view host)
{
    int parts = 0;
    while (true) {
        const size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        // An empty part, one of more than three digits or one with a leading zero ("010") is
        // refused; three digits keep value below 1000.
        if (!IsDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        int value = 0;
        for (char c : part)
            value = value * 10 + (c - '0');
        if (value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    // "1.2.3" gives three parts and "1.2.3.4.5" five; both are refused.
    return parts == 4;
}

bool IsLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

bool IsValidNasHost(std::string_view host)
{
    // Only one trailing dot is dropped: "a.." keeps an empty last label and fails.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253)
        return false;
    std::string_view last;
    std::string_view rest = host;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsLabelChar(c))
                return false;
        last = label;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (IsDigits(last))
        return IsDottedIpv4(host);
    return true;
}

bool IsValidNasHost(const wxString& host)
{
    for (wxString::const_iterator it = host.begin(); it != host.end(); ++it)
        if ((*it).GetValue() >= 0x80)
            return false;
    const wxScopedCharBuffer ascii = host.ToAscii();
    return IsValidNasHost(std::string_view(ascii.data(), ascii.length()));
}
