/*
 * Fakes the NAS's download-service programs: the cfg.cgi queries and switch, the login, the
 * generation 3.0 application switch, and the 0.0-1.0 and 2.0 configuration programs, all working
 * on LegacyService state and, for some requests, on LegacyTaskLists, Protocol30Service and
 * LegacyRssAndFolders through FakeNas::State. The version field picks the behaviour: 3.0 answers
 * the old switch and generation query with 404, 2.0 checks the sid that Login hands out, and other
 * versions check HTTP Basic credentials built from the user and password. One table,
 * kSettingFields, seeds the default settings, lays out the configuration replies and decides which
 * parameters a write must carry and how each is checked and stored. RestartNas ends the session
 * and hands out a new id.
 */
#include "tests/fakenas/LegacyService.h"

#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace trevlo::fakenas {

namespace {

// The success head without an XML declaration, echoing the escaped generation.
std::string Head(const std::string& version)
{
    return "<Version>" + XmlEscape(version) +
           "</Version><Result>success</Result><Errcode>0</Errcode><Errmsg></Errmsg>";
}

FakeReply Xml(const std::string& body) { return FakeReply::Text(body, "text/xml"); }

// The expected token is rebuilt from the current user and password on each call, so a test that
// changes them changes the required header.
bool BasicOk(const LegacyService& s, const RecordedRequest& r)
{
    const std::string* auth = r.Header("Authorization");
    return auth && *auth == "Basic " + LegacyBasicToken(s);
}

// Both halves are needed: a sid equal to sessionId fails until Login has set sessionValid, and
// again after RestartNas clears it.
bool SessionOk(const LegacyService& s, const RecordedRequest& r)
{
    return s.sessionValid && r.Param("sid") == s.sessionId;
}

bool IsV2(const LegacyService& s) { return s.version == "2.0"; }

// Compares case-insensitively against an uppercase word: "true" and "True" match "TRUE", while
// "TRUE " fails on length; word itself must be uppercase.
bool IsWord(const std::string& text, const char* word)
{
    if (text.size() != std::strlen(word))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

FakeReply SetService(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    if (s.version == "3.0")
        return FakeReply::Status(404);
    // The 2.0 refusal is an XML failure with 903, while the older generations get a bare 401.
    if (IsV2(s) ? !SessionOk(s, r) : !BasicOk(s, r))
        return IsV2(s) ? Xml(FormatFailureXml(903, "session expired")) : FakeReply::Status(401);
    // Only the BTDownload Enable field can be set here; anything else gives Errcode 1.
    if (r.Param("section") != "BTDownload" || r.Param("field") != "Enable")
        return Xml(FormatFailureXml(1, "unknown request"));
    const std::string value = r.Param("value");
    if (!IsWord(value, "TRUE") && !IsWord(value, "FALSE"))
        return Xml(FormatFailureXml(2, "invalid value"));
    // Checked after the value, so a malformed value reports 2 even when enableErrcode is set.
    if (s.enableErrcode != 0)
        return Xml(FormatFailureXml(s.enableErrcode, "cannot change the service"));
    s.serviceEnabled = IsWord(value, "TRUE");
    return Xml("<Gathermill>" + Head(s.version) + "</Gathermill>");
}

// The generation 3.0 switch of the download service, through the NAS's application framework.
FakeReply EnableApp(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    // The login is checked against LegacyService's session, while the switch itself lives in
    // Protocol30Service.
    if (!SessionOk(s, r))
        return Xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VkDocRoot>\n"
                   "<authPassed>0</authPassed>\n</VkDocRoot>\n");
    auto& service = nas.State<Protocol30Service>();
    // A request for another application, or one that applies nothing, changes nothing.
    if (r.Param("subfunc") == "pelnor" && r.Param("apply") == "1" && !service.refuseEnabling)
        service.serviceEnabled = r.Param("chk_Pelnor") == "1";
    // The reply reports the current state, so a refused or unrelated request still shows whether
    // the service runs.
    return Xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VkDocRoot>\n"
               "<authPassed>1</authPassed>\n<func>\n<name>pelnor</name>\n<ownContent>\n"
               "<GMWorkable>" +
               std::string(service.serviceEnabled ? "1" : "0") +
               "</GMWorkable>\n</ownContent>\n</func>\n</VkDocRoot>\n");
}

