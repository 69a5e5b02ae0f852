#include "TrevloServer/Xml/VkXmlParserBase.h"

#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/ReplyParse.h"
#include "TrevloServer/Xml/ReplyDocument.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <cctype>
#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Nesting probe.
//
// TinyXML parses elements recursively, one level of C++ recursion per level of element nesting,
// and a failed parse stops at the first error. The probe walks the body with TinyXML's own
// tokenising rules (UTF-8 mode, white space condensed, which is how LoadDocument calls it) but
// iteratively, so it can tell how deep the parser would go without going there. It must never
// see fewer levels than the parser: wherever its rules could part from the parser's, it either
// follows the parser's rules exactly or keeps going where the parser would stop (which can only
// find more levels). It uses the same <cctype> calls as the parser, so the process locale
// affects both alike: their answers for all 256 byte values are taken once a walk, when the
// probe is made, and looked up for every byte after that (a list reply is megabytes, and a call
// into the C library for every byte cost more than the rest of the walk).
//
// The same walk measures what the parser's document of the body would take (see MeasureTree),
// and can note where the entries of a list lie (see ListEntries).
class NestingProbe {
public:
    static constexpr size_t kRefused = std::numeric_limits<size_t>::max();

    // What TinyXML (Debian's build, with its STL strings) allocates, measured: an element 224
    // bytes, an attribute, a text or any other node 128; a name or text longer than a string
    // holds in place a block of its own besides.
    static constexpr size_t kElementBytes = 224;
    static constexpr size_t kNodeBytes = 128;
    static constexpr size_t kInPlaceText = 15;
    // The parser looks through an element's attributes for each new one: an element of many
    // thousands takes minutes. No reply has more than a few.
    static constexpr size_t kMostAttributes = 64;

    NestingProbe(const char* body, size_t limit, size_t costLimit = kTreeUnmeasured,
                 VkXmlParserBase::ListEntries* entries = nullptr)
        : m_body(body), m_limit(limit), m_costLimit(costLimit), m_entries(entries)
    {
        for (int b = 0; b < 256; ++b) {
            const auto u = static_cast<unsigned char>(b);
            const char c = static_cast<char>(u);
            m_white[u] = std::isspace(u) || c == '\n' || c == '\r';
            m_alpha[u] = u < 127 ? std::isalpha(u) != 0 : true;
            m_alphaNum[u] = u < 127 ? std::isalnum(u) != 0 : true;
            const int v = c; // a char, signed as the parser passes it
            m_lower[u] = v < 128 ? std::tolower(v) : v;
        }
    }

    size_t Run()
    {
        WalkDocument();
        // A body not walked whole is not known to stay shallow.
        if (m_refused || m_overCost)
            return kRefused;
        return m_maxDepth;
    }

    // What the document would take; kTreeUnmeasured when it passes the limit the probe was
    // given, or the walk was stopped.
    size_t Cost() const { return m_overCost ? kTreeUnmeasured : m_cost; }

private:
    enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

    const char* m_body;
    size_t m_limit;
    size_t m_maxDepth = 0;
    bool m_refused = false; // the parser would hit one of its assertions
    bool m_tooDeep = false;
    size_t m_costLimit;
    size_t m_cost = 0;
    bool m_overCost = false; // past the cost limit, too many attributes, or stopped
    unsigned m_untilStopCheck = 1;
    // The entries noted: those of the first list element under the first root.
    VkXmlParserBase::ListEntries* m_entries;
    size_t m_roots = 0;
    enum class ListSeen { Not, In, After } m_list = ListSeen::Not;
    size_t m_entryStart = 0;

    // Counts a node of `bytes` with a text of textLength; false once the walk is to end.
    bool Count(size_t bytes, size_t textLength)
    {
        m_cost += bytes + (textLength > kInPlaceText ? textLength + 32 : 0);
        if (m_cost > m_costLimit)
            m_overCost = true;
        if (--m_untilStopCheck == 0) {
            m_untilStopCheck = 4096;
            if (ParseStopped())
                m_overCost = true;
        }
        return !m_overCost;
    }

