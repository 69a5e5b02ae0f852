#include "TrevloServer/Xml/CgiResultXml.h"

#include "platform/Utf16.h"

#include <cstring>

namespace {

using R = CgiResultXml;

void StoreVersionText(const char* text, R& reply) { R::StoreText(text, reply.Version); }

// The second form: func / ownContent / GMWorkable, each the first of its name.
struct DocRootRead {
    int32_t authPassed = 1; // a reply without the element counts as logged in
    char16_t workable[32] = {};
};

class WorkableScope : public XmlScope {
public:
    explicit WorkableScope(DocRootRead& read) : m_read(read) {}
    XmlScope* Enter(std::string_view name) override
    {
        // root -> func -> ownContent: the first of each name leads on.
        if (m_depth == 0 && name == "func" && m_first.First(0)) {
            ++m_depth;
            return this;
        }
        if (m_depth == 1 && name == "ownContent" && m_first.First(1)) {
            ++m_depth;
            return this;
        }
        return nullptr;
    }
    void Text(std::string_view name, const char* text) override
    {
        if (m_depth == 0 && name == "authPassed" && m_first.First(2))
            VkXmlParserBase::ReadInt(text, &m_read.authPassed);
        else if (m_depth == 2 && name == "GMWorkable" && m_first.First(3))
            VkXmlParserBase::ReadText(text, m_read.workable);
    }
    void Leave() override
    {
        if (m_depth > 0)
            --m_depth;
    }

private:
    DocRootRead& m_read;
    XmlFirstOfName m_first;
    int m_depth = 0; // 0 the root, 1 func, 2 ownContent
};

} // namespace

const XmlField<CgiResultXml> CgiResultXml::kHeadFields[4] = {
    {"Version", StoreVersionText},
    {"Result", StoreSuccess<CgiResultXml>},
    {"Errcode", StoreErrcode<CgiResultXml>},
    {"Errmsg", StoreErrmsg<CgiResultXml>},
};

int CgiResultXml::Parse(const XmlBody& body)
{
    // Read into a copy, taken once the reply was read whole: an unreadable reply changes
    // nothing, and an element a reply lacks leaves its field as it was.
    CgiResultXml read(*this);
    read.Result = -1;
    XmlFieldScope<CgiResultXml> root(kHeadFields, &read);
    if (!XmlReplyReader::Read(body, "Gathermill", root))
        return -1;
    TakeHead(read);
    return 1;
}

void CgiResultXml::TakeHead(const CgiResultXml& read)
{
    std::memcpy(Version, read.Version, sizeof(Version));
    Result = read.Result;
    Errcode = read.Errcode;
    std::memcpy(Errmsg, read.Errmsg, sizeof(Errmsg));
}

int CgiResultXml::ParseDocRoot(const char* body)
{
    DocRootRead read;
    WorkableScope root(read);
    if (!XmlReplyReader::Read(body, "VkDocRoot", root))
        return -1;
    if (read.authPassed == 0) {
        Errcode = kErrcodeAuthRefused;
        return 1;
    }
    Result = (read.workable[0] == u'1' && read.workable[1] == 0) ? 1 : -1;
    return 1;
}

wxString CgiResultXml::VersionText() const
{
    return trevlo::FromUtf16(Version, sizeof(Version) / sizeof(Version[0]));
}

wxString CgiResultXml::ErrmsgText() const
{
    return trevlo::FromUtf16(Errmsg, sizeof(Errmsg) / sizeof(Errmsg[0]));
}
