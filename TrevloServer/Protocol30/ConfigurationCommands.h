#pragma once
// Reading and writing the download service's settings (protocol 3.0).
#include "Common/TaskRecords.h"
#include "TrevloServer/Protocol30/TrevloFunction.h"

// "getConf": the whole configuration, read by the settings reader given with ReadReplyInto
// (SettingsReading). A refusal with
// NAS error 903 gives result 5, with 907 result 8.
class GetConfigurationCommand : public TrevloFunction {
public:
    explicit GetConfigurationCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckResultWithCodes(body); }
};

// "setConf": every value of the settings block except the three running limits. The block's
// texts (schedule rows, folder, share ratio) are taken as the user gave them.
class SetConfigurationCommand : public TrevloFunction {
public:
    SetConfigurationCommand(CFunctionNodeBaseV30* node, const tagV3SettingInfo& settings)
        : TrevloFunction(node), m_settings(settings)
    {
    }
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override;

private:
    tagV3SettingInfo m_settings;
};
