#pragma once
// What a node asks of its NAS in the words of one protocol generation. Each generation is one
// object (CNodeProtocolLegacy for 0.0 to 1.0, CNodeProtocolV20, CNodeProtocolV30) over the
// node's state, its request pattern and its worker; the node picks the object of the
// generation it found, so the operations below never ask for the generation themselves.
//
// This base class is also the answer of a node whose generation is not known (yet): every
// operation a generation does not have answers NODE_RESULT_REQUEST_FAILED without a request,
// unless its comment says otherwise.
#include "Common/IpcCommandTable.h"
#include "Common/ScheduleSetting.h"
#include "TrevloServer/Node/NodeRequests.h"
#include "TrevloServer/Node/NodeState.h"
#include "TrevloServer/Node/TaskListWord.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Records/ServerBTFileInfoArray.h"
#include "TrevloServer/Transport/CgiParams.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class CNodeWorker;

// A site account as a client sends it: `enable` goes to a 2.0 NAS as sent, to 3.0 as 0 or 1.
struct SiteAccountValues {
    wxString host, user, password;
    uint32_t enable = 0;
};

class CNodeProtocol {
public:
    CNodeProtocol(CNodeState& state, CNodeRequests& requests, CNodeWorker& worker)
        : m_state(state), m_requests(requests), m_worker(worker)
    {
    }
    virtual ~CNodeProtocol() = default;
    CNodeProtocol(const CNodeProtocol&) = delete;
    CNodeProtocol& operator=(const CNodeProtocol&) = delete;

    // ----- logging in and polling
    // The login and name read that follow the generation query of a connection (`offline`: the
    // worker's connection to a NAS added while it was away). Unknown generation: 9, nothing sent.
    virtual int Connect(const wxString& user, bool offline);
    // One pass of the worker after the generation query; the node result of the last step.
    // Unknown generation: 9, nothing sent, and the cycle counts as a good one.
    virtual int PollCycle();

    // ----- switching the download service on (opens the service gate on success)
    virtual int EnableService(const wxString& user, const wxString& password, int* errCode);

    // ----- adding tasks
    // Uploads a local torrent file. Generation 3.0 also passes the move folder and the
    // show-torrent flag and fills `files` with the torrent's name and files; the older
    // generations store the NAS's error code in *errCode when it reports failure.
    virtual int AddBTTask(const wxString& torrentPath, const wxString& moveFolder,
                          uint32_t showTorrent, server::CBTFileInfoArray& files, int* errCode);
    // A link as a task on generations 2.0 (the "todo" kind in `operation`) and 3.0 (the move
    // folder in `operation`). accountId -1: no site account. (0.0-1.0 take links with a save
    // folder: AddV1HttpTask.)
    virtual int AddHttpTask(const wxString& url, const wxString& user, const wxString& password,
                            const wxString& operation, int32_t accountId, int* errCode,
                            wxString& errorText);
    // The enclosure of one feed item as a task. Every generation but 3.0 sends the feed form
    // (the failure line goes to `message`); 3.0 its command.
    virtual int DownloadFeed(const wxString& link, int32_t feedId, wxString& message, int* errCode);

    // ----- deleting and controlling one task
    // `listOrType`: the list status of generations 0.0 to 1.0, the task type of 2.0 and 3.0;
    // `taskNumber`: the index in that list (0.0-1.0) or the task id.
    virtual int DelTask(TaskListWord listOrType, int32_t taskNumber, uint32_t deleteFile,
                        int* errCode);
    // False for a verb the generation has no request for (stop, up and down on 3.0):
    // OperationTask refuses it with 6 without sending anything.
    virtual bool HasTaskOperation(IpcTaskVerb verb) const;
    virtual int OperationTask(IpcTaskVerb verb, TaskListWord listOrType, int32_t taskNumber,
                              int* errCode);

    // ----- torrent files and details, cached per task in the task list's file lists
    // The task's files (2.0) or its details and files (3.0).
    virtual int QueryBTFiles(int32_t taskId, int* errCode);
    // Details and files: 2.0 both queries, 3.0 the task info ("HTTP" reads an HTTP task). Any
    // other generation: NODE_RESULT_OPERATION_FAILED.
    virtual int QueryTaskDetail(int32_t taskId, TaskListWord type, int* errCode);

    // ----- settings and folders
    // Generations 0.0 to 1.0: reads the configuration and copies the 96-byte settings record
    // (tagV1SettingInfo) into `block` under the node lock; a failed read still hands out what
    // the cache holds, with the failure. 2.0: reads the configuration, `block` empty. Any other
    // generation: `block` empty. A NAS answer that could not be read is a failure (7), not
    // success with the old record.
    virtual int QuerySettings(std::vector<uint8_t>& block, int* errCode);
    // The folder on the NAS that holds a task's files: `type` is the list name on 0.0-1.0,
    // "bt" or "http_ftp" on 2.0, "HTTP" (else a torrent) on 3.0. The folder is text for the
    // client only; nothing here opens it.
    virtual int QueryJobFolder(TaskListWord type, int32_t taskId, wxString& folder);
    // The NAS's share folders, appended to `folders` on success (3.0 replaces the list); a
    // failure leaves the list as it was.
    virtual int GetShareFolder(std::vector<wxString>& folders, int* errCode);

