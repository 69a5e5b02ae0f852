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
#include <cstddef>
#include <cstdint>
#include <string_view>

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

class XmlReplyReader {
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

    // A whole body (up to its first zero byte, if any) fed in kPieceBytes pieces; while it is
    // read, Bytes() gives its bytes back. A null body is unreadable.
    bool ReadWhole(const char* body, size_t size);
    bool ReadWhole(const char* body);
    // A reader made for one whole body.
    static bool Read(const char* body, const char* rootName, XmlScope& root);

    // Inside a scope's call: where the tag of the current event begins in the body, and where
    // it ends (for the end of an empty element both are its tag's end).
    size_t EventBegin() const;
    size_t EventEnd() const;
    // The body's bytes from begin when the body is read whole and holds [begin, end), else null.
    const char* Bytes(size_t begin, size_t end) const;

private:
    // A body that holds no zero byte.
    bool ReadBytes(const char* body, size_t size);

    struct State;
    State* m_state;
};
