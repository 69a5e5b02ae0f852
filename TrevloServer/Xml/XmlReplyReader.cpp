#include "TrevloServer/Xml/XmlReplyReader.h"

#include "TrevloServer/Transport/ReplyParse.h"

// Debian's expat is built with its DTD support, which also declares the amplification limits.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

XmlScope* XmlScope::Enter(std::string_view /*name*/) { return nullptr; }
void XmlScope::Text(std::string_view /*name*/, const char* /*text*/) {}
void XmlScope::Leave() {}

namespace {

// Whether bytes form valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF), told
// a byte at a time: the part of a long text past what is kept.
class Utf8Check {
public:
    void Step(unsigned char c)
    {
        if (m_bad)
            return;
        if (m_need == 0) {
            if (c < 0x80)
                return;
            if (c >= 0xC2 && c <= 0xDF)
                Begin(1, c & 0x1F);
            else if (c >= 0xE0 && c <= 0xEF)
                Begin(2, c & 0x0F);
            else if (c >= 0xF0 && c <= 0xF4)
                Begin(3, c & 0x07);
            else
                m_bad = true;
            return;
        }
        if ((c & 0xC0) != 0x80) {
            m_bad = true;
            return;
        }
        m_code = (m_code << 6) | (c & 0x3F);
        if (--m_need == 0 && ((m_length == 2 && m_code < 0x800) ||
                              (m_length == 3 && (m_code < 0x10000 || m_code > 0x10FFFF)) ||
                              (m_code >= 0xD800 && m_code <= 0xDFFF)))
            m_bad = true;
    }
    bool Valid() const { return !m_bad && m_need == 0; }

private:
    void Begin(unsigned extra, uint32_t bits)
    {
        m_need = extra;
        m_length = extra;
        m_code = bits;
    }
    uint32_t m_code = 0;
    unsigned m_need = 0;
    unsigned m_length = 0;
    bool m_bad = false;
};

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

} // namespace

struct XmlReplyReader::State {
    XML_Parser parser = nullptr;
    const char* rootName;
    XmlScope& root;

    struct Frame {
        XmlScope* scope; // reads the element's children; null: nobody
    };
    std::vector<Frame> frames;
    bool failed = false;

    // The text being settled: that of the innermost element, whose parent has a scope.
    enum class Text { Off, Start, Run, CData };
    Text text = Text::Off;
    std::string name; // of that element
    std::string buffer;
    bool any = false;     // a character was kept (leading white space is not)
    bool blank = true;    // nothing but white space kept
    bool pending = false; // white space to be told as one blank before the next character
    bool cut = false;
    Utf8Check past; // the text as a whole, once it is cut

    // The body's first bytes until a byte-order mark is told apart; how many bytes before the
    // parser's first were passed over.
    std::string head;
    bool headDone = false;
    size_t skipped = 0;
    size_t fed = 0;

    // The body read whole, or null.
    const char* whole = nullptr;
    size_t wholeSize = 0;
    // Of a body fed in pieces: the piece the parser reads now, at parser offset pieceAt, and the
    // bytes just before it that are kept (from keptAt): those the parser has not reported yet
    // and those held from holdFrom.
    const char* piece = nullptr;
    size_t pieceAt = 0;
    size_t pieceSize = 0;
    std::string kept;
    size_t keptAt = 0;
    size_t holdFrom = kHoldNothing;
    std::string joined; // a range that begins in kept and ends in the piece
    bool ended = false; // the body's zero byte came

    State(const char* r, XmlScope& s) : rootName(r), root(s) {}

