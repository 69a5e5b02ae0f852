/*
 * Builds the 3.0 getConf and setConf requests and checks setConf's reply. getConf carries only the
 * fixed subfun, operation, session id, version and type, and goes out with the short tail. setConf
 * adds every field of its stored copy of the settings block in the NAS's order and goes out with
 * the keep-alive tail.
 */
#include "TrevloServer/Protocol30/ConfigurationCommands.h"

bool GetConfigurationCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("subfun", "conf").Fixed("operation", "getConf").SessionId(m_pNode->GetSessionId());
    q.Fixed("ver", "3.0").Fixed("type", "all");
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool SetConfigurationCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    // The request reads the copy taken at construction, so later changes to the caller's block do
    // not reach it.
    const tagV3SettingInfo& s = m_settings;
    CgiParams q;
    q.Fixed("subfun", "conf").Fixed("ver", "3.0").Fixed("operation", "setConf");
    q.Fixed("type", "all").SessionId(m_pNode->GetSessionId());
    q.Number("scheduleEnable", s.scheduleEnable);
    static constexpr const char* kRows[] = {"schedule0", "schedule1", "schedule2", "schedule3",
                                            "schedule4", "schedule5", "schedule6"};
    // The seven rows go out as schedule0 to schedule6, each taken as kScheduleRowUnits UTF-16
    // units of its row and converted by FromUtf16.
    for (int day = 0; day < 7; ++day)
        q.Text(kRows[day],
               trevlo::FromUtf16(s.ScheduleRow(day), tagV3SettingInfo::kScheduleRowUnits));
    // The folder and the share ratio are sent through GetRecordText as text fields, not as
    // numbers.
    q.Text("dlFolder", GetRecordText(s.dlFolder));
    q.Number("notifyEmail", s.notifyEmail).Number("notifyIM", s.notifyIM);
    q.Number("notifyDesktop", s.notifyDesktop);
    q.Text("btRatio", GetRecordText(s.btRatio));
    q.Number("dht", s.dht).Number("dhtPort", s.dhtPort);
    // The NAS's own order: the upper end of the port range first.
    q.Number("portTo", s.portTo).Number("portFrom", s.portFrom);
    q.Number("encrypt", s.encrypt).Number("btMaxNum", s.btMaxNum);
    q.Number("btMaxDownRate", s.btMaxDownRate).Number("btMaxUpRate", s.btMaxUpRate);
    q.Number("btMaxConn", s.btMaxConn).Number("btTorrentMaxConn", s.btTorrentMaxConn);
    q.Number("btTorrentMaxUp", s.btTorrentMaxUp).Number("btRatioTime", s.btRatioTime);
    q.Number("btUpnpPortForward", s.btUpnpPortForward);
    q.Number("httpEnable", s.httpEnable).Number("httpMaxNum", s.httpMaxNum);
    q.Number("httpMaxDownRate", s.httpMaxDownRate).Number("httpRetry", s.httpRetry);
    q.Number("ftpEnable", s.ftpEnable).Number("ftpMaxNum", s.ftpMaxNum);
    q.Number("ftpMaxDownRate", s.ftpMaxDownRate).Number("ftpRetry", s.ftpRetry);
    q.Number("rssEnable", s.rssEnable);
    // No period is one the NAS never gave (the GUI shows none chosen): the NAS keeps its own.
    if (s.rssCheckUpdateTime > 0)
        q.Number("rssCheckUpdateTime", s.rssCheckUpdateTime);
    q.Number("addonEnable", s.addonEnable).Number("btSearchEnable", s.btSearchEnable);
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::KeepAlive), request);
}

bool SetConfigurationCommand::ParseReply(BodyPieces body)
{
    // A command without a node fails instead of dereferencing null; otherwise the node's
    // CheckResult decides, which for CFunctionNodeBaseV30 is CheckV30Result.
    return m_pNode && m_pNode->CheckResult(body);
}
