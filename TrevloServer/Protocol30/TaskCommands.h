#pragma once
// The protocol 3.0 task requests (sub-function "task"): listing, adding, controlling and deleting
// download tasks. Every class of the family judges its reply with the result check, which hands
// the values to the reader a caller gave (task lists, task details, an added torrent's files).
// The builders do not ask the session node's generation.
//
// Operation names, task types and statuses are checked against their sets (see each class);
// user texts are taken as the user gave them and encoded when the request is built.
#include "TrevloServer/Protocol30/TrevloFunction.h"

#include <array>
#include <atomic>

struct TaskListReading;

// The common shape of the task and RSS requests.
class BaseTaskCommand : public TrevloFunction {
public:
    BaseTaskCommand(CFunctionNodeBaseV30* node, const wxString& operation, const wxString& type)
        : TrevloFunction(node), m_operation(operation), m_type(type)
    {
    }
    bool ParseReply(BodyPieces body) override { return CheckResultReply(body); }
    const wxString& GetOperation() const { return m_operation; }
    const wxString& GetType() const { return m_type; }

protected:
    // "subfun=...&ver=3.0&sid=...&operation=...&type=...": operation and type checked against
    // their sets (an empty set: the class itself fixed the value).
    CgiParams Head(const char* subfun, CgiParams::NameSet operations,
                   CgiParams::NameSet types) const;
    bool FinishGet(const CgiParams& q, std::string& request) const
    {
        return Finish(q, FormatGet(kV30RequestCgi, q, Tail::KeepAlive), request);
    }

    wxString m_operation;
    wxString m_type;
};

// "getTaskInfo" (parameter "id"), "resumeAll" or "stopAll" (parameter "time", minutes; 0 pauses
// until a resume). A negative value sends no parameter.
class GeneralTaskCommand : public BaseTaskCommand {
public:
    GeneralTaskCommand(CFunctionNodeBaseV30* node, const wxString& operation, const wxString& type,
                       int32_t value)
        : BaseTaskCommand(node, operation, type), m_value(value)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int32_t m_value;
};

// "getTaskListEx" of one status ("all", "downloading", "completed", "active", "inactive",
// "paused"); from and to bound the list when 0 or more.
class GetTaskList : public BaseTaskCommand {
public:
    GetTaskList(CFunctionNodeBaseV30* node, const wxString& operation, const wxString& type,
                const wxString& status, int32_t from, int32_t to)
        : BaseTaskCommand(node, operation, type), m_status(status), m_from(from), m_to(to)
    {
    }
    bool BuildRequest(std::string& request) override;
    // A reply whose body has the SHA-256 digest given here is the one read last time: it is not
    // parsed again (nor kept: what reading it gave is the caller's), and Execute succeeds with
    // Unchanged() set and nothing read.
    void SetKnownDigest(const std::array<uint8_t, 32>& digest)
    {
        m_known = digest;
        m_hasKnown = true;
    }
    bool Unchanged() const { return m_unchanged; }
    // The digest of the last reply's body.
    const std::array<uint8_t, 32>& BodyDigest() const { return m_digest; }
    // A changed reply is read as it streams past into reading as list listType
    // (ReadTaskListReply); without a reading to fill only its result is checked. The reading
    // and the flag must outlive the command's runs.
    void ReadInto(TaskListReading* reading, int listType, const std::atomic<bool>* stopFlag)
    {
        m_target = reading;
        m_listType = listType;
        m_stop = stopFlag;
    }
    bool ParseReply(BodyPieces body) override;

private:
    wxString m_status;
    int32_t m_from, m_to;
    std::array<uint8_t, 32> m_known{}, m_digest{};
    bool m_hasKnown = false, m_unchanged = false;
    TaskListReading* m_target = nullptr;
    int m_listType = -1;
    const std::atomic<bool>* m_stop = nullptr;
};

