// The common reply head, the value readers and the generic result reply, how the reader treats
// bodies that are built to hurt the parser, and that a reply read in pieces reads as one.
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"
#include "TrevloServer/Xml/XmlReplyReader.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Converts a wxString to UTF-8 bytes through utf8_str, so that texts the readers return compare
// byte for byte with the expected strings in the table.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Picks the path a case takes in Apply: Parse and ParseDocRoot hand the whole body to a
// CgiResultXml, and the other four read one value out of a <V> child with the matching
// VkXmlParserBase reader.
enum class Op { Parse, ParseDocRoot, Bool, Int, Float, Text };

// One row of the rule table; rule is printed only when the row fails, so each row must have a name
// that tells it apart.
struct RuleCase {
    const char* rule;
    Op op;
    // Parse, ParseDocRoot: the whole body. Readers: the content of a child <V> of the root.
    const char* xml;
    // Parse forms: "parse result errcode version|errmsg"; readers: "return value", where the
    // destination starts as 77 (float 7.5, text "keep") so an untouched one shows.
    const char* expect;
};

// Renders one case as a single line so the whole table can be checked by string comparison. For
// the parse forms the line is "ret Result Errcode version|errmsg", for example "1 1 0 2.0|" when
// the root is named exactly and no Errmsg is present. For the readers it is "ret value", built
// after the XML reader has delivered the text of the first V.
std::string Apply(const RuleCase& c)
{
    // One buffer serves every branch; each branch fills it with snprintf before the single return
    // at the end or the early return of the parse forms.
    char line[512];
    if (c.op == Op::Parse || c.op == Op::ParseDocRoot) {
        CgiResultXml reply;
        const int ret = c.op == Op::Parse ? reply.Parse(c.xml) : reply.ParseDocRoot(c.xml);
        std::snprintf(line, sizeof(line), "%d %d %d %s|%s", ret, reply.Result, reply.Errcode,
                      Utf8(reply.VersionText()).c_str(), Utf8(reply.ErrmsgText()).c_str());
        return line;
    }
    // Wraps the reader input in a fixed root, for example "12abc" becomes
    // "<Gathermill><V>12abc</V></Gathermill>", so each reader sees the text exactly as a reply
    // class would.
    const std::string body = std::string("<Gathermill><V>") + c.xml + "</V></Gathermill>";
    // The text of the root's first V, as the reply classes are told it.
    struct FirstV : XmlScope {
        // Set on the first V, so the root's second and later V children are ignored.
        bool seen = false;
        std::string text;
        const char* value = nullptr;
        // When the XML reader passes no text, value stays null and the reader under test is given
        // a null pointer; the empty-content rows expect -1 and an untouched destination.
        void Text(std::string_view name, const char* t) override
        {
            if (name != "V" || seen)
                return;
            seen = true;
            if (t) {
                // The text is copied into the scope's own string and value points into that copy,
                // so value still points at the text after Read has returned.
                text = t;
                value = text.c_str();
            }
        }
    } root;
    // A false return means the XML reader refused the body as a whole; the encoded-surrogate row
    // expects exactly this word rather than a reader result.
    if (!XmlReplyReader::Read(body.c_str(), "Gathermill", root))
        return "unreadable";
    int ret = 0;
    switch (c.op) {
    case Op::Bool: {
        // 77 is the sentinel: a reader that returns without writing leaves it, as in "-1 77" for
        // an empty element.
        uint8_t v = 77;
        ret = VkXmlParserBase::ReadBool(root.value, &v);
        std::snprintf(line, sizeof(line), "%d %d", ret, v);
        break;
    }
    case Op::Int: {
        int32_t v = 77;
        ret = VkXmlParserBase::ReadInt(root.value, &v);
        std::snprintf(line, sizeof(line), "%d %d", ret, v);
        break;
    }
    case Op::Float: {
        float v = 7.5f;
        ret = VkXmlParserBase::ReadFloat(root.value, &v);
        // Nine significant digits print any float exactly, so overflow shows as -3.40282347e+38
        // rather than a rounded value.
        std::snprintf(line, sizeof(line), "%d %.9g", ret, static_cast<double>(v));
        break;
    }
    case Op::Text: {
        // A field of 16 UTF-16 units holding "keep" and twelve zeros from aggregate
        // initialisation. If the reader writes all 16 units with no terminator, the find below
        // fails and the line gains " (unterminated)". The rows show the reader keeps at most 15
        // units plus a terminator: "0123456789abcdef" yields "0123456789abcde".
        char16_t v[16] = {u'k', u'e', u'e', u'p'};
        ret = VkXmlParserBase::ReadText(root.value, v);
        const bool terminated = std::u16string_view(v, 16).find(u'\0') != std::u16string_view::npos;
        std::snprintf(line, sizeof(line), "%d %s%s", ret, Utf8(trevlo::FromUtf16(v, 16)).c_str(),
                      terminated ? "" : " (unterminated)");
        break;
    }
    // The parse forms returned above; these labels only make the switch name every enumerator.
    case Op::Parse:
    case Op::ParseDocRoot: break;
    }
    return line;
}

