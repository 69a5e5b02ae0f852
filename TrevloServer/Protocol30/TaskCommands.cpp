/*
 * Builds the CGI query strings of the protocol 3.0 task requests and reads the task list reply.
 * Most builders start from Head, which writes the sub-function, version, session id, operation and
 * type. They add their own parameters and end with FinishGet as a keep-alive GET. addTaskFile
 * instead writes its own head and an upload line, whose exchange goes through the node's
 * UploadFile. GetTaskList hashes the whole reply body before parsing, so a body matching the
 * digest the caller knows is not read again.
 */
#include "TrevloServer/Protocol30/TaskCommands.h"

#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Records/NodeResult.h"
#include "platform/Crypto.h"

namespace {

constexpr const char* kGeneralOperations[] = {"getTaskInfo", "resumeAll", "stopAll"};
constexpr const char* kListOperations[] = {"getTaskListEx"};
constexpr const char* kTaskIdOperations[] = {"delTask", "restartTask", "resumeTask", "stopTask"};

// Appends one parameter per index of a comma-separated list: empty pieces between commas are
// skipped, the rest trimmed, and the list ends at a piece of blanks only.
void AppendIndexes(CgiParams& q, const char* name, const wxString& list)
{
    size_t start = 0;
    // `<=` lets the piece after the last comma be read: for "4,5", after "4" start is 2, the piece
    // is "5", then start becomes 4 and the loop ends. A trailing comma gives one empty piece,
    // which is skipped.
    while (start <= list.length()) {
        size_t end = list.find(',', start);
        if (end == wxString::npos)
            end = list.length();
        wxString piece = list.Mid(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // For "1, 2,,3" the pieces are "1", " 2", "" and "3": the empty one is skipped and " 2"
        // becomes "2". For "1, ,3" only "1" is sent, because the blank piece ends the list.
        piece.Trim(true).Trim(false);
        if (piece.empty())
            return;
        q.Text(name, piece);
    }
}

} // namespace

CgiParams BaseTaskCommand::Head(const char* subfun, CgiParams::NameSet operations,
                                CgiParams::NameSet types) const
{
    CgiParams q;
    // Without a session node there is no session id to send, so q is returned marked refused and
    // nothing more is added.
    if (!m_pNode) {
        q.Refuse();
        return q;
    }
    q.Fixed("subfun", subfun).Fixed("ver", "3.0").SessionId(m_pNode->GetSessionId());
    if (operations.empty())
        q.Fixed("operation", m_operation.utf8_str());
    else
        q.Choice("operation", m_operation, operations);
    if (types.empty())
        q.Fixed("type", m_type.utf8_str());
    else
        q.Choice("type", m_type, types);
    return q;
}

bool GeneralTaskCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", kGeneralOperations, v30::kTaskTypes);
    // The one value goes to "id" for getTaskInfo and to "time" for stopAll; resumeAll never sends
    // it, even when it is 0 or more.
    if (m_value >= 0 && m_operation == "getTaskInfo")
        q.Number("id", m_value);
    else if (m_value >= 0 && m_operation == "stopAll")
        q.Number("time", m_value);
    return FinishGet(q, request);
}

bool GetTaskList::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", kListOperations, v30::kTaskTypes);
    q.Choice("status", m_status, v30::kTaskStatuses);
    // Each bound is sent on its own: from 0 with to -1 sends only "from=0".
    if (m_from >= 0)
        q.Number("from", m_from);
    if (m_to >= 0)
        q.Number("to", m_to);
    return FinishGet(q, request);
}

bool GetTaskList::ParseReply(BodyPieces body)
{
    // The digest covers every body piece in order, so it is computed for every reply, and
    // BodyDigest is current even when the reply is unchanged.
    trevlo::Sha256Stream digest;
    for (size_t i = 0; i < body.Count(); ++i)
        digest.Add(body.Piece(i).data(), body.Piece(i).size());
    m_digest = digest.Finish();
    m_unchanged = m_hasKnown && m_digest == m_known;
    if (m_unchanged)
        return true;
    // Only a changed reply sets the verdict flag; an unchanged one returns before it.
    m_hasVerdict = true;
    // Both the reading and the stop flag must be given; otherwise only the reply's verdict is
    // read, and it must report success.
    if (!m_target || !m_stop)
        return json30::ReadReplyVerdict(body, m_verdict) && m_verdict.success;
    // Stopped while it was read: the reading is not stored.
    return ReadTaskListReply(body, m_listType, *m_stop, *m_target, m_verdict);
}

bool addTaskFile::BuildRequest(std::string& request)
{
    if (!m_pNode)
        return false;
    CgiParams q;
    // This head is written here rather than by Head: the operation is fixed and the type is always
    // "bt", whatever m_type holds.
    q.Fixed("subfun", "task").Fixed("ver", "3.0").Fixed("operation", "addTaskFile");
    q.Fixed("type", "bt").SessionId(m_pNode->GetSessionId());
    q.Text("mvFolder", m_moveFolder).Number("showTorrent", m_showTorrent);
    // "upForm" is sent only when the caller gave one.
    if (!m_uploadForm.empty())
        q.Text("upForm", m_uploadForm);
    return Finish(q, FormatUploadLine(kV30RequestCgi, q), request);
}

int addTaskFile::Exchange(std::string_view requestLine, ReplyBody& body)
{
    return m_pNode->UploadFile(requestLine, m_torrentPath, body);
}

bool setTaskFileList::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", {}, v30::kTaskTypes);
    // A task id of 0 or less names the task by its torrent's file name instead.
    if (m_taskId >= 1)
        q.Number("taskID", m_taskId);
    else
        q.Text("fileName", m_fileName);
    AppendIndexes(q, "checkedIndex", m_checked);
    AppendIndexes(q, "uncheckedIndex", m_unchecked);
    return FinishGet(q, request);
}

wxString addTaskURL::ErrorText() const
{
    const json30::Scalar& text = m_reply.Get("errMsg");
    // The text is returned only when the verdict saw an object reply and "errMsg" was a string;
    // otherwise it is empty.
    return Verdict().object && text.IsString() ? Utf8ToCString(text.text) : wxString();
}

bool addTaskURL::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", {}, v30::kTaskTypes);
    q.Text("url", m_url);
    // An account id of 0 is still sent as a number; only a negative id sends the empty value.
    if (m_accountId >= 0)
        q.Number("accID", m_accountId);
    else
        q.Fixed("accID", "");
    q.Text("user", m_user).Text("pwd", m_password).Text("mvFolder", m_moveFolder);
    return FinishGet(q, request);
}

bool GeneralTaskIDCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", kTaskIdOperations, v30::kTaskTypes);
    q.Number("taskID", m_taskId);
    // "delFile=1" goes out only for delTask with a nonzero flag; the other operations ignore the
    // flag.
    if (m_operation == "delTask" && m_deleteFile)
        q.Number("delFile", 1);
    return FinishGet(q, request);
}

bool DelAllCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", {}, v30::kTaskTypes);
    q.Choice("status", m_status, v30::kTaskStatuses);
    // Any nonzero flag sends "delFile=1"; a zero flag sends no parameter.
    if (m_deleteFile)
        q.Number("delFile", 1);
    return FinishGet(q, request);
}

bool ChangePriorityCommand::BuildRequest(std::string& request)
{
    CgiParams q = Head("task", {}, v30::kTaskTypes);
    q.Number("taskID", m_taskId).Text("priority", m_priority).Number("move", m_move);
    return FinishGet(q, request);
}
