#pragma once
// Generations 0.0, 0.5 and 1.0: CGI requests with the Basic authorization line, XML and
// line-scanned replies.
#include "TrevloServer/Node/Protocol/NodeProtocol.h"

class CNodeProtocolLegacy final : public CNodeProtocol {
public:
    using CNodeProtocol::CNodeProtocol;

    int Connect(const wxString& user, bool offline) override;
    int PollCycle() override;
    int EnableService(const wxString& user, const wxString& password, int* errCode) override;

    int AddBTTask(const wxString& torrentPath, const wxString& moveFolder, uint32_t showTorrent,
                  server::CBTFileInfoArray& files, int* errCode) override;
    int AddV1HttpTask(const wxString& url, const wxString& saveFolder, const wxString& user,
                      const wxString& password, int* errCode) override;
    int DelTask(TaskListWord status, int32_t taskIndex, uint32_t deleteFile, int* errCode) override;
    int OperationTask(IpcTaskVerb verb, TaskListWord status, int32_t taskIndex,
                      int* errCode) override;
    int QuerySettings(std::vector<uint8_t>& block, int* errCode) override;
    int QueryJobFolder(TaskListWord listName, int32_t taskIndex, wxString& folder) override;
    int GetShareFolder(std::vector<wxString>& folders, int* errCode) override;

    // ----- the steps of the poll cycle
    int QueryServerName(int* errCode);
    // `stored` tells whether a reply was taken into the cache (an empty or unreadable body
    // still gives 9 but stores nothing).
    int QueryConfiguration(int* errCode, bool* stored = nullptr);
    // The NAS's default share folder into the state ("Pelnor" and NODE_RESULT_OPERATION_FAILED
    // when the reply names none).
    int QueryHttpSaveFolder();
    // Each reads one list and, when the NAS answered, replaces the cached list (records that did
    // not change are left as they are).
    int QueryRunDLList();
    int QueryPauseDLList();
    int QueryFinishDLList();

    // Why a task of a list failed: the NAS's text, or the failure line, in `text`.
    int QueryTaskDiagnosis(TaskListWord status, int32_t taskIndex, wxString& text);

    // ----- the settings writes of each version (each also refuses the other two versions of
    // this object) and the reset
    int SetV0Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, int* errCode) override;
    int SetV05Settings(const wxString& maxNum, const wxString& maxDownRate,
                       const wxString& maxUpRate, const wxString& shareTime,
                       uint32_t upnpPortForward, int* errCode) override;
    int SetV1Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, uint32_t overwriteList, uint32_t encrypt,
                      const ScheduleSetting& schedule, int* errCode) override;
    int ResetBTD(int* errCode) override;

    // ----- share time and DHT of one task (sent whatever generation the node found): a list
    // name other than "run", "pause" or "finish" is refused with 6 before anything is sent. A
    // write counts only when the NAS confirmed it (else 7); *errCode receives the NAS's code
    // when its reply reports failure.
    // Selector 1 reads the value into the in/out argument; any other selector sends it.
    int AccessShareTime(uint32_t selector, TaskListWord listName, int32_t taskIndex,
                        wxString& shareTime, int* errCode);
    int AccessDHT(uint32_t selector, TaskListWord listName, int32_t taskIndex, uint32_t& dht,
                  int* errCode);
};
