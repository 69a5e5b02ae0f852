// The common reply head, the child-value readers and the generic result reply, and how the
// loader treats bodies that are built to hurt the parser.
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

enum class Op { Parse, ParseDocRoot, Bool, Int, Float, Text };

struct RuleCase {
    const char* rule;
    Op op;
    // Parse, ParseDocRoot: the whole body. Readers: the content of a child <V> of the root.
    const char* xml;
    // Parse forms: "parse result errcode version|errmsg"; readers: "return value", where the
    // destination starts as 77 (float 7.5, text "keep") so an untouched one shows.
    const char* expect;
};

std::string Apply(const RuleCase& c)
{
    char line[512];
    if (c.op == Op::Parse || c.op == Op::ParseDocRoot) {
        CgiResultXml reply;
        const int ret = c.op == Op::Parse ? reply.Parse(c.xml) : reply.ParseDocRoot(c.xml);
        std::snprintf(line, sizeof(line), "%d %d %d %s|%s", ret, reply.Result, reply.Errcode,
                      Utf8(reply.VersionText()).c_str(), Utf8(reply.ErrmsgText()).c_str());
        return line;
    }
    const std::string body = std::string("<Gathermill><V>") + c.xml + "</V></Gathermill>";
    TiXmlDocument doc;
    const TiXmlElement* root = VkXmlParserBase::LoadDocument(doc, body.c_str(), "Gathermill");
    if (!root)
        return "unreadable";
    int ret = 0;
    switch (c.op) {
    case Op::Bool: {
        uint8_t v = 77;
        ret = VkXmlParserBase::ReadChildBool(root, "V", &v);
        std::snprintf(line, sizeof(line), "%d %d", ret, v);
        break;
    }
    case Op::Int: {
        int32_t v = 77;
        ret = VkXmlParserBase::ReadChildInt(root, "V", &v);
        std::snprintf(line, sizeof(line), "%d %d", ret, v);
        break;
    }
    case Op::Float: {
        float v = 7.5f;
        ret = VkXmlParserBase::ReadChildFloat(root, "V", &v);
        std::snprintf(line, sizeof(line), "%d %.9g", ret, static_cast<double>(v));
        break;
    }
    case Op::Text: {
        char16_t v[16] = {u'k', u'e', u'e', u'p'};
        ret = VkXmlParserBase::ReadChildText(root, "V", v);
        const bool terminated = std::u16string_view(v, 16).find(u'\0') != std::u16string_view::npos;
        std::snprintf(line, sizeof(line), "%d %s%s", ret, Utf8(trevlo::FromUtf16(v, 16)).c_str(),
                      terminated ? "" : " (unterminated)");
        break;
    }
    case Op::Parse:
    case Op::ParseDocRoot: break;
    }
    return line;
}

TEST(XmlReplyTest, ReaderRules)
{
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
        {"encoded surrogate is empty", Op::Text, "&#xD800;", "1 "},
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
    for (const RuleCase& c : cases)
        EXPECT_EQ(Apply(c), c.expect) << c.rule;
}

// Depth of the element tree TinyXML built: every element whose parse began is in the tree, so
// this is how deep the parser went.
size_t TreeDepth(const TiXmlNode* node)
{
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> todo{{node, 0}};
    while (!todo.empty()) {
        auto [n, depth] = todo.back();
        todo.pop_back();
        if (n->ToElement())
            ++depth;
        if (depth > deepest)
            deepest = depth;
        for (const TiXmlNode* child = n->FirstChild(); child; child = child->NextSibling())
            todo.push_back({child, depth});
    }
    return deepest;
}

TEST(XmlReplyTest, LeadingInt64KeepsTheValueWithoutANumber)
{
    int64_t value = 77;
    EXPECT_TRUE(VkXmlParserBase::LeadingInt64(" -12345678901234x", &value));
    EXPECT_EQ(value, -12345678901234);
    value = 77;
    EXPECT_FALSE(VkXmlParserBase::LeadingInt64("x1", &value));
    EXPECT_EQ(value, 77);
}

TEST(XmlReplyTest, NestingProbeFollowsTheParser)
{
    // Bodies whose markup hides inside other tokens; the probe must count what the parser
    // builds, never less.
    const std::pair<const char*, size_t> cases[] = {
        {"<a><b><c/></b></a>", 3},
        {"<a x='<b><b>'><c/></a>", 2},
        {"<a><!-- <b><b> --><c/></a>", 2},
        {"<a><![CDATA[<b><b>]]></a>", 1},
        {"<a>&#x<b><b>x41;<c/></a>", 2}, // the reference swallows "<b><b>"
        {"<a>\xE3<b>t</b></a>", 1},      // a lead byte swallows "<b"
        {"<a><?pi <b> ?><c/></a>", 2},
        {"<a></a><b><c/></b>", 2}, // elements after the root are parsed too
        {"<a><b x=1/><c><d/></c></a>", 3},
        {"<a><b></a>", 2},
    };
    for (const auto& [body, depth] : cases) {
        std::string buffer;
        const VkXmlParserBase::PaddedBody padded(body, buffer);
        EXPECT_EQ(VkXmlParserBase::MeasureNesting(padded, 100), depth) << body;
        TiXmlDocument doc;
        doc.SetTabSize(0);
        doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_EQ(TreeDepth(&doc), depth) << body;
    }
}

TEST(XmlReplyTest, HostileBodiesAreRefusedSafely)
{
    auto nested = [](size_t levels) {
        std::string body = "<Gathermill><Result>success</Result>";
        for (size_t i = 1; i < levels; ++i)
            body += "<a>";
        for (size_t i = 1; i < levels; ++i)
            body += "</a>";
        return body + "</Gathermill>";
    };
    CgiResultXml atLimit;
    EXPECT_EQ(atLimit.Parse(nested(VkXmlParserBase::kMaxNesting).c_str()), 1);
    EXPECT_EQ(atLimit.Result, 1);
    CgiResultXml beyond;
    EXPECT_EQ(beyond.Parse(nested(VkXmlParserBase::kMaxNesting + 1).c_str()), -1);
    EXPECT_EQ(beyond.Result, 0);
    CgiResultXml deep;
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
    for (const char* body : bodies) {
        CgiResultXml reply;
        EXPECT_EQ(reply.Parse(body), -1) << body;
    }
    CgiResultXml none;
    EXPECT_EQ(none.Parse(nullptr), -1);
}

TEST(XmlReplyTest, HeadVerdict)
{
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
