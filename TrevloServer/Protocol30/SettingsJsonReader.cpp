// The download-service configuration reader.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <string>

using namespace json30;

namespace {

// A group is read when it is an object or missing; a missing one sets its defaults.
const Json::Value* Group(const Json::Value& document, const char* name, bool& readable)
{
    const Json::Value* group = Member(document, name);
    readable = IsObjectOrMissing(group);
    return group ? group : &Json::Value::nullSingleton();
}

void ReadGlobal(const Json::Value& g, tagV3GlobalSettingInfo& block)
{
    block.scheduleEnable = Flag(Integer(Member(g, "scheduleEnable")));
    for (int day = 0; day < 7; ++day) {
        char key[16];
        std::snprintf(key, sizeof(key), "schedule%d", day);
        // A full row of 24 hour digits fills its field without a terminator.
        CopyToUtf16FieldUnterminated(block.schedule[day], std::size(block.schedule[day]),
                                     Text(Member(g, key)));
    }
    block.notifyEmail = Flag(Integer(Member(g, "notifyEmail")));
    block.notifyIM = Flag(Integer(Member(g, "notifyIM")));
    block.notifyDesktop = Flag(Integer(Member(g, "notifyDesktop")));
    SetText(block.dlFolder, Member(g, "dlFolder"));
}

void ReadBT(const Json::Value& g, tagV2BTSettingInfo& block)
{
    block.DHT = Flag(IntegerTyped(Member(g, "dht")));
    block.DHT_Port = IntegerTyped(Member(g, "dhtPort"));
    block.Port_Range_From = IntegerTyped(Member(g, "portFrom"));
    block.Port_Range_To = IntegerTyped(Member(g, "portTo"));
    block.Protocol_Encryption = Flag(IntegerTyped(Member(g, "encrypt")));
    block.Task_Max_Count = IntegerTyped(Member(g, "btMaxNum"));
    block.Max_Download_Rate = IntegerTyped(Member(g, "btMaxDownRate"));
    block.Max_Upload_Rate = IntegerTyped(Member(g, "btMaxUpRate"));
    block.Desired_Ratio = TextFloat(Member(g, "btRatio"));
    block.Max_Connections = IntegerTyped(Member(g, "btMaxConn"));
    block.Torrent_Max_Connections = IntegerTyped(Member(g, "btTorrentMaxConn"));
    block.Torrent_Max_Uploads = IntegerTyped(Member(g, "btTorrentMaxUp"));
    block.UPnP_Port_Forward = IntegerTyped(Member(g, "btUpnpPortForward"));
    block.Max_Runing_Limit = IntegerTyped(Member(g, "btMaxRunningLimit"));
    block.btRatioTime = IntegerTyped(Member(g, "btRatioTime"));
}

// The HTTP and the FTP groups differ only in their keys' prefix.
void ReadHttpFtp(const Json::Value& g, const char* prefix, tagV2HttpSettingInfo& block)
{
    const std::string base(prefix);
    const auto Value = [&](const char* name) { return Member(g, base + name); };
    block.Task_Max_Count = Integer(Value("MaxNum"));
    block.Max_Download_Rate = Integer(Value("MaxDownRate"));
    block.Max_Runing_Limit = Integer(Value("MaxRunningLimit"));
    block.Enable = Flag(Integer(Value("Enable")));
    block.Retry = Integer(Value("Retry"));
}

bool Settings(const Json::Value& document, std::recursive_mutex& nodeLock,
              ConfigurationXml& configuration)
{
    if (!document.isObject())
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    bool readable = false;
    bool any = false;

    const Json::Value* g = Group(document, "global", readable);
    if (readable)
        ReadGlobal(*g, configuration.V3Global);
    any = any || readable;

    g = Group(document, "bt", readable);
    if (readable)
        ReadBT(*g, configuration.V2BT);
    any = any || readable;

    g = Group(document, "http", readable);
    if (readable)
        ReadHttpFtp(*g, "http", configuration.V2Http);
    any = any || readable;

    g = Group(document, "ftp", readable);
    if (readable)
        ReadHttpFtp(*g, "ftp", configuration.V3Ftp);
    any = any || readable;

    g = Group(document, "RSS", readable);
    if (readable) {
        configuration.V3Rss.rssEnable = Integer(Member(*g, "rssEnable"));
        configuration.V3Rss.rssCheckUpdateTime = Integer(Member(*g, "rssCheckUpdateTime"));
    }
    any = any || readable;

    g = Group(document, "addon", readable);
    if (readable) {
        configuration.V3Addon.addonEnable = Integer(Member(*g, "addonEnable"));
        configuration.V3Addon.btSearchEnable = Integer(Member(*g, "btSearchEnable"));
    }
    return any || readable;
}

} // namespace

bool ParseSettingsJson(const Json::Value& document, std::recursive_mutex& nodeLock,
                       ConfigurationXml& configuration)
{
    try {
        return Settings(document, nodeLock, configuration);
    } catch (const std::exception&) {
        return false;
    }
}