FakeReply Cfg(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    std::string type = r.Param("type");
    // These two are handed on before any check here; they apply their own access rules from
    // LegacyRssAndFolders.
    if (type == "getdefshare")
        return ServeDefaultShare(nas, r);
    if (type == "getsharelist")
        return ServeShareList(nas, r);
    if (type == "getgmver") {
        if (s.version == "3.0")
            return FakeReply::Status(404);
        // 2.0 answers the generation query without a sid; older generations need the Basic header.
        if (!IsV2(s) && !BasicOk(s, r))
            return FakeReply::Status(401);
        return Xml("<Gathermill>" + Head(s.version) + "</Gathermill>");
    }
    if (type == "set")
        return SetService(nas, r);
    if (type == "get" && r.Param("section") == "System" && r.Param("field") == "Server Name") {
        if (IsV2(s) ? !SessionOk(s, r) : !BasicOk(s, r))
            return IsV2(s) ? Xml(FormatFailureXml(903, "session expired")) : FakeReply::Status(401);
        return Xml("<Gathermill>" + Head(s.version) + "<Field><Name>Server Name</Name><Value>" +
                   XmlEscape(s.name) + "</Value></Field></Gathermill>");
    }
    // Every other type, and a get of any other field, fails with Errcode 1.
    return Xml(FormatFailureXml(1, "unknown request"));
}

FakeReply Login(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    // The client sends the password Base64-encoded, so it is compared with the encoding of the
    // stored one.
    bool passed = r.Param("user") == s.user && r.Param("pwd") == Base64(s.password);
    if (!passed) {
        // authMessageRet is 1 while retries remain and counts them down: with loginRetries 2,
        // failures report 1, 1, then 0 from then on.
        int retry = s.loginRetries > 0 ? 1 : 0;
        if (s.loginRetries > 0)
            --s.loginRetries;
        return Xml("<QDocRoot><authPassed>0</authPassed><errorValue>-1</errorValue>"
                   "<authMessageRet>" +
                   std::to_string(retry) + "</authMessageRet></QDocRoot>");
    }
    // The sid handed out is the fixed sessionId; logging in only makes it valid.
    s.sessionValid = true;
    return Xml("<QDocRoot><authPassed>1</authPassed><authSid>" + XmlEscape(s.sessionId) +
               "</authSid><isAdmin>" + (s.isAdmin ? "1" : "0") +
               "</isAdmin><errorValue>0</errorValue><authMessageRet>0</authMessageRet></QDocRoot>");
}

// ----- the download-service configuration

enum class Kind {
    Number, // a decimal integer, stored as sent
    Flag,   // a decimal integer, stored "TRUE" for any value but 0
    Ratio,  // a decimal number ("1.50"), stored as sent
    Text,   // any text (folders)
};

struct SettingField {
    const char* section; // "Configuration" (0.0-1.0), "Global", "BT", "HTTP_FTP" (2.0)
    const char* group;   // the child element the value sits in, or empty
    const char* element;
    // The "todo=set" parameter that writes it (null: the NAS's own value), and for
    // "Configuration" the generations whose write carries it.
    const char* parameter;
    Kind kind;
    const char* generations;
    // The value DefaultLegacySettings stores for the field before any write.
    const char* initial;
};

// Space-separated generation lists, matched word by word by ForGeneration.
constexpr const char kAll[] = "0.0 0.5 1.0";
constexpr const char kPorts[] = "0.0 1.0";

