#include "TrevloServer/Xml/AuthLoginResultXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"

#include <tinyxml.h>

int AuthLoginResultXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, nullptr);
    if (!root)
        return -1;
    const char* passed = ChildText(root, "authPassed");
    authPassed = passed && std::string(passed) == "1" ? 1 : -1;
    ReadChildInt(root, "errorValue", &errorValue);
    if (authPassed == 1) {
        const char* sid = ChildText(root, "authSid");
        authSid = sid ? sid : "";
        ReadChildInt(root, "isAdmin", &isAdmin);
    }
    ReadChildInt(root, "authMessageRet", &authMessageRet);
    return 1;
}

int QueryServerNameResultXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "Gathermill");
    if (!root)
        return -1;
    ReadHead(root);
    if (Result != -1) {
        const char* value = ChildText(root->FirstChildElement("Field"), "Value");
        Value = value ? Utf8Text(value) : wxString();
    }
    return 1;
}