// Uploads a local torrent file as a new BitTorrent task. BuildRequest gives the upload's request
// line; the exchange sends it with the file through the session node's UploadFile, whose results
// the command keeps.
class addTaskFile : public BaseTaskCommand {
public:
    addTaskFile(CFunctionNodeBaseV30* node, const wxString& type, const wxString& torrentPath,
                const wxString& moveFolder, int32_t showTorrent, const wxString& uploadForm)
        : BaseTaskCommand(node, "addTaskFile", type), m_torrentPath(torrentPath),
          m_moveFolder(moveFolder), m_showTorrent(showTorrent), m_uploadForm(uploadForm)
    {
    }
    bool BuildRequest(std::string& request) override;

protected:
    int Exchange(std::string_view requestLine, ReplyBody& body) override;

private:
    wxString m_torrentPath, m_moveFolder;
    int32_t m_showTorrent;
    wxString m_uploadForm;
};

// Chooses the files of a torrent task. The task is named by its id when that is 1 or more, else
// by its torrent's file name; the lists are the client's comma-separated file indexes.
class setTaskFileList : public BaseTaskCommand {
public:
    setTaskFileList(CFunctionNodeBaseV30* node, const wxString& type, int32_t taskId,
                    const wxString& fileName, const wxString& checked, const wxString& unchecked)
        : BaseTaskCommand(node, "setTaskFileList", type), m_taskId(taskId), m_fileName(fileName),
          m_checked(checked), m_unchecked(unchecked)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int32_t m_taskId;
    wxString m_fileName, m_checked, m_unchecked;
};

// Adds a link as a download task. A negative account id sends an empty "accID".
class addTaskURL : public BaseTaskCommand {
public:
    addTaskURL(CFunctionNodeBaseV30* node, const wxString& type, const wxString& url,
               const wxString& moveFolder, const wxString& user, const wxString& password,
               int64_t accountId)
        : BaseTaskCommand(node, "addTaskUrl", type), m_url(url), m_moveFolder(moveFolder),
          m_user(user), m_password(password), m_accountId(accountId)
    {
    }
    bool BuildRequest(std::string& request) override;
    // Keeps the reply's "errMsg", the NAS's reason for a refusal.
    bool ParseReply(BodyPieces body) override { return CheckResultReply(body, &m_reply); }
    // The "errMsg" of the last reply (a string only); empty when it had none.
    wxString ErrorText() const;

private:
    wxString m_url, m_moveFolder, m_user, m_password;
    int64_t m_accountId;
    json30::RootMembers m_reply{"errMsg"};
};

// "delTask", "restartTask", "resumeTask" or "stopTask" of one task; the delete-file flag counts
// only for "delTask".
class GeneralTaskIDCommand : public BaseTaskCommand {
public:
    GeneralTaskIDCommand(CFunctionNodeBaseV30* node, const wxString& operation,
                         const wxString& type, int64_t taskId, int32_t deleteFile)
        : BaseTaskCommand(node, operation, type), m_taskId(taskId), m_deleteFile(deleteFile)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int64_t m_taskId;
    int32_t m_deleteFile;
};

// Deletes every task of a status, with their data when the flag is set.
class DelAllCommand : public BaseTaskCommand {
public:
    DelAllCommand(CFunctionNodeBaseV30* node, const wxString& type, const wxString& status,
                  int32_t deleteFile)
        : BaseTaskCommand(node, "delAll", type), m_status(status), m_deleteFile(deleteFile)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_status;
    int32_t m_deleteFile;
};

// Moves a task in the queue; the priority is the client's word ("up", "down").
class ChangePriorityCommand : public BaseTaskCommand {
public:
    ChangePriorityCommand(CFunctionNodeBaseV30* node, const wxString& type, int64_t taskId,
                          const wxString& priority, int32_t move)
        : BaseTaskCommand(node, "changePriority", type), m_taskId(taskId), m_priority(priority),
          m_move(move)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int64_t m_taskId;
    wxString m_priority;
    int32_t m_move;
};