// In the order the replies list them.
const SettingField kSettingFields[] = {
    {"Configuration", "", "Max_Running", "maxnum", Kind::Number, kAll, "3"},
    {"Configuration", "", "Overwrite_List", "overwritelist", Kind::Flag, "1.0", "FALSE"},
    {"Configuration", "", "Max_Download_Rate", "maxdownrate", Kind::Number, kAll, "0"},
    {"Configuration", "", "Max_Upload_Rate", "maxuprate", Kind::Number, kAll, "0"},
    {"Configuration", "", "SHARETIME", "sharetime", Kind::Number, "0.5", "0"},
    {"Configuration", "Port_Range", "Port_Range_From", "portfrom", Kind::Number, kPorts, "6881"},
    {"Configuration", "Port_Range", "Port_Range_To", "portto", Kind::Number, kPorts, "6889"},
    {"Configuration", "", "UPnP_Port_Forward", "upnpportforward", Kind::Flag, kAll, "FALSE"},
    {"Configuration", "", "Protocol_Encryption", "encrypt", Kind::Flag, "1.0", "FALSE"},
    {"Configuration", "", "Download_Type", "schedule", Kind::Number, "1.0", "1"},
    {"Configuration", "Schedule", "S1", "s1", Kind::Flag, "1.0", "FALSE"},
    {"Configuration", "Schedule", "S2", "s2", Kind::Flag, "1.0", "FALSE"},
    {"Configuration", "Schedule", "S1_Start_Hour", "s1_start_hr", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S1_Start_Min", "s1_start_min", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S1_End_Hour", "s1_end_hr", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S1_End_Min", "s1_end_min", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S2_Start_Hour", "s2_start_hr", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S2_Start_Min", "s2_start_min", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S2_End_Hour", "s2_end_hr", Kind::Number, "1.0", "0"},
    {"Configuration", "Schedule", "S2_End_Min", "s2_end_min", Kind::Number, "1.0", "0"},
    {"Configuration", "", "Task_Max_Count", nullptr, Kind::Number, kAll, "5"},

    {"Global", "Schedule", "Type", "schedule", Kind::Number, "", "0"},
    {"Global", "Schedule", "S1", "s1", Kind::Flag, "", "FALSE"},
    {"Global", "Schedule", "S2", "s2", Kind::Flag, "", "FALSE"},
    {"Global", "Schedule", "S1_Start_Hour", "s1_start_hr", Kind::Number, "", "0"},
    {"Global", "Schedule", "S1_Start_Min", "s1_start_min", Kind::Number, "", "0"},
    {"Global", "Schedule", "S1_End_Hour", "s1_end_hr", Kind::Number, "", "0"},
    {"Global", "Schedule", "S1_End_Min", "s1_end_min", Kind::Number, "", "0"},
    {"Global", "Schedule", "S2_Start_Hour", "s2_start_hr", Kind::Number, "", "0"},
    {"Global", "Schedule", "S2_Start_Min", "s2_start_min", Kind::Number, "", "0"},
    {"Global", "Schedule", "S2_End_Hour", "s2_end_hr", Kind::Number, "", "0"},
    {"Global", "Schedule", "S2_End_Min", "s2_end_min", Kind::Number, "", "0"},

    {"BT", "", "DHT", "dht", Kind::Flag, "", "TRUE"},
    {"BT", "", "DHT_Port", "dht_port", Kind::Number, "", "6881"},
    {"BT", "Port_Range", "Port_Range_From", "portfrom", Kind::Number, "", "6881"},
    {"BT", "Port_Range", "Port_Range_To", "portto", Kind::Number, "", "6889"},
    {"BT", "", "Protocol_Encryption", "encrypt", Kind::Flag, "", "FALSE"},
    {"BT", "", "Task_Max_Count", "maxnum", Kind::Number, "", "5"},
    {"BT", "", "Max_Download_Rate", "maxdownrate", Kind::Number, "", "0"},
    {"BT", "", "Max_Upload_Rate", "maxuprate", Kind::Number, "", "0"},
    {"BT", "", "Desired_Ratio", "ratio", Kind::Ratio, "", "1.50"},
    {"BT", "", "Max_Connections", "maxconn", Kind::Number, "", "100"},
    {"BT", "", "Torrent_Max_Connections", "torrentmaxconn", Kind::Number, "", "50"},
    {"BT", "", "Torrent_Max_Uploads", "torrentmaxup", Kind::Number, "", "4"},
    {"BT", "", "UPnP_Port_Forward", "upnpportforward", Kind::Number, "", "0"},
    // A NAS's folders are among its shares (LegacyRssAndFolders).
    {"BT", "", "Download_Folder", "dl_folder", Kind::Text, "", "Download"},
    {"BT", "", "Move_Completed_Task", "movefile", Kind::Flag, "", "FALSE"},
    {"BT", "", "Move_Completed_Task_Folder", "movefilefolder", Kind::Text, "", "Download"},
    // The torrent store and auto-load folders are sent empty by clients; the NAS keeps its own.
    {"BT", "", "Store_Torrent_Files", nullptr, Kind::Flag, "", "FALSE"},
    {"BT", "", "Store_Torrent_Files_Folder", nullptr, Kind::Text, "", ""},
    {"BT", "", "Auto_Load_Torrent", nullptr, Kind::Flag, "", "FALSE"},
    {"BT", "", "Auto_Load_Torrent_Folder", nullptr, Kind::Text, "", ""},
    {"BT", "", "Torrent_Upload_Rate", "torrentuploadrate", Kind::Number, "", "0"},
    {"BT", "", "Max_Runing_Limit", nullptr, Kind::Number, "", "10"},

    {"HTTP_FTP", "", "Task_Max_Count", "maxnum", Kind::Number, "", "3"},
    {"HTTP_FTP", "", "Max_Download_Rate", "maxdownrate", Kind::Number, "", "0"},
    {"HTTP_FTP", "", "Download_Folder", "dl_folder", Kind::Text, "", "Download"},
    {"HTTP_FTP", "", "Move_Completed_Task", "movefile", Kind::Flag, "", "FALSE"},
    {"HTTP_FTP", "", "Move_Completed_Task_Folder", "movefilefolder", Kind::Text, "", "Download"},
    {"HTTP_FTP", "", "Max_Runing_Limit", nullptr, Kind::Number, "", "10"},
};

