// The download-service configuration reader.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <string>

using namespace json30;

namespace {

// The groups in the order of SettingsReading's slots, and the members each is read from.
constexpr std::string_view kGroupNames[] = {"global", "bt", "http", "ftp", "RSS", "addon"};
// The enumerators index both kGroupNames and the reading's slots, so their order has to match
// kGroupNames.
enum Group { kGlobal, kBT, kHttp, kFtp, kRss, kAddon };

// The default branch serves kAddon and any index past it.
RootMembers GroupMembers(int group)
{
    switch (group) {
    case kGlobal:
        return {"scheduleEnable", "schedule0", "schedule1",     "schedule2",
                "schedule3",      "schedule4", "schedule5",     "schedule6",
                "notifyEmail",    "notifyIM",  "notifyDesktop", "dlFolder"};
    case kBT:
        return {"dht",
                "dhtPort",
                "portFrom",
                "portTo",
                "encrypt",
                "btMaxNum",
                "btMaxDownRate",
                "btMaxUpRate",
                "btRatio",
                "btMaxConn",
                "btTorrentMaxConn",
                "btTorrentMaxUp",
                "btUpnpPortForward",
                "btMaxRunningLimit",
                "btRatioTime"};
    case kHttp:
        return {"httpMaxNum", "httpMaxDownRate", "httpMaxRunningLimit", "httpEnable", "httpRetry"};
    case kFtp:
        return {"ftpMaxNum", "ftpMaxDownRate", "ftpMaxRunningLimit", "ftpEnable", "ftpRetry"};
    case kRss: return {"rssEnable", "rssCheckUpdateTime"};
    default: return {"addonEnable", "btSearchEnable"};
    }
}

void ReadGlobal(const RootMembers& g, tagV3GlobalSettingInfo& block)
{
    block.scheduleEnable = Flag(Integer(g.Get("scheduleEnable")));
    for (int day = 0; day < 7; ++day) {
        char key[16];
        // The keys "schedule0" to "schedule6" match the names GroupMembers lists for the global
        // group.
        std::snprintf(key, sizeof(key), "schedule%d", day);
        // A full row of 24 hour digits fills its field without a terminator.
        CopyToUtf16FieldUnterminated(block.schedule[day], std::size(block.schedule[day]),
                                     Text(g.Get(key)));
    }
    block.notifyEmail = Flag(Integer(g.Get("notifyEmail")));
    block.notifyIM = Flag(Integer(g.Get("notifyIM")));
    block.notifyDesktop = Flag(Integer(g.Get("notifyDesktop")));
    SetText(block.dlFolder, g.Get("dlFolder"));
}

void ReadBT(const RootMembers& g, tagV2BTSettingInfo& block)
{
    block.DHT = Flag(IntegerTyped(g.Get("dht")));
    block.DHT_Port = IntegerTyped(g.Get("dhtPort"));
    block.Port_Range_From = IntegerTyped(g.Get("portFrom"));
    block.Port_Range_To = IntegerTyped(g.Get("portTo"));
    block.Protocol_Encryption = Flag(IntegerTyped(g.Get("encrypt")));
    block.Task_Max_Count = IntegerTyped(g.Get("btMaxNum"));
    block.Max_Download_Rate = IntegerTyped(g.Get("btMaxDownRate"));
    block.Max_Upload_Rate = IntegerTyped(g.Get("btMaxUpRate"));
    // The ratio is the only value in the group read as a float.
    block.Desired_Ratio = TextFloat(g.Get("btRatio"));
    block.Max_Connections = IntegerTyped(g.Get("btMaxConn"));
    block.Torrent_Max_Connections = IntegerTyped(g.Get("btTorrentMaxConn"));
    block.Torrent_Max_Uploads = IntegerTyped(g.Get("btTorrentMaxUp"));
    block.UPnP_Port_Forward = IntegerTyped(g.Get("btUpnpPortForward"));
    block.Max_Runing_Limit = IntegerTyped(g.Get("btMaxRunningLimit"));
    block.btRatioTime = IntegerTyped(g.Get("btRatioTime"));
}

// The HTTP and the FTP groups differ only in their keys' prefix.
void ReadHttpFtp(const RootMembers& g, const char* prefix, tagV2HttpSettingInfo& block)
{
    const std::string base(prefix);
    // The prefix and the name are joined into the key: "http" and "MaxNum" give "httpMaxNum".
    const auto Value = [&](const char* name) { return g.Get(base + name); };
    block.Task_Max_Count = Integer(Value("MaxNum"));
    block.Max_Download_Rate = Integer(Value("MaxDownRate"));
    block.Max_Runing_Limit = Integer(Value("MaxRunningLimit"));
    block.Enable = Flag(Integer(Value("Enable")));
    block.Retry = Integer(Value("Retry"));
}

void Store(const SettingsReading& reading, ConfigurationXml& configuration)
{
    // Groups are written only when readable. A group absent from the reply stays readable with
    // empty members, as set at the root, and so is written like a null group.
    if (reading.Readable(kGlobal))
        ReadGlobal(reading.Members(kGlobal), configuration.V3Global);
    if (reading.Readable(kBT))
        ReadBT(reading.Members(kBT), configuration.V2BT);
    if (reading.Readable(kHttp))
        ReadHttpFtp(reading.Members(kHttp), "http", configuration.V2Http);
    // The FTP values go into V3Ftp, while the HTTP values go into V2Http; both are filled through
    // the same routine.
    if (reading.Readable(kFtp))
        ReadHttpFtp(reading.Members(kFtp), "ftp", configuration.V3Ftp);
    if (reading.Readable(kRss)) {
        const RootMembers& g = reading.Members(kRss);
        configuration.V3Rss.rssEnable = Integer(g.Get("rssEnable"));
        configuration.V3Rss.rssCheckUpdateTime = Integer(g.Get("rssCheckUpdateTime"));
    }
    if (reading.Readable(kAddon)) {
        const RootMembers& g = reading.Members(kAddon);
        configuration.V3Addon.addonEnable = Integer(g.Get("addonEnable"));
        configuration.V3Addon.btSearchEnable = Integer(g.Get("btSearchEnable"));
    }
}

} // namespace

