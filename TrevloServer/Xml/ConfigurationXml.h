#pragma once
// A NAS download service's configuration, read from the configuration reply of generations 0.0
// to 2.0 (and filled by the generation 3.0 settings reader), kept as fixed-layout blocks. The
// blocks travel byte for byte to the clients, so their layouts are a wire format: little-endian,
// every gap an explicit reserved member, texts UTF-16 terminated inside their field.
//
// Field names are the NAS's element names letter for letter ("Max_Runing_Limit" with one n);
// generation 3.0 fields carry the protocol 3.0 key names.
//
// How a node uses it: parse the body into a fresh local object (so missing elements keep the
// constructor's values, not the node's old ones); when the parse returned 1, ask
// HeadNodeResult for the verdict; on success copy the blocks into the node's object with
// TakeV1Block / TakeV2Blocks under the node lock. The node's own object is never parsed into.
#include "Common/SettingsBlocks.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <cstdint>

class ConfigurationXml : public VkXmlParserBase {
public:
    // Every block zero, except the generation 0.0-1.0 task limit, which is -1 ("not reported").
    ConfigurationXml();

    // The generation 2.0 reply: head with "Version", then the sections "Global", "BT" and
    // "HTTP_FTP" of "Configuration". A "Global" without "Schedule" or a "BT" without
    // "Port_Range" makes Result -1 (what was read before stays). 1 or -1 as the base says.
    int Parse(const XmlBody& body) override;
    // The generation 0.0-1.0 reply: head without "Version", then the flat "Configuration".
    virtual int ParseV1(const char* body);

    // The node's copies after a successful head (callers hold the node lock).
    void TakeV1Block(const ConfigurationXml& reply);
    void TakeV2Blocks(const ConfigurationXml& reply);

    // Texts of the blocks, for the node's share-folder field and its log lines.
    wxString V2BTDownloadFolder() const;
    wxString V2HttpDownloadFolder() const;
    wxString V3DownloadFolder() const;
    wxString ErrmsgText() const;

    float Version = 0.0f;
    int32_t Result = 0; // 0 before a reply was read, 1 success, -1 failure
    int32_t Errcode = 0;
    tagV1SettingInfo V1Setting{};
    tagV3GlobalSettingInfo V3Global{};
    uint8_t V3GlobalUnused[2] = {};
    tagV2GlobalSettingInfo V2Global{};
    tagV2BTSettingInfo V2BT{};
    tagV2HttpSettingInfo V2Http{};
    tagV2HttpSettingInfo V3Ftp{};
    tagV3RssSettingInfo V3Rss{};
    tagV3AddonSettingInfo V3Addon{};
    char16_t Errmsg[256] = {};
};