// The group is not part of the key: the BT port start is kept as "BT/Port_Range_From".
std::string Key(const SettingField& f) { return std::string(f.section) + "/" + f.element; }

// A generation named in a field's list of generations.
bool ForGeneration(const SettingField& f, const std::string& version)
{
    // Padding both sides with spaces matches whole entries only: "1.0" finds " 1.0 " in " 0.0 0.5
    // 1.0 ", and "0" finds nothing; the empty lists of the 2.0 sections match no version.
    const std::string list = std::string(" ") + f.generations + " ";
    return list.find(" " + version + " ") != std::string::npos;
}

// An optional sign and digits (and, for a ratio, one full stop with digits after it).
bool IsNumber(const std::string& text, bool fraction)
{
    // Traces: "+12" passes, "1.50" passes as a ratio, "1." and ".5" fail for missing digits, "12a"
    // fails at the end, and eleven digits before the stop fail.
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digitsFrom || i > digitsFrom + 10)
        return false;
    if (fraction && i < text.size() && text[i] == '.') {
        const size_t from = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == from)
            return false;
    }
    return i == text.size();
}

// The value a field keeps for what a write sent; false when the NAS does not take it.
bool Accept(const SettingField& f, const std::string& sent, std::string& kept)
{
    // kept is set even when the value is rejected; SetSection discards it then.
    switch (f.kind) {
    case Kind::Text: kept = sent; return true;
    case Kind::Ratio: kept = sent; return IsNumber(sent, true);
    case Kind::Number: kept = sent; return IsNumber(sent, false);
    case Kind::Flag:
        if (!IsNumber(sent, false))
            return false;
        // Any value made of signs and zeros is off: "+0" and "-00" store "FALSE", "7" stores
        // "TRUE".
        kept = sent.find_first_not_of("+-0") == std::string::npos ? "FALSE" : "TRUE";
        return true;
    }
    // Reached only by a value outside the listed kinds.
    return false;
}

