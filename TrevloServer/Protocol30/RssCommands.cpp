/*
 * Turns each RSS command's fields into the request it sends. The GET commands start from Head(),
 * append their own parameters and pass the query to FinishGet. The two POST commands, the
 * feed-title update and the item download, build a body from their own fields, append the shared
 * fixed fields and session through PostTail, and pass the body to FinishPost. AppendJob lets
 * adding and updating a download filter share one field sequence; only the update inserts its id.
 */
#include "TrevloServer/Protocol30/RssCommands.h"

namespace {

// The filter values in the NAS's order; the job id of an update goes right after the feed
// addresses.
void AppendJob(CgiParams& q, const RssJobValues& v, const int32_t* id)
{
    q.Text("name", v.name).Text("url_applied", v.urlApplied);
    // Add passes a null id, so its query has no "id" between "url_applied" and "filter".
    if (id)
        q.Number("id", *id);
    q.Text("filter", v.filter).Text("exclusion", v.exclusion).Number("quality", v.quality);
    // The interval goes out as text with an hour suffix: an interval of 6 is sent as "6h".
    q.Fixed("interval", (std::to_string(v.interval) + "h").c_str());
    q.Text("episode", v.episode).Number("enable_episode", v.enableEpisode);
}

} // namespace

void BaseRssCommand::PostTail(CgiParams& body) const
{
    // The fixed fields come after the command's own fields, so each POST body ends with the same
    // tail.
    body.Fixed("subfun", "rss").Fixed("operation", m_operation.utf8_str()).Fixed("type", "bt");
    // Without a node there is no session id to send, so the body is refused instead.
    if (m_pNode)
        body.SessionId(m_pNode->GetSessionId());
    else
        body.Refuse();
    body.Fixed("ver", "3.0");
}

bool GetRssFeedCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    // An empty user title leaves "ud_title" out of the query altogether.
    if (!m_userTitle.empty())
        q.Text("ud_title", m_userTitle);
    return FinishGet(q, request);
}

bool GetUserDefTitleListCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    if (!m_userTitle.empty())
        q.Text("ud_title", m_userTitle);
    return FinishGet(q, request);
}

bool UpdateRssFeedCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    q.Text("url", m_url).Text("title", m_title);
    return FinishGet(q, request);
}

bool DelRssFeedCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    q.Text("url", m_url);
    return FinishGet(q, request);
}

bool AddRssFeedCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    // "keyword" is always sent, and always empty.
    q.Text("url", m_url).Text("title", m_title).Fixed("keyword", "");
    return FinishGet(q, request);
}

bool UpdateRssFeedTitleCommand::BuildRequest(std::string& request)
{
    CgiParams body;
    // Without feeds the body still starts with the "&" that follows them.
    if (m_feedIds.empty())
        body.Empty();
    // Each id becomes its own "rss_id" pair, so ids {3, 7} give two "rss_id" pairs before the
    // title.
    for (const int32_t id : m_feedIds)
        body.Number("rss_id", id);
    body.Text("title", m_title);
    PostTail(body);
    return FinishPost(body, request);
}

bool DownloadRssFeedCommand::BuildRequest(std::string& request)
{
    CgiParams body;
    body.Text("e_url", m_link).Number("rss_id", m_feedId);
    PostTail(body);
    return FinishPost(body, request);
}

// Only the head is sent; the filter list needs no parameters of its own.
bool GetRssJobListCommand::BuildRequest(std::string& request) { return FinishGet(Head(), request); }

bool AddRssJobCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    AppendJob(q, m_values, nullptr);
    return FinishGet(q, request);
}

bool UpdateRssJobCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    // Update passes its id so that it lands right after the feed addresses.
    AppendJob(q, m_values, &m_id);
    return FinishGet(q, request);
}

bool DelRssJobCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head();
    q.Number("id", m_id);
    return FinishGet(q, request);
}
