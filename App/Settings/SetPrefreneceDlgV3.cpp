/*
 * Builds the protocol 3.0 settings dialog on the grouped-settings base. SetServerData copies the
 * NAS's shares and engines, passes the address and accounts to CopyServer, and builds the settings
 * block from the NAS's records. CreatePages must follow it. It derives page values from that block
 * and adds pages to the seven groups. OK and Apply run the number checks, then Collect has every
 * page save into the shared values and block. Collect packs these, the engine choices and the
 * account flag into one request and sends it. OK ends the dialog once the request was carried out.
 */
#include "App/Settings/SetPrefreneceDlgV3.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Settings/HttpAccountSetting.h"
#include "App/Settings/HttpBandwidthSetting.h"
#include "App/Settings/SettingsV3Pages.h"
#include "App/Settings/SettingsWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/AccountInfoArray.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include <cstring>

namespace {

// These values index m_Tabs. They must follow the order of the entries given to CreateGroups,
// which lists Global, HTTP, FTP, BT, Account List, RSS and Add-on in this order.
enum Group { GLOBAL, HTTP, FTP, BT, ACCOUNTS, RSS, ADDON };

constexpr int kGroupButtonWidth = 130;
constexpr int kGroupButtonGap = 4;

// The engine list is the BT group's third tab.
constexpr size_t kEngineTab = 2;

} // namespace

CSetPrefreneceDlgV3::CSetPrefreneceDlgV3(wxWindow* parent, ISettingsRequests* requests)
    : CGroupedSettingsDlg(parent, 1566, requests)
{
}

CSetPrefreneceDlgV3::~CSetPrefreneceDlgV3() = default;

void CSetPrefreneceDlgV3::SetServerData(const wxString& host, int port, const wxArrayString& shares,
                                        const CAccountInfoArray& accounts,
                                        const CBTSearchEngineArray& engines,
                                        const V3SettingSources& sources)
{
    CopyServer(host, port, accounts);
    m_Shares = shares;
    // The copy is made slot by slot after sizing. A slot is copied only when both the source and
    // the copy have an engine there.
    m_Engines.SetCount(engines.GetCount());
    for (int i = 0; i < engines.GetCount(); ++i)
        if (engines.GetAt(i) && m_Engines.GetAt(i))
            *m_Engines.GetAt(i) = *engines.GetAt(i);
    BuildV3SettingBlock(sources, m_Block);
}

void CSetPrefreneceDlgV3::SetServerData(const CServer& server)
{
    SetServerData(server.m_strHost, server.m_nPort, server.m_ShareFolders,
                  server.m_AccountInfoArray, server.m_BTSearchEngineArray, V3SourcesOf(server));
}

void CSetPrefreneceDlgV3::CreatePages()
{
    wxBoxSizer* top = CreateGroups({{1203, 1206, _("Global")},
                                    {1205, 1208, "HTTP"},
                                    {1209, 1212, "FTP"},
                                    {1204, 1207, "BT"},
                                    {1210, 1213, _("Account List")},
                                    {1211, 1214, "RSS"},
                                    {1215, 1216, _("Add-on")}},
                                   kGroupButtonWidth, kGroupButtonGap);

    // The pages are built from values derived from the block and the share list. Collect later
    // merges the same values back into the block.
    m_Values = PageValuesOf(m_Block, m_Shares);
    m_pSchedule = AddPage(GLOBAL, new CSettingV3Schedule(m_Tabs[GLOBAL], m_Values, m_Block));
    m_pFolder = AddPage(GLOBAL, new CSettingV3DLFolder(m_Tabs[GLOBAL], m_Values));
    m_pNotification = AddPage(GLOBAL, new CSettingV3Notification(m_Tabs[GLOBAL], m_Values));
    m_pHttpConnection =
        AddPage(HTTP, new CSettingV3HttpConnection(m_Tabs[HTTP], m_Values.httpMaxNum));
    m_pHttpBandwidth = AddPage(HTTP, new CHttpBandwidthSetting(m_Tabs[HTTP], m_Values.httpRate));
    m_pFtpConnection = AddPage(FTP, new CSettingV3HttpConnection(m_Tabs[FTP], m_Values.ftpMaxNum));
    m_pFtpBandwidth = AddPage(FTP, new CHttpBandwidthSetting(m_Tabs[FTP], m_Values.ftpRate));
    m_pBtConnection = AddPage(BT, new CSettingV3BTConnection(m_Tabs[BT], m_Values));
    // The bandwidth page is given the block's limit on running BT tasks as an unsigned number.
    m_pBtBandwidth =
        AddPage(BT, new CSettingV3BtBandwidth(m_Tabs[BT], m_Values,
                                              static_cast<uint32_t>(m_Block.btMaxRunningLimit)));
    // Runs after the connection and bandwidth pages are added. The engine list can then sit at
    // index 2, behind them, when search is on.
    UpdateEngineTab();
    m_pAccountPage =
        AddPage(ACCOUNTS, new CHttpAccountSetting(m_Tabs[ACCOUNTS], m_pAccounts.get()));
    m_pRssUpdate = AddPage(RSS, new CSettingV3RSSUpdate(m_Tabs[RSS], m_Values));
    // The search page can switch the group buttons, OK and Apply on or off through
    // EnableSettingTabs.
    m_pBtSearch =
        AddPage(ADDON, new CSettingV3BTSearch(m_Tabs[ADDON], m_Values,
                                              [this](bool enable) { EnableSettingTabs(enable); }));

    CreateButtons(top);

    // What the connection failed (the user was told) stays set in the dialog, to be sent again.
    BindClickDeferred(m_pOk, [this] {
        // OK sends with `apply` false and closes on any answer but kRequestNotCarriedOut.
        if (!CheckNumberEdits(this))
            return;
        Collect(false, [this](uint32_t result) {
            if (result != kRequestNotCarriedOut)
                EndModalDialog(*this, wxID_OK);
        });
    });
    // Apply sends with `apply` true and keeps the dialog open. Collect then brings the engine tab
    // in line with the search setting just sent.
    BindClickDeferred(m_pApply, [this] {
        if (CheckNumberEdits(this))
            Collect(true, nullptr);
    });
    ShowGroup(GLOBAL);
    Centre();
}