    bool IsName(const char* name, size_t length, const char* wanted) const
    {
        return wanted && std::strlen(wanted) == length && std::strncmp(name, wanted, length) == 0;
    }
    // An element starts at `at` at depth `depth` (the root 1): the list and its entries are
    // noted.
    void OnStart(size_t depth, const char* name, size_t length, const char* at)
    {
        if (!m_entries)
            return;
        if (depth == 2 && m_roots == 1 && m_list == ListSeen::Not &&
            IsName(name, length, m_entries->list))
            m_list = ListSeen::In;
        else if (depth == 3 && m_list == ListSeen::In && IsName(name, length, m_entries->entry))
            m_entryStart = static_cast<size_t>(at - m_body) + 1;
    }
    // The element at depth `depth` ends before `end`.
    void OnEnd(size_t depth, const char* end)
    {
        if (!m_entries)
            return;
        if (depth == 2 && m_list == ListSeen::In)
            m_list = ListSeen::After;
        else if (depth == 3 && m_entryStart != 0) {
            m_entries->ranges.push_back({m_entryStart - 1, static_cast<size_t>(end - m_body)});
            m_entryStart = 0;
        }
    }
    bool m_white[256];
    bool m_alpha[256];
    bool m_alphaNum[256];
    int m_lower[256];

    bool White(char c) const { return m_white[static_cast<unsigned char>(c)]; }
    bool Alpha(unsigned char c) const { return m_alpha[c]; }
    bool AlphaNum(unsigned char c) const { return m_alphaNum[c]; }
    int Lower(char c) const { return m_lower[static_cast<unsigned char>(c)]; }

    // Number of bytes the parser steps over for a lead byte.
    static int Utf8Step(unsigned char c)
    {
        if (c >= 0xC2 && c <= 0xDF)
            return 2;
        if (c >= 0xE0 && c <= 0xEF)
            return 3;
        if (c >= 0xF0 && c <= 0xF4)
            return 4;
        return 1;
    }

