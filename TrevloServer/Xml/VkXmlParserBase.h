#pragma once
// The base of the reply classes that read the XML documents of NAS generations 0.0 to 2.0, with
// the readers every reply class uses for the common reply head and for child values.
//
// A reply body comes from the network and is hostile until proven otherwise. LoadDocument is the
// only way a body reaches TinyXML: it hands the parser a copy with spare zero bytes behind the
// end (TinyXML's UTF-8 stepping can look up to three bytes past a truncated sequence) and first
// checks that the parser's recursion stays shallow (TinyXML descends once per nested element,
// so a body of a million nested tags would exhaust the stack) and that the document stays within
// what a reply may take once parsed (see ReplyParse.h: TinyXML's nodes take 5 to 60 times the
// bytes they are read from). A list is read one entry at a time (LoadList), so a list of tens of
// thousands of tasks never becomes one document.
//
// Numbers are read independently of the process locale: "1.50" is one and a half everywhere.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ReplyDocument;
class ReplyParseCharge;
class TiXmlDocument;
class TiXmlElement;

class VkXmlParserBase {
public:
    // Reads one reply body (zero-terminated UTF-8 XML). 1 when the body is a document whose root
    // element has the class's root name, whatever the NAS's "Result" said; -1 when it is not.
    virtual int Parse(const char* body) = 0;

    // ---- Loading ------------------------------------------------------------------------------

    // Deepest element nesting a body may have; deeper bodies are refused before parsing.
    static constexpr size_t kMaxNesting = 128;

    // Builds doc from body and returns its first child element when the parser accepted the
    // body and that element is named rootName exactly (any name when rootName is null). Null
    // when body is null, is not a well-formed document, holds no element, nests deeper than
    // kMaxNesting, has another root name, or would take more than a reply may once parsed (that
    // refusal is logged). A ReplyDocument holds its part of the budget every reply shares for as
    // long as it lives; a plain document only while it is parsed.
    static const TiXmlElement* LoadDocument(ReplyDocument& doc, const char* body,
                                            const char* rootName);
    static const TiXmlElement* LoadDocument(TiXmlDocument& doc, const char* body,
                                            const char* rootName);

    // Reads a reply that is a list. head(root) gets the root (named rootName) of the document
    // read without the list's entries, the `entry` elements of the root's first `list` element,
    // and says whether the entries are to be read; then each(element) gets every entry in
    // order, each loaded alone. So the tree held at once is the document without its entries
    // and one entry, however many entries the list has. False for a body LoadDocument refuses.
    // An entry that cannot be loaded alone has the body read whole after all: head is then
    // called again, and each for every entry.
    // known, when given, gets each entry's bytes before it is loaded, in order; an entry it
    // answers true for is not loaded, and each is not called for it (the caller has it already).
    // It is not asked when the body is read whole.
    static bool LoadList(const char* body, const char* rootName, const char* list,
                         const char* entry, const std::function<bool(const TiXmlElement*)>& head,
                         const std::function<void(const TiXmlElement*)>& each,
                         const std::function<bool(const char*, size_t)>& known = {});
    // The same for a body of megabytes: body is padded where it is (kBodyPadding zero bytes
    // appended, taken off again before the return) instead of copied, so its capacity should
    // have room for them.
    static bool LoadList(std::string& body, const char* rootName, const char* list,
                         const char* entry, const std::function<bool(const TiXmlElement*)>& head,
                         const std::function<void(const TiXmlElement*)>& each,
                         const std::function<bool(const char*, size_t)>& known = {});
    // The zero bytes a body needs behind its end for the parser and the nesting check.
    static constexpr size_t kBodyPadding = 8;

    // Where the entries of a list lie in a body (the byte ranges of the `entry` elements of the
    // first `list` element under the first element), as the nesting probe finds them.
    struct ListEntries {
        const char* list = nullptr;
        const char* entry = nullptr;
        std::vector<std::pair<size_t, size_t>> ranges;
    };

    // A body as the parser and the nesting check read it: copied into the caller's buffer with
    // spare zeros behind its terminator (the parser steps over a whole UTF-8 sequence even when
    // the body ends inside it, and peeks two bytes ahead for byte-order marks). The buffer must
    // outlive the object and hold nothing else meanwhile.
    class PaddedBody {
    public:
        PaddedBody(const char* body, std::string& buffer);
        // A buffer that holds the body and its padding already.
        explicit PaddedBody(std::string& padded) : m_buffer(padded) {}
        const char* c_str() const { return m_buffer.c_str(); }

    private:
        std::string& m_buffer;
    };

