// The RSS feed list of generation 2.0, read as the last step of the poll cycle into the node's
// feed cache. A NAS that answers with a failure does not fail the cycle: the failure is logged
// and the cache keeps what the last good answer gave.
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Records/RecordCopy.h"
#include "TrevloServer/Xml/RSSListXml.h"

#include <mutex>

namespace {

// Makes the cache as long as the reply's list and overwrites the records that differ; stops
// early when the node is stopping. Whether any record was overwritten.
bool UpdateFeedCache(server::CRSSInfoArray& cache, const RSSListXml& reply,
                     const std::atomic<bool>& stop)
{
    const int count = reply.GetCount();
    if (!cache.SetCount(count))
        return false;
    bool changed = false;
    for (int i = 0; i < count && !stop.load(); ++i) {
        tagRSSUser_Title* cached = cache.GetAt(i);
        if (!cached)
            break;
        const tagRSSUser_Title* read = reply.GetAt(i);
        if (!read) {
            *cached = tagRSSUser_Title{};
            continue;
        }
        changed = CopyIfChanged(*cached, *read) || changed;
    }
    return changed;
}

} // namespace

int CNodeProtocolV20::QueryRSSList(int* err, int* reason)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryRSSList";
    request.cgi = "GM_RSS_Option.cgi";
    request.query = CgiParams()
                        .Fixed("todo", "get_feed")
                        .Fixed("ver", "2.0")
                        .SessionId(m_state.SessionId())
                        .Join();
    request.auth = LegacyRequest::Auth::None;
    RSSListXml reply;
    bool parsed = false;
    int status = 0;
    int verdict = m_requests.RunXmlRequest(request, reply, parsed, &status);
    // Once a status line came back the NAS has answered: a refusal or a failed head is logged
    // but leaves the cycle going. Failures before that are the request's own.
    const int result = status != 0 ? NODE_RESULT_OK : verdict;

    if (verdict == NODE_RESULT_OK && parsed) {
        int32_t code = 0;
        bool changed = false;
        int length = 0;
        {
            const auto caches = m_state.Locked();
            verdict = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
            if (verdict == NODE_RESULT_OK) {
                changed = UpdateFeedCache(caches.Feeds(), reply, m_state.StopFlag());
                length = caches.Feeds().GetCount();
            }
        }
        if (verdict == NODE_RESULT_OK) {
            if (changed)
                m_requests.LogLine(request.opName +
                                   wxString::Format(": Leave & update, ListCount=%d...", length));
            else
                m_requests.LogLine(request.opName + ": Leave...");
        } else {
            m_requests.HeadFailed(request, verdict, code, reply.ErrmsgText(), err);
        }
    }
    if (reason)
        *reason = verdict;
    return result;
}