    void Fail()
    {
        if (!failed) {
            failed = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    bool Settling() const { return text != Text::Off && !frames.empty(); }

    // A run of bytes none of which is white space or above 0x7F.
    void KeepRun(const unsigned char* p, size_t n)
    {
        if (!cut && buffer.size() + n <= kMaxTextBytes) {
            buffer.append(reinterpret_cast<const char*>(p), n);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            Keep(p[i]);
    }

    void Keep(unsigned char c)
    {
        if (cut) {
            past.Step(c);
            return;
        }
        if (buffer.size() < kMaxTextBytes) {
            buffer.push_back(static_cast<char>(c));
            return;
        }
        cut = true;
        for (char k : buffer)
            past.Step(static_cast<unsigned char>(k));
        past.Step(c);
    }

    void Tell(const char* value)
    {
        text = Text::Off;
        if (frames.size() >= 2)
            if (XmlScope* parent = frames[frames.size() - 2].scope)
                parent->Text(name, value);
    }

    void TellKept()
    {
        if (cut) {
            // Cut on a character boundary; a text invalid as a whole ends in a byte that is
            // invalid alone, so that it reads as the invalid text it is.
            size_t end = buffer.size();
            size_t back = 0;
            while (end > 0 && back < 4 &&
                   (static_cast<unsigned char>(buffer[end - 1]) & 0xC0) == 0x80) {
                --end;
                ++back;
            }
            if (end > 0 && static_cast<unsigned char>(buffer[end - 1]) >= 0xC0)
                buffer.resize(end - 1);
            if (!past.Valid())
                buffer.push_back('\xFF');
        }
        Tell(buffer.c_str());
    }

    void StartText(std::string_view element)
    {
        name.assign(element.data(), element.size());
        ResetText();
    }

    void ResetText()
    {
        text = Text::Start;
        buffer.clear();
        any = false;
        blank = true;
        pending = false;
        cut = false;
        past = Utf8Check();
    }

    // A run of character data ends: it is the first node when it holds more than white space.
    void EndRun()
    {
        if (text != Text::Run)
            return;
        if (!blank) {
            TellKept();
            return;
        }
        ResetText();
    }

    // Markup other than CDATA begins inside the element whose text is being settled.
    void Markup()
    {
        if (!Settling())
            return;
        EndRun();
        if (text == Text::Start)
            Tell(nullptr);
    }

    // Character data, as the parser hands it on: each byte of the body as the character of that
    // value (two bytes for 0x80 and above), a reference as the UTF-8 of its character.
    void Characters(const char* s, int length)
    {
        if (!Settling() || text == Text::Off)
            return;
        const auto* p = reinterpret_cast<const unsigned char*>(s);
        const auto* end = p + length;
        if (text == Text::CData) {
            while (p < end)
                Keep(Byte(p, end));
            return;
        }
        text = Text::Run;
        const int count = XML_GetCurrentByteCount(parser);
        if (count >= 4 && count > length) {
            // A reference: kept as written, white space included.
            if (pending)
                Keep(' ');
            pending = false;
            for (; p < end; ++p) {
                blank = blank && IsWhite(*p);
                Keep(*p);
            }
            any = true;
            return;
        }
        while (p < end) {
            if (*p < 0x80 && !IsWhite(*p)) {
                const unsigned char* run = p;
                while (p < end && *p < 0x80 && !IsWhite(*p))
                    ++p;
                if (pending)
                    Keep(' ');
                pending = false;
                KeepRun(run, static_cast<size_t>(p - run));
                any = true;
                blank = false;
                continue;
            }
            const unsigned char c = Byte(p, end);
            if (IsWhite(c)) {
                pending = any;
                continue;
            }
            if (pending)
                Keep(' ');
            pending = false;
            Keep(c);
            any = true;
            blank = false;
        }
    }

    // The body's byte behind the parser's character at p.
    static unsigned char Byte(const unsigned char*& p, const unsigned char* end)
    {
        const unsigned char c = *p++;
        if (c < 0x80 || p == end)
            return c;
        const unsigned char low = *p++;
        return static_cast<unsigned char>(c == 0xC3 ? low + 0x40 : low);
    }

    // ---- The parser's calls ---------------------------------------------------------------

    static void OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        size_t count = 0;
        for (const XML_Char** a = attributes; *a; a += 2)
            ++count;
        const std::string_view name(element);
        if (count > kMostAttributes || s.frames.size() >= kMaxNesting ||
            name.size() > kMaxNameBytes) {
            s.Fail();
            return;
        }
        if (s.frames.empty()) {
            if (s.rootName && name != s.rootName) {
                s.Fail();
                return;
            }
            s.frames.push_back({&s.root});
            return;
        }
        s.Markup();
        XmlScope* parent = s.frames.back().scope;
        s.frames.push_back({parent ? parent->Enter(name) : nullptr});
        if (parent)
            s.StartText(name);
    }

    static void OnEnd(void* data, const XML_Char* /*element*/)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        if (s.Settling()) {
            s.EndRun();
            if (s.text == Text::Start)
                s.Tell(nullptr);
        }
        XmlScope* scope = s.frames.back().scope;
        s.frames.pop_back();
        if (scope)
            scope->Leave();
    }

    static void OnCharacters(void* data, const XML_Char* text, int length)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        s.Characters(text, length);
    }

