#pragma once
// The "Settings" dialog of a protocol 2.0 NAS: the schedule, BT and HTTP/FTP groups behind
// three buttons. Apply and OK hand the groups the user changed, with the pending account
// changes, to the main frame, which sends them.
#include "App/Core/Settings/SettingsV2.h"
#include "App/Settings/GroupedSettingsDlg.h"

#include <vector>

class CHttpBandwidthSetting;
class CServer;
class CV2SettingPage;

class CSetPrefreneceDlg3 final : public CGroupedSettingsDlg {
public:
    CSetPrefreneceDlg3(wxWindow* parent, ISettingsRequests* requests);
    ~CSetPrefreneceDlg3() override;

    // The NAS's address, name, share folders, accounts and records, copied, so a NAS that
    // changes or goes while the dialog is open cannot pull them away.
    void SetServerData(const CServer& server);
    void CreatePages();

private:
    bool ValidatePages();
    // `done` gets the settings command's answer once it ended.
    void ApplySettings(RequestDone done);
    void PageChanged();

    wxString m_strName;
    V2PageValues m_Values;
    bool m_bApplyEnabled = false;

    CV2SettingPage* m_pSchedule = nullptr;
    std::vector<CV2SettingPage*> m_BtPages, m_HttpPages;
    CHttpBandwidthSetting* m_pHttpBandwidth = nullptr;
};
