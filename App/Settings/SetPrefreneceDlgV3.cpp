#include "App/Settings/SetPrefreneceDlgV3.h"

#include "App/Core/FrameMessages.h"
#include "App/Core/FrameRequests.h"
#include "App/Settings/HttpAccountSetting.h"
#include "App/Settings/HttpBandwidthSetting.h"
#include "App/Settings/SettingsV3Pages.h"
#include "Common/AccountInfoArray.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

#include <cstring>

namespace {

enum Group { GLOBAL, HTTP, FTP, BT, ACCOUNTS, RSS, ADDON };

const struct {
    int buttonId;
    int tabsId;
    const char* text;
} kGroups[] = {{1203, 1206, "Global"}, {1205, 1208, "HTTP"},         {1209, 1212, " FTP"},
               {1204, 1207, "BT"},     {1210, 1213, "Account List"}, {1211, 1214, "RSS"},
               {1215, 1216, "Add-on"}};

// The engine list is the BT group's third tab.
constexpr size_t kEngineTab = 2;

} // namespace

CSetPrefreneceDlgV3::CSetPrefreneceDlgV3(wxWindow* parent, FrameRequest request)
    : wxDialog(parent, 1566, "Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Request(std::move(request)), m_pAccounts(std::make_unique<CAccountInfoArray>())
{
}

CSetPrefreneceDlgV3::~CSetPrefreneceDlgV3() = default;

void CSetPrefreneceDlgV3::SetServerData(const wxString& host, int port,
                                        const wxArrayString& shares,
                                        const CAccountInfoArray& accounts,
                                        const CBTSearchEngineArray& engines,
                                        const V3SettingSources& sources)
{
    m_strHost = host;
    m_nPort = port;
    m_Shares = shares;
    m_pAccounts->SetCount(accounts.GetCount());
    for (int i = 0; i < accounts.GetCount(); ++i)
        if (accounts.GetAt(i) && m_pAccounts->GetAt(i))
            *m_pAccounts->GetAt(i) = *accounts.GetAt(i);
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

template <class Page> Page* CSetPrefreneceDlgV3::AddPage(int group, Page* page)
{
    m_apTabs[group]->AddPage(page, page->GetTitle());
    return page;
}

void CSetPrefreneceDlgV3::CreatePages()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (int g = 0; g < 7; ++g) {
        m_apGroupButtons[g] = new wxButton(this, kGroups[g].buttonId, kGroups[g].text,
                                           wxDefaultPosition, wxSize(130, -1));
        buttons->Add(m_apGroupButtons[g], 0, wxBOTTOM | wxEXPAND, 4);
        m_apGroupButtons[g]->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) { ShowGroup(g); });
    }
    body->Add(buttons, 0, wxALL, 8);
    m_pGroups = new wxSimplebook(this, wxID_ANY);
    for (int g = 0; g < 7; ++g) {
        m_apTabs[g] = new wxNotebook(m_pGroups, kGroups[g].tabsId);
        m_pGroups->AddPage(m_apTabs[g], kGroups[g].text);
    }
    body->Add(m_pGroups, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    top->Add(body, 1, wxEXPAND);

    m_Values = PageValuesOf(m_Block, m_Shares);
    m_pSchedule = AddPage(GLOBAL, new CSettingV3Schedule(m_apTabs[GLOBAL], m_Values, m_Block));
    m_pFolder = AddPage(GLOBAL, new CSettingV3DLFolder(m_apTabs[GLOBAL], m_Values));
    m_pNotification = AddPage(GLOBAL, new CSettingV3Notification(m_apTabs[GLOBAL], m_Values));
    m_pHttpConnection =
        AddPage(HTTP, new CSettingV3HttpConnection(m_apTabs[HTTP], m_Values, "HTTP"));
    m_pHttpBandwidth = AddPage(HTTP, new CHttpBandwidthSetting(m_apTabs[HTTP], m_Values.httpRate));
    m_pFtpConnection =
        AddPage(FTP, new CSettingV3HttpConnection(m_apTabs[FTP], m_Values, "FTP"));
    m_pFtpBandwidth = AddPage(FTP, new CHttpBandwidthSetting(m_apTabs[FTP], m_Values.ftpRate));
    m_pBtConnection = AddPage(BT, new CSettingV3BTConnection(m_apTabs[BT], m_Values));
    m_pBtBandwidth = AddPage(
        BT, new CSettingV3BtBandwidth(m_apTabs[BT], m_Values,
                                      static_cast<uint32_t>(m_Block.btMaxRunningLimit)));
    UpdateEngineTab();
    m_pAccountPage =
        AddPage(ACCOUNTS, new CHttpAccountSetting(m_apTabs[ACCOUNTS], m_pAccounts.get()));
    m_pRssUpdate = AddPage(RSS, new CSettingV3RSSUpdate(m_apTabs[RSS], m_Values));
    m_pBtSearch = AddPage(ADDON, new CSettingV3BTSearch(m_apTabs[ADDON], m_Values,
                                                        [this](bool enable) {
                                                            EnableSettingTabs(enable);
                                                        }));

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_pOk = new wxButton(this, wxID_OK, "OK");
    m_pApply = new wxButton(this, 1201, "Apply");
    bottom->Add(m_pOk, 0, wxRIGHT, 5);
    bottom->Add(m_pApply, 0, wxRIGHT, 5);
    bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->Add(bottom, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);

    m_pOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Collect(false);
        EndModal(wxID_OK);
    });
    m_pApply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Collect(true); });
    ShowGroup(GLOBAL);
    Centre();
}

