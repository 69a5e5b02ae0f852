#pragma once
// The generic result reply of the NAS requests that change something: only the common head.
// Its second form reads the reply of the generation 3.0 request that enables the download
// service, whose root is "VkDocRoot".
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <cstdint>

class CgiResultXml : public VkXmlParserBase {
public:
    // Error code the second form sets when the NAS refused the login.
    static constexpr int32_t kErrcodeAuthRefused = 903;

    CgiResultXml() = default;

    // Root "Gathermill": "Version" as text, then "Result", "Errcode" and "Errmsg".
    int Parse(const XmlBody& body) override;
    // Root "VkDocRoot": "authPassed" 0 sets Errcode to kErrcodeAuthRefused and leaves Result as
    // it was; otherwise Result is 1 when func/ownContent/GMWorkable is exactly "1", else -1.
    virtual int ParseDocRoot(const char* body);

    wxString VersionText() const;
    wxString ErrmsgText() const;

    char16_t Version[256] = {};
    int32_t Result = 0; // 0 before a reply was read, 1 success, -1 failure
    int32_t Errcode = 0;
    char16_t Errmsg[256] = {};

protected:
    // The common head under the root: "Version" as text, "Result", "Errcode", "Errmsg".
    static const XmlField<CgiResultXml> kHeadFields[4];
    // The head of a reply read into another object.
    void TakeHead(const CgiResultXml& read);
};