    const char* SkipWhite(const char* p) const
    {
        if (!p || !*p)
            return nullptr;
        while (*p) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && u[2] == 0xBE) ||
                                 (u[1] == 0xBF && u[2] == 0xBF))) {
                p += 3;
                continue;
            }
            if (White(*p))
                ++p;
            else
                break;
        }
        return p;
    }

    // The parser asserts on an empty position here; such a body is refused.
    bool Equal(const char* p, const char* tag, bool ignoreCase)
    {
        if (!p || !*p) {
            m_refused = true;
            return false;
        }
        const char* q = p;
        if (ignoreCase) {
            while (*q && *tag && Lower(*q) == Lower(*tag)) {
                ++q;
                ++tag;
            }
        } else {
            while (*q && *tag && *q == *tag) {
                ++q;
                ++tag;
            }
        }
        return *tag == 0;
    }

    const char* ReadName(const char* p) const
    {
        const auto c = static_cast<unsigned char>(*p);
        if (*p && (Alpha(c) || *p == '_')) {
            while (*p && (AlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' ||
                          *p == '.' || *p == ':'))
                ++p;
            return p;
        }
        return nullptr;
    }

    static bool IsHex(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // A character reference or entity: the parser takes everything up to the next ';' when the
    // characters before it (back to the last 'x' or '#') are digits, even if that span holds
    // markup.
    static const char* Entity(const char* p)
    {
        if (p[1] && p[1] == '#' && p[2]) {
            const char* q;
            ptrdiff_t delta;
            if (p[2] == 'x') {
                if (!p[3])
                    return nullptr;
                q = std::strchr(p + 3, ';');
                if (!q)
                    return nullptr;
                delta = q - p;
                --q;
                while (*q != 'x') {
                    if (!IsHex(*q))
                        return nullptr;
                    --q;
                }
            } else {
                q = std::strchr(p + 2, ';');
                if (!q)
                    return nullptr;
                delta = q - p;
                --q;
                while (*q != '#') {
                    if (*q < '0' || *q > '9')
                        return nullptr;
                    --q;
                }
            }
            return p + delta + 1;
        }
        static const char* const kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
        for (const char* e : kNamed)
            if (std::strncmp(e, p, std::strlen(e)) == 0)
                return p + std::strlen(e);
        return p + 1;
    }

    static const char* Char(const char* p)
    {
        const int step = Utf8Step(static_cast<unsigned char>(*p));
        if (step == 1)
            return *p == '&' ? Entity(p) : p + 1;
        return p + step; // may pass the terminator: the caller's buffer has spare zeros
    }

    // Text up to endTag, every character kept (attribute values, the end of CDATA).
    const char* ReadTextKept(const char* p, const char* endTag)
    {
        while (p && *p && !Equal(p, endTag, false))
            p = Char(p);
        if (p && *p)
            p += std::strlen(endTag);
        return (p && *p) ? p : nullptr;
    }

    // Element content text up to the next '<'; returns the position of that '<'.
    const char* ReadContentText(const char* p)
    {
        p = SkipWhite(p);
        while (p && *p && *p != '<') {
            if (*p == '\r' || *p == '\n' || White(*p))
                ++p;
            else
                p = Char(p);
        }
        if (p && *p)
            p += 1;
        p = (p && *p) ? p : nullptr;
        return (p && *p) ? p - 1 : nullptr;
    }

    const char* Attribute(const char* p)
    {
        p = SkipWhite(p);
        if (!p || !*p)
            return nullptr;
        p = ReadName(p);
        if (!p || !*p)
            return nullptr;
        p = SkipWhite(p);
        if (!p || !*p || *p != '=')
            return nullptr;
        ++p;
        p = SkipWhite(p);
        if (!p || !*p)
            return nullptr;
        if (*p == '\'')
            return ReadTextKept(p + 1, "'");
        if (*p == '"')
            return ReadTextKept(p + 1, "\"");
        while (p && *p && !White(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"')
                return nullptr;
            ++p;
        }
        return p;
    }

    Kind Identify(const char* p)
    {
        p = SkipWhite(p);
        if (!p || !*p || *p != '<')
            return Kind::None;
        if (Equal(p, "<?xml", true))
            return Kind::Declaration;
        if (Equal(p, "<!--", false))
            return Kind::Comment;
        if (Equal(p, "<![CDATA[", false))
            return Kind::CData;
        if (Equal(p, "<!", false))
            return Kind::Unknown;
        if (Alpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
            return Kind::Element;
        return Kind::Unknown;
    }

    // Everything but elements: no nesting inside.
    const char* Leaf(Kind kind, const char* p)
    {
        p = SkipWhite(p);
        switch (kind) {
        case Kind::Comment:
            p += 4;
            while (p && *p && !Equal(p, "-->", false))
                ++p;
            if (p && *p)
                p += 3;
            return p;
        case Kind::CData:
            p += 9;
            while (p && *p && !Equal(p, "]]>", false))
                ++p;
            return ReadTextKept(p, "]]>");
        case Kind::Unknown:
            ++p;
            while (p && *p && *p != '>')
                ++p;
            return (p && *p == '>') ? p + 1 : p;
        case Kind::Declaration:
            p += 5;
            while (p && *p) {
                if (*p == '>')
                    return p + 1;
                p = SkipWhite(p);
                if (Equal(p, "version", true) || Equal(p, "encoding", true) ||
                    Equal(p, "standalone", true)) {
                    p = Attribute(p);
                } else {
                    if (m_refused)
                        return nullptr;
                    while (p && *p && *p != '>' && !White(*p))
                        ++p;
                }
            }
            return nullptr;
        case Kind::None:
        case Kind::Element: break;
        }
        return nullptr;
    }

    // One element and everything inside it, as the parser's recursive descent would read it,
    // with an explicit stack of the open elements' names. Returns the position after the
    // element, or null where the parser reports an error (which ends the whole parse).
    const char* Element(const char* p)
    {
        struct Open {
            const char* name;
            size_t length;
        };
        std::vector<Open> open;

        for (;;) {
            // Start of an element at p ('<' and a name character, as Identify found).
            if (open.size() + 1 > m_maxDepth)
                m_maxDepth = open.size() + 1;
            if (m_maxDepth > m_limit) {
                m_tooDeep = true;
                return nullptr;
            }
            p = SkipWhite(p);
            if (!p || !*p || *p != '<')
                return nullptr;
            const char* const start = p;
            p = SkipWhite(p + 1);
            if (!p) {
                m_refused = true; // the name reader asserts on a null position
                return nullptr;
            }
            const char* name = p;
            p = ReadName(p);
            if (!p || !*p)
                return nullptr;
            const size_t nameLength = static_cast<size_t>(p - name);
            if (!Count(kElementBytes, nameLength))
                return nullptr;
            OnStart(open.size() + 1, name, nameLength, start);

            bool empty = false;
            size_t attributes = 0;
            for (;;) { // attributes, then "/>" or ">"
                p = SkipWhite(p);
                if (!p || !*p)
                    return nullptr;
                if (*p == '/') {
                    ++p;
                    if (*p != '>')
                        return nullptr;
                    ++p;
                    empty = true;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    open.push_back({name, nameLength});
                    break;
                }
                const char* const attribute = p;
                p = Attribute(p);
                if (!p || !*p)
                    return nullptr;
                if (++attributes > kMostAttributes) {
                    m_overCost = true;
                    return nullptr;
                }
                // The name and the value, each in a block of its own when long.
                if (!Count(kNodeBytes, 2 * static_cast<size_t>(p - attribute)))
                    return nullptr;
            }
            if (empty)
                OnEnd(open.size() + 1, p);
            if (empty && open.empty())
                return p;
            // Either the new element's content begins, or an empty child ended and its parent's
            // content goes on; both skip white space first.
            p = SkipWhite(p);

            // Content of the innermost open element, until a child element starts.
            for (;;) {
                if (!p || !*p)
                    return nullptr;
                if (*p != '<') {
                    const char* const text = p;
                    p = ReadContentText(p);
                    if (p && !Count(kNodeBytes, static_cast<size_t>(p - text)))
                        return nullptr;
                } else if (Equal(p, "</", false)) {
                    const Open& top = open.back();
                    if (std::strncmp(p + 2, top.name, top.length) != 0)
                        return nullptr;
                    p = SkipWhite(p + 2 + top.length);
                    if (!p || *p != '>')
                        return nullptr;
                    ++p;
                    OnEnd(open.size(), p);
                    open.pop_back();
                    if (open.empty())
                        return p;
                } else {
                    const Kind kind = Identify(p);
                    if (kind == Kind::Element)
                        break;
                    const char* const leaf = p;
                    p = Leaf(kind, p);
                    if (m_refused)
                        return nullptr;
                    if (p && !Count(kNodeBytes, static_cast<size_t>(p - leaf)))
                        return nullptr;
                }
                p = SkipWhite(p);
            }
        }
    }

    void WalkDocument()
    {
        const char* p = m_body;
        if (!p || !*p)
            return;
        p = SkipWhite(p);
        while (p && *p) {
            const Kind kind = Identify(p);
            if (kind == Kind::None)
                break;
            const char* const node = p;
            if (kind == Kind::Element)
                ++m_roots;
            p = kind == Kind::Element ? Element(p) : Leaf(kind, p);
            if (m_refused || m_tooDeep || m_overCost)
                return;
            if (p && kind != Kind::Element && !Count(kNodeBytes, static_cast<size_t>(p - node)))
                return;
            p = SkipWhite(p);
        }
    }
};

// ---------------------------------------------------------------------------------------------

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Optional blanks and one sign, then the run of digits; false when there is no digit.
bool SplitInteger(const char* text, bool* negative, const char** digits, size_t* count)
{
    if (!text)
        return false;
    while (IsBlank(*text))
        ++text;
    *negative = false;
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        ++text;
    }
    size_t n = 0;
    while (text[n] >= '0' && text[n] <= '9')
        ++n;
    *digits = text;
    *count = n;
    return n > 0;
}

// Saturating accumulation in the negative range, which holds the minimum of the type.
int64_t AccumulateSaturated(const char* digits, size_t count, bool negative, int64_t min,
                            int64_t max)
{
    int64_t value = 0; // kept <= 0
    for (size_t i = 0; i < count; ++i) {
        const int d = digits[i] - '0';
        if (value < (min + d) / 10) {
            value = min;
            break;
        }
        value = value * 10 - d;
    }
    if (negative)
        return value;
    if (value < -max)
        return max;
    return -value;
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool ValidUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// The copy a thread keeps between bodies: what the replies of every few seconds but the lists
// (which are read apart) need. A larger one goes back at once.
constexpr size_t kKeptPaddingBytes = size_t{1} << 20;
} // namespace

VkXmlParserBase::PaddedBody::PaddedBody(const char* body, std::string& buffer) : m_buffer(buffer)
{
    const size_t length = body ? std::strlen(body) : 0;
    // Room for the body and its padding at once: the padding appended to a copy made to the
    // body's size would take a block twice the body's.
    m_buffer.reserve(length + kBodyPadding);
    m_buffer.assign(body ? body : "", length);
    m_buffer.append(kBodyPadding, '\0');
}

size_t VkXmlParserBase::MeasureNesting(const PaddedBody& body, size_t limit)
{
    return NestingProbe(body.c_str(), limit).Run();
}

size_t VkXmlParserBase::MeasureTree(const PaddedBody& body, size_t limit)
{
    NestingProbe probe(body.c_str(), kMaxNesting, limit);
    return probe.Run() == NestingProbe::kRefused ? kTreeUnmeasured : probe.Cost();
}

namespace {

constexpr const char* kLoadName = "VkXmlParserBase::LoadDocument";

// The padded body into doc, when the probe finds it shallow enough and the charge can hold it
// and its document.
const TiXmlElement* LoadPadded(TiXmlDocument& doc, const VkXmlParserBase::PaddedBody& padded,
                               size_t bodyBytes, const char* rootName, ReplyParseCharge& charge)
{
    NestingProbe probe(padded.c_str(), VkXmlParserBase::kMaxNesting, kMaxReplyTreeBytes);
    const size_t depth = probe.Run();
    const size_t cost = probe.Cost();
    if (cost == kTreeUnmeasured) {
        charge.Take(bodyBytes, cost, kLoadName); // refused, and logged
        return nullptr;
    }
    if (depth > VkXmlParserBase::kMaxNesting)
        return nullptr;
    // The body and its padded copy, and the document.
    if (!charge.Take(2 * bodyBytes, cost, kLoadName))
        return nullptr;

    // No row/column tracking: error positions are of no use here, and skipping them keeps the
    // parser out of its position-stamping code.
    doc.SetTabSize(0);
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return nullptr;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root)
        return nullptr;
    if (rootName && std::strcmp(root->Value(), rootName) != 0)
        return nullptr;
    return root;
}

} // namespace

