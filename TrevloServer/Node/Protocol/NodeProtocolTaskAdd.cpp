// Adding tasks: torrent uploads, links, the enclosure of one feed item; and the diagnosis of a
// failed task of an old NAS. Every operation writes to the NAS at once and caches nothing.
//
// A write counts only when the NAS confirmed it: an empty or unreadable reply, or a reply the
// node stopped before reading, is a failed operation, not a success.
#include "Common/IpcReplyShape.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Protocol30/TaskInfoReader.h"
#include "TrevloServer/Transport/UrlCodec.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr const char* kV2LinkOperations[] = {"add_http_ftp", "add_magnet_link", "add_rs"};

// The text of a refused upload file, as the old generations' upload logs it.
const char* UploadRefusalText(UploadFileStatus status)
{
    switch (status) {
    case UploadFileStatus::Ok: break;
    case UploadFileStatus::OpenFailed: return " get torrent file size failed - invalid handle";
    case UploadFileStatus::SizeUnknown:
    case UploadFileStatus::NotRegular:
    case UploadFileStatus::TooLarge: return " get torrent file size failed";
    case UploadFileStatus::Empty: return " torrent info failed";
    case UploadFileStatus::ReadFailed: return " load torrent file failed";
    }
    return "";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Torrent uploads

namespace {

// The multipart upload of the old generations: the whole file in one form field, named by its
// base name (a full path would tell the NAS about the user's disk). False, with the refusal's
// text, when the file cannot be sent.
bool BuildTorrentUpload(const wxString& torrentPath, LegacyRequest& request, wxString& failure)
{
    std::string content;
    const UploadFileStatus status =
        ReadUploadFileStatus(torrentPath, CFunctionNodeBase::kMaxUploadBytes, content);
    if (status != UploadFileStatus::Ok) {
        failure = UploadRefusalText(status);
        return false;
    }
    const std::string boundary = CFunctionNodeBase::kUploadBoundary;
    request.contentType = "multipart/form-data; boundary=" + boundary;
    request.body =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"F_NAME\"; filename=\"" +
        UploadFileName(torrentPath) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    request.body += content;
    request.body += "\r\n--" + boundary + "--\r\n";
    return true;
}

// The upload of generations 0.0 to 2.0 and the verdict on the NAS's reply.
int RunTorrentUpload(CNodeRequests& requests, LegacyRequest& request, const wxString& torrentPath,
                     bool code903IsAuth, int* errCode)
{
    request.userAgent = "Trevlo";
    request.twoBlanksBeforeStatus = true;
    wxString failure;
    if (!BuildTorrentUpload(torrentPath, request, failure)) {
        requests.LogLine(request.opName + ":" + failure);
        return NODE_RESULT_REQUEST_FAILED;
    }
    return requests.RunLegacyWrite(request, errCode, code903IsAuth);
}

} // namespace

int CNodeProtocolLegacy::AddBTTask(const wxString& torrentPath, const wxString&, uint32_t,
                                   server::CBTFileInfoArray&, int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::AddV1BTTask";
    request.cgi = "DL_Task_Option.cgi";
    request.query = "todo=add";
    request.auth = LegacyRequest::Auth::Basic;
    return RunTorrentUpload(m_requests, request, torrentPath, false, errCode);
}

int CNodeProtocolV20::AddBTTask(const wxString& torrentPath, const wxString&, uint32_t,
                                server::CBTFileInfoArray&, int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::AddV2BTTask";
    request.cgi = "GM_Task_Option.cgi";
    request.query = CgiParams()
                        .Fixed("todo", "add")
                        .Fixed("type", "bt")
                        .Fixed("ver", "2.0")
                        .SessionId(m_state.SessionId())
                        .Join();
    request.auth = LegacyRequest::Auth::None;
    return RunTorrentUpload(m_requests, request, torrentPath, true, errCode);
}

int CNodeProtocolV30::AddBTTask(const wxString& torrentPath, const wxString& moveFolder,
                                uint32_t showTorrent, server::CBTFileInfoArray& files, int*)
{
    const int32_t show = showTorrent > INT32_MAX ? INT32_MAX : static_cast<int32_t>(showTorrent);
    // The torrent's files go back to the client, which lets the user choose among them: as many
    // as the reply carries, so none is read that the user could not see. A list of any shape but
    // an array (or none) is not a list: the array stays as it was.
    TorrentFilesReader reader(TorrentFilesReader::Reply::Added, m_state.StopFlag());
    addTaskFile command(Endpoint(), "bt", torrentPath, moveFolder, show, wxString());
    command.ReadReplyInto(&reader);
    // An upload that failed at its file or on the way is a failed operation like any other; the
    // client must not take it for a lost NAS.
    const int result = Run(command, "Add BT Task FAIL");
    if (result != NODE_RESULT_OK)
        return result;
    reader.StoreAdded(files);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Links

namespace {

// The site credentials go along only as a pair.
CgiParams CredentialFields(const wxString& user, const wxString& password)
{
    CgiParams form;
    if (!user.empty() && !password.empty())
        form.Text("pwd", password).Text("user", user);
    return form;
}

} // namespace

int CNodeProtocolLegacy::AddV1HttpTask(const wxString& url, const wxString& saveFolder,
                                       const wxString& user, const wxString& password, int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::AddV1HttpTask";
    request.cgi = "DL_Task_Option.cgi";
    request.query = "todo=add_trevlo";
    request.auth = LegacyRequest::Auth::Basic;
    request.userAgent = "Trevlo";
    request.twoBlanksBeforeStatus = false;
    request.contentType = "application/x-www-form-urlencoded";
    request.body =
        CredentialFields(user, password).Text("url", url).Text("saveto", saveFolder).Join();
    return m_requests.RunLegacyWrite(request, errCode, false);
}

int CNodeProtocolV20::AddHttpTask(const wxString& url, const wxString& user,
                                  const wxString& password, const wxString& operation,
                                  int32_t accountId, int* errCode, wxString&)
{
    static constexpr const char* kOpName = "CSvrNodeBase::AddV2HttpTask";
    if (!CgiParams::InSet(operation, kV2LinkOperations)) {
        m_requests.LogLine(wxString(kOpName) + ": Invalid operation");
        return NODE_RESULT_REQUEST_FAILED;
    }
    LegacyRequest request;
    request.opName = kOpName;
    request.cgi = "GM_Task_Option.cgi";
    request.query = CgiParams()
                        .Choice("todo", operation, kV2LinkOperations)
                        .Fixed("type", "http_ftp")
                        .Fixed("ver", "2.0")
                        .SessionId(m_state.SessionId())
                        .Join();
    request.auth = LegacyRequest::Auth::None;
    request.userAgent = "Trevlo";
    request.twoBlanksBeforeStatus = false;
    request.contentType = "application/x-www-form-urlencoded";
    CgiParams form = CredentialFields(user, password);
    if (accountId != -1)
        form.Number("acc_id", accountId);
    request.body = form.Text("url", url).Join();
    return m_requests.RunLegacyWrite(request, errCode, true);
}

int CNodeProtocolV30::AddHttpTask(const wxString& url, const wxString& user,
                                  const wxString& password, const wxString& moveFolder,
                                  int32_t accountId, int* errCode, wxString& errorText)
{
    // Links pasted from elsewhere often carry line ends the NAS would take as part of the link.
    wxString link = url;
    while (link.EndsWith("\r"))
        link.RemoveLast();
    addTaskURL command(Endpoint(), "all", link, moveFolder, user, password,
                       accountId >= 0 ? accountId : -1);
    if (command.Execute())
        return NODE_RESULT_OK;
    // The NAS's own reason reaches the user; a reply that was no object at all says nothing.
    if (errCode)
        *errCode = command.Verdict().errCode;
    errorText = command.ErrorText();
    return Failed(command, "Add Task URL FAIL");
}

// ---------------------------------------------------------------------------------------------
// Diagnosis of a failed task of generations 0.0 to 1.0

namespace {

// The text between "<ErrMsg>" and a later "</ErrMsg>" on the first line that has both.
bool FindDiagnosis(std::string_view body, std::string& message)
{
    static constexpr std::string_view kOpen = "<ErrMsg>";
    static constexpr std::string_view kClose = "</ErrMsg>";
    while (!body.empty()) {
        const size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const size_t open = line.find(kOpen);
        if (open == std::string_view::npos)
            continue;
        const size_t start = open + kOpen.size();
        const size_t close = line.find(kClose, start);
        if (close == std::string_view::npos)
            continue;
        message.assign(line.substr(start, close - start));
        return true;
    }
    return false;
}

} // namespace

int CNodeProtocolLegacy::QueryTaskDiagnosis(TaskListWord status, int32_t taskIndex, wxString& text)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryTaskDiagnosis";
    // The caller's text carries the failure line back to the client as well as into the log.
    auto fail = [&](int result, const wxString& failure) {
        text = request.opName + ":" + failure;
        m_requests.LogLine(text);
        return result;
    };
    if (!status.IsListStatus())
        return fail(NODE_RESULT_REQUEST_FAILED, " Invalid list status");
    request.cgi = "DL_Task_Option.cgi";
    request.query = CgiParams()
                        .Fixed("status", status.Text())
                        .Fixed("todo", "diagnostic")
                        .Number("task_index", taskIndex)
                        .Join();
    request.auth = LegacyRequest::Auth::Basic;
    request.twoBlanksBeforeStatus = false;

    std::string body;
    bool stopped = false;
    const int result = m_requests.SendLegacyRequest(request, body, stopped, nullptr, &text);
    if (result != NODE_RESULT_OK)
        return result;
    std::string message;
    if (stopped || !FindDiagnosis(body, message))
        return fail(NODE_RESULT_OPERATION_FAILED, " Can't find diagnosis");
    text = Utf8ToCString(message);
    return NODE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// The enclosure of one feed item

int CNodeProtocol::DownloadFeed(const wxString& link, int32_t feedId, wxString& message,
                                int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::DownloadFeed";
    request.cgi = "GM_RSS_Option.cgi";
    request.query = WithSession(
        CgiParams().Text("e_url", link).Number("rss_id", feedId).Fixed("todo", "download"));
    request.auth = LegacyRequest::Auth::None;
    request.twoBlanksBeforeStatus = false;

    return m_requests.RunLegacyWrite(request, errCode, false, false, nullptr, &message);
}

int CNodeProtocolV30::DownloadFeed(const wxString& link, int32_t feedId, wxString&, int*)
{
    DownloadRssFeedCommand command(Endpoint(), link, feedId);
    return Run(command, "Download Feed Job FAIL");
}
