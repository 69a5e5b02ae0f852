// A torrent's share time and DHT use, the reset of the old download service, the folder that
// holds one task's files and the NAS's share folders. Each asks the NAS at once, on the thread of
// the client that wants to know.
//
// Folders come back as text for the client to show; nothing here opens or follows them.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Protocol30/TaskInfoReader.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/QueryShareFolderResultXml.h"
#include "platform/Utf16.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace {

// A line-scanned reply line longer than this ends the search, as a line the transport could not
// read whole would.
constexpr size_t kMaxLineBytes = 8 * 1024;

constexpr const char* kTaskOptionCgi = "DL_Task_Option.cgi";

int RefuseListName(CNodeRequests& requests, const wxString& opName)
{
    requests.LogLine(opName + ": Invalid list status");
    return NODE_RESULT_REQUEST_FAILED;
}

// The 0.0-1.0 task option request for one task of one list: "status=...&todo=...&task_index=...".
CgiParams TaskOptionParams(TaskListWord listName, const char* todo, int32_t taskIndex)
{
    CgiParams q;
    q.Fixed("status", listName.Text()).Fixed("todo", todo).Number("task_index", taskIndex);
    return q;
}

LegacyRequest TaskOptionRequest(const wxString& opName, const CgiParams& params)
{
    LegacyRequest request;
    request.opName = opName;
    request.cgi = kTaskOptionCgi;
    request.query = params.Join();
    request.auth = LegacyRequest::Auth::Basic;
    request.twoBlanksBeforeStatus = false;
    return request;
}

// The text between `open` and the first `close` after it on the first line of the body that
// holds both; a line with only the opening tag does not count.
bool FindTaggedText(std::string_view body, std::string_view open, std::string_view close,
                    std::string& text)
{
    while (!body.empty()) {
        const size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        if (line.size() > kMaxLineBytes)
            return false;
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const size_t start = line.find(open);
        if (start == std::string_view::npos)
            continue;
        const size_t textStart = start + open.size();
        const size_t stop = line.find(close, textStart);
        if (stop == std::string_view::npos)
            continue;
        text.assign(line.substr(textStart, stop - textStart));
        return true;
    }
    return false;
}

// A read whose value is one tagged line of the reply. `missing` is the result, and `missText`
// the log text, when no line holds the value (also when a stop cut the reply off).
int ReadTaggedValue(CNodeRequests& requests, const LegacyRequest& request, std::string_view open,
                    std::string_view close, int missing, const char* missText, std::string& text)
{
    std::string body;
    bool stopped = false;
    const int result = requests.SendLegacyRequest(request, body, stopped);
    if (result != NODE_RESULT_OK)
        return result;
    if (stopped || !FindTaggedText(body, open, close, text)) {
        requests.LogLine(request.opName + missText);
        return missing;
    }
    return NODE_RESULT_OK;
}

