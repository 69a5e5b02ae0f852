#pragma once
// Text travels as UTF-16LE on the local protocol and in fixed-layout records; in the programs it
// is wxString. These helpers are the only place the two meet.
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trevlo {

// The UTF-16 units of a text, without a terminating zero (std::u16string keeps one after data()).
std::u16string ToUtf16(const wxString& text);

// Reads at most maxUnits units and stops at the first zero unit. An unpaired surrogate becomes
// U+FFFD rather than failing the whole text.
wxString FromUtf16(const char16_t* units, size_t maxUnits);
wxString FromUtf16(const std::u16string& units);

// UTF-8 as others write it: a byte that does not form a character becomes U+FFFD instead of
// losing the whole text (wxString::FromUTF8 gives an empty text for any malformed input).
wxString FromUtf8Leniently(const char* bytes, size_t length);

// Reads UTF-16LE from raw bytes that need not be aligned (an argument inside a message).
wxString FromUtf16Bytes(const void* bytes, size_t byteCount);

// Copies a text into a fixed field of fieldUnits units: always terminated, cut on a character
// boundary (never between the halves of a surrogate pair), the rest of the field zeroed.
// Returns false when the text had to be cut.
bool CopyToUtf16Field(char16_t* field, size_t fieldUnits, const wxString& text);

// The same for a text of plain ASCII (bytes 1 to 127), unit for unit, without the wide texts the
// general way makes; false, the field untouched, for any other text (a zero byte included).
bool CopyAsciiToUtf16Field(char16_t* field, size_t fieldUnits, std::string_view text);

// Number of units a text of fixed field occupies up to its first zero (or the whole field).
size_t Utf16FieldLength(const char16_t* field, size_t fieldUnits);

} // namespace trevlo
