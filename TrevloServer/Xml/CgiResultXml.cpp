#include "TrevloServer/Xml/CgiResultXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <cstring>

int CgiResultXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "Gathermill");
    if (!root)
        return -1;
    ReadHead(root);
    return 1;
}

void CgiResultXml::ReadHead(const TiXmlElement* root)
{
    ReadChildText(root, "Version", Version);
    ReadChildResult(root, &Result);
    ReadChildInt(root, "Errcode", &Errcode);
    ReadChildText(root, "Errmsg", Errmsg);
}

int CgiResultXml::ParseDocRoot(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "VkDocRoot");
    if (!root)
        return -1;

    int32_t authPassed = 1; // a reply without the element counts as logged in
    ReadChildInt(root, "authPassed", &authPassed);
    if (authPassed == 0) {
        Errcode = kErrcodeAuthRefused;
        return 1;
    }

    char16_t workable[32] = {};
    const TiXmlElement* func = root->FirstChildElement("func");
    const TiXmlElement* content = func ? func->FirstChildElement("ownContent") : nullptr;
    if (content)
        ReadChildText(content, "GMWorkable", workable);
    Result = (workable[0] == u'1' && workable[1] == 0) ? 1 : -1;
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
