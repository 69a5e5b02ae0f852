#include "tests/fakenas/LegacyService.h"

#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyTaskLists.h"

#include <openssl/evp.h>

namespace trevlo::fakenas {

namespace {

std::string Head(const std::string& version)
{
    return "<Version>" + XmlEscape(version) +
           "</Version><Result>success</Result><Errcode>0</Errcode><Errmsg></Errmsg>";
}

FakeReply Xml(const std::string& body) { return FakeReply::Text(body, "text/xml"); }

bool BasicOk(const LegacyService& s, const RecordedRequest& r)
{
    const std::string* auth = r.Header("Authorization");
    return auth && *auth == "Basic " + LegacyBasicToken(s);
}

bool SessionOk(const LegacyService& s, const RecordedRequest& r)
{
    return s.sessionValid && r.Param("sid") == s.sessionId;
}

bool IsV2(const LegacyService& s) { return s.version == "2.0"; }

FakeReply Cfg(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    std::string type = r.Param("type");
    if (type == "getdefshare")
        return ServeDefaultShare(nas, r);
    if (type == "getgmver") {
        if (s.version == "3.0")
            return FakeReply::Status(404);
        if (!IsV2(s) && !BasicOk(s, r))
            return FakeReply::Status(401);
        return Xml("<Gathermill>" + Head(s.version) + "</Gathermill>");
    }
    if (type == "get" && r.Param("section") == "System" && r.Param("field") == "Server Name") {
        if (IsV2(s) ? !SessionOk(s, r) : !BasicOk(s, r))
            return IsV2(s) ? Xml(FormatFailureXml(903, "session expired")) : FakeReply::Status(401);
        return Xml("<Gathermill>" + Head(s.version) + "<Field><Name>Server Name</Name><Value>" +
                   XmlEscape(s.name) + "</Value></Field></Gathermill>");
    }
    return Xml(FormatFailureXml(1, "unknown request"));
}

FakeReply Login(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    bool passed = r.Param("user") == s.user && r.Param("pwd") == Base64(s.password);
    if (!passed) {
        int retry = s.loginRetries > 0 ? 1 : 0;
        if (s.loginRetries > 0)
            --s.loginRetries;
        return Xml("<QDocRoot><authPassed>0</authPassed><errorValue>-1</errorValue>"
                   "<authMessageRet>" + std::to_string(retry) + "</authMessageRet></QDocRoot>");
    }
    s.sessionValid = true;
    return Xml("<QDocRoot><authPassed>1</authPassed><authSid>" + XmlEscape(s.sessionId) +
               "</authSid><isAdmin>" + (s.isAdmin ? "1" : "0") +
               "</isAdmin><errorValue>0</errorValue><authMessageRet>0</authMessageRet></QDocRoot>");
}

FakeReply V1Config(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    if (!BasicOk(s, r))
        return FakeReply::Status(401);
    return Xml("<Gathermill>" + Head(s.version) + "<Configuration><Enable>" +
               (s.serviceEnabled ? "true" : "false") +
               "</Enable><Max_Running>3</Max_Running><Port_Range><Port_Range_From>6881"
               "</Port_Range_From><Port_Range_To>6889</Port_Range_To></Port_Range>"
               "<Task_Max_Count>" + std::to_string(s.taskMaxCount) +
               "</Task_Max_Count></Configuration></Gathermill>");
}

FakeReply V2Config(FakeNas& nas, const RecordedRequest& r)
{
    auto& s = nas.State<LegacyService>();
    if (!SessionOk(s, r))
        return Xml(FormatFailureXml(903, "session expired"));
    return Xml("<Gathermill>" + Head(s.version) + "<Configuration><Global><Enabled>" +
               (s.serviceEnabled ? "TRUE" : "FALSE") +
               "</Enabled><Schedule><Type>0</Type></Schedule></Global><BT><Port_Range>"
               "<Port_Range_From>6881</Port_Range_From><Port_Range_To>6889</Port_Range_To>"
               "</Port_Range><Task_Max_Count>" + std::to_string(s.taskMaxCount) +
               "</Task_Max_Count><Download_Folder>" + XmlEscape(s.shareFolder) +
               "</Download_Folder></BT><HTTP_FTP><Task_Max_Count>3</Task_Max_Count>"
               "<Download_Folder>" + XmlEscape(s.shareFolder) +
               "</Download_Folder></HTTP_FTP></Configuration></Gathermill>");
}

} // namespace

std::string LegacyBasicToken(const LegacyService& service)
{
    return Base64(service.user + ":" + service.password);
}

void InstallLegacyService(FakeNas& nas)
{
    FakeNas* n = &nas;
    nas.Route("/cgi-bin/Pelnor/cfg.cgi", [n](const RecordedRequest& r) { return Cfg(*n, r); });
    nas.Route("/cgi-bin/authLogin.cgi", [n](const RecordedRequest& r) { return Login(*n, r); });
    nas.Route("/cgi-bin/Pelnor/DL_Config_bt.cgi",
              [n](const RecordedRequest& r) { return V1Config(*n, r); });
    nas.Route("/cgi-bin/Pelnor/GM_Config_bt.cgi",
              [n](const RecordedRequest& r) { return V2Config(*n, r); });
}

} // namespace trevlo::fakenas
