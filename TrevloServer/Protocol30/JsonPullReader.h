#pragma once
// A reader that walks a reply's JSON bytes in order, without building a document: a poll reads
// lists of thousands of tasks every few seconds, and a document of them costs far more than the
// values taken out of it.
//
// It takes only the plain form a NAS writes: the JSON grammar of RFC 8259, nesting up to
// kPullDepth, no comments, nothing but blanks after the root, and numbers whose value it can
// give exactly as jsoncpp does. On anything else it stops with Failed() set and gives no value:
// the caller then parses the body with jsoncpp, which decides on it as it always did. So a body
// this reader reads whole is one jsoncpp accepts, and the values it gives are the ones
// jsoncpp's document holds (a string's bytes decoded alike, escapes and \u pairs included).
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <string>
#include <string_view>

namespace json30 {

class JsonPullReader {
public:
    // Far deeper than any reply nests; deeper bodies go to jsoncpp and its stack limit.
    static constexpr int kPullDepth = 16;

    explicit JsonPullReader(std::string_view body)
        : m_at(body.data()), m_end(body.data() + body.size())
    {
    }

    bool Failed() const { return m_failed; }

    // After blanks, whether the next byte is c; takes it when it is.
    bool Take(char c);
    // After blanks, whether the next bytes are "null"; takes them when they are.
    bool TakeNull();
    // Takes the separator after a member or an element: true for ',', false for the container's
    // end (taken too), and false with Failed() set for anything else.
    bool NextMember(char close);

    // A string at the cursor. The bytes stay in the body when they hold no escape; else they
    // are decoded into scratch, which then holds them until its next use.
    bool ReadString(std::string& scratch, std::string_view& out);
    // Any value: a number, string, boolean or null with its value, an array or object skipped
    // whole (depth: the containers the value is in).
    bool ReadValue(Scalar& out, std::string& scratch, int depth);
    bool SkipValue(int depth);
    // Only blanks are left.
    bool AtEnd();

    bool Fail()
    {
        m_failed = true;
        return false;
    }

private:
    void SkipBlanks();
    bool ReadNumber(Scalar& out);
    bool SkipContainer(char open, int depth);

    const char* m_at;
    const char* m_end;
    bool m_failed = false;
};

} // namespace json30
