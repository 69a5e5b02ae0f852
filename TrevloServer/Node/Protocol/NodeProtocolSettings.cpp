// The download service's settings: reading them for a client and writing them, in the form of
// each generation. Generations 0.0 to 1.0 take one query with every value, 2.0 one query per
// section, 3.0 one command with the client's whole settings block.
//
// Whatever a client typed goes into a query percent-encoded, and numbers are formatted from
// integers, so no value can add a parameter to the request. A write counts only when the NAS
// confirmed it: an empty or unreadable reply is a failure, not a silent success.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/ConfigurationCommands.h"
#include "TrevloServer/Transport/CgiParams.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace {

// A number the client typed: its leading integer ("25 x" is 25, no digits is 0).
int32_t TypedNumber(const wxString& text)
{
    return VkXmlParserBase::LeadingInt32(CStringToUtf8(text).c_str());
}

// A value the client sent as u32; the NAS reads it as signed (4294967295 is -1).
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

// The share ratio the client typed, as the NAS takes it: the leading decimal number written
// with two decimals and a full stop whatever the locale ("1.5" is "1.50", no number is "0.00").
std::string RatioText(const wxString& text)
{
    const double ratio = VkXmlParserBase::LeadingFloat(CStringToUtf8(text).c_str());
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, ratio, std::chars_format::fixed, 2);
    if (error != std::errc())
        return "0.00";
    return std::string(buffer, end);
}

LegacyRequest SettingsRequest(const char* opName, const char* cgi, LegacyRequest::Auth auth,
                              std::string query)
{
    LegacyRequest request;
    request.opName = opName;
    request.cgi = cgi;
    request.query = std::move(query);
    request.auth = auth;
    // The 2.0 writes log the not-OK status with one blank after the colon, the older ones two.
    request.twoBlanksBeforeStatus = auth == LegacyRequest::Auth::Basic;
    return request;
}

void AddSchedule(CgiParams& q, const ScheduleSetting& s, bool periodsFirst)
{
    q.Number("schedule", Signed(s.schedule)).Number("s1", Signed(s.s1));
    // Generations 0.0 to 1.0 name both periods before their times.
    if (periodsFirst)
        q.Number("s2", Signed(s.s2));
    q.Number("s1_start_hr", Signed(s.s1StartHour)).Number("s1_start_min", Signed(s.s1StartMin));
    q.Number("s1_end_hr", Signed(s.s1EndHour)).Number("s1_end_min", Signed(s.s1EndMin));
    if (!periodsFirst)
        q.Number("s2", Signed(s.s2));
    q.Number("s2_start_hr", Signed(s.s2StartHour)).Number("s2_start_min", Signed(s.s2StartMin));
    q.Number("s2_end_hr", Signed(s.s2EndHour)).Number("s2_end_min", Signed(s.s2EndMin));
}

// The end of a settings read: an answer that could not be read leaves the old settings, which
// are not what the NAS has now.
int SettingsRead(CNodeRequests& requests, int result, bool stored)
{
    if (result == NODE_RESULT_OK && !stored) {
        requests.LogLine("CSvrNodeBase::QuerySettings: No readable reply");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return result;
}

constexpr const char kV1Cgi[] = "DL_Config_bt.cgi";
constexpr const char kV2Cgi[] = "GM_Config_bt.cgi";

} // namespace

int CNodeProtocolLegacy::QuerySettings(std::vector<uint8_t>& block, int* errCode)
{
    block.clear();
    bool stored = false;
    const int result = QueryConfiguration(errCode, &stored);
    {
        // The poll cycle may be refilling the record right now.
        const auto caches = m_state.Locked();
        static_assert(sizeof(caches.Configuration().V1Setting) == 96);
        block.resize(sizeof(caches.Configuration().V1Setting));
        std::memcpy(block.data(), &caches.Configuration().V1Setting, block.size());
    }
    return SettingsRead(m_requests, result, stored);
}

int CNodeProtocolV20::QuerySettings(std::vector<uint8_t>& block, int* errCode)
{
    block.clear();
    bool stored = false;
    const int result = QueryConfiguration(errCode, &stored);
    return SettingsRead(m_requests, result, stored);
}

int CNodeProtocolLegacy::SetV0Settings(const wxString& maxNum, const wxString& maxDownRate,
                                       const wxString& maxUpRate, const wxString& portFrom,
                                       const wxString& portTo, uint32_t upnpPortForward,
                                       int* errCode)
{
    const char* opName = "CSvrNodeBase::SetV0Settings";
    if (m_state.Generation() != NasGeneration::V00)
        return VersionFailed(opName);
    CgiParams q;
    q.Fixed("todo", "set");
    q.Number("maxnum", TypedNumber(maxNum)).Number("maxdownrate", TypedNumber(maxDownRate));
    q.Number("maxuprate", TypedNumber(maxUpRate)).Number("portfrom", TypedNumber(portFrom));
    q.Number("portto", TypedNumber(portTo)).Number("upnpportforward", Signed(upnpPortForward));
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV1Cgi, LegacyRequest::Auth::Basic, q.Join()), errCode);
}