void CSetPrefreneceDlgV3::ShowGroup(int group)
{
    CGroupedSettingsDlg::ShowGroup(group);
    wxNotebook* tabs = m_Tabs[static_cast<size_t>(group)];
    // ChangeSelection switches tabs without sending page-change events. A group with no pages is
    // left as it is.
    if (tabs->GetPageCount() > 0)
        tabs->ChangeSelection(0);
}

void CSetPrefreneceDlgV3::EnableSettingTabs(bool enable)
{
    for (wxButton* button : m_GroupButtons)
        button->Enable(enable);
    m_pOk->Enable(enable);
    m_pApply->Enable(enable);
}

// Makes the BT group's engine tab match btSearchEnable. A second call with the same flag does
// nothing. DeletePage destroys the page, so the pointer is cleared with it.
void CSetPrefreneceDlgV3::UpdateEngineTab()
{
    if (m_Block.btSearchEnable && !m_pEngineList) {
        m_pEngineList = new CSettingV3EngineList(m_Tabs[BT], m_Engines);
        m_Tabs[BT]->InsertPage(kEngineTab, m_pEngineList, m_pEngineList->GetTitle());
    } else if (!m_Block.btSearchEnable && m_pEngineList) {
        m_Tabs[BT]->DeletePage(kEngineTab);
        m_pEngineList = nullptr;
    }
}

void CSetPrefreneceDlgV3::Collect(bool apply, RequestDone done)
{
    // Only the schedule page writes into the block directly. The other pages save into the page
    // values, and the bandwidth pages hand over their rate text.
    m_pSchedule->SaveSettings(m_Block);
    m_pFolder->SaveSettings();
    m_pNotification->SaveSettings();
    m_pHttpConnection->SaveSettings();
    m_Values.httpRate = m_pHttpBandwidth->RateText();
    m_pFtpConnection->SaveSettings();
    m_Values.ftpRate = m_pFtpBandwidth->RateText();
    m_pBtConnection->SaveSettings();
    m_pBtBandwidth->SaveSettings();
    m_pRssUpdate->SaveSettings();
    m_pBtSearch->SaveSettings();
    // The page values are merged into m_Block, and the request then takes a byte copy of the
    // finished block.
    CollectPageValues(m_Values, m_Block);

    V3SettingsRequest request;
    request.nSettingsChanged = m_nSettingsChanged;
    std::memcpy(&request.settings, &m_Block, sizeof m_Block);
    // Engine choices count only while the search stays on. They are taken into the dialog's
    // copy of the engines: one the connection fails is put back, to be sent again.
    std::vector<uint32_t> checked;
    // The engines' marks and change count are saved before CollectEngineChoices writes the user's
    // choices into m_Engines. A failed send can then put them back.
    for (int i = 0; i < m_Engines.GetCount(); ++i)
        checked.push_back(m_Engines.GetAt(i) ? m_Engines.GetAt(i)->checked : 0);
    const int engineChanges = m_Engines.m_nChanged;
    if (m_Block.btSearchEnable && m_pEngineList) {
        request.engines = CollectEngineChoices(m_pEngineList->Rows(), m_Engines);
        // Engines count as changed only when CollectEngineChoices returned at least one choice.
        request.bEnginesChanged = !request.engines.empty();
    }
    request.bAccountsChanged = m_pAccountPage->Model().Modified();
    SendRequest(request,
                [this, apply, checked, engineChanges, done = std::move(done)](uint32_t result) {
                    // On kRequestNotCarriedOut the engines return to their state before the send,
                    // so another OK or Apply sends the same changes again. Otherwise the change
                    // count is cleared.
                    if (result == kRequestNotCarriedOut) {
                        for (int i = 0; i < m_Engines.GetCount(); ++i)
                            if (m_Engines.GetAt(i))
                                m_Engines.GetAt(i)->checked = checked[static_cast<size_t>(i)];
                        m_Engines.m_nChanged = engineChanges;
                    } else {
                        m_Engines.m_nChanged = 0;
                        if (apply)
                            UpdateEngineTab();
                    }
                    if (done)
                        done(result);
                });
}