std::string Setting(const LegacyService& s, const SettingField& f)
{
    // A key missing from settings reads as empty text.
    auto it = s.settings.find(Key(f));
    return it == s.settings.end() ? std::string() : it->second;
}

// The elements of one section, each group's fields inside their group element.
std::string SectionXml(const LegacyService& s, const char* section)
{
    std::string out;
    std::map<std::string, std::string> groups;
    std::vector<std::string> groupOrder;
    for (const SettingField& f : kSettingFields) {
        if (std::strcmp(f.section, section) != 0)
            continue;
        std::string element;
        element.append("<").append(f.element).append(">");
        element.append(XmlEscape(Setting(s, f))).append("</").append(f.element).append(">");
        if (!*f.group) {
            out += element;
            continue;
        }
        if (!groups.count(f.group))
            groupOrder.push_back(f.group);
        groups[f.group] += element;
    }
    for (const std::string& group : groupOrder)
        out += "<" + group + ">" + groups[group] + "</" + group + ">";
    return out;
}

FakeReply V1Get(FakeNas& nas)
{
    auto& s = nas.State<LegacyService>();
    const auto& lists = nas.State<LegacyTaskLists>();
    // The counts come from the task lists: 2 running, 1 paused and 3 finished give a Total_Job of
    // 6.
    const size_t run = lists.run.size(), pause = lists.pause.size(), finish = lists.finish.size();
    // The old generations write the switch in lowercase, unlike the 2.0 "TRUE"/"FALSE".
    return Xml("<Gathermill>" + Head(s.version) + "<Configuration><Enable>" +
               (s.serviceEnabled ? "true" : "false") + "</Enable><Total_Job>" +
               std::to_string(run + pause + finish) + "</Total_Job><Run_List_Job>" +
               std::to_string(run) + "</Run_List_Job><Pause_List_Job>" + std::to_string(pause) +
               "</Pause_List_Job><Finish_List_Job>" + std::to_string(finish) +
               "</Finish_List_Job>" + SectionXml(s, "Configuration") +
               "</Configuration></Gathermill>");
}

FakeReply Written(const LegacyService& s)
{
    return Xml("<Gathermill>" + Head(s.version) + "</Gathermill>");
}

// Writes the fields of one section (and, for 0.0-1.0, of the NAS's generation): every one must
// be in the request and acceptable, else nothing changes.
FakeReply SetSection(LegacyService& s, const RecordedRequest& r, const char* section)
{
    // Checked before any parameter, so a set configured to fail does so even with bad values.
    if (s.settingsErrcode != 0)
        return Xml(FormatFailureXml(s.settingsErrcode, "cannot change the settings"));
    // Writes go to a copy that replaces the settings only after every field is accepted.
    std::map<std::string, std::string> next = s.settings;
    const bool legacy = std::strcmp(section, "Configuration") == 0;
    for (const SettingField& f : kSettingFields) {
        // Fields the NAS keeps for itself have no parameter and are skipped; for "Configuration",
        // so are fields of other generations, and 1.0 alone must send Overwrite_List.
        if (std::strcmp(f.section, section) != 0 || !f.parameter ||
            (legacy && !ForGeneration(f, s.version)))
            continue;
        std::string kept;
        // A missing or rejected parameter fails with Errcode 2 naming it, and nothing is kept.
        if (!r.HasParam(f.parameter) || !Accept(f, r.Param(f.parameter), kept))
            return Xml(FormatFailureXml(2, std::string("invalid value of ") + f.parameter));
        next[Key(f)] = kept;
    }
    s.settings = std::move(next);
    return Written(s);
}

