#include "TrevloServer/Protocol30/JsonStreamReader.h"

#include "TrevloServer/Transport/ReplyParse.h"

#include <rapidjson/reader.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace json30 {

namespace {

thread_local unsigned long t_textsCut = 0;

// The reply's bytes as RapidJSON reads them, in the pieces the body came in (a large body lies in
// blocks; joining them would copy it whole): a text is decoded into one of two buffers of the
// stream's, at most kMaxJsonTextBytes of it, instead of over the body. The buffers take turns, so
// a member's name still stands while its value's text is read. The first zero byte ends the
// input, as the end of the body does.
//
// RapidJSON refuses a control character inside a text, which jsoncpp, the reader before it, kept
// as it is, and which NAS firmware writes unescaped. Between the start and the end of a text
// (PutBegin, PutEnd) such a byte is shown to RapidJSON as a plain one and kept as itself.
class ReplyStream {
public:
    using Ch = char;

    // The buffers: a text and RapidJSON's closing zero each.
    static constexpr size_t kBufferBytes = kMaxJsonTextBytes + 1;

    // Reads the body from its byte `from` on.
    ReplyStream(BodyPieces body, size_t from, char* buffers) : m_body(body), m_buffers(buffers)
    {
        Enter(0);
        Settle();
        for (; from > 0 && m_at != m_end; --from) {
            ++m_at;
            Settle();
        }
    }

    Ch Peek() const
    {
        if (m_at == m_end)
            return '\0'; // RapidJSON's end of input
        const char c = *m_at;
        return IsControl(c) && m_inText ? kStandIn : c;
    }
    Ch Take()
    {
        if (m_at == m_end)
            return '\0';
        // One text or number can be the whole reply: the stop of the thread's NAS ends it too,
        // as the end of the input.
        if (--m_untilStopCheck == 0) {
            m_untilStopCheck = kStopCheckBytes;
            if (ParseStopped()) {
                m_piece = m_body.Count();
                m_at = m_end;
                return '\0';
            }
        }
        const char c = *m_at++;
        Settle();
        if (!IsControl(c) || !m_inText)
            return c;
        m_control = true;
        m_taken = c;
        return kStandIn;
    }
    size_t Tell() const { return m_before + static_cast<size_t>(m_at - m_begin); }

    Ch* PutBegin()
    {
        m_inText = true;
        m_control = false;
        m_put = 0;
        m_second = !m_second;
        m_out = m_buffers + (m_second ? kBufferBytes : 0);
        return m_out;
    }
    void Put(Ch c)
    {
        // The stand-in RapidJSON copies right after taking a control character is that byte.
        if (m_control) {
            if (c == kStandIn)
                c = m_taken;
            m_control = false;
        }
        if (m_put < kBufferBytes)
            m_out[m_put] = c;
        ++m_put;
    }
    // The bytes kept, the closing zero RapidJSON puts included (the text's length is one less).
    size_t PutEnd(Ch*)
    {
        m_inText = false;
        if (m_put > kBufferBytes) {
            ++t_textsCut;
            return kBufferBytes;
        }
        return m_put;
    }
    void Flush() {}

private:
    static bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\0'; }
    void Enter(size_t piece)
    {
        m_piece = piece;
        const std::string_view bytes =
            piece < m_body.Count() ? m_body.Piece(piece) : std::string_view();
        m_begin = m_at = bytes.data();
        m_end = bytes.data() + bytes.size();
    }
    // On to the next piece with bytes once this one is read, so m_at == m_end only at the end.
    void Settle()
    {
        while (m_at == m_end && m_piece + 1 < m_body.Count()) {
            m_before += static_cast<size_t>(m_end - m_begin);
            Enter(m_piece + 1);
        }
        if (m_at != m_end && *m_at == '\0')
            m_end = m_at; // the body ends at its first zero byte
    }
    static constexpr char kStandIn = ' ';
    // The thread's NAS is asked whether it stops once per this many bytes.
    static constexpr size_t kStopCheckBytes = size_t{1} << 20;

    BodyPieces m_body;
    size_t m_piece = 0;
    size_t m_before = 0; // the bytes of the pieces before this one
    const char* m_begin = nullptr;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    char* m_buffers;
    char* m_out = nullptr;
    size_t m_put = 0;
    size_t m_untilStopCheck = kStopCheckBytes;
    bool m_inText = false, m_control = false, m_second = false;
    char m_taken = 0;
};

// RapidJSON's handler: keeps the depth and the member name, and hands values on.
class Handler {
public:
    explicit Handler(JsonEvents& events) : m_events(events) {}

