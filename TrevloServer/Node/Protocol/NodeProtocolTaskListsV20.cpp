// The task lists of generation 2.0: "GM_Get_List.cgi" asked for one task type and one status
// at a time, each reply an XML list that HttpTaskListXml or BTTaskListXml reads.
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Records/RecordCopy.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/HttpTaskListXml.h"
#include "platform/Crypto.h"

#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// What one query asks for and where its reply goes.
enum class Target { HttpList, HttpCount, BTList };

struct ListQuery {
    const char* opName;
    const char* status; // the list's status and task type, as the query names them
    const char* type;
    Target target;
    int btType; // BTListType for Target::BTList
};

constexpr ListQuery kHttpList{"CSvrNodeBase::QueryHttpDownloadList", "all", "http_ftp",
                              Target::HttpList, 0};
constexpr ListQuery kHttpCount{"CSvrNodeBase::QueryDownloadingHttpCount", "downloading", "http_ftp",
                               Target::HttpCount, 0};
constexpr ListQuery kAllBT{"CSvrNodeBase::QueryAllBTList", "all", "bt", Target::BTList,
                           BT_LIST_ALL};
constexpr ListQuery kDownloadingBT{"CSvrNodeBase::QueryDownloadingBTList", "downloading", "bt",
                                   Target::BTList, BT_LIST_DOWNLOADING};
constexpr ListQuery kCompletedBT{"CSvrNodeBase::QueryCompletedBTList", "completed", "bt",
                                 Target::BTList, BT_LIST_COMPLETED};
constexpr ListQuery kActiveBT{"CSvrNodeBase::QueryActiveBTList", "active", "bt", Target::BTList,
                              BT_LIST_ACTIVE};
constexpr ListQuery kInactiveBT{"CSvrNodeBase::QueryInactiveBTList", "inactive", "bt",
                                Target::BTList, BT_LIST_INACTIVE};

std::string SessionQuery(CNodeState& state, const ListQuery& list)
{
    return CgiParams()
        .Fixed("status", list.status)
        .Fixed("type", list.type)
        .Fixed("ver", "2.0")
        .SessionId(state.SessionId())
        .Join();
}

// The storing step of an accepted reply with a good head, in the hold of `caches`. length
// receives the cached list's length afterwards.
bool Store(const CNodeState& state, const NodeCaches& caches, const ListQuery& query,
           const HttpTaskListXml& reply, int& length)
{
    server::CTaskInfoArray& tasks = caches.Tasks();
    if (query.target == Target::HttpCount) {
        tasks.DownloadingHttpCount = reply.GetCount();
        return false;
    }
    const bool changed = CopyChanged<tagHttpTaskInfo>(
        reply.GetCount(), state.StopFlag(), [&](int n) { return tasks.SetHttpCount(n); },
        [&](int i) { return tasks.GetHttpTask(i); }, [&](int i) { return reply.GetAt(i); });
    length = tasks.GetHttpCount();
    tasks.pastLimit[server::CTaskInfoArray::PAST_LIMIT_HTTP] = reply.GetPastLimit();
    return changed;
}

// whole: every element of the reply was stored.
bool Store(const CNodeState& state, const NodeCaches& caches, const ListQuery& query,
           const BTTaskListXml& reply, int& length, bool& whole)
{
    server::CTaskInfoArray& tasks = caches.Tasks();
    // Only records whose bytes differ count as a change, as for the other lists.
    bool changed = false;
    whole = false;
    if (tasks.SetBTCount(query.btType, reply.GetCount())) {
        int i = 0;
        for (; i < reply.GetCount() && !state.IsStopping(); ++i) {
            // A task whose bytes are those the list was stored from holds what it held.
            if (reply.IsKnown(i))
                continue;
            const tagBTTaskInfo* read = reply.GetAt(i);
            bool differs = false;
            if (!read || !tasks.SetBTTask(i, query.btType, *read, &differs))
                break;
            changed = changed || differs;
        }
        whole = i == reply.GetCount();
    }
    tasks.pastLimit[query.btType] = reply.GetPastLimit();
    length = tasks.GetBTCount(query.btType);
    return changed;
}

// A body on its way to its reader, its digest taken as it passes.
class Digested : public HttpBodySink {
public:
    Digested(HttpBodySink& reader, trevlo::Sha256Stream& digest)
        : m_reader(reader), m_digest(digest)
    {
    }
    bool TakeBody(const char* data, size_t size) override
    {
        m_digest.Add(data, size);
        return m_reader.TakeBody(data, size);
    }

private:
    HttpBodySink& m_reader;
    trevlo::Sha256Stream& m_digest;
};