TEST(XmlReplyTest, ReaderRules)
{
    // Rows are grouped by the rule they pin down: root and well-formedness, result text, error
    // code, numbers, flags, texts, then the VkDocRoot form read by ParseDocRoot.
    const RuleCase cases[] = {
        // Root element and well-formedness.
        {"root named exactly", Op::Parse,
         "<Gathermill><Version>2.0</Version><Result>success</Result></Gathermill>", "1 1 0 2.0|"},
        {"root differs in case", Op::Parse, "<gathermill><Result>success</Result></gathermill>",
         "-1 0 0 |"},
        {"other root", Op::Parse, "<VkDocRoot><Result>success</Result></VkDocRoot>", "-1 0 0 |"},
        {"declaration only", Op::Parse, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "-1 0 0 |"},
        {"empty body", Op::Parse, "", "-1 0 0 |"},
        {"not xml", Op::Parse, "HTTP error", "-1 0 0 |"},
        {"unclosed root", Op::Parse, "<Gathermill><Result>success</Result>", "-1 0 0 |"},
        {"mismatched end tag", Op::Parse, "<Gathermill><Result>success</Errcode></Gathermill>",
         "-1 0 0 |"},
        {"comment before root", Op::Parse,
         "<?xml version=\"1.0\"?><!-- x --><Gathermill><Result>success</Result></Gathermill>",
         "1 1 0 |"},
        // Result text.
        {"result differs in case", Op::Parse, "<Gathermill><Result>Success</Result></Gathermill>",
         "1 -1 0 |"},
        {"result with a blank", Op::Parse, "<Gathermill><Result>success&#32;</Result></Gathermill>",
         "1 -1 0 |"},
        {"result in cdata", Op::Parse,
         "<Gathermill><Result><![CDATA[success]]></Result></Gathermill>", "1 1 0 |"},
        {"failure keeps the nas error", Op::Parse,
         "<Gathermill><Result>failure</Result><Errcode>907</Errcode>"
         "<Errmsg>Service disabled</Errmsg></Gathermill>",
         "1 -1 907 |Service disabled"},
        {"missing result", Op::Parse, "<Gathermill><Errcode>5</Errcode></Gathermill>", "1 -1 5 |"},
        {"empty result", Op::Parse, "<Gathermill><Result/></Gathermill>", "1 -1 0 |"},
        {"result begins with an element", Op::Parse,
         "<Gathermill><Result><b/>success</Result></Gathermill>", "1 -1 0 |"},
        // Error code.
        {"empty errcode", Op::Parse,
         "<Gathermill><Result>failure</Result><Errcode></Errcode></Gathermill>", "1 -1 0 |"},
        {"empty element leaves the value", Op::Int, "", "-1 77"},
        {"first of two children", Op::Parse,
         "<Gathermill><Errcode>1</Errcode><Errcode>2</Errcode></Gathermill>", "1 -1 1 |"},
        // Numbers.
        {"digits then letters", Op::Int, "12abc", "1 12"},
        {"letters only", Op::Int, "abc", "1 0"},
        {"sign and blanks", Op::Int, "&#9; -42", "1 -42"},
        {"int overflow saturates", Op::Int, "99999999999", "1 2147483647"},
        {"float with a point", Op::Float, "1.50", "1 1.5"},
        {"comma is no decimal point", Op::Float, "1,50", "1 1"},
        {"float fraction only", Op::Float, ".25", "1 0.25"},
        {"float exponent", Op::Float, "2e3x", "1 2000"},
        {"float without a number", Op::Float, "abc", "1 0"},
        {"no infinity words", Op::Float, "inf", "1 0"},
        {"no hexadecimal", Op::Float, "0x10", "1 0"},
        {"float overflow", Op::Float, "-1e999", "1 -3.40282347e+38"},
        {"float underflow", Op::Float, "1e-999", "1 0"},
        // Flags.
        {"TRUE", Op::Bool, "TRUE", "1 1"},
        {"true in lower case", Op::Bool, "true", "1 1"},
        {"mixed case", Op::Bool, "tRuE", "1 1"},
        {"one", Op::Bool, "1", "1 1"},
        {"one with a leading blank", Op::Bool, "&#32;1", "1 0"},
        {"one with a leading zero", Op::Bool, "01", "1 0"},
        {"other word", Op::Bool, "yes", "1 0"},
        {"empty flag", Op::Bool, "", "-1 77"},
        // Texts.
        {"text", Op::Text, "A&amp;B", "1 A&B"},
        {"invalid utf-8 is empty", Op::Text, "\xC3\x28", "1 "},
        // A reference to a surrogate names no character: the parser refuses the reply.
        {"encoded surrogate", Op::Text, "&#xD800;", "unreadable"},
        {"white space condensed", Op::Text, " a \n\t b ", "1 a b"},
        {"white space alone is no text", Op::Text, " \n ", "-1 keep"},
        {"white space before a comment", Op::Text, " <!--c-->a", "-1 keep"},
        {"white space before cdata", Op::Text, " <![CDATA[ a ]]>", "1  a "},
        {"text cut to the field", Op::Text, "0123456789abcdefXYZ", "1 0123456789abcde"},
        {"text one unit short of the field", Op::Text, "0123456789abcde", "1 0123456789abcde"},
        {"text the size of the field", Op::Text, "0123456789abcdef", "1 0123456789abcde"},
        {"control characters stay", Op::Text, "a&#9;b&#127;", "1 a\tb\x7F"},
        {"accented text", Op::Text, "\xC3\xA9t\xC3\xA9", "1 \xC3\xA9t\xC3\xA9"},
        {"text cut before a pair of surrogates", Op::Text, "0123456789abcd\xF0\x9F\x8C\x9E",
         "1 0123456789abcd"},
        {"empty text keeps nothing", Op::Text, "", "-1 keep"},
        // The second form.
        {"login refused", Op::ParseDocRoot,
         "<VkDocRoot><authPassed>0</authPassed><func><ownContent><GMWorkable>1</GMWorkable>"
         "</ownContent></func></VkDocRoot>",
         "1 0 903 |"},
        {"no authPassed counts as passed", Op::ParseDocRoot,
         "<VkDocRoot><func><ownContent><GMWorkable>1</GMWorkable></ownContent></func></VkDocRoot>",
         "1 1 0 |"},
        {"passed without func", Op::ParseDocRoot,
         "<VkDocRoot><authPassed>1</authPassed></VkDocRoot>", "1 -1 0 |"},
        {"workable must be exactly 1", Op::ParseDocRoot,
         "<VkDocRoot><func><ownContent><GMWorkable>11</GMWorkable></ownContent></func></VkDocRoot>",
         "1 -1 0 |"},
        {"second form needs its root", Op::ParseDocRoot,
         "<Gathermill><Result>success</Result></Gathermill>", "-1 0 0 |"},
    };
    // A failing row prints its rule, so one broken rule does not hide the rows after it.
    for (const RuleCase& c : cases)
        EXPECT_EQ(Apply(c), c.expect) << c.rule;
}

