#pragma once
// The base of the reply classes that read the XML replies of NAS generations 0.0 to 2.0, with
// what every reply class uses: the readers of one value from an element's text, the reading of
// an element's children into the fields of a record (XmlFieldScope), and the common reply head.
//
// Every reply is read as it is parsed, by one streaming reader (XmlReplyReader.h), straight into
// the reply's fields and records: no document of a reply is built.
//
// Numbers are read independently of the process locale: "1.50" is one and a half everywhere.
#include "TrevloServer/Xml/XmlReplyReader.h"

#include <wx/string.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

// One field of a record: the name of the child element that holds it, and how its text is
// stored.
template <class Target> struct XmlField {
    std::string_view name;
    void (*store)(const char* text, Target& target);
};

class VkXmlParserBase {
public:
    // Reads one reply body (UTF-8 XML, whole or as it comes; see XmlBody). 1 when the body is a
    // document whose root element has the class's root name, whatever the NAS's "Result" said; -1
    // when it is not.
    virtual int Parse(const XmlBody& body) = 0;

    // Deepest element nesting a body may have; deeper bodies are unreadable.
    static constexpr size_t kMaxNesting = XmlReplyReader::kMaxNesting;

    // ---- Value readers ------------------------------------------------------------------------
    // Each stores what an element's text (see XmlReplyReader.h) says: 1 when a value was stored;
    // -1 when there is no text (dest untouched).

    // 1 for "TRUE" in any letter case or exactly "1"; 0 for any other text.
    static int ReadBool(const char* text, uint8_t* dest);
    // The leading decimal integer after optional blanks and a sign; 0 when there is none.
    static int ReadInt(const char* text, int32_t* dest);
    // The leading decimal number (sign, fraction, exponent) after optional blanks; 0 when none.
    static int ReadFloat(const char* text, float* dest);
    // The text converted to UTF-16 into a field of destUnits units: always terminated, cut on a
    // character boundary. Text that is not valid UTF-8 is stored as an empty text.
    static int ReadText(const char* text, char16_t* dest, size_t destUnits);
    template <size_t N> static int ReadText(const char* text, char16_t (&dest)[N])
    {
        return ReadText(text, dest, N);
    }

    // What those store from a text.
    static uint8_t BoolFromText(const char* text);
    static void StoreText(const char* text, char16_t* dest, size_t destUnits);
    template <size_t N> static void StoreText(const char* text, char16_t (&dest)[N])
    {
        StoreText(text, dest, N);
    }

    // ---- Conversions, shared with other readers of NAS replies ----------------------------------

    // Leading decimal integer after optional blanks and one sign, saturated to the type's range;
    // 0 when the text does not begin with a number (null counts as empty).
    static int32_t LeadingInt32(const char* text);
    // false, value untouched, when the text does not begin with a number.
    static bool LeadingInt64(const char* text, int64_t* value);
    // Leading decimal number; out-of-range values become the largest finite float of that sign
    // (or zero when too small). Never hexadecimal, "inf" or "nan".
    static float LeadingFloat(const char* text);
    // UTF-8 to text; invalid UTF-8 (also overlong forms, surrogates, values above U+10FFFF) gives
    // an empty text.
    static wxString Utf8Text(const char* text);

    // ---- The request pattern's verdict on a reply head ------------------------------------------

    // NODE_RESULT_OK when result is 1. Otherwise the NAS's error code goes to *errcodeOut (when
    // given) and the result is NODE_RESULT_OPERATION_FAILED, or NODE_RESULT_AUTH_FAILED for
    // code 903 when the operation counts that code as refused credentials.
    static int HeadNodeResult(int32_t result, int32_t errcode, bool code903IsAuth,
                              int32_t* errcodeOut);

protected:
    // The head's "Result": 1 when it says "success" (case-sensitive), -1 for any other text, and
    // (the Result a reply starts with) when the element is missing or without text.
    template <class Reply> static void StoreSuccess(const char* text, Reply& reply)
    {
        reply.Result = std::strcmp(text, "success") == 0 ? 1 : -1;
    }
    // The inverted test of the share-folder reply: -1 when the text is "failure", else 1.
    template <class Reply> static void StoreNotFailure(const char* text, Reply& reply)
    {
        reply.Result = std::strcmp(text, "failure") == 0 ? -1 : 1;
    }
    template <class Reply> static void StoreVersion(const char* text, Reply& reply)
    {
        reply.Version = LeadingFloat(text);
    }
    template <class Reply> static void StoreErrcode(const char* text, Reply& reply)
    {
        reply.Errcode = LeadingInt32(text);
    }
    template <class Reply> static void StoreErrmsg(const char* text, Reply& reply)
    {
        StoreText(text, reply.Errmsg);
    }