    // The deepest element nesting TinyXML reaches while parsing the body, or SIZE_MAX when the
    // body would take the parser into one of its failed assertions or holds an element of more
    // attributes than any reply has (such bodies are refused). Stops counting once limit is
    // exceeded (the result is then limit + 1).
    static size_t MeasureNesting(const PaddedBody& body, size_t limit);
    // What TinyXML's document of the body would take, from the same walk: never less than the
    // document takes. kTreeUnmeasured when it passes limit, when MeasureNesting refuses the
    // body, or when the thread's parses are stopped (see ReplyParse.h).
    static size_t MeasureTree(const PaddedBody& body, size_t limit);

    // ---- Child-value readers ------------------------------------------------------------------
    // Each looks for the first child element of parent named name (exactly), whose first child
    // node must be text (also CDATA). 1 when a value was stored; -1 when parent is null, there is
    // no such child, or it is empty or begins with anything other than text (dest untouched).

    // 1 for "TRUE" in any letter case or exactly "1"; 0 for any other text.
    static int ReadChildBool(const TiXmlElement* parent, const char* name, uint8_t* dest);
    // The leading decimal integer after optional blanks and a sign; 0 when there is none.
    static int ReadChildInt(const TiXmlElement* parent, const char* name, int32_t* dest);
    // The leading decimal number (sign, fraction, exponent) after optional blanks; 0 when none.
    static int ReadChildFloat(const TiXmlElement* parent, const char* name, float* dest);
    // The text converted to UTF-16 into a field of destUnits units: always terminated, cut on a
    // character boundary. Text that is not valid UTF-8 is stored as an empty text.
    static int ReadChildText(const TiXmlElement* parent, const char* name, char16_t* dest,
                             size_t destUnits);
    template <size_t N>
    static int ReadChildText(const TiXmlElement* parent, const char* name, char16_t (&dest)[N])
    {
        return ReadChildText(parent, name, dest, N);
    }

    // The same reading for a child already found: the text of element when its first child
    // node is text (also CDATA), else null (also for a null element); and what the readers above
    // store from such a text.
    static const char* ElementText(const TiXmlElement* element);
    // ElementText of the first child element of parent named name (null for a null parent).
    static const char* ChildText(const TiXmlElement* parent, const char* name);
    static uint8_t BoolFromText(const char* text);
    static void StoreText(const char* text, char16_t* dest, size_t destUnits);
    template <size_t N> static void StoreText(const char* text, char16_t (&dest)[N])
    {
        StoreText(text, dest, N);
    }

    // "Result" of the common head: 1 when its whole text is "success" (case-sensitive), -1 for
    // any other text and when the element is missing or empty.
    static void ReadChildResult(const TiXmlElement* root, int32_t* dest);
    // The inverted test of the share-folder reply: -1 when the text is "failure", else 1.
    static void ReadChildFailureResult(const TiXmlElement* root, int32_t* dest);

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
    // How the head's "Result" is judged: success when it says "success", or (the share folder
    // list) unless it says "failure".
    enum class ResultTest { Success, NotFailure };

    // Loads a "Gathermill" reply and reads the common head under its root into `reply`'s fields
    // of the same names: "Version" (a number), "Result" (judged by `test`), "Errcode" and
    // "Errmsg". The root, or null when the body is no such reply (the fields are then untouched).
    template <class Reply>
    static const TiXmlElement* LoadReplyHead(ReplyDocument& doc, const char* body, Reply& reply,
                                             ResultTest test = ResultTest::Success)
    {
        const TiXmlElement* root = LoadDocument(doc, body, "Gathermill");
        if (!root)
            return nullptr;
        ReadReplyHead(root, reply, test);
        return root;
    }
    // The same head read from a root already loaded.
    template <class Reply>
    static void ReadReplyHead(const TiXmlElement* root, Reply& reply,
                              ResultTest test = ResultTest::Success)
    {
        ReadChildFloat(root, "Version", &reply.Version);
        if (test == ResultTest::Success)
            ReadChildResult(root, &reply.Result);
        else
            ReadChildFailureResult(root, &reply.Result);
        ReadChildInt(root, "Errcode", &reply.Errcode);
        ReadChildText(root, "Errmsg", reply.Errmsg);
    }

    VkXmlParserBase() = default;
    VkXmlParserBase(const VkXmlParserBase&) = default;
    VkXmlParserBase& operator=(const VkXmlParserBase&) = default;
    // Reply objects live as locals or members and are never deleted through the base.
    ~VkXmlParserBase() = default;

private:
    static const TiXmlElement* LoadDocumentCharged(TiXmlDocument& doc, const char* body,
                                                   const char* rootName, ReplyParseCharge& charge);
};