    static void OnCDataStart(void* data)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        if (!s.Settling())
            return;
        s.EndRun();
        if (s.text == Text::Start) {
            s.ResetText();
            s.text = Text::CData;
        }
    }

    static void OnCDataEnd(void* data)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        if (s.Settling() && s.text == Text::CData)
            s.TellKept();
    }

    static void OnComment(void* data, const XML_Char* /*text*/)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        s.Markup();
    }

    static void OnInstruction(void* data, const XML_Char* /*target*/, const XML_Char* /*text*/)
    {
        auto& s = *static_cast<State*>(data);
        if (s.failed)
            return; // the parser may still report what it had begun
        s.Markup();
    }

    static void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<State*>(data)->Fail();
    }

    // After a piece: keeps what the parser has not reported (a later event begins there at the
    // earliest) and what is held.
    void KeepTail(size_t reported)
    {
        const size_t end = pieceAt + pieceSize;
        if (holdFrom != kHoldNothing && (holdFrom < keptAt || end - holdFrom > kMaxHeldBytes))
            holdFrom = kHoldNothing; // let go: no range from it can be given
        size_t from = std::max(std::min(reported, holdFrom), keptAt);
        if (from < pieceAt)
            kept.erase(0, from - keptAt);
        else
            kept.clear();
        const size_t inPiece = std::max(from, pieceAt) - pieceAt;
        if (inPiece < pieceSize)
            kept.append(piece + inPiece, pieceSize - inPiece);
        keptAt = std::min(from, end);
    }

    bool Parse(const char* bytes, size_t size, bool last)
    {
        if (failed)
            return false;
        if (ParseStopped()) {
            failed = true;
            return false;
        }
        do {
            const size_t length = std::min(size, kPieceBytes);
            piece = bytes;
            pieceAt = fed;
            pieceSize = length;
            if (XML_Parse(parser, bytes, static_cast<int>(length),
                          last && length == size ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
                failed = true;
            fed += length;
            bytes += length;
            size -= length;
            // The parser holds what lies past its last event (outside its calls, its position is
            // just past that event; -1 before the first): a piece of markup it must see whole.
            const XML_Index index = XML_GetCurrentByteIndex(parser);
            const size_t reported = static_cast<size_t>(index < 0 ? 0 : index);
            if (!failed && fed - reported > kMaxMarkupBytes)
                failed = true;
            if (!failed && !whole)
                KeepTail(reported);
            piece = nullptr;
        } while (!failed && size > 0);
        return !failed;
    }
};

XmlReplyReader::XmlReplyReader(const char* rootName, XmlScope& root)
    : m_state(new State(rootName, root))
{
    State& s = *m_state;
    s.frames.reserve(kMaxNesting);
    // Each byte one character: see the header.
    s.parser = XML_ParserCreate("ISO-8859-1");
    if (!s.parser) {
        s.failed = true;
        return;
    }
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, State::OnStart, State::OnEnd);
    XML_SetCharacterDataHandler(s.parser, State::OnCharacters);
    XML_SetCdataSectionHandler(s.parser, State::OnCDataStart, State::OnCDataEnd);
    XML_SetCommentHandler(s.parser, State::OnComment);
    XML_SetProcessingInstructionHandler(s.parser, State::OnInstruction);
    XML_SetEntityDeclHandler(s.parser, State::OnEntity);
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // Refused at their declaration already; the parser's own limit stays as a second wall.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(s.parser, 2.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(s.parser, 1u << 20);
}