int CNodeProtocolLegacy::SetV05Settings(const wxString& maxNum, const wxString& maxDownRate,
                                        const wxString& maxUpRate, const wxString& shareTime,
                                        uint32_t upnpPortForward, int* errCode)
{
    const char* opName = "CSvrNodeBase::SetV0.5Settings";
    if (m_state.Generation() != NasGeneration::V05)
        return VersionFailed(opName);
    CgiParams q;
    q.Fixed("todo", "set");
    q.Number("maxnum", TypedNumber(maxNum)).Number("maxdownrate", TypedNumber(maxDownRate));
    q.Number("maxuprate", TypedNumber(maxUpRate)).Number("sharetime", TypedNumber(shareTime));
    q.Number("upnpportforward", Signed(upnpPortForward));
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV1Cgi, LegacyRequest::Auth::Basic, q.Join()), errCode);
}

int CNodeProtocolLegacy::SetV1Settings(const wxString& maxNum, const wxString& maxDownRate,
                                       const wxString& maxUpRate, const wxString& portFrom,
                                       const wxString& portTo, uint32_t upnpPortForward,
                                       uint32_t overwriteList, uint32_t encrypt,
                                       const ScheduleSetting& schedule, int* errCode)
{
    const char* opName = "CSvrNodeBase::SetV1Settings";
    if (m_state.Generation() != NasGeneration::V10)
        return VersionFailed(opName);
    CgiParams q;
    q.Fixed("todo", "set");
    q.Number("maxnum", TypedNumber(maxNum)).Number("overwritelist", Signed(overwriteList));
    q.Number("maxdownrate", TypedNumber(maxDownRate)).Number("maxuprate", TypedNumber(maxUpRate));
    q.Number("portfrom", TypedNumber(portFrom)).Number("portto", TypedNumber(portTo));
    q.Number("upnpportforward", Signed(upnpPortForward)).Number("encrypt", Signed(encrypt));
    AddSchedule(q, schedule, true);
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV1Cgi, LegacyRequest::Auth::Basic, q.Join()), errCode);
}

int CNodeProtocolV30::SetPreference(const tagV3SettingInfo& settings)
{
    // The command encodes the block's texts (the folder among them) itself.
    SetConfigurationCommand command(Endpoint(), settings);
    return Run(command, "Set Configuration fail in SetPreference3");
}

int CNodeProtocolV20::SetGlobalSetting(const ScheduleSetting& schedule, int* errCode)
{
    const char* opName = "CSvrNodeBase::SetGlobalSetting";
    CgiParams q;
    q.Fixed("todo", "set").Fixed("type", "global");
    AddSchedule(q, schedule, false);
    q.SessionId(m_state.SessionId()).Fixed("ver", "2.0");
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV2Cgi, LegacyRequest::Auth::None, q.Join()), errCode);
}

int CNodeProtocolV20::SetBTSetting(const BTSetting& s, int* errCode)
{
    const char* opName = "CSvrNodeBase::SetBTSetting";
    CgiParams q;
    q.Fixed("todo", "set").Fixed("type", "bt");
    q.Text("maxnum", s.maxNum)
        .Fixed("ratio", RatioText(s.ratio).c_str())
        .Number("movefile", Signed(s.moveFile));
    q.Text("dl_folder", s.dlFolder).Text("movefilefolder", s.moveFolder);
    // The torrent store and auto-load folders are not set from here; the NAS wants the fields.
    q.Fixed("storetorrent", "").Fixed("storetorrentfolder", "");
    q.Fixed("loadtorrent", "").Fixed("loadtorrentfolder", "");
    q.Number("upnpportforward", Signed(s.upnpPortForward));
    q.Text("portfrom", s.portFrom).Text("portto", s.portTo);
    q.Text("maxuprate", s.maxUpRate).Text("maxdownrate", s.maxDownRate);
    q.Text("torrentuploadrate", s.torrentUploadRate).Text("maxconn", s.maxConn);
    q.Text("torrentmaxconn", s.torrentMaxConn).Text("torrentmaxup", s.torrentMaxUp);
    q.Number("dht", Signed(s.dht)).Number("encrypt", Signed(s.encrypt)).Text("dht_port", s.dhtPort);
    q.SessionId(m_state.SessionId()).Fixed("ver", "2.0");
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV2Cgi, LegacyRequest::Auth::None, q.Join()), errCode);
}

int CNodeProtocolV20::SetHttpSetting(const wxString& maxNum, uint32_t moveFile,
                                     const wxString& dlFolder, const wxString& moveFolder,
                                     const wxString& maxDownRate, int* errCode)
{
    const char* opName = "CSvrNodeBase::SetHttpSetting";
    CgiParams q;
    q.Fixed("todo", "set").Fixed("type", "http_ftp");
    q.Text("maxnum", maxNum).Number("movefile", Signed(moveFile)).Text("dl_folder", dlFolder);
    q.Text("movefilefolder", moveFolder).Text("maxdownrate", maxDownRate);
    q.SessionId(m_state.SessionId()).Fixed("ver", "2.0");
    return m_requests.RunLegacyWrite(
        SettingsRequest(opName, kV2Cgi, LegacyRequest::Auth::None, q.Join()), errCode);
}