FakeReply V1Config(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    if (!BasicOk(s, r))
        return FakeReply::Status(401);
    const std::string todo = r.Param("todo");
    // Reading works for any generation with the Basic header; writing and reset are limited below.
    if (todo == "get")
        return V1Get(nas);
    // Only a service of these generations takes its settings here.
    if (s.version != "0.0" && s.version != "0.5" && s.version != "1.0")
        return Xml(FormatFailureXml(1, "unknown request"));
    if (todo == "set")
        return SetSection(s, r, "Configuration");
    // A reset only counts a restart; the settings stay as they were.
    if (todo == "reset") {
        if (s.settingsErrcode != 0)
            return Xml(FormatFailureXml(s.settingsErrcode, "cannot reset the service"));
        ++s.serviceRestarts;
        return Written(s);
    }
    return Xml(FormatFailureXml(1, "unknown request"));
}

FakeReply V2Config(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    // Only the session is checked here; the generation is not.
    if (!SessionOk(s, r))
        return Xml(FormatFailureXml(903, "session expired"));
    const std::string todo = r.Param("todo");
    if (todo == "set") {
        const std::string type = r.Param("type");
        if (type == "global")
            return SetSection(s, r, "Global");
        if (type == "bt")
            return SetSection(s, r, "BT");
        if (type == "http_ftp")
            return SetSection(s, r, "HTTP_FTP");
        return Xml(FormatFailureXml(2, "unknown section"));
    }
    if (todo != "get")
        return Xml(FormatFailureXml(1, "unknown request"));
    return Xml("<Gathermill>" + Head(s.version) + "<Configuration><Global><Enabled>" +
               (s.serviceEnabled ? "TRUE" : "FALSE") + "</Enabled>" + SectionXml(s, "Global") +
               "</Global><BT>" + SectionXml(s, "BT") + "</BT><HTTP_FTP>" +
               SectionXml(s, "HTTP_FTP") + "</HTTP_FTP></Configuration></Gathermill>");
}

} // namespace

// Each new state starts from the table's initial values.
LegacyService::LegacyService() : settings(DefaultLegacySettings()) {}

std::map<std::string, std::string> DefaultLegacySettings()
{
    std::map<std::string, std::string> out;
    for (const SettingField& f : kSettingFields)
        out[Key(f)] = f.initial;
    return out;
}

// Ends the current session and issues a new id, "SID-R1" after the first restart, so clients must
// log in again.
void RestartNas(FakeNas& nas)
{
    LegacyService& service = nas.State<LegacyService>();
    const std::string old = service.sessionId;
    service.sessionValid = false;
    service.sessionId = "SID-R" + std::to_string(++service.restarts);
    // A module's session id is moved to the new id only when it was the old one and that one was
    // not empty; a module checking another id, or none, keeps its own.
    for (std::string* checked :
         {&nas.State<LegacyTaskLists>().sessionId, &nas.State<LegacyRssAndFolders>().sessionId,
          &nas.State<LegacySiteAccounts>().sessionId})
        if (*checked == old && !old.empty())
            *checked = service.sessionId;
    // The 3.0 session is dropped outright rather than carried over.
    nas.State<Protocol30Service>().sessionId.clear();
}

// The credential form of HTTP Basic, Base64 of "user:password".
std::string LegacyBasicToken(const LegacyService& service)
{
    return Base64(service.user + ":" + service.password);
}

void InstallLegacyService(FakeNas& nas)
{
    // The handlers keep this pointer and read the NAS's state through it on every request.
    FakeNas* n = &nas;
    nas.Route("/cgi-bin/Pelnor/cfg.cgi", [n](const RecordedRequest& r) { return Cfg(*n, r); });
    nas.Route("/cgi-bin/authLogin.cgi", [n](const RecordedRequest& r) { return Login(*n, r); });
    nas.Route("/cgi-bin/application/appRequest.cgi",
              [n](const RecordedRequest& r) { return EnableApp(*n, r); });
    nas.Route("/cgi-bin/Pelnor/DL_Config_bt.cgi",
              [n](const RecordedRequest& r) { return V1Config(*n, r); });
    nas.Route("/cgi-bin/Pelnor/GM_Config_bt.cgi",
              [n](const RecordedRequest& r) { return V2Config(*n, r); });
}

} // namespace trevlo::fakenas
