#pragma once
// Generation 3.0: JSON commands over the node's 3.0 endpoint (a session of its own, logged in
// with the encoded password). Torrent search and the whole-block settings write go through this
// object whatever generation the node found.
#include "TrevloServer/Node/Protocol/NodeProtocol.h"
#include "TrevloServer/Records/ServerTaskInfoArray.h"

#include <array>
#include <memory>
#include <mutex>

class CFunctionNodeBaseV30;
class LoginCommand;
class TrevloFunction;
struct tagV3SettingInfo;

class CNodeProtocolV30 final : public CNodeProtocol {
public:
    CNodeProtocolV30(CNodeState& state, CNodeRequests& requests, CNodeWorker& worker);
    ~CNodeProtocolV30() override;

    // The endpoint, made on first need; null only when it cannot be made. Once made it stays
    // for the node's life: other threads may be running its exchanges.
    CFunctionNodeBaseV30* Endpoint();
    // The login with the user and password the node holds; the endpoint logs in with it again
    // when the NAS refuses its session.
    LoginCommand SavedLogin(CFunctionNodeBaseV30* endpoint) const;
    // The end of every 3.0 operation: runs the command; 9 on success, else Failed's result.
    int Run(TrevloFunction& command, const wxString& failureText);
    // A command that did not succeed: logs the failure text and gives 6 when the command refused
    // its values before sending, else 7 (an HTTP 401 also empties the endpoint's session id, so
    // the next poll cycle logs in again).
    int Failed(const TrevloFunction& command, const wxString& failureText);

    int Connect(const wxString& user, bool offline) override;
    int PollCycle() override;
    int EnableService(const wxString& user, const wxString& password, int* errCode) override;

    int AddBTTask(const wxString& torrentPath, const wxString& moveFolder, uint32_t showTorrent,
                  server::CBTFileInfoArray& files, int* errCode) override;
    // `operation` is the move folder.
    int AddHttpTask(const wxString& url, const wxString& user, const wxString& password,
                    const wxString& operation, int32_t accountId, int* errCode,
                    wxString& errorText) override;
    int DownloadFeed(const wxString& link, int32_t feedId, wxString& message,
                     int* errCode) override;
    int DelTask(TaskListWord type, int32_t taskId, uint32_t deleteFile, int* errCode) override;
    bool HasTaskOperation(IpcTaskVerb verb) const override;
    int OperationTask(IpcTaskVerb verb, TaskListWord type, int32_t taskId, int* errCode) override;
    int QueryBTFiles(int32_t taskId, int* errCode) override;
    int QueryTaskDetail(int32_t taskId, TaskListWord type, int* errCode) override;
    int QueryJobFolder(TaskListWord type, int32_t taskId, wxString& folder) override;
    int GetShareFolder(std::vector<wxString>& folders, int* errCode) override;
    int QueryAccount(int* errCode) override;
    int AddHttpAccount(const SiteAccountValues& account, int* errCode) override;
    int DeleteHttpAccount(int32_t accountId, int* errCode) override;
    int UpdateHttpAccount(int32_t accountId, const SiteAccountValues& account,
                          int* errCode) override;
    int AddRSSFeed(const wxString& url, const wxString& title, const wxString& keyword,
                   int* err) override;
    int DeleteFeed(const wxString& url, const wxString& title, int* err) override;
    int EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int* err) override;
    int UpdateFeed(const wxString& url, const wxString& title, int* err) override;
    int QueryRSSManager(int* err) override;
    int AddRSSFilter(const RssJobValues& job, int* err) override;
    int DeleteRSSFilter(int32_t id, int* err) override;
    int UpdateRSSFilterSettings(int32_t id, const RssJobValues& job, int* err) override;

    // ----- operations only generation 3.0 has (9 or 7)
    int ResumeAll();
    // 0 minutes pauses until a resume.
    int PauseAll(uint32_t minutes);
    // The type text "HTTP" names an HTTP task, any other a BitTorrent task.
    int ChangePriority(uint32_t taskId, TaskListWord type, const wxString& priority, int32_t move);
    // Removes the completed tasks, with their data when the flag is not 0.
    int RemoveAll(uint32_t deleteData);
    // The comma-separated file indexes to download and to skip.
    int SetBTFileList(int32_t taskId, const wxString& fileName, const wxString& checked,
                      const wxString& unchecked);
    // The client's whole settings block as one setConf command; 9 or 7.
    int SetPreference(const tagV3SettingInfo& settings);
    // Torrent search: 9, 7 on any failure, 6 when the request was refused before sending. The
    // two list reads replace the state's engine list and search results only when the whole
    // reply was read; otherwise the list keeps what it held.
    int GetSearchEngines();
    // The client's runs "checkedName=NAME&..." and "uncheckedName=NAME&...".
    int SetSearchEngines(const wxString& enabled, const wxString& disabled);
    int DoBTSearch(const wxString& engine, const wxString& keyword);
    int DownloadSearchedBT(const wxString& url);

private:
    // The name read after a login (see NodeProtocolConnect.cpp).
    int ReadServerName(CFunctionNodeBaseV30* endpoint, bool offline);

    // Made once, under the node lock; see Endpoint().
    std::unique_ptr<CFunctionNodeBaseV30> m_pEndpoint;

    // What the worker last read into each task list: the reply's digest, the list's own change
    // count right after the read, the pause-all time the reply carried and the number of file
    // lists the all list left. While the count stands the list holds exactly what that reply
    // gave: a reply with the same digest is not read again. The reading itself is not kept.
    // Worker thread only.
    struct KeptTaskList {
        std::array<uint8_t, 32> digest{};
        uint64_t changes = 0;
        int32_t pauseAllTime = 0;
        int fileLists = 0;
        bool valid = false;
    };
    KeptTaskList m_KeptTaskLists[kBTListTypeCount];
};