    // The common head: "Version" (a number), "Result" (StoreSuccess), "Errcode" and "Errmsg".
    template <class Reply>
    static constexpr XmlField<Reply> kReplyHeadFields[] = {
        {"Version", StoreVersion<Reply>},
        {"Result", StoreSuccess<Reply>},
        {"Errcode", StoreErrcode<Reply>},
        {"Errmsg", StoreErrmsg<Reply>},
    };

    // The head a reply was read into, taken over ("Version" only when withVersion).
    template <class Reply> static void TakeReplyHead(Reply& to, const Reply& from, bool withVersion)
    {
        if (withVersion)
            to.Version = from.Version;
        to.Result = from.Result;
        to.Errcode = from.Errcode;
        std::copy(std::begin(from.Errmsg), std::end(from.Errmsg), std::begin(to.Errmsg));
    }

    VkXmlParserBase() = default;
    VkXmlParserBase(const VkXmlParserBase&) = default;
    VkXmlParserBase& operator=(const VkXmlParserBase&) = default;
    // Reply objects live as locals or members and are never deleted through the base.
    ~VkXmlParserBase() = default;
};

// Reads the children of one element into a target: each field from the first child element of
// its name, when that child's first node is text (else the field stays as it is); later children
// of that name and children of other names are passed over. A derived scope reads the children
// that hold children of their own (Enter).
template <class Target> class XmlFieldScope : public XmlScope {
public:
    static constexpr size_t kMaxFields = 64;

    template <size_t N>
    XmlFieldScope(const XmlField<Target> (&fields)[N], Target* target)
        : m_fields(fields), m_count(N), m_target(target)
    {
        static_assert(N <= kMaxFields);
    }
    // A table of count fields (at most kMaxFields; those past it are not read).
    XmlFieldScope(const XmlField<Target>* fields, size_t count, Target* target)
        : m_fields(fields), m_count(count < kMaxFields ? count : kMaxFields), m_target(target)
    {
    }

    // Reads into target from now on, as if no child had been seen.
    void Bind(Target* target)
    {
        m_target = target;
        m_seen = 0;
        m_next = 0;
    }
    Target* Bound() const { return m_target; }

    void Text(std::string_view name, const char* text) override
    {
        if (!m_target)
            return;
        // A NAS sends the children in one order, the table's: the search starts after the field
        // found last, so it usually ends at its first comparison.
        size_t found = m_count;
        for (size_t k = 0, i = m_next; k < m_count; ++k, i = i + 1 == m_count ? 0 : i + 1)
            if (m_fields[i].name == name) {
                found = i;
                break;
            }
        if (found == m_count)
            return;
        m_next = found + 1 == m_count ? 0 : found + 1;
        const uint64_t bit = uint64_t{1} << found;
        if (m_seen & bit)
            return;
        m_seen |= bit;
        if (text)
            m_fields[found].store(text, *m_target);
    }

private:
    const XmlField<Target>* m_fields;
    size_t m_count;
    Target* m_target;
    uint64_t m_seen = 0;
    size_t m_next = 0;
};

// Remembers which names an element's children had, so that only the first child of a name is
// read: up to 64 names, given by the caller as the indexes of its own table.
class XmlFirstOfName {
public:
    // True the first time index is asked.
    bool First(size_t index)
    {
        const uint64_t bit = uint64_t{1} << index;
        const bool first = !(m_seen & bit);
        m_seen |= bit;
        return first;
    }
    void Reset() { m_seen = 0; }

private:
    uint64_t m_seen = 0;
};
