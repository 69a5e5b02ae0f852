#pragma once
// The "Settings" dialog of a protocol 2.0 NAS: the schedule, BT and HTTP/FTP groups behind
// three buttons. Apply and OK hand the groups the user changed, with the pending account
// changes, to the main frame, which sends them.
#include "App/Core/SettingsV2.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <vector>

class CAccountInfoArray;
class CHttpAccountSetting;
class CHttpBandwidthSetting;
class CServer;
class CV2SettingPage;
class CBTDirectoriesSetting;
class wxButton;
class wxNotebook;
class wxSimplebook;

class CSetPrefreneceDlg3 final : public wxDialog {
public:
    using FrameRequest = std::function<intptr_t(int code, void* record)>;

    CSetPrefreneceDlg3(wxWindow* parent, FrameRequest request);
    ~CSetPrefreneceDlg3() override;

    // The NAS's address, name, share folders, accounts and records, copied, so a NAS that
    // changes or goes while the dialog is open cannot pull them away.
    void SetServerData(const CServer& server);
    void CreatePages();

private:
    void ShowGroup(int group);
    bool ValidatePages();
    void ApplySettings();
    void PageChanged();
    template <class Page> Page* AddPage(int group, Page* page);

    FrameRequest m_Request;
    wxString m_strHost, m_strName;
    int m_nPort = 0;
    std::unique_ptr<CAccountInfoArray> m_pAccounts;
    V2PageValues m_Values;
    bool m_bApplyEnabled = false;

    wxSimplebook* m_pGroups = nullptr;
    wxNotebook* m_apTabs[3] = {};
    wxButton* m_pApply = nullptr;
    CV2SettingPage* m_pSchedule = nullptr;
    std::vector<CV2SettingPage*> m_BtPages, m_HttpPages;
    CHttpBandwidthSetting* m_pHttpBandwidth = nullptr;
    CHttpAccountSetting* m_pAccountPage = nullptr;
};
