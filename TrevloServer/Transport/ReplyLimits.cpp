#include "TrevloServer/Transport/ReplyLimits.h"

#include "TrevloServer/Transport/HttpReplyReader.h"

#include <algorithm>

namespace {

struct ReplyKind {
    std::string_view path;      // the CGI program, as the request line names it
    std::string_view parameter; // a query parameter the request carries ("name=value"), or none
    size_t limit;
};

constexpr ReplyKind kReplyKinds[] = {
    // Generation 3.0: one program, the operation names the request.
    {"/cgi-bin/Pelnor/gmReq.cgi", "operation=getgmver", kShortReplyBytes},
    {"/cgi-bin/Pelnor/gmReq.cgi", "operation=login", kShortReplyBytes},
    {"/cgi-bin/Pelnor/gmReq.cgi", "operation=getServerName", kShortReplyBytes},
    {"/cgi-bin/Pelnor/gmReq.cgi", "operation=getConf", kSettingsReplyBytes},
    // Generations 0.0 to 2.0.
    {"/cgi-bin/Pelnor/cfg.cgi", "type=getgmver", kShortReplyBytes},
    {"/cgi-bin/Pelnor/cfg.cgi", "section=System", kShortReplyBytes},
    {"/cgi-bin/authLogin.cgi", "", kShortReplyBytes},
    {"/cgi-bin/Pelnor/DL_Config_bt.cgi", "todo=get", kSettingsReplyBytes},
    {"/cgi-bin/Pelnor/GM_Config_bt.cgi", "todo=get", kSettingsReplyBytes},
};

// Whether the query holds the parameter whole.
bool HasParameter(std::string_view query, std::string_view parameter)
{
    for (size_t at = 0; at < query.size();) {
        const size_t end = std::min(query.find('&', at), query.size());
        if (query.substr(at, end - at) == parameter)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

size_t NasReplyLimit(std::string_view request)
{
    // "GET /path?query HTTP/1.1", "POST /path HTTP/1.1"
    const size_t start = request.find(' ');
    if (start == std::string_view::npos)
        return kMaxNasReplyBytes;
    const size_t end = request.find_first_of(" \r\n", start + 1);
    const std::string_view target =
        request.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    const size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    for (const ReplyKind& kind : kReplyKinds)
        if (path == kind.path && (kind.parameter.empty() || HasParameter(query, kind.parameter)))
            return kind.limit;
    return kMaxNasReplyBytes;
}
