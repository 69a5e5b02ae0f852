#pragma once
// The one builder of CGI queries and form bodies for every NAS generation. Values reach the wire
// only through it:
//  - free texts (what a user, a client or the NAS gave) are passed as they are and
//    percent-encoded exactly once, here; callers never encode them first;
//  - values of a fixed set (operations, statuses, task types) are checked against the set;
//  - numbers are formatted from integers;
//  - ready "name=value&..." runs from a client are taken apart, each name checked against its set
//    and each value decoded and encoded once.
// A value that fails these rules refuses the request: Failed() stays true, and the callers send
// nothing.
#include <wx/string.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parameters of one CGI query or form body, kept in order and joined with "&" when the
// request is written.
class CgiParams {
public:
    using NameSet = std::span<const char* const>;

    // A constant of this program (parameter names and fixed values); sent as it is.
    CgiParams& Fixed(const char* name, const char* value);
    // Free text, percent-encoded here.
    CgiParams& Text(const char* name, const wxString& value);
    // A value that an earlier step already percent-encoded (the login token): taken only when it
    // consists of unreserved characters and well-formed "%XX" escapes, so it cannot be encoded
    // twice nor carry a bare delimiter.
    CgiParams& Encoded(const char* name, std::string_view value);
    CgiParams& Number(const char* name, int64_t value);
    // A value of a fixed set; any other value refuses the request.
    CgiParams& Choice(const char* name, const wxString& value, NameSet allowed);
    // A session id as the NAS handed it out (UTF-8), encoded.
    CgiParams& SessionId(std::string_view utf8);
    // A client's ready run of "name=value" pairs joined by "&" (empty pairs are skipped): every
    // name must be in the set and have "=", every value is percent-decoded (the client escapes
    // "%", "&" and "=" in it; a broken escape refuses the request) and encoded once. Returns the
    // number of pairs taken.
    size_t Pairs(const wxString& run, NameSet allowedNames);
    // An empty entry: a "&" of its own where the request forms have one ("?&", a trailing "&").
    CgiParams& Empty();
    // Refuses the request.
    void Refuse() { m_failed = true; }

    bool Failed() const { return m_failed; }
    // The entries joined by "&".
    std::string Join() const;

    // Whether a text is a well-formed percent-encoded value (see Encoded).
    static bool IsWellEncoded(std::string_view value);
    // Whether a value is one of a fixed set.
    static bool InSet(const wxString& value, NameSet allowed);

private:
    std::vector<std::string> m_items;
    bool m_failed = false;
};
