#pragma once
// The reply of the generation 2.0 login ("/cgi-bin/authLogin.cgi"). Its root is the document's
// first element, whatever its name.
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <string>

class AuthLoginResultXml : public VkXmlParserBase {
public:
    // 1 for any well-formed document, -1 otherwise.
    int Parse(const XmlBody& body) override;

    int32_t authPassed = -1; // 1 when "authPassed" is "1"
    int32_t errorValue = 0;
    std::string authSid; // UTF-8, read only when passed; a secret
    int32_t isAdmin = 0; // read only when passed
    int32_t authMessageRet = 0;
};

// The reply of the NAS name query: the common head, then Field/Value when the head succeeded.
class QueryServerNameResultXml : public CgiResultXml {
public:
    int Parse(const XmlBody& body) override;

    wxString Value;
};
