#pragma once
// Reads a 3.0 reply's JSON as it streams past, with RapidJSON's SAX reader, and hands each value
// to the reply's reader as it comes: no document of the reply is built, so what a reply costs
// once read is what its reader keeps, whatever its shape.
//
// The reader takes the JSON grammar of RFC 8259 as the NAS writes it, with what the NAS's
// firmware has always got away with: comments, a byte order mark, anything after the root, and
// control characters and broken UTF-8 inside texts, all kept as they are; a lone surrogate
// escape too, except a high one followed by an escape that is no low one. It refuses a value
// inside more than kStackLimit - 1 arrays and objects, and numbers too large for a double
// (RapidJSON stops at the digit that passes the range, copying none of them). The stop of the
// thread's NAS ends a reading, inside one long text or number too.
//
// A text is decoded into a buffer of kMaxJsonTextBytes: the bytes past it are read and dropped,
// so a 60 MiB text costs no more than a short one. Every record field holds far less than the
// buffer (SetText checks that at compile time); a member name past it matches no name a reader
// knows.
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Transport/ReplyBody.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace json30 {

// What a reader of one reply does with its values.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    // A value at depth (the root's is 0); key is its member name in an object (empty in an
    // array and at the root). A scalar gives its value; an array or an object gives its kind,
    // and its members follow at depth + 1 until End(depth). A text's bytes stand only until
    // the next call. False ends the reading as failed.
    virtual bool Value(int depth, std::string_view key, const Scalar& value) = 0;
    virtual bool End(int depth)
    {
        (void)depth;
        return true;
    }
};

// Reads a body, up to its first zero byte, into events, in the pieces it came in (none of them
// joined). False when it is not JSON, nests too deep, a handler refused, or the thread's NAS is
// being stopped (ParseStopped).
bool ReadJsonStream(BodyPieces body, JsonEvents& events);

// The rules a reply's own members are read by. An integer: a JSON integer within 32 bits, a
// boolean as 0 or 1, or a text that is wholly a decimal integer within 32 bits; anything else
// (a real too, or none) the fallback. A text: a string as it is, a number or a boolean in its
// text form; anything else the fallback.
int ReplyInt(const Scalar& value, int fallback);
std::string ReplyText(const Scalar& value, const std::string& fallback = std::string());

// Named members of a reply's root that its reader keeps (texts copied). A member given twice
// counts with its last value.
class RootMembers {
public:
    RootMembers(std::initializer_list<std::string_view> names);
    // The member's value; kind Missing when the reply has none.
    const Scalar& Get(std::string_view name) const;
    void Take(std::string_view key, const Scalar& value);
    // Every member missing again.
    void Clear();

private:
    std::vector<std::string_view> m_names;
    std::vector<Scalar> m_values;
    std::vector<std::string> m_texts;
};

// What a reply's root says of the reply: whether "result" is the text "success", and "errCode"
// (ReplyInt, fallback 0).
struct ReplyVerdict {
    bool object = false; // the body is a JSON object: a reply at all
    bool success = false;
    int errCode = 0;
    // A member of the root.
    void Take(std::string_view key, const Scalar& value);
};
// Reads the verdict of a reply, and the members asked for; false when the body is not a JSON
// object. A reply's own reader, when given, takes every value and end in the same pass, so
// that the reply is read once, into its records, without a document (false when it refused).
bool ReadReplyVerdict(BodyPieces body, ReplyVerdict& out, RootMembers* members = nullptr,
                      JsonEvents* reader = nullptr);

// How many texts ReadJsonStream has cut at kMaxJsonTextBytes on this thread: a test's window on
// the cut, which happens inside the reader.
unsigned long JsonTextsCut();

} // namespace json30