    // ----- site accounts (2.0 and 3.0)
    // The site account list into the state's account cache. A read that fails (also an
    // unreadable reply or a stop) keeps the cache as it was and gives 7 (5 for a 2.0 NAS error
    // 903 or HTTP 401); a 2.0 failed head leaves its Errcode in *errCode.
    virtual int QueryAccount(int* errCode);
    // The account writes. A write the NAS did not confirm gives 7; a 2.0 failed head leaves its
    // Errcode in *errCode. A generation without accounts logs "Version failed".
    virtual int AddHttpAccount(const SiteAccountValues& account, int* errCode);
    virtual int DeleteHttpAccount(int32_t accountId, int* errCode);
    virtual int UpdateHttpAccount(int32_t accountId, const SiteAccountValues& account,
                                  int* errCode);

    // ----- RSS feeds and download filters (2.0 and 3.0)
    // A change counts only when the NAS confirmed it (an empty or unreadable answer gives 7);
    // nothing is cached: the next poll cycle reads the changed list. 2.0 leaves the NAS's error
    // code in *err when it refuses.
    // The keyword does not exist for a 3.0 feed.
    virtual int AddRSSFeed(const wxString& url, const wxString& title, const wxString& keyword,
                           int* err);
    // The 3.0 NAS finds the feed by its address alone.
    virtual int DeleteFeed(const wxString& url, const wxString& title, int* err);
    // Gives the feeds of these ids a new title.
    virtual int EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int* err);
    virtual int UpdateFeed(const wxString& url, const wxString& title, int* err);
    // The filter list replaces the state's filter cache only when the NAS answered with a
    // readable list: any failure keeps the cache and is reported (2.0: 5 for HTTP 401 or NAS
    // code 903, 6 for a failed request step, 7 otherwise; 3.0: 7).
    virtual int QueryRSSManager(int* err);
    virtual int AddRSSFilter(const RssJobValues& job, int* err);
    virtual int DeleteRSSFilter(int32_t id, int* err);
    virtual int UpdateRSSFilterSettings(int32_t id, const RssJobValues& job, int* err);
    // Renames a download filter (2.0 only; 3.0 renames with the filter's settings).
    virtual int UpdateRSSFilterName(int32_t id, const wxString& name, int* err);

    // ----- operations of one generation: every other generation refuses them with 6 and sends
    // nothing (logging "Version failed", except for the link of 0.0-1.0)
    // 0.0-1.0: a link as a task, saved to `saveFolder`.
    virtual int AddV1HttpTask(const wxString& url, const wxString& saveFolder, const wxString& user,
                              const wxString& password, int* errCode);
    // 0.0-1.0: the download service's reset; each settings write only for its own version (9
    // only when the NAS confirmed it; a refusal stores its code in *errCode). Number texts are
    // read by their leading integer ("25 x" is 25, "" is 0).
    virtual int ResetBTD(int* errCode);
    virtual int SetV0Settings(const wxString& maxNum, const wxString& maxDownRate,
                              const wxString& maxUpRate, const wxString& portFrom,
                              const wxString& portTo, uint32_t upnpPortForward, int* errCode);
    virtual int SetV05Settings(const wxString& maxNum, const wxString& maxDownRate,
                               const wxString& maxUpRate, const wxString& shareTime,
                               uint32_t upnpPortForward, int* errCode);
    virtual int SetV1Settings(const wxString& maxNum, const wxString& maxDownRate,
                              const wxString& maxUpRate, const wxString& portFrom,
                              const wxString& portTo, uint32_t upnpPortForward,
                              uint32_t overwriteList, uint32_t encrypt,
                              const ScheduleSetting& schedule, int* errCode);
    // 2.0: one settings section each; 9, 5 (HTTP 401), 6 or 7 with the NAS's code in *errCode.
    // The BitTorrent section (argument keys in brackets). The texts are sent as typed,
    // percent-encoded; the ratio is sent as a number with two decimals.
    struct BTSetting {
        wxString maxNum;              // 11
        wxString ratio;               // 35
        uint32_t moveFile = 0;        // 36
        wxString dlFolder;            // 37
        wxString moveFolder;          // 38
        uint32_t upnpPortForward = 0; // 15
        wxString portFrom;            // 16
        wxString portTo;              // 17
        wxString maxUpRate;           // 13
        wxString maxDownRate;         // 12
        wxString torrentUploadRate;   // 48
        wxString maxConn;             // 39
        wxString torrentMaxConn;      // 40
        wxString torrentMaxUp;        // 41
        uint32_t dht = 0;             // 32
        uint32_t encrypt = 0;         // 19
        wxString dhtPort;             // 42
    };
    virtual int SetGlobalSetting(const ScheduleSetting& schedule, int* errCode);
    virtual int SetBTSetting(const BTSetting& settings, int* errCode);
    virtual int SetHttpSetting(const wxString& maxNum, uint32_t moveFile, const wxString& dlFolder,
                               const wxString& moveFolder, const wxString& maxDownRate,
                               int* errCode);
    // 2.0: downloads (`checked` 1) or skips one file of a torrent task.
    virtual int SetBTFileState(int32_t taskId, int32_t fileIndex, uint32_t checked, int* errCode);

protected:
    // The 2.0 login (authLogin.cgi): the session id into the state on success. A 3.0 NAS takes
    // it too, before its service is switched on.
    int CheckAuthorization(int* retry, const wxString& user, int* errCode);
    // The refusal of an operation this generation does not have: logged, 6.
    int VersionFailed(const wxString& opName);
    // The session id and "ver=2.0" that end most 2.0 queries; the query joined.
    std::string WithSession(CgiParams q) const
    {
        return q.SessionId(m_state.SessionId()).Fixed("ver", "2.0").Join();
    }

    CNodeState& m_state;
    CNodeRequests& m_requests;
    CNodeWorker& m_worker;
};