XmlReplyReader::~XmlReplyReader()
{
    if (m_state->parser)
        XML_ParserFree(m_state->parser);
    delete m_state;
}

bool XmlReplyReader::Feed(const char* data, size_t size)
{
    State& s = *m_state;
    if (s.failed)
        return false;
    if (!s.headDone) {
        // A byte-order mark may come in pieces too.
        while (size > 0 && s.head.size() < sizeof kBom) {
            s.head.push_back(*data++);
            --size;
        }
        if (s.head.size() < sizeof kBom)
            return true;
        s.headDone = true;
        if (std::memcmp(s.head.data(), kBom, sizeof kBom) == 0)
            s.skipped = sizeof kBom;
        else if (!s.Parse(s.head.data(), s.head.size(), false))
            return false;
    }
    return size == 0 || s.Parse(data, size, false);
}

bool XmlReplyReader::Finish()
{
    State& s = *m_state;
    if (!s.headDone) {
        s.headDone = true;
        if (!s.Parse(s.head.data(), s.head.size(), false))
            return false;
    }
    return s.Parse(nullptr, 0, true) && s.frames.empty();
}

bool XmlReplyReader::TakeBody(const char* data, size_t size)
{
    State& s = *m_state;
    if (s.ended)
        return !s.failed;
    if (const void* zero = std::memchr(data, 0, size)) {
        size = static_cast<size_t>(static_cast<const char*>(zero) - data);
        s.ended = true;
    }
    return Feed(data, size);
}

bool XmlReplyReader::ReadWhole(const char* body, size_t size)
{
    if (!body)
        return false;
    if (const void* zero = std::memchr(body, 0, size))
        size = static_cast<size_t>(static_cast<const char*>(zero) - body);
    return ReadBytes(body, size);
}

bool XmlReplyReader::ReadBytes(const char* body, size_t size)
{
    m_state->whole = body;
    m_state->wholeSize = size;
    bool read = true;
    for (size_t at = 0; read && at < size; at += kPieceBytes)
        read = Feed(body + at, std::min(kPieceBytes, size - at));
    read = read && Finish();
    m_state->whole = nullptr;
    return read;
}

bool XmlReplyReader::ReadWhole(const char* body)
{
    return body && ReadBytes(body, std::strlen(body));
}

bool XmlBody::ReadInto(XmlReplyReader& reader) const
{
    if (m_feeder)
        return (*m_feeder)(reader) && reader.Finish();
    return reader.ReadWhole(m_whole);
}

bool XmlReplyReader::Read(const XmlBody& body, const char* rootName, XmlScope& root)
{
    XmlReplyReader reader(rootName, root);
    return body.ReadInto(reader);
}

size_t XmlReplyReader::EventBegin() const
{
    return m_state->skipped + static_cast<size_t>(XML_GetCurrentByteIndex(m_state->parser));
}

size_t XmlReplyReader::EventEnd() const
{
    return EventBegin() + static_cast<size_t>(XML_GetCurrentByteCount(m_state->parser));
}

const char* XmlReplyReader::Bytes(size_t begin, size_t end) const
{
    State& s = *m_state;
    if (begin > end)
        return nullptr;
    if (s.whole)
        return end > s.wholeSize ? nullptr : s.whole + begin;
    if (begin < s.skipped)
        return nullptr;
    begin -= s.skipped;
    end -= s.skipped;
    if (begin < s.keptAt || end > s.pieceAt + s.pieceSize)
        return nullptr;
    if (end <= s.pieceAt)
        return s.kept.data() + (begin - s.keptAt);
    if (begin >= s.pieceAt)
        return s.piece + (begin - s.pieceAt);
    // Across the piece's start: joined once here (a task is a few KiB).
    s.joined.assign(s.kept, begin - s.keptAt);
    s.joined.append(s.piece, end - s.pieceAt);
    return s.joined.data();
}

void XmlReplyReader::HoldFrom(size_t begin)
{
    State& s = *m_state;
    s.holdFrom = begin == kHoldNothing || begin < s.skipped ? kHoldNothing : begin - s.skipped;
}