    bool Null() { return Simple(Scalar::Kind::Null); }
    bool Bool(bool b)
    {
        Scalar v;
        v.kind = Scalar::Kind::Bool;
        v.boolean = b;
        return Give(v);
    }
    bool Int(int i) { return Int64(i); }
    bool Uint(unsigned u) { return Int64(u); }
    bool Int64(int64_t i)
    {
        Scalar v;
        v.kind = Scalar::Kind::Int;
        v.integer = i;
        return Give(v);
    }
    bool Uint64(uint64_t u)
    {
        // Above the range of int64_t only, as jsoncpp's unsigned values, which the rules know.
        if (u <= static_cast<uint64_t>(INT64_MAX))
            return Int64(static_cast<int64_t>(u));
        Scalar v;
        v.kind = Scalar::Kind::UInt;
        v.largeInteger = u;
        return Give(v);
    }
    bool Double(double d)
    {
        Scalar v;
        v.kind = Scalar::Kind::Real;
        v.real = d;
        return Give(v);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        Scalar v;
        v.kind = Scalar::Kind::String;
        v.text = std::string_view(text, length);
        return Give(v);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // The value's text goes to the stream's other buffer: the name stands until it is read.
        m_key = std::string_view(text, length);
        return true;
    }
    bool StartObject() { return Open(Scalar::Kind::Object); }
    bool StartArray() { return Open(Scalar::Kind::Array); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    // The thread's NAS is asked whether it stops once per this many values.
    static constexpr unsigned kStopCheckValues = 4096;

    bool Simple(Scalar::Kind kind)
    {
        Scalar v;
        v.kind = kind;
        return Give(v);
    }
    // The member name a value at the current depth has.
    std::string_view KeyHere() const
    {
        return m_depth > 0 && m_inObject[static_cast<size_t>(m_depth - 1)] ? std::string_view(m_key)
                                                                           : std::string_view();
    }
    bool Give(const Scalar& v)
    {
        if (++m_values % kStopCheckValues == 0 && ParseStopped())
            return false;
        return m_events.Value(m_depth, KeyHere(), v);
    }
    bool Open(Scalar::Kind kind)
    {
        // As deep as the reader before this one took: a value inside kStackLimit - 1 arrays and
        // objects.
        if (m_depth + 1 >= kStackLimit)
            return false;
        Scalar v;
        v.kind = kind;
        if (!Give(v))
            return false;
        m_inObject[static_cast<size_t>(m_depth)] = kind == Scalar::Kind::Object;
        ++m_depth;
        return true;
    }
    bool Close()
    {
        --m_depth;
        return m_events.End(m_depth);
    }

    JsonEvents& m_events;
    int m_depth = 0;
    unsigned m_values = 0;
    std::array<bool, kStackLimit> m_inObject{};
    std::string_view m_key;
};

} // namespace

bool ReadJsonStream(BodyPieces body, JsonEvents& events)
{
    // A byte order mark, which the reader before this one skipped.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const size_t from = body.StartsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    try {
        // One buffer per thread, kept: a poll reads several replies every few seconds.
        thread_local std::unique_ptr<char[]> texts(new char[2 * ReplyStream::kBufferBytes]);
        ReplyStream stream(body, from, texts.get());
        Handler handler(events);
        // In place (texts into the stream's buffer), without recursion, no copy of a number's
        // digits (no full precision: the values are cut to 32-bit fields and floats anyway).
        constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag |
                                    rapidjson::kParseStopWhenDoneFlag |
                                    rapidjson::kParseCommentsFlag;
        rapidjson::Reader reader;
        return !reader.Parse<kFlags>(stream, handler).IsError();
    } catch (const std::exception&) {
        return false;
    }
}

unsigned long JsonTextsCut() { return t_textsCut; }

int ReplyInt(const Scalar& v, int fallback)
{
    if (v.kind == Scalar::Kind::Int)
        return v.integer >= INT32_MIN && v.integer <= INT32_MAX ? static_cast<int>(v.integer)
                                                                : fallback;
    if (v.kind == Scalar::Kind::Bool)
        return v.boolean ? 1 : 0;
    if (!v.IsString() || v.text.empty() || v.text.find('\0') != std::string_view::npos)
        return fallback;
    const std::string text(v.text);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int>(value);
}

std::string ReplyText(const Scalar& v, const std::string& fallback)
{
    char number[32];
    switch (v.kind) {
    case Scalar::Kind::String: return std::string(v.text);
    case Scalar::Kind::Int: return std::to_string(v.integer);
    case Scalar::Kind::UInt: return std::to_string(v.largeInteger);
    case Scalar::Kind::Real: std::snprintf(number, sizeof number, "%.17g", v.real); return number;
    case Scalar::Kind::Bool: return v.boolean ? "true" : "false";
    default: return fallback;
    }
}

RootMembers::RootMembers(std::initializer_list<std::string_view> names)
    : m_names(names), m_values(names.size()), m_texts(names.size())
{
}

const Scalar& RootMembers::Get(std::string_view name) const
{
    static const Scalar kMissing;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return m_values[i];
    return kMissing;
}

void RootMembers::Take(std::string_view key, const Scalar& v)
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == key) {
            m_values[i] = v;
            // The reader's buffer takes the next text.
            if (v.IsString()) {
                m_texts[i].assign(v.text);
                m_values[i].text = m_texts[i];
            }
        }
}

void RootMembers::Clear()
{
    for (Scalar& v : m_values)
        v = Scalar();
}

void ReplyVerdict::Take(std::string_view key, const Scalar& v)
{
    if (key == "result")
        success = v.IsString() && v.text == "success";
    else if (key == "errCode")
        errCode = ReplyInt(v, 0);
}

namespace {

class VerdictEvents : public JsonEvents {
public:
    VerdictEvents(ReplyVerdict& out, RootMembers* members, JsonEvents* reader)
        : m_out(out), m_members(members), m_reader(reader)
    {
    }
    bool Value(int depth, std::string_view key, const Scalar& v) override
    {
        if (depth == 0) {
            m_out.object = v.kind == Scalar::Kind::Object;
        } else if (depth == 1) {
            m_out.Take(key, v);
            if (m_members)
                m_members->Take(key, v);
        }
        return m_out.object && (!m_reader || m_reader->Value(depth, key, v));
    }
    bool End(int depth) override { return !m_reader || m_reader->End(depth); }

private:
    ReplyVerdict& m_out;
    RootMembers* m_members;
    JsonEvents* m_reader;
};

} // namespace

bool ReadReplyVerdict(BodyPieces body, ReplyVerdict& out, RootMembers* members, JsonEvents* reader)
{
    out = ReplyVerdict();
    VerdictEvents events(out, members, reader);
    if (!ReadJsonStream(body, events) || !out.object) {
        out = ReplyVerdict();
        return false;
    }
    return true;
}

} // namespace json30
