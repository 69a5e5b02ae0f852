/*
 * Reads two replies by collecting first texts under local scopes. The login reply is read from the
 * root's direct children. The name query reads the common head plus the Value inside the first
 * Field element. Each then copies out only what its success rule allows.
 */
#include "TrevloServer/Xml/AuthLoginResultXml.h"

#include <iterator>
#include <string>

namespace {

// Texts of the first children of some names under one element.
template <size_t N> class FirstTexts : public XmlScope {
public:
    explicit FirstTexts(const char* const (&names)[N]) : m_names(names) {}
    void Text(std::string_view name, const char* text) override
    {
        for (size_t i = 0; i < N; ++i)
            if (name == m_names[i]) {
                if (m_first.First(i) && text) {
                    m_texts[i] = text;
                    m_have[i] = true;
                }
                return;
            }
    }
    // The text of the first child named names[i], or null.
    const char* Value(size_t i) const { return m_have[i] ? m_texts[i].c_str() : nullptr; }

private:
    const char* const (&m_names)[N];
    std::string m_texts[N];
    bool m_have[N] = {};
    XmlFirstOfName m_first;
};

constexpr const char* kLoginNames[] = {"authPassed", "errorValue", "authSid", "isAdmin",
                                       "authMessageRet"};
constexpr const char* kFieldNames[] = {"Value"};

// The name query: the common head, and Field / Value.
class NameScope : public XmlFieldScope<CgiResultXml> {
public:
    NameScope(const XmlField<CgiResultXml> (&head)[4], CgiResultXml& read)
        : XmlFieldScope(head, &read)
    {
    }
    XmlScope* Enter(std::string_view name) override
    {
        // Only the first Field element is entered, and a later one gets no scope.
        return name == "Field" && m_first.First(0) ? &field : nullptr;
    }

    FirstTexts<1> field{kFieldNames};

private:
    XmlFirstOfName m_first;
};

} // namespace

int AuthLoginResultXml::Parse(const XmlBody& body)
{
    FirstTexts<std::size(kLoginNames)> root(kLoginNames);
    if (!XmlReplyReader::Read(body, nullptr, root))
        return -1;
    const char* passed = root.Value(0);
    // Only the exact text "1" passes; "true", " 1" or a missing element gives -1.
    authPassed = passed && std::string(passed) == "1" ? 1 : -1;
    ReadInt(root.Value(1), &errorValue);
    // When the login failed, authSid and isAdmin are left as they were.
    if (authPassed == 1) {
        const char* sid = root.Value(2);
        authSid = sid ? sid : "";
        ReadInt(root.Value(3), &isAdmin);
    }
    ReadInt(root.Value(4), &authMessageRet);
    return 1;
}

int QueryServerNameResultXml::Parse(const XmlBody& body)
{
    CgiResultXml read(*this);
    // Presetting -1 makes a reply without a Result element count as failed, so Value is then left
    // as it was.
    read.Result = -1;
    NameScope root(kHeadFields, read);
    if (!XmlReplyReader::Read(body, "Gathermill", root))
        return -1;
    TakeHead(read);
    if (Result != -1) {
        const char* value = root.field.Value(0);
        Value = value ? Utf8Text(value) : wxString();
    }
    return 1;
}
