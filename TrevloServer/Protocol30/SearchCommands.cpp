/*
 * Builds the four torrent-search requests as GET queries to the search CGI. Each one returns false
 * unless IsV30(). Each query is built from fixed fields, the user's texts and the node's session
 * id, then formatted with the short tail and passed through Finish. The engine settings turn the
 * client's two runs into name pairs through Pairs, with the enabled engines before the disabled
 * ones.
 */
#include "TrevloServer/Protocol30/SearchCommands.h"

namespace {
// These are the only names Pairs accepts in each run.
constexpr const char* kCheckedNames[] = {"checkedName"};
constexpr const char* kUncheckedNames[] = {"uncheckedName"};
} // namespace

bool SearchBTSeedCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("subfun", "search").Fixed("operation", "torrent").Fixed("category", "all");
    // Every search asks for at most kLimit (50) results.
    q.Number("limit", kLimit).Text("engine", m_engine).Text("word", m_word);
    q.Fixed("type", "bt").Fixed("ver", "3.0").SessionId(m_pNode->GetSessionId());
    return Finish(q, FormatGet(kV30SearchCgi, q, Tail::Short), request);
}

bool GetEngineListCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("subfun", "search").Fixed("operation", "engineList").Fixed("type", "all");
    q.Fixed("ver", "3.0").SessionId(m_pNode->GetSessionId());
    return Finish(q, FormatGet(kV30SearchCgi, q, Tail::Short), request);
}

bool SetEngineListCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("subfun", "search").Fixed("operation", "setEngine").Fixed("type", "bt");
    q.Fixed("ver", "3.0").SessionId(m_pNode->GetSessionId());
    // The enabled engines' pairs come before the disabled ones.
    q.Pairs(m_enabled, kCheckedNames);
    q.Pairs(m_disabled, kUncheckedNames);
    // The client's runs end each pair with "&"; so does the rebuilt query.
    q.Empty();
    return Finish(q, FormatGet(kV30SearchCgi, q, Tail::Short), request);
}

bool DownloadSearchedCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    // The NAS's form of this request starts its query with "&".
    q.Empty().Fixed("subfun", "search").Fixed("operation", "download").Fixed("type", "bt");
    q.Fixed("ver", "3.0").Text("url", m_url).SessionId(m_pNode->GetSessionId());
    return Finish(q, FormatGet(kV30SearchCgi, q, Tail::Short), request);
}
