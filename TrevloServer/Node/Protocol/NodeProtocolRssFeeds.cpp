// Adding, deleting, retitling and updating RSS feeds on generations 2.0 and 3.0. The NAS is asked
// at once; the changed feed list reaches the cache through the next poll cycle.
//
// Every text a client gives (address, title, keyword) is percent-encoded once where it enters a
// 2.0 request, so an "&" or "=" in it stays part of the value; the 3.0 commands encode their texts
// themselves and get them as the client gave them. A change counts only when the NAS confirmed
// it: an empty or unreadable answer is a failure.
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <string>

namespace {

// The feed requests log a refused status with one blank after the colon.
LegacyRequest FeedRequest(const char* name, std::string query)
{
    LegacyRequest request;
    request.opName = wxString("CSvrNodeBase::") + name;
    request.cgi = "GM_RSS_Option.cgi";
    request.query = std::move(query);
    request.auth = LegacyRequest::Auth::None;
    request.twoBlanksBeforeStatus = false;
    return request;
}

// The form of the requests that name a feed by address and title.
CgiParams FeedForm(const char* todo, const wxString& url, const wxString& title)
{
    CgiParams q;
    q.Fixed("todo", todo).Text("url", url).Text("title", title);
    return q;
}

} // namespace

int CNodeProtocolV20::AddRSSFeed(const wxString& url, const wxString& title,
                                 const wxString& keyword, int* err)
{
    const LegacyRequest request =
        FeedRequest("AddFeed", WithSession(FeedForm("add", url, title).Text("keyword", keyword)));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::AddRSSFeed(const wxString& url, const wxString& title, const wxString&, int*)
{
    AddRssFeedCommand command(Endpoint(), title, url);
    return Run(command, "ADD FEED FAIL");
}

int CNodeProtocolV20::DeleteFeed(const wxString& url, const wxString& title, int* err)
{
    const LegacyRequest request =
        FeedRequest("DeleteFeed", WithSession(FeedForm("delete", url, title)));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::DeleteFeed(const wxString& url, const wxString& title, int*)
{
    DelRssFeedCommand command(Endpoint(), title, url);
    return Run(command, "Operation FAIL");
}

int CNodeProtocolV20::EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int* err)
{
    LegacyRequest request =
        FeedRequest("EditFeed", WithSession(CgiParams().Fixed("todo", "update_title")));
    request.contentType = "application/x-www-form-urlencoded; charset=UTF-8";
    CgiParams form;
    for (const int32_t id : ids)
        form.Number("rss_id", id);
    request.body = form.Text("title", title).Join();
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int*)
{
    UpdateRssFeedTitleCommand command(Endpoint(), title, ids);
    return Run(command, "Edit RSS Feed FAIL");
}

int CNodeProtocolV20::UpdateFeed(const wxString& url, const wxString& title, int* err)
{
    const LegacyRequest request =
        FeedRequest("UpdateFeed", WithSession(FeedForm("update_feed", url, title)));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::UpdateFeed(const wxString& url, const wxString& title, int*)
{
    UpdateRssFeedCommand command(Endpoint(), title, url);
    return Run(command, "Operation FAIL");
}