// One member list is kept per group, and its index is the group's enumerator.
SettingsReading::SettingsReading()
{
    for (int i = 0; i < kGroupCount; ++i)
        m_groups.push_back(GroupMembers(i));
}

bool SettingsReading::Value(int depth, std::string_view key, const Scalar& value)
{
    if (depth == 0) {
        // A reply of its own: every group missing until it comes.
        m_object = value.kind == Scalar::Kind::Object;
        // -1 means no group is open, so depth-2 members are ignored.
        m_current = -1;
        for (int i = 0; i < kGroupCount; ++i) {
            m_readable[static_cast<size_t>(i)] = true;
            m_groups[static_cast<size_t>(i)].Clear();
        }
    } else if (depth == 1) {
        m_current = -1;
        // A root member matching no group name leaves m_current at -1, so its members are skipped.
        for (int i = 0; i < kGroupCount; ++i)
            if (key == kGroupNames[i]) {
                // A group given twice counts with its last value, as a whole.
                const size_t g = static_cast<size_t>(i);
                m_groups[g].Clear();
                // A null group sets its defaults; one of another type leaves its fields.
                m_readable[g] =
                    value.kind == Scalar::Kind::Object || value.kind == Scalar::Kind::Null;
                if (value.kind == Scalar::Kind::Object)
                    m_current = i;
            }
    } else if (depth == 2 && m_current >= 0) {
        // Only direct members of the open group are taken; anything nested deeper is ignored.
        m_groups[static_cast<size_t>(m_current)].Take(key, value);
    }
    return true;
}

bool SettingsReading::End(int depth)
{
    // Closing any root member closes the group.
    if (depth == 1)
        m_current = -1;
    return true;
}

bool StoreSettings(const SettingsReading& reading, std::recursive_mutex& nodeLock,
                   ConfigurationXml& configuration)
{
    // A root that is not an object leaves the configuration untouched.
    if (!reading.IsObject())
        return false;
    try {
        // Parsing is already done, so the lock covers only the copy into the configuration.
        std::lock_guard<std::recursive_mutex> lock(nodeLock);
        Store(reading, configuration);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSettingsJson(std::string_view body, std::recursive_mutex& nodeLock,
                       ConfigurationXml& configuration)
{
    SettingsReading reading;
    // The body is read in full first, so a reply that fails to parse never takes the lock or
    // changes the configuration.
    return ReadJsonStream(body, reading) && StoreSettings(reading, nodeLock, configuration);
}
