// The task lists of generations 0.0, 0.5 and 1.0: running, paused and finished tasks, each a
// reply of quoted-field lines that DLListParser reads.
#include "TrevloServer/Node/DLListParser.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Records/RecordCopy.h"
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

struct ListAccess {
    const char* opName;
    const char* status;
    int kind;
};

constexpr ListAccess kRunList{"CSvrNodeBase::QueryRunDLList", "run", DLListParser::LIST_RUN};
constexpr ListAccess kPauseList{"CSvrNodeBase::QueryPauseDLList", "pause",
                                DLListParser::LIST_PAUSE};
constexpr ListAccess kFinishList{"CSvrNodeBase::QueryFinishDLList", "finish",
                                 DLListParser::LIST_FINISH};

// Replaces one cached list by the parser's records (or empties it when parser is null); length
// receives the cached list's length afterwards.
bool StoreList(CNodeState& state, int kind, const DLListParser* parser, int& length)
{
    const int count = parser ? parser->GetCount(kind) : 0;
    bool changed = false;
    const auto caches = state.Locked();
    server::CTaskInfoArray& tasks = caches.Tasks();
    const uint32_t pastLimit = parser ? parser->GetPastLimit() : 0;
    switch (kind) {
    case DLListParser::LIST_RUN:
        changed = CopyChanged<tagTaskInfo_Run>(
            count, state.StopFlag(), [&](int n) { return tasks.SetRunCount(n); },
            [&](int i) { return tasks.GetRunTask(i); }, [&](int i) { return parser->GetRun(i); });
        length = tasks.GetRunCount();
        tasks.pastLimit[server::CTaskInfoArray::PAST_LIMIT_RUN] = pastLimit;
        break;
    case DLListParser::LIST_PAUSE:
        changed = CopyChanged<tagTaskInfo_Pause>(
            count, state.StopFlag(), [&](int n) { return tasks.SetPauseCount(n); },
            [&](int i) { return tasks.GetPauseTask(i); },
            [&](int i) { return parser->GetPause(i); });
        length = tasks.GetPauseCount();
        tasks.pastLimit[server::CTaskInfoArray::PAST_LIMIT_PAUSE] = pastLimit;
        break;
    default:
        changed = CopyChanged<tagTaskInfo_Finish>(
            count, state.StopFlag(), [&](int n) { return tasks.SetFinishCount(n); },
            [&](int i) { return tasks.GetFinishTask(i); },
            [&](int i) { return parser->GetFinish(i); });
        length = tasks.GetFinishCount();
        tasks.pastLimit[server::CTaskInfoArray::PAST_LIMIT_FINISH] = pastLimit;
        break;
    }
    return changed;
}

int QueryDLList(CNodeState& state, CNodeRequests& requests, const ListAccess& list)
{
    LegacyRequest request;
    request.opName = list.opName;
    request.cgi = "Get_DL_List.cgi";
    request.query = CgiParams().Fixed("status", list.status).Join();
    std::string body;
    bool stopped = false;
    const int result = requests.SendLegacyRequest(request, body, stopped);
    // A failed request and a reply cut short by stopping leave the list as it was.
    if (result != NODE_RESULT_OK || stopped)
        return result;

    bool changed = false;
    int length = 0;
    if (body.empty()) {
        StoreList(state, list.kind, nullptr, length);
    } else {
        try {
            DLListParser parser(state.Generation());
            parser.Parse(DLListParser::TextFromBody(body), list.kind);
            // A reply that cannot be read fails the request: an empty list would say the tasks
            // are gone.
            if (parser.ReadNoTask()) {
                ReturnReplyBuffer(std::move(body));
                return requests.NoReadableReply(request);
            }
            // A line short of fields keeps its task with what it carried; the log says where.
            if (const uint32_t malformed = parser.GetMalformedLines())
                requests.LogLine(request.opName +
                                 wxString::Format(": the line of the task at position %u lacks "
                                                  "fields; it is kept with the fields it carried "
                                                  "(%u such lines)",
                                                  parser.GetFirstMalformed(), malformed));
            changed = StoreList(state, list.kind, &parser, length);
        } catch (const std::bad_alloc&) {
            // A reply too large to hold twice leaves the list as it was.
            ReturnReplyBuffer(std::move(body));
            return result;
        }
    }
    ReturnReplyBuffer(std::move(body));
    if (changed)
        requests.LogLine(request.opName +
                         wxString::Format(": Leave & update, ListCount=%d...", length));
    else
        requests.LogLine(request.opName + ": Leave...");
    return result;
}

} // namespace

int CNodeProtocolLegacy::QueryRunDLList() { return QueryDLList(m_state, m_requests, kRunList); }

int CNodeProtocolLegacy::QueryPauseDLList() { return QueryDLList(m_state, m_requests, kPauseList); }

int CNodeProtocolLegacy::QueryFinishDLList()
{
    return QueryDLList(m_state, m_requests, kFinishList);
}