// The share-folder list of generations 0.0 to 2.0; the names are appended only when the whole
// reply was read.
int RunShareFolderQuery(CNodeRequests& requests, const LegacyRequest& request,
                        std::vector<wxString>& folders, int* errCode)
{
    QueryShareFolderResultXml reply;
    bool parsed = false;
    int result = requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK)
        return result;
    if (!parsed)
        return requests.NoReadableReply(request);
    int32_t code = 0;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
    if (result != NODE_RESULT_OK)
        return requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    try {
        std::vector<wxString> merged(folders);
        merged.reserve(folders.size() + static_cast<size_t>(reply.GetCount()));
        for (int i = 0; i < reply.GetCount(); ++i)
            merged.push_back(reply.VolumeName(i));
        folders.swap(merged);
    } catch (const std::bad_alloc&) {
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

// "\" and the first folder of a torrent file's path ("Movie/a.mkv" gives "\Movie"); empty when
// the path names no folder.
wxString FirstFolderSuffix(const wxString& path)
{
    const size_t slash = path.find('/');
    return slash == wxString::npos ? wxString() : "\\" + path.Left(slash);
}

// Who a task's cached records are: the lists hold the NAS's id as it sent it.
bool SameId(uint32_t cached, int32_t taskId) { return cached == static_cast<uint32_t>(taskId); }

// The configuration as the folder lookups need it: fresh from the NAS, not an old copy.
int RefreshConfiguration(CNodeProtocolV20& protocol)
{
    int code = 0;
    bool stored = false;
    const int result = protocol.QueryConfiguration(&code, &stored);
    if (result == NODE_RESULT_OK && !stored)
        return NODE_RESULT_OPERATION_FAILED;
    return result;
}

// Generation 2.0, an HTTP or FTP task: its move folder once it was moved, else the download
// folder of the service.
int QueryHttpJobFolder(CNodeProtocolV20& protocol, CNodeState& state, int32_t taskId,
                       wxString& folder)
{
    int code = 0;
    int result = protocol.QueryHttpDownloadList(&code);
    if (result != NODE_RESULT_OK)
        return result;
    {
        const auto caches = state.Locked();
        const tagHttpTaskInfo* found = nullptr;
        for (int i = 0; i < caches.Tasks().GetHttpCount() && !found; ++i) {
            const tagHttpTaskInfo* task = caches.Tasks().GetHttpTask(i);
            if (task && SameId(task->ID, taskId))
                found = task;
        }
        if (!found)
            return NODE_RESULT_OPERATION_FAILED;
        if (found->Status == 3) {
            folder = trevlo::FromUtf16(found->Move_Folder, std::size(found->Move_Folder));
            return NODE_RESULT_OK;
        }
    }
    result = RefreshConfiguration(protocol);
    if (result != NODE_RESULT_OK)
        return result;
    const auto caches = state.Locked();
    folder = caches.Configuration().V2HttpDownloadFolder();
    return NODE_RESULT_OK;
}

// Generation 2.0, a torrent task: the move folder of its details once it was moved, else the
// service's download folder; either followed by the torrent's own top folder.
int QueryBTJobFolder(CNodeProtocolV20& protocol, CNodeState& state, int32_t taskId,
                     wxString& folder)
{
    int code = 0;
    int result = protocol.QueryAllBTList(&code);
    if (result != NODE_RESULT_OK)
        return result;
    int32_t status = 0;
    {
        const auto caches = state.Locked();
        const server::CTaskInfoArray& tasks = caches.Tasks();
        int found = -1;
        for (int i = 0; i < tasks.GetBTCount(BT_LIST_ALL) && found < 0; ++i)
            if (SameId(tasks.GetBTTaskID(i, BT_LIST_ALL), taskId))
                found = i;
        auto task = std::make_unique<tagBTTaskInfo>();
        if (found < 0 || !tasks.GetBTTask(found, BT_LIST_ALL, *task))
            return NODE_RESULT_OPERATION_FAILED;
        status = task->Status;
    }
    result = protocol.QueryBTTaskDetail(taskId, &code);
    if (result != NODE_RESULT_OK)
        return result;

    wxString base, suffix;
    {
        const auto caches = state.Locked();
        const server::CBTFileInfoArray* files = nullptr;
        // A negative id would pass for the mark of a free file list.
        for (int i = 0; taskId >= 0 && i < caches.Tasks().GetBTFileInfoCount() && !files; ++i) {
            const server::CBTFileInfoArray* slot = caches.Tasks().GetBTFileInfo(i);
            if (slot && slot->m_nTaskId == taskId)
                files = slot;
        }
        if (files) {
            base = trevlo::FromUtf16(files->Detail().movefilefolder,
                                     std::size(files->Detail().movefilefolder));
            if (const tagFileInfo* first = files->GetAt(0))
                suffix = FirstFolderSuffix(trevlo::FromUtf16(first->Path, std::size(first->Path)));
        } else {
            result = NODE_RESULT_OPERATION_FAILED;
        }
    }
    if (status != 5) {
        result = RefreshConfiguration(protocol);
        if (result == NODE_RESULT_OK) {
            const auto caches = state.Locked();
            base = caches.Configuration().V2BTDownloadFolder();
        }
    }
    folder = base + suffix;
    return result;
}

// A "status" of the 3.0 task info: the NAS sends a number or a text.
int32_t TaskStatus(const json30::Scalar& value)
{
    if (value.IsString())
        return json30::LeadingInt32(value.text);
    using Kind = json30::Scalar::Kind;
    if (value.IsInteger() || value.kind == Kind::Real)
        return json30::Integer(value);
    return 0;
}

// A member's UTF-8 string as text; false for a missing member or one of another type.
bool StringMember(const json30::RootMembers& object, const char* name, wxString& text)
{
    const json30::Scalar& value = object.Get(name);
    if (!value.IsString())
        return false;
    text = Utf8ToCString(value.text);
    return true;
}

bool ObjectOrNull(json30::Scalar::Kind kind)
{
    return kind == json30::Scalar::Kind::Object || kind == json30::Scalar::Kind::Null;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The download service of generations 0.0 to 1.0

int CNodeProtocolLegacy::ResetBTD(int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::ResetBTD";
    request.cgi = "DL_Config_bt.cgi";
    request.query = "todo=reset";
    request.auth = LegacyRequest::Auth::Basic;
    return m_requests.RunLegacyWrite(request, errCode);
}

int CNodeProtocolLegacy::AccessShareTime(uint32_t selector, TaskListWord listName,
                                         int32_t taskIndex, wxString& shareTime, int* errCode)
{
    const wxString opName = "CSvrNodeBase::AccessShareTime";
    if (!listName.IsListStatus())
        return RefuseListName(m_requests, opName);
    CgiParams params = TaskOptionParams(listName, "sstime", taskIndex);
    if (selector != 1) {
        // The time is whatever the user typed.
        params.Text("time", shareTime);
        return m_requests.RunLegacyWrite(TaskOptionRequest(opName, params), errCode);
    }
    std::string text;
    const int result = ReadTaggedValue(m_requests, TaskOptionRequest(opName, params), "<ShareTime>",
                                       "</ShareTime>", NODE_RESULT_REQUEST_FAILED,
                                       ": Can't find share time", text);
    if (result == NODE_RESULT_OK)
        shareTime = Utf8ToCString(text);
    return result;
}

int CNodeProtocolLegacy::AccessDHT(uint32_t selector, TaskListWord listName, int32_t taskIndex,
                                   uint32_t& dht, int* errCode)
{
    const wxString opName = "CSvrNodeBase::AccessDHT";
    if (!listName.IsListStatus())
        return RefuseListName(m_requests, opName);
    CgiParams params = TaskOptionParams(listName, "dht", taskIndex);
    if (selector != 1) {
        // The client's value goes back as the NAS reads it: a signed number.
        params.Number("value", static_cast<int32_t>(dht));
        return m_requests.RunLegacyWrite(TaskOptionRequest(opName, params), errCode);
    }
    std::string text;
    const int result =
        ReadTaggedValue(m_requests, TaskOptionRequest(opName, params), "<DHT>", "</DHT>",
                        NODE_RESULT_REQUEST_FAILED, ": Can't find DHT", text);
    if (result == NODE_RESULT_OK)
        dht = VkXmlParserBase::LeadingInt32(text.c_str()) != 0 ? 1 : 0;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The folder of one task

int CNodeProtocolV20::QueryJobFolder(TaskListWord type, int32_t taskId, wxString& folder)
{
    if (type.GetKind() == TaskListWord::Kind::HttpFtp)
        return QueryHttpJobFolder(*this, m_state, taskId, folder);
    if (type.GetKind() == TaskListWord::Kind::BT)
        return QueryBTJobFolder(*this, m_state, taskId, folder);
    return NODE_RESULT_REQUEST_FAILED;
}

int CNodeProtocolLegacy::QueryJobFolder(TaskListWord listName, int32_t taskIndex, wxString& folder)
{
    const wxString opName = "CSvrNodeBase::QueryV1JobFolderPath";
    if (!listName.IsListStatus())
        return RefuseListName(m_requests, opName);
    const LegacyRequest request =
        TaskOptionRequest(opName, TaskOptionParams(listName, "get_task_share", taskIndex));
    std::string text;
    const int result =
        ReadTaggedValue(m_requests, request, "<SaveTo>", "</SaveTo>", NODE_RESULT_OPERATION_FAILED,
                        ": Can't find job folder", text);
    if (result == NODE_RESULT_OK)
        folder = Utf8ToCString(text);
    return result;
}

int CNodeProtocolV30::QueryJobFolder(TaskListWord type, int32_t taskId, wxString& folder)
{
    // Without an id the NAS would be asked about no task at all.
    if (taskId < 0 || !Endpoint())
        return NODE_RESULT_REQUEST_FAILED;
    // Failures stay the client's: the poll cycle sees to the session.
    TaskInfoReading reading(m_state.StopFlag());
    GeneralTaskCommand command(Endpoint(), "getTaskInfo", type.V30Type(), taskId);
    command.ReadReplyInto(&reading);
    if (!command.Execute())
        return NODE_RESULT_REQUEST_FAILED;

    if (!ObjectOrNull(reading.InfoKind()))
        return NODE_RESULT_REQUEST_FAILED;

    if (ObjectOrNull(reading.Kind(TaskInfoReading::kBtData))) {
        const json30::RootMembers& bt = reading.Members(TaskInfoReading::kBtData);
        const char* member = TaskStatus(bt.Get("status")) == 5 ? "movefilefolder" : "dlFolder";
        wxString suffix;
        // A list with a first file: an array of one element at least.
        if (reading.Sent() > 0) {
            if (reading.FirstFileReadable())
                suffix = FirstFolderSuffix(Utf8ToCString(reading.FirstPath()));
        } else {
            wxString name;
            if (StringMember(bt, "name", name))
                suffix = "\\" + name;
        }
        wxString base;
        if (!StringMember(bt, member, base))
            return NODE_RESULT_REQUEST_FAILED;
        folder = base + suffix;
        return NODE_RESULT_OK;
    }

    if (!ObjectOrNull(reading.Kind(TaskInfoReading::kHttpData)))
        return NODE_RESULT_REQUEST_FAILED;
    if (TaskStatus(reading.Members(TaskInfoReading::kHttpData).Get("status")) == 5) {
        wxString moved;
        StringMember(reading.Members(TaskInfoReading::kHttpData), "moveFolder", moved);
        folder = moved;
        return NODE_RESULT_OK;
    }
    const auto caches = m_state.Locked();
    folder = caches.Configuration().V3DownloadFolder();
    return NODE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Share folders

int CNodeProtocolLegacy::GetShareFolder(std::vector<wxString>& folders, int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::GetV1ShareFolder";
    request.cgi = "cfg.cgi";
    request.query = "type=getsharelist";
    request.auth = LegacyRequest::Auth::Basic;
    request.twoBlanksBeforeStatus = false;
    return RunShareFolderQuery(m_requests, request, folders, errCode);
}

int CNodeProtocolV20::GetShareFolder(std::vector<wxString>& folders, int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::GetV2ShareFolder";
    request.cgi = "cfg.cgi";
    request.query = WithSession(CgiParams().Fixed("type", "getsharelist"));
    request.auth = LegacyRequest::Auth::None;
    request.twoBlanksBeforeStatus = false;
    return RunShareFolderQuery(m_requests, request, folders, errCode);
}

int CNodeProtocolV30::GetShareFolder(std::vector<wxString>& folders, int*)
{
    // Read into a list of its own first, so a reply that cannot be read leaves the caller's.
    std::vector<wxString> names;
    ShareNamesReader reader(names, m_state.StopFlag());
    GetFolderListCommand command(Endpoint());
    command.ReadReplyInto(&reader);
    if (!command.Execute()) {
        if (command.GetResult() == NODE_RESULT_AUTH_FAILED && command.GetNode())
            command.GetNode()->ClearSessionId();
        return NODE_RESULT_OPERATION_FAILED;
    }
    if (!reader.Readable() || m_state.IsStopping())
        return NODE_RESULT_OPERATION_FAILED;
    folders.swap(names);
    return NODE_RESULT_OK;
}
