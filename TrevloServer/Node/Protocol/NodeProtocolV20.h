#pragma once
// Generation 2.0: CGI requests with the session id of the 2.0 login in their query, XML
// replies.
#include "TrevloServer/Node/Protocol/NodeProtocol.h"
#include "TrevloServer/Records/KeptReplyDigests.h"

class CNodeProtocolV20 final : public CNodeProtocol {
public:
    using CNodeProtocol::CNodeProtocol;

    int Connect(const wxString& user, bool offline) override;
    int PollCycle() override;
    int EnableService(const wxString& user, const wxString& password, int* errCode) override;

    int AddBTTask(const wxString& torrentPath, const wxString& moveFolder, uint32_t showTorrent,
                  server::CBTFileInfoArray& files, int* errCode) override;
    // `operation` is the "todo" kind: "add_http_ftp", "add_magnet_link" or "add_rs".
    int AddHttpTask(const wxString& url, const wxString& user, const wxString& password,
                    const wxString& operation, int32_t accountId, int* errCode,
                    wxString& errorText) override;
    int DelTask(TaskListWord type, int32_t taskId, uint32_t deleteFile, int* errCode) override;
    int OperationTask(IpcTaskVerb verb, TaskListWord type, int32_t taskId, int* errCode) override;
    int QueryBTFiles(int32_t taskId, int* errCode) override;
    int QueryTaskDetail(int32_t taskId, TaskListWord type, int* errCode) override;
    int QuerySettings(std::vector<uint8_t>& block, int* errCode) override;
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

    // ----- logging in, the name and the configuration (also steps of the poll cycle)
    // Up to four logins, each followed by a pause, repeated while the NAS asks for a retry.
    int Login(const wxString& user, int* errCode);
    int QueryServerName(int* errCode);
    // `stored` tells whether a reply was taken into the cache (an empty or unreadable body
    // still gives 9 but stores nothing).
    int QueryConfiguration(int* errCode, bool* stored = nullptr);

    // ----- the task lists: each reads one list and, when the NAS answered, replaces the cached
    // list (records that did not change are left as they are). Node results; the NAS's error
    // code goes to *errCode (when given) when the reply reports failure.
    int QueryHttpDownloadList(int* errCode);
    int QueryDownloadingHttpCount(int* errCode);
    int QueryAllBTList(int* errCode);
    int QueryDownloadingBTList(int* errCode);
    int QueryCompletedBTList(int* errCode);
    int QueryActiveBTList(int* errCode);
    int QueryInactiveBTList(int* errCode);
    // The feed list into the state's feed cache. NODE_RESULT_OK whenever the NAS answered with
    // a status line, also when the answer was a failure (logged; the cache is kept); a failed
    // head leaves its Errcode in *err. *reason, when given, receives the verdict on the answer:
    // 9, 5 (HTTP 401 or NAS code 903), 6 or 7.
    int QueryRSSList(int* err, int* reason = nullptr);

    // ----- torrent files, one query each (a node of another generation: 6, "Version failed")
    int QueryBTFile(int32_t taskId, int* errCode);
    int QueryBTTaskDetail(int32_t taskId, int* errCode);
    int SetBTFileState(int32_t taskId, int32_t fileIndex, uint32_t checked, int* errCode) override;

    // ----- settings, one section each
    int SetGlobalSetting(const ScheduleSetting& schedule, int* errCode) override;
    int SetBTSetting(const BTSetting& settings, int* errCode) override;
    int SetHttpSetting(const wxString& maxNum, uint32_t moveFile, const wxString& dlFolder,
                       const wxString& moveFolder, const wxString& maxDownRate,
                       int* errCode) override;

    int UpdateRSSFilterName(int32_t id, const wxString& name, int* err) override;

private:
    // The BT lists' last stored replies, by list type (guarded by the node lock).
    KeptReplyDigests m_KeptLists;
};
