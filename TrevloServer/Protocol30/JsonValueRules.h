#pragma once
// How the protocol 3.0 readers take values out of a NAS's JSON reply. The NAS is loose about
// types (a count may come as 3 or as "3 "), so each record field names one of these rules, and
// every rule gives a value for every JSON type: nothing here throws, whatever the reply holds.
//
// Numbers are read without the C locale's help (a ',' never counts as a decimal point), and a
// number that does not fit its width is clamped to the width's range.
#include "Common/TaskRecords.h"
#include "platform/Utf16.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace json30 {

// The deepest nesting the reader accepts. Replies nest three or four levels; the limit keeps a
// hostile body from making the reader keep a stack of its depth.
constexpr int kStackLimit = 64;

// The longest text a reply's reader keeps (see JsonStreamReader.h): four bytes for each unit of
// the largest record field and more, so that a field is always filled as the whole text would
// fill it.
constexpr size_t kMaxJsonTextBytes = size_t{16} << 10;

// The leading decimal integer of a text, after optional blanks and a sign; 0 when there is none.
int32_t LeadingInt32(std::string_view text);
int64_t LeadingInt64(std::string_view text);
// The leading decimal number ("1.5", "-2e3") of a text, after optional blanks; 0 when there is
// none or it is out of range of a double; clamped to the range of a float.
float LeadingFloat(std::string_view text);

// One value of a reply as the rules below see it: its JSON type and, for a number, a boolean or
// a string, its value (a string's bytes as the parser decoded them). Arrays and objects carry
// nothing more: no rule reads into them. The reader makes one of each value from its bytes.
struct Scalar {
    enum class Kind : uint8_t { Missing, Null, Int, UInt, Real, String, Bool, Array, Object };
    Kind kind = Kind::Missing;
    bool boolean = false;
    int64_t integer = 0;       // Int
    uint64_t largeInteger = 0; // UInt (integers above the range of int64_t)
    double real = 0;           // Real
    std::string_view text;     // String

    bool IsString() const { return kind == Kind::String; }
    bool IsInteger() const { return kind == Kind::Int || kind == Kind::UInt; }
};

// integer: any JSON number (a real cut toward zero) or a boolean as 0/1; anything else,
// missing included, gives 0.
int32_t Integer(const Scalar& v);
int64_t Integer64(const Scalar& v);
// integer-typed: a JSON integer only; a real, a string, a boolean or a missing member gives 0.
int32_t IntegerTyped(const Scalar& v);
// number-or-text: a string by its leading decimal integer, anything else as integer.
int32_t NumberOrText(const Scalar& v);
// A JSON integer as it is, a string by its leading decimal integer; false for anything else
// (out is then untouched).
bool IntegerOrText(const Scalar& v, int32_t& out);
// text-only: a string by its leading decimal integer; missing gives `missing`, another JSON
// type gives 0.
int32_t TextInt(const Scalar& v, int32_t missing = 0);
int64_t TextInt64(const Scalar& v, int64_t missing = 0);
float TextFloat(const Scalar& v);
// A JSON number as its value (a real keeps its fraction) or a boolean as 0/1, clamped to the
// range of a float; anything else gives 0.
float Number(const Scalar& v);
// A string by its leading decimal integer, anything else as a 64-bit integer.
int64_t Int64OrText(const Scalar& v);
// text: a string converted from UTF-8 (an invalid sequence becomes U+FFFD); a number or a
// boolean in its text form; anything else, missing included, the empty text.
wxString Text(const Scalar& v);

// A text into a fixed record field, cut on a character boundary and always terminated.
template <size_t N> void SetText(char16_t (&field)[N], const Scalar& v)
{
    // The decoding takes at most four bytes for each UTF-16 unit it gives.
    static_assert(4 * N + 4 <= kMaxJsonTextBytes, "the field takes more than a cut text holds");
    // Plain ASCII without zeros, the usual case, goes unit for unit: the same units the general
    // way gives, without the two wide texts it makes on the way.
    if (v.IsString() && trevlo::CopyAsciiToUtf16Field(field, N, v.text))
        return;
    SetRecordText(field, Text(v));
}

inline uint8_t Flag(int64_t value) { return value != 0 ? 1 : 0; }

} // namespace json30
