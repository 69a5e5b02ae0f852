#pragma once
// The "Settings" dialog of a protocol 3.0 NAS: seven groups of pages behind buttons down its
// left side. Apply and OK collect the pages into the settings block and hand it, with the pending
// account changes and the changed engine choices, to the main frame, which sends them.
#include "App/Core/Settings/SettingsV3.h"
#include "App/Settings/GroupedSettingsDlg.h"
#include "Common/BTSearchEngineArray.h"

class CAccountInfoArray;
class CHttpBandwidthSetting;
class CServer;
class CSettingV3BTConnection;
class CSettingV3BTSearch;
class CSettingV3BtBandwidth;
class CSettingV3DLFolder;
class CSettingV3EngineList;
class CSettingV3HttpConnection;
class CSettingV3Notification;
class CSettingV3RSSUpdate;
class CSettingV3Schedule;

class CSetPrefreneceDlgV3 final : public CGroupedSettingsDlg {
public:
    CSetPrefreneceDlgV3(wxWindow* parent, ISettingsRequests* requests);
    ~CSetPrefreneceDlgV3() override;

    // The NAS's address, its share folders, accounts, engines and settings records; copied, so
    // a NAS that changes or goes while the dialog is open cannot pull them away.
    void SetServerData(const wxString& host, int port, const wxArrayString& shares,
                       const CAccountInfoArray& accounts, const CBTSearchEngineArray& engines,
                       const V3SettingSources& sources);
    void SetServerData(const CServer& server);

    // Builds the pages (OnInitDialog); call after SetServerData.
    void CreatePages();

    const tagV3SettingInfo& Block() const { return m_Block; }
    // The group buttons, OK and Apply (WM_TRV_ENABLE_SETTING_TABS).
    void EnableSettingTabs(bool enable);

private:
    // Each group opens on its first tab.
    void ShowGroup(int group) override;
    // Sends what the pages hold; `done` (when given) gets the settings command's answer.
    void Collect(bool apply, RequestDone done);
    void UpdateEngineTab();

    wxArrayString m_Shares;
    CBTSearchEngineArray m_Engines;
    tagV3SettingInfo m_Block{};
    V3PageValues m_Values;
    int m_nSettingsChanged = 1;

    CSettingV3Schedule* m_pSchedule = nullptr;
    CSettingV3DLFolder* m_pFolder = nullptr;
    CSettingV3Notification* m_pNotification = nullptr;
    CSettingV3HttpConnection* m_pHttpConnection = nullptr;
    CHttpBandwidthSetting* m_pHttpBandwidth = nullptr;
    CSettingV3HttpConnection* m_pFtpConnection = nullptr;
    CHttpBandwidthSetting* m_pFtpBandwidth = nullptr;
    CSettingV3BTConnection* m_pBtConnection = nullptr;
    CSettingV3BtBandwidth* m_pBtBandwidth = nullptr;
    CSettingV3EngineList* m_pEngineList = nullptr;
    CSettingV3RSSUpdate* m_pRssUpdate = nullptr;
    CSettingV3BTSearch* m_pBtSearch = nullptr;
};