TEST(XmlReplyTest, LeadingInt64KeepsTheValueWithoutANumber)
{
    // 77 again marks an untouched value. The first call skips the leading blank, reads the sign
    // and the digits, and stops at 'x'. The second finds no leading number, returns false and
    // leaves 77.
    int64_t value = 77;
    EXPECT_TRUE(VkXmlParserBase::LeadingInt64(" -12345678901234x", &value));
    EXPECT_EQ(value, -12345678901234);
    value = 77;
    EXPECT_FALSE(VkXmlParserBase::LeadingInt64("x1", &value));
    EXPECT_EQ(value, 77);
}

TEST(XmlReplyTest, HostileBodiesAreRefusedSafely)
{
    // Builds a root holding Result and then levels - 1 nested <a> elements, so the deepest element
    // sits levels deep counting the root. For example, levels 3 gives
    // "<Gathermill><Result>success</Result><a><a></a></a></Gathermill>".
    auto nested = [](size_t levels) {
        std::string body = "<Gathermill><Result>success</Result>";
        for (size_t i = 1; i < levels; ++i)
            body += "<a>";
        for (size_t i = 1; i < levels; ++i)
            body += "</a>";
        return body + "</Gathermill>";
    };
    CgiResultXml atLimit;
    // Exactly kMaxNesting levels still parse and give Result 1, while one level more is refused
    // with Result left at 0.
    EXPECT_EQ(atLimit.Parse(nested(VkXmlParserBase::kMaxNesting).c_str()), 1);
    EXPECT_EQ(atLimit.Result, 1);
    CgiResultXml beyond;
    EXPECT_EQ(beyond.Parse(nested(VkXmlParserBase::kMaxNesting + 1).c_str()), -1);
    EXPECT_EQ(beyond.Result, 0);
    CgiResultXml deep;
    // Far past the limit; a refused parse here returns -1 like the body only one level too deep.
    EXPECT_EQ(deep.Parse(nested(200000).c_str()), -1);

    // Truncated multi-byte sequences at the very end, where the parser steps past the
    // terminator; declarations that end inside; a lone byte-order-mark lead byte.
    const char* const bodies[] = {
        "<Gathermill><Errmsg>\xE3",
        "<Gathermill a='\xF0",
        "<Gathermill><Errmsg>&#x",
        "<?xml version='1.0' ",
        "<?xml ",
        "<Gathermill>\xEF",
        "\xEF\xBB",
        "<Gathermill><![CDATA[",
        "<Gathermill><!--",
    };
    // Each body ends inside a character, a reference, a declaration, a CDATA section, a comment or
    // a byte-order mark, and every one must come back as -1.
    for (const char* body : bodies) {
        CgiResultXml reply;
        EXPECT_EQ(reply.Parse(body), -1) << body;
    }
    // A null body is refused like an empty one instead of being read.
    CgiResultXml none;
    EXPECT_EQ(none.Parse(nullptr), -1);
}

