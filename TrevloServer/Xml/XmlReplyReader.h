#pragma once
// The one reader of the XML replies of NAS generations 0.0 to 2.0 (and of the release
// catalogue): expat's push parser, fed the body in pieces, hands each element to the scopes that
// read it straight into records. No document of a reply is built.
//
// A reply body comes from the network and is hostile until proven otherwise:
// - the parser takes the bytes as they are (each byte one character), so a text that is not
//   valid UTF-8 reaches its reader as those bytes (which then store it as an empty text) rather
//   than making the whole reply unreadable; a leading UTF-8 byte-order mark is passed over;
// - a body nesting deeper than kMaxNesting, an element of more than kMostAttributes attributes
//   or with a name longer than kMaxNameBytes, a declaration of an entity (no reply has one:
//   refusing them keeps their expansion out), or one piece of markup (a tag, a comment) that
//   the parser would have to hold whole past kMaxMarkupBytes (told at the end of each piece fed)
//   makes the reply unreadable;
// - a text is kept up to kMaxTextBytes (cut on a character boundary); what lies beyond is only
//   checked, so that a text that is not valid UTF-8 still reads as one;
// - the thread's NAS being stopped ends the reading (see ReplyParse.h): such a reply is
//   unreadable too.
//
// An element's text is what its first child node holds when that node is text: the character
// data up to its first child element, comment or instruction, with white space condensed as a
// NAS's values were always read (leading and trailing white space dropped, each run inside one
// blank; white space written as a reference stays), or a CDATA section's content as it is. A
// text of white space alone is no node: the node after it counts.
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class XmlReplyReader;

// A reply body for a reader: whole in memory (read up to its first zero byte), or handed to the
// reader in pieces as it comes, so that no copy of it is ever held whole.
class XmlBody {
public:
    // Hands the body's pieces in order to the sink given (the reader), and tells whether the
    // whole body came.
    using Feeder = std::function<bool(HttpBodySink&)>;

    XmlBody(const char* whole) : m_whole(whole) {} // NOLINT: a body in memory is a body
    explicit XmlBody(const Feeder& feeder) : m_feeder(&feeder) {}

    // Feeds the reader the body and finishes it: true when it was one readable document.
    bool ReadInto(XmlReplyReader& reader) const;

private:
    const char* m_whole = nullptr;
    const Feeder* m_feeder = nullptr;
};

// The reading of one element's children. Every method has a default that ignores what it is
// told.
class XmlScope {
public:
    // A child element named `name` starts: the scope that reads its children, or null.
    virtual XmlScope* Enter(std::string_view name);
    // The text of the child element named `name` is settled: its text (see above), or null
    // when its first node is no text. Called once for every child element, after its Enter and
    // before the next child's Enter.
    virtual void Text(std::string_view name, const char* text);
    // The element this scope reads has ended.
    virtual void Leave();

protected:
    XmlScope() = default;
    XmlScope(const XmlScope&) = default;
    XmlScope& operator=(const XmlScope&) = default;
    ~XmlScope() = default;
};

class XmlReplyReader : public HttpBodySink {
public:
    // Deepest element nesting a body may have (the root is at depth 1).
    static constexpr size_t kMaxNesting = 128;
    // No reply has more than a few attributes in one element.
    static constexpr size_t kMostAttributes = 64;
    // The parser holds the name of every open element: no reply's names come near this.
    static constexpr size_t kMaxNameBytes = 1024;
    // A piece of markup the parser must hold whole before it can report it.
    static constexpr size_t kMaxMarkupBytes = size_t{1} << 20;
    // What is kept of one text; far more than any record field holds.
    static constexpr size_t kMaxTextBytes = size_t{64} << 10;
    // The size of the pieces a whole body is fed in.
    static constexpr size_t kPieceBytes = size_t{64} << 10;
    // What is kept of a body that came in pieces for Bytes (HoldFrom): a range longer than this
    // is let go.
    static constexpr size_t kMaxHeldBytes = size_t{1} << 20;
    static constexpr size_t kHoldNothing = static_cast<size_t>(-1);

    // The root element must be named rootName exactly (any name when null); `root` reads its
    // children.
    XmlReplyReader(const char* rootName, XmlScope& root);
    ~XmlReplyReader();
    XmlReplyReader(const XmlReplyReader&) = delete;
    XmlReplyReader& operator=(const XmlReplyReader&) = delete;

    // The next bytes of the body, in any pieces. False once the reply is known unreadable.
    bool Feed(const char* data, size_t size);
    // The body has ended: true when it was one readable document.
    bool Finish();
    // The next piece of a body that ends at its first zero byte (what follows it is passed over).
    bool TakeBody(const char* data, size_t size) override;

    // A whole body (up to its first zero byte, if any) fed in kPieceBytes pieces; while it is
    // read, Bytes() gives its bytes back. A null body is unreadable.
    bool ReadWhole(const char* body, size_t size);
    bool ReadWhole(const char* body);
    // A reader made for one body.
    static bool Read(const XmlBody& body, const char* rootName, XmlScope& root);

    // Inside a scope's call: where the tag of the current event begins in the body, and where
    // it ends (for the end of an empty element both are its tag's end).
    size_t EventBegin() const;
    size_t EventEnd() const;
    // The body's bytes [begin, end) when the reader has them, else null: a body read whole has
    // all of them; of a body fed in pieces the reader has those of the piece being read and
    // those held from the offset HoldFrom names (up to kMaxHeldBytes), and the range must end
    // within the piece.
    const char* Bytes(size_t begin, size_t end) const;
    // Keeps the body's bytes from `begin` (an EventBegin) as they pass, until HoldFrom names
    // another offset or kHoldNothing.
    void HoldFrom(size_t begin);

private:
    // A body that holds no zero byte.
    bool ReadBytes(const char* body, size_t size);

    struct State;
    State* m_state;
};
