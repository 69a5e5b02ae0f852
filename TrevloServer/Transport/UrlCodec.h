#pragma once
// The border between the server's text (wxString) and what travels to and from a NAS (UTF-8),
// and the percent-encoder for values that go into CGI queries and form bodies.
//
// The converters are our own codec, so malformed input never depends on a system converter:
// an invalid UTF-8 sequence becomes U+FFFD, an unpaired surrogate in a text becomes U+FFFD, and
// a fixed destination is never written past its stated size.
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>

// Percent-encodes a text in place: "%", the space, the characters ! " # $ & ' ( ) * + , / : ; < >
// = ? @ [ \ ] ^ ` { | } ~ and the control characters U+0000-U+001F and U+007F become "%" and two
// upper-case hexadecimal digits. Letters, digits, "-", "." and "_" stay, and so does everything
// above U+007F, which reaches the request as raw UTF-8 when the request is converted. Each
// character is encoded once: an escape that is produced is never encoded again.
void UrlEncode(wxString& text);
// The same, as the UTF-8 bytes that go into a query or form body.
std::string UrlEncodeUtf8(const wxString& text);

// The UTF-8 form of a text (for requests, which are built in dynamically sized strings).
std::string CStringToUtf8(const wxString& text);

// The text that UTF-8 bytes encode. Decoding stops at nothing: a zero byte becomes U+0000.
wxString Utf8ToCString(std::string_view utf8);

// Converts at most the first n bytes of a zero-terminated UTF-8 text (fewer when it ends sooner)
// into a record field of destUnits UTF-16 units. A multi-byte sequence that the limit n cuts in
// two is dropped rather than turned into U+FFFD. At most min(n, destUnits - 1) units are written
// (never half a surrogate pair), then a zero, then the rest of the field is zero-filled. A
// negative n or destUnits 0 leaves the field untouched and returns false.
bool Utf8ToCStringN(const char* utf8, int n, char16_t* dest, size_t destUnits);