const TiXmlElement* VkXmlParserBase::LoadDocument(TiXmlDocument& doc, const char* body,
                                                  const char* rootName)
{
    ReplyParseCharge charge;
    return LoadDocumentCharged(doc, body, rootName, charge);
}

const TiXmlElement* VkXmlParserBase::LoadDocument(ReplyDocument& doc, const char* body,
                                                  const char* rootName)
{
    return LoadDocumentCharged(doc, body, rootName, doc.charge);
}

const TiXmlElement* VkXmlParserBase::LoadDocumentCharged(TiXmlDocument& doc, const char* body,
                                                         const char* rootName,
                                                         ReplyParseCharge& charge)
{
    if (!body)
        return nullptr;
    // The copy is made in a buffer the thread keeps: replies come every few seconds, and a fresh
    // buffer each time is memory taken from the system and handed back every time.
    thread_local std::string buffer;
    struct Release {
        // A huge body's buffer is not kept.
        ~Release()
        {
            if (buffer.capacity() > kKeptPaddingBytes)
                std::string().swap(buffer);
        }
    } release;
    const PaddedBody padded(body, buffer);
    const TiXmlElement* root = LoadPadded(doc, padded, buffer.size(), rootName, charge);
    if (!root)
        charge.Release();
    return root;
}