TEST(XmlReplyTest, MarkupTheReaderRefuses)
{
    // Places before ahead of the root, where a document type or byte-order mark goes, and inside
    // after Result, so that apart from the markup under test the reply is a valid success.
    const auto reply = [](const std::string& before, const std::string& inside) {
        return before + "<Gathermill><Result>success</Result>" + inside + "</Gathermill>";
    };
    // Exactly kMostAttributes attributes named a0, a1 and so on, each with the value '1'; the case
    // after it adds one more.
    std::string attributes;
    for (size_t i = 0; i < XmlReplyReader::kMostAttributes; ++i)
        attributes += " a" + std::to_string(i) + "='1'";
    // Three levels of entities, each ten references to the one below: a is 10 bytes, b 100 and c
    // 1000. The cases expect a refusal even when no entity is used, while a document type with no
    // entities is accepted.
    const std::string laughs = "<!DOCTYPE Gathermill [<!ENTITY a 'aaaaaaaaaa'>"
                               "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                               "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>";
    const struct {
        const char* rule;
        std::string body;
        int parsed;
    } cases[] = {
        {"entities that expand", reply(laughs, "<Errmsg>&c;</Errmsg>"), -1},
        {"an entity declared and never used", reply(laughs, ""), -1},
        {"an external entity",
         reply("<!DOCTYPE Gathermill [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>",
               "<Errmsg>&e;</Errmsg>"),
         -1},
        {"an entity nobody declared", reply("", "<Errmsg>&nobody;</Errmsg>"), -1},
        {"a document type without entities", reply("<!DOCTYPE Gathermill>", ""), 1},
        {"a byte-order mark", reply("\xEF\xBB\xBF", ""), 1},
        {"as many attributes as an element may have", reply("", "<x" + attributes + "/>"), 1},
        {"one attribute more", reply("", "<x" + attributes + " b='1'/>"), -1},
        {"a comment the parser must hold whole",
         reply("", "<!--" + std::string(2 * XmlReplyReader::kMaxMarkupBytes, 'c') + "-->"), -1},
        {"an attribute the parser must hold whole",
         reply("", "<x a='" + std::string(2 * XmlReplyReader::kMaxMarkupBytes, 'c') + "'/>"), -1},
        {"a long text, which comes in parts",
         reply("",
               "<Errmsg>" + std::string(4 * XmlReplyReader::kMaxMarkupBytes, 't') + "</Errmsg>"),
         1},
        {"a second root", reply("", "") + "<Gathermill/>", -1},
        {"a name as long as names may be",
         reply("", "<" + std::string(XmlReplyReader::kMaxNameBytes, 'n') + "/>"), 1},
        {"a longer name",
         reply("", "<" + std::string(XmlReplyReader::kMaxNameBytes + 1, 'n') + "/>"), -1},
    };
    // Result must be 1 exactly when the parse succeeded and 0 otherwise, so a refused reply leaves
    // no verdict behind.
    for (const auto& c : cases) {
        CgiResultXml reply;
        EXPECT_EQ(reply.Parse(c.body.c_str()), c.parsed) << c.rule;
        EXPECT_EQ(reply.Result, c.parsed == 1 ? 1 : 0) << c.rule;
    }
}

