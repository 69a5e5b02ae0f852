// The RSS download filters of generations 2.0 and 3.0: the list, read only when a client asks,
// into the node's filter cache, and adding, deleting, renaming and changing filters.
//
// Texts from the client are percent-encoded once where they enter a 2.0 request; the 3.0
// commands encode their texts themselves. A list read that fails in any way (no answer, an
// unreadable or refused one, a stop) leaves the cache as the last good read made it, and a
// change counts only when the NAS confirmed it.
#include "TrevloServer/Node/Protocol/CachedListCopy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Xml/RSSJobListXml.h"

#include <string>

namespace {

LegacyRequest JobRequest(const char* name, std::string query)
{
    LegacyRequest request;
    request.opName = wxString("CSvrNodeBase::") + name;
    request.cgi = "GM_RSS_Job.cgi";
    request.query = std::move(query);
    request.auth = LegacyRequest::Auth::None;
    return request;
}

// The filter values of the 2.0 add and update forms, after the id of an update.
CgiParams& AddJobForm(CgiParams& q, const RssJobValues& job)
{
    return q.Text("name", job.name)
        .Text("filter", job.filter)
        .Text("exclusion", job.exclusion)
        .Text("url_applied", job.urlApplied)
        .Number("quality", job.quality)
        .Number("interval", job.interval)
        .Number("enable_episode", job.enableEpisode)
        .Text("episode", job.episode);
}

// Replaces the cached filters with the list of `sent` filters the NAS sent, when `jobs` holds it
// whole (see ReplaceCachedList).
template <class List> bool StoreJobs(CNodeState& state, const List& jobs, size_t sent)
{
    const auto caches = state.Locked();
    bool changed = false;
    return ReplaceCachedList(caches.Filters(), jobs, sent, state.StopFlag(), changed);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The filter list

int CNodeProtocolV20::QueryRSSManager(int* err)
{
    const LegacyRequest request = JobRequest(
        "QueryRSSDownloaderList", WithSession(CgiParams().Fixed("todo", "get_job_list")));
    RSSJobListXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK)
        return result;
    if (!parsed)
        return m_requests.NoReadableReply(request);
    int32_t code = 0;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
    if (result != NODE_RESULT_OK)
        return m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), err);
    if (!StoreJobs(m_state, reply, reply.GetSentCount())) {
        m_requests.LogLine(request.opName + ": List not stored");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::QueryRSSManager(int*)
{
    // Read aside first, and only a list the cache can hold: a list of the wrong shape, one too
    // long or a stop half-way must not touch the cache.
    CRSSDownloaderInfoArray jobs;
    RssJobsReader reader(jobs, m_state.StopFlag());
    GetRssJobListCommand command(Endpoint());
    command.ReadReplyInto(&reader);
    if (Run(command, "Operation FAIL") != NODE_RESULT_OK)
        return NODE_RESULT_OPERATION_FAILED;
    const size_t sent = reader.Sent();
    if (!CachedListHolds(jobs, sent) || !reader.Readable() || m_state.IsStopping() ||
        !StoreJobs(m_state, jobs, sent)) {
        m_requests.LogLine("Operation FAIL");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Changing filters

int CNodeProtocolV20::AddRSSFilter(const RssJobValues& job, int* err)
{
    CgiParams q;
    AddJobForm(q.Fixed("todo", "add"), job);
    const LegacyRequest request = JobRequest("AddRSSJobItem", WithSession(q));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::AddRSSFilter(const RssJobValues& job, int*)
{
    AddRssJobCommand command(Endpoint(), job);
    return Run(command, "Operation FAIL");
}

int CNodeProtocolV20::DeleteRSSFilter(int32_t id, int* err)
{
    const LegacyRequest request = JobRequest(
        "DeleteRSSJobItem", WithSession(CgiParams().Fixed("todo", "delete").Number("id", id)));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::DeleteRSSFilter(int32_t id, int*)
{
    DelRssJobCommand command(Endpoint(), id);
    return Run(command, "Operation FAIL");
}

int CNodeProtocolV20::UpdateRSSFilterSettings(int32_t id, const RssJobValues& job, int* err)
{
    CgiParams q;
    AddJobForm(q.Fixed("todo", "update").Number("id", id), job);
    const LegacyRequest request = JobRequest("UpdateRSSJobItemSetting", WithSession(q));
    return m_requests.RunLegacyWrite(request, err);
}

int CNodeProtocolV30::UpdateRSSFilterSettings(int32_t id, const RssJobValues& job, int*)
{
    UpdateRssJobCommand command(Endpoint(), id, job);
    return Run(command, "Operation FAIL");
}

int CNodeProtocolV20::UpdateRSSFilterName(int32_t id, const wxString& name, int* err)
{
    const LegacyRequest request = JobRequest(
        "UpdateRSSJobItemName",
        WithSession(CgiParams().Fixed("todo", "update").Number("id", id).Text("name", name)));
    return m_requests.RunLegacyWrite(request, err);
}