namespace {

// The body the walk reads: a padded copy of its own, or the caller's padded body.
bool LoadListFrom(const char* body, std::string* paddedBody, const char* rootName, const char* list,
                  const char* entry, const std::function<bool(const TiXmlElement*)>& head,
                  const std::function<void(const TiXmlElement*)>& each,
                  const std::function<bool(const char*, size_t)>& known);

} // namespace

bool VkXmlParserBase::LoadList(const char* body, const char* rootName, const char* list,
                               const char* entry,
                               const std::function<bool(const TiXmlElement*)>& head,
                               const std::function<void(const TiXmlElement*)>& each,
                               const std::function<bool(const char*, size_t)>& known)
{
    return LoadListFrom(body, nullptr, rootName, list, entry, head, each, known);
}

bool VkXmlParserBase::LoadList(std::string& body, const char* rootName, const char* list,
                               const char* entry,
                               const std::function<bool(const TiXmlElement*)>& head,
                               const std::function<void(const TiXmlElement*)>& each,
                               const std::function<bool(const char*, size_t)>& known)
{
    // A body with a zero byte inside reads as far as that byte, as its copy would.
    const size_t size = body.size();
    try {
        body.append(kBodyPadding, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    struct Unpad {
        std::string& body;
        size_t size;
        ~Unpad() { body.resize(size); }
    } unpad{body, size};
    return LoadListFrom(body.c_str(), &body, rootName, list, entry, head, each, known);
}

namespace {

bool LoadListFrom(const char* body, std::string* paddedBody, const char* rootName, const char* list,
                  const char* entry, const std::function<bool(const TiXmlElement*)>& head,
                  const std::function<void(const TiXmlElement*)>& each,
                  const std::function<bool(const char*, size_t)>& known)
{
    using Base = VkXmlParserBase;
    if (!body)
        return false;
    // The whole body as one document: what is read when the entries cannot be read alone.
    const auto whole = [&] {
        ReplyDocument doc;
        const TiXmlElement* root = Base::LoadDocument(doc, body, rootName);
        if (!root)
            return false;
        if (!head(root))
            return true;
        const TiXmlElement* items = root->FirstChildElement(list);
        for (const TiXmlElement* e = items ? items->FirstChildElement(entry) : nullptr; e;
             e = e->NextSiblingElement(entry))
            each(e);
        return true;
    };

    // Where the entries lie, from a walk of a padded body that the budget holds (the body and
    // its copy, when one is made); no tree.
    std::string copied;
    std::string& buffer = paddedBody ? *paddedBody : copied;
    const Base::PaddedBody padded =
        paddedBody ? Base::PaddedBody(buffer) : Base::PaddedBody(body, buffer);
    ReplyParseCharge copy;
    Base::ListEntries entries{list, entry, {}};
    {
        NestingProbe probe(padded.c_str(), Base::kMaxNesting, kTreeUnmeasured, &entries);
        const bool shallow = probe.Run() <= Base::kMaxNesting;
        if (probe.Cost() == kTreeUnmeasured) {
            copy.Take(buffer.size(), kTreeUnmeasured, kLoadName); // refused, and logged
            return false;
        }
        if (!shallow || !copy.Take((paddedBody ? 1 : 2) * buffer.size(), 0, kLoadName))
            return false;
    }
    if (entries.ranges.empty())
        return whole();

    // The document without its entries.
    std::string rest;
    size_t at = 0;
    for (const auto& [begin, end] : entries.ranges) {
        rest.append(buffer, at, begin - at);
        at = end;
    }
    rest.append(buffer.c_str() + at);
    // A part refused for what it would take is not read again whole: the whole takes more.
    const unsigned refused = RefusedParses();
    ReplyDocument doc;
    const TiXmlElement* root = Base::LoadDocument(doc, rest.c_str(), rootName);
    std::string().swap(rest);
    if (!root)
        return RefusedParses() == refused && whole();
    const bool read = head(root);
    // Each entry alone; one that its own document does not hold whole and alone means the walk
    // and the parser part: the body is then read as TinyXML reads it whole.
    std::string piece;
    for (const auto& [begin, end] : entries.ranges) {
        if (read && known && known(buffer.data() + begin, end - begin))
            continue;
        piece.assign(buffer, begin, end - begin);
        ReplyDocument entryDoc;
        const TiXmlElement* element = Base::LoadDocument(entryDoc, piece.c_str(), entry);
        if (!element || entryDoc.FirstChild() != entryDoc.LastChild()) {
            if (RefusedParses() != refused)
                return false;
            doc.Clear();
            if (!paddedBody)
                std::string().swap(copied);
            copy.Release();
            return whole();
        }
        if (read)
            each(element);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int32_t VkXmlParserBase::LeadingInt32(const char* text)
{
    bool negative;
    const char* digits;
    size_t count;
    if (!SplitInteger(text, &negative, &digits, &count))
        return 0;
    return static_cast<int32_t>(AccumulateSaturated(digits, count, negative,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool VkXmlParserBase::LeadingInt64(const char* text, int64_t* value)
{
    bool negative;
    const char* digits;
    size_t count;
    if (!SplitInteger(text, &negative, &digits, &count))
        return false;
    if (value)
        *value = AccumulateSaturated(digits, count, negative, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max());
    return true;
}

float VkXmlParserBase::LeadingFloat(const char* text)
{
    if (!text)
        return 0.0f;
    while (IsBlank(*text))
        ++text;
    // Only a plain decimal number reaches the converter, so it cannot read hexadecimal, "inf"
    // or "nan", and a comma is never a decimal point.
    const char* start = text;
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    size_t mantissaDigits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++mantissaDigits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0.0f;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            p = e;
        }
    }
    const std::string number(start, static_cast<size_t>(p - start));
    const double value = strtod_l(number.c_str(), nullptr, CLocale());
    if (value != value)
        return 0.0f;
    if (value > static_cast<double>(FLT_MAX))
        return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(value);
}

wxString VkXmlParserBase::Utf8Text(const char* text)
{
    if (!text)
        return wxString();
    const size_t length = std::strlen(text);
    if (!ValidUtf8(reinterpret_cast<const unsigned char*>(text), length))
        return wxString();
    return wxString::FromUTF8(text, length);
}

// ---------------------------------------------------------------------------------------------

const char* VkXmlParserBase::ChildText(const TiXmlElement* parent, const char* name)
{
    if (!parent || !name)
        return nullptr;
    return ElementText(parent->FirstChildElement(name));
}

const char* VkXmlParserBase::ElementText(const TiXmlElement* element)
{
    if (!element)
        return nullptr;
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText())
        return nullptr;
    return first->Value();
}

int VkXmlParserBase::ReadChildBool(const TiXmlElement* parent, const char* name, uint8_t* dest)
{
    const char* text = ChildText(parent, name);
    if (!text || !dest)
        return -1;
    *dest = BoolFromText(text);
    return 1;
}

uint8_t VkXmlParserBase::BoolFromText(const char* text)
{
    bool on = std::strcmp(text, "1") == 0;
    if (!on && std::strlen(text) == 4) {
        static const char kTrue[] = "true";
        on = true;
        for (size_t i = 0; i < 4; ++i) {
            const char c = text[i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != kTrue[i])
                on = false;
        }
    }
    return on ? 1 : 0;
}

int VkXmlParserBase::ReadChildInt(const TiXmlElement* parent, const char* name, int32_t* dest)
{
    const char* text = ChildText(parent, name);
    if (!text || !dest)
        return -1;
    *dest = LeadingInt32(text);
    return 1;
}

int VkXmlParserBase::ReadChildFloat(const TiXmlElement* parent, const char* name, float* dest)
{
    const char* text = ChildText(parent, name);
    if (!text || !dest)
        return -1;
    *dest = LeadingFloat(text);
    return 1;
}

int VkXmlParserBase::ReadChildText(const TiXmlElement* parent, const char* name, char16_t* dest,
                                   size_t destUnits)
{
    const char* text = ChildText(parent, name);
    if (!text || !dest || destUnits == 0)
        return -1;
    StoreText(text, dest, destUnits);
    return 1;
}

void VkXmlParserBase::StoreText(const char* text, char16_t* dest, size_t destUnits)
{
    // Plain ASCII, the usual case, goes unit for unit: the units the conversion gives, without
    // the two wide texts it makes on the way (a list of thousands has several texts a task).
    if (trevlo::CopyAsciiToUtf16Field(dest, destUnits, text))
        return;
    trevlo::CopyToUtf16Field(dest, destUnits, Utf8Text(text));
}

void VkXmlParserBase::ReadChildResult(const TiXmlElement* root, int32_t* dest)
{
    const char* text = ChildText(root, "Result");
    if (dest)
        *dest = (text && std::strcmp(text, "success") == 0) ? 1 : -1;
}

void VkXmlParserBase::ReadChildFailureResult(const TiXmlElement* root, int32_t* dest)
{
    const char* text = ChildText(root, "Result");
    if (dest)
        *dest = (text && std::strcmp(text, "failure") == 0) ? -1 : 1;
}

int VkXmlParserBase::HeadNodeResult(int32_t result, int32_t errcode, bool code903IsAuth,
                                    int32_t* errcodeOut)
{
    if (result == 1)
        return NODE_RESULT_OK;
    if (errcodeOut)
        *errcodeOut = errcode;
    if (code903IsAuth && errcode == 903)
        return NODE_RESULT_AUTH_FAILED;
    return NODE_RESULT_OPERATION_FAILED;
}