TEST(XmlReplyTest, ATextIsKeptInPartAndCheckedWhole)
{
    // Ten bytes longer than kMaxTextBytes, so the reader has to cut the text.
    const std::string longName(XmlReplyReader::kMaxTextBytes + 10, 'n');
    // Returns "unread" unless the reply parses with one task whose ID is 7, so a refused record
    // shows apart from an empty name.
    const auto name = [](const std::string& text) {
        BTTaskListXml list;
        const std::string body = "<Gathermill><Result>success</Result><Task_List><Task><Name>" +
                                 text + "</Name><ID>7</ID></Task></Task_List></Gathermill>";
        if (list.Parse(body.c_str()) != 1 || list.GetCount() != 1 || list.GetAt(0)->ID != 7)
            return std::string("unread");
        return std::string(GetRecordText(list.GetAt(0)->Name).utf8_str());
    };
    // Only 255 characters of the name are kept in the record.
    EXPECT_EQ(name(longName), std::string(255, 'n'));
    // Past what is kept, a byte that is no UTF-8 still makes the whole text invalid.
    EXPECT_EQ(name(longName + "\xC3("), "");
    // A valid two-byte character past the kept part changes nothing, while the malformed byte in
    // the row above empties the whole name.
    EXPECT_EQ(name(longName + "\xC3\xA9"), std::string(255, 'n'));
    // A multi-byte character cut where the text's kept part ends is no fault of the text.
    EXPECT_EQ(name(std::string(XmlReplyReader::kMaxTextBytes - 1, 'n') + "\xC3\xA9\xC3\xA9"),
              std::string(255, 'n'));
}

// Records as bytes, so that two readings compare whole.
std::vector<std::string> Records(const BTTaskListXml& list)
{
    // Each record is copied as sizeof(tagBTTaskInfo) raw bytes, so two parses compare on every
    // byte of every record and not just on chosen fields.
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.emplace_back(reinterpret_cast<const char*>(list.GetAt(i)), sizeof(tagBTTaskInfo));
    return out;
}