template <class Reply>
int QueryList(CNodeState& state, CNodeRequests& requests, KeptReplyDigests& kept,
              const ListQuery& query, int* errCode)
{
    LegacyRequest request;
    request.opName = query.opName;
    request.cgi = "GM_Get_List.cgi";
    request.query = SessionQuery(state, query);
    constexpr bool kBTList = std::is_same_v<Reply, BTTaskListXml>;
    Reply reply;
    int result = NODE_RESULT_OK;
    int32_t code = 0;
    bool changed = false;
    int length = 0;
    // The digests of the tasks the list was last stored from, while it holds them: only the
    // tasks whose bytes differ are read into records.
    std::vector<KeptReplyDigests::Digest> entries;
    for (bool knowEntries = kBTList;; knowEntries = false) {
        uint64_t changes = 0;
        entries.clear();
        if constexpr (kBTList) {
            const auto caches = state.Locked();
            changes = caches.Tasks().GetBTChangeCount(query.btType);
            if (knowEntries)
                entries = kept.Entries(query.btType, changes);
            reply.KnowEntries(&entries);
        }
        // The body is read as it comes, and its digest taken on the way: it is never held whole.
        trevlo::Sha256Stream digest;
        int parsed = -1;
        const CNodeRequests::BodyReading read = [&](const XmlBody::Feeder& feed) {
            digest.Finish(); // a body sent again after a new login is taken afresh
            const XmlBody::Feeder digested = [&](HttpBodySink& reader) {
                Digested passing(reader, digest);
                return feed(passing);
            };
            parsed = reply.Parse(XmlBody(digested));
        };
        std::string body;
        bool stopped = false;
        result =
            requests.SendLegacyRequest(request, body, stopped, nullptr, nullptr, nullptr, &read);
        ReturnReplyBuffer(std::move(body));
        // Failed requests and stopping leave the cache as it was; so does a reply that cannot be
        // read, which fails the request as well, so the NAS does not show as fine with old lists.
        if (result != NODE_RESULT_OK || stopped)
            return result;
        if (parsed != 1)
            return requests.NoReadableReply(request);
        const KeptReplyDigests::Digest bodyDigest = digest.Finish();

        bool stored = true;
        const auto caches = state.Locked();
        if constexpr (kBTList) {
            // A BT list the NAS sends again byte for byte, while the list still holds what that
            // reply gave it, is not stored again.
            if (kept.Stands(query.btType, bodyDigest,
                            caches.Tasks().GetBTChangeCount(query.btType))) {
                requests.LogLine(request.opName + ": Leave...");
                return result;
            }
        }
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if constexpr (kBTList) {
            bool whole = false;
            if (result == NODE_RESULT_OK && !entries.empty() &&
                caches.Tasks().GetBTChangeCount(query.btType) != changes) {
                // The list was changed here while the reply came: its records are no longer
                // those the unchanged tasks were stored from.
                stored = false;
            } else if (result == NODE_RESULT_OK) {
                changed = Store(state, caches, query, reply, length, whole);
            }
            if (whole)
                kept.Stored(query.btType, bodyDigest, caches.Tasks().GetBTChangeCount(query.btType),
                            reply.EntryDigests());
            else
                kept.Forget(query.btType);
        } else if (result == NODE_RESULT_OK) {
            changed = Store(state, caches, query, reply, length);
        }
        if (stored)
            break;
        // The list is asked for once more, and every task of it read.
    }
    if (result != NODE_RESULT_OK && errCode)
        *errCode = code;

    // Every accepted reply ends with the leave line, a failed head then with its failure line.
    if (changed)
        requests.LogLine(request.opName +
                         wxString::Format(": Leave & update, ListCount=%d...", length));
    else
        requests.LogLine(request.opName + ": Leave...");
    if (result != NODE_RESULT_OK) {
        if (query.target == Target::BTList)
            requests.LogLine(request.opName + ": Check xml result failed[" + reply.ErrmsgText() +
                             "]");
        else
            requests.LogLine(request.opName + ": " + reply.ErrmsgText());
    }
    return result;
}

} // namespace

int CNodeProtocolV20::QueryHttpDownloadList(int* errCode)
{
    return QueryList<HttpTaskListXml>(m_state, m_requests, m_KeptLists, kHttpList, errCode);
}

int CNodeProtocolV20::QueryDownloadingHttpCount(int* errCode)
{
    return QueryList<HttpTaskListXml>(m_state, m_requests, m_KeptLists, kHttpCount, errCode);
}

int CNodeProtocolV20::QueryAllBTList(int* errCode)
{
    return QueryList<BTTaskListXml>(m_state, m_requests, m_KeptLists, kAllBT, errCode);
}

int CNodeProtocolV20::QueryDownloadingBTList(int* errCode)
{
    return QueryList<BTTaskListXml>(m_state, m_requests, m_KeptLists, kDownloadingBT, errCode);
}

int CNodeProtocolV20::QueryCompletedBTList(int* errCode)
{
    return QueryList<BTTaskListXml>(m_state, m_requests, m_KeptLists, kCompletedBT, errCode);
}

int CNodeProtocolV20::QueryActiveBTList(int* errCode)
{
    return QueryList<BTTaskListXml>(m_state, m_requests, m_KeptLists, kActiveBT, errCode);
}

int CNodeProtocolV20::QueryInactiveBTList(int* errCode)
{
    return QueryList<BTTaskListXml>(m_state, m_requests, m_KeptLists, kInactiveBT, errCode);
}