void CSetPrefreneceDlgV3::ShowGroup(int group)
{
    m_pGroups->ChangeSelection(static_cast<size_t>(group));
    if (m_apTabs[group]->GetPageCount() > 0)
        m_apTabs[group]->ChangeSelection(0);
}

void CSetPrefreneceDlgV3::EnableSettingTabs(bool enable)
{
    for (wxButton* button : m_apGroupButtons)
        button->Enable(enable);
    m_pOk->Enable(enable);
    m_pApply->Enable(enable);
}

void CSetPrefreneceDlgV3::UpdateEngineTab()
{
    if (m_Block.btSearchEnable && !m_pEngineList) {
        m_pEngineList = new CSettingV3EngineList(m_apTabs[BT], m_Engines);
        m_apTabs[BT]->InsertPage(kEngineTab, m_pEngineList, m_pEngineList->GetTitle());
    } else if (!m_Block.btSearchEnable && m_pEngineList) {
        m_apTabs[BT]->DeletePage(kEngineTab);
        m_pEngineList = nullptr;
    }
}

void CSetPrefreneceDlgV3::Collect(bool apply)
{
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
    CollectPageValues(m_Values, m_Block);

    V3SettingsRequest request;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    request.nSettingsChanged = m_nSettingsChanged;
    std::memcpy(&request.settings, &m_Block, sizeof m_Block);
    // Engine choices count only while the search stays on.
    if (m_Block.btSearchEnable && m_pEngineList) {
        request.engines = CollectEngineChoices(m_pEngineList->Rows(), m_Engines);
        request.bEnginesChanged = !request.engines.empty();
    }
    request.bAccountsChanged = m_pAccountPage->Model().Modified();
    request.accounts = m_pAccountPage->Model().Entries();
    request.pRequester = this;
    CHttpAccountSetting* accountPage = m_pAccountPage;
    request.onApplied = [accountPage](CServer* server) {
        if (server)
            accountPage->SetAccounts(server->m_AccountInfoArray);
    };
    if (m_Request)
        m_Request(TRVREQ_APPLY_V3_SETTINGS, &request);
    m_Engines.m_nChanged = 0;
    if (apply)
        UpdateEngineTab();
}