TEST(XmlReplyTest, AReplyInPiecesReadsAsOne)
{
    // Multi-byte characters, references, CDATA, comments, white space to condense and a
    // byte-order mark: every split of these must give what the whole body gives.
    const std::string body =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
        "<Version>2.0</Version><Result>success</Result><Errcode>0</Errcode>\n<Task_List>\n"
        "<Task><ID>1</ID><Name>Caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80 a&amp;b&#x263A;</Name>"
        "<Size>123456789012</Size><Rating>0.5</Rating></Task>\n"
        "<Task a=\"x&lt;y\"><ID>2</ID><!-- between --><Name>  two \n  words  </Name>"
        "<Time_Left><![CDATA[<1h \xC3\xA9]]></Time_Left><Is_Paused>TRUE</Is_Paused></Task>\n"
        "<Task><Name>bad \xC3( utf-8</Name><ID>3</ID><Label>-4</Label></Task>\n"
        "</Task_List>\n</Gathermill>\n";
    // The whole body is read once to set the expectation. The third task's bad UTF-8 empties its
    // Name, yet the task is still counted, making three.
    BTTaskListXml whole;
    ASSERT_EQ(whole.Parse(body.c_str()), 1);
    ASSERT_EQ(whole.GetCount(), 3);
    EXPECT_EQ(std::string(GetRecordText(whole.GetAt(0)->Name).utf8_str()),
              "Caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80 a&b\xE2\x98\xBA");
    EXPECT_EQ(std::string(GetRecordText(whole.GetAt(1)->Name).utf8_str()), "two words");
    EXPECT_EQ(std::string(GetRecordText(whole.GetAt(1)->Time_Left).utf8_str()), "<1h \xC3\xA9");
    EXPECT_EQ(std::string(GetRecordText(whole.GetAt(2)->Name).utf8_str()), "");
    const std::vector<std::string> expected = Records(whole);

    // Two pieces split at every byte, so also inside every character, tag and reference.
    for (size_t at = 0; at <= body.size(); ++at) {
        // Split points run from 0 to body.size(), so the first and last pass each have one empty
        // piece.
        const std::string_view all(body);
        BTTaskListXml split;
        ASSERT_EQ(split.Parse({all.substr(0, at), all.substr(at)}), 1) << "split at " << at;
        EXPECT_EQ(Records(split), expected) << "split at " << at;
    }
    // A byte at a time.
    std::vector<std::string_view> bytes;
    // One piece per byte, so every multi-byte character, reference and tag is split at each of its
    // bytes.
    for (size_t at = 0; at < body.size(); ++at)
        bytes.push_back(std::string_view(body).substr(at, 1));
    BTTaskListXml byByte;
    ASSERT_EQ(byByte.Parse(bytes), 1);
    EXPECT_EQ(Records(byByte), expected);
    // A body broken in pieces is as unreadable as whole.
    const std::string broken = body.substr(0, body.size() - 4);
    BTTaskListXml cut;
    EXPECT_EQ(
        cut.Parse({std::string_view(broken).substr(0, 100), std::string_view(broken).substr(100)}),
        -1);
    EXPECT_EQ(cut.GetCount(), 0);
}

TEST(XmlReplyTest, HeadVerdict)
{
    // errcode starts at 1 so the call can show whether it was written. A result of 1 gives
    // NODE_RESULT_OK and leaves errcode at 1. A result of -1 with code 903 gives
    // NODE_RESULT_AUTH_FAILED and stores 903 when the third argument is true, but
    // NODE_RESULT_OPERATION_FAILED when it is false. A null errcode pointer is accepted.
    int32_t errcode = 1;
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(1, 55, true, &errcode), NODE_RESULT_OK);
    EXPECT_EQ(errcode, 1);
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(-1, 903, true, &errcode), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(errcode, 903);
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(-1, 903, false, &errcode),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(0, 0, false, nullptr), NODE_RESULT_OPERATION_FAILED);
}

} // namespace
