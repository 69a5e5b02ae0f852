#include "App/Settings/SetPrefreneceDlg3.h"

#include "App/Core/FrameMessages.h"
#include "App/Core/FrameRequests.h"
#include "App/Core/GuiStrings.h"
#include "App/Settings/HttpAccountSetting.h"
#include "App/Settings/HttpBandwidthSetting.h"
#include "App/Settings/SettingsV2Pages.h"
#include "App/Settings/SettingsWidgets.h"
#include "App/Frame/ModalDialogs.h"
#include "Common/AccountInfoArray.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

namespace {

enum Group { GLOBAL, BT, HTTP };

const struct {
    int buttonId;
    int tabsId;
    const char* text;
} kGroups[] = {{1203, 1206, "Global Settings"}, {1204, 1207, "BT"},
               {1205, 1208, "HTTP / FTP / RapidShare"}};

} // namespace

CSetPrefreneceDlg3::CSetPrefreneceDlg3(wxWindow* parent, FrameRequest request)
    : wxDialog(parent, 1202, "Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Request(std::move(request)), m_pAccounts(std::make_unique<CAccountInfoArray>())
{
}

CSetPrefreneceDlg3::~CSetPrefreneceDlg3() = default;

void CSetPrefreneceDlg3::SetServerData(const CServer& server)
{
    m_strHost = server.m_strHost;
    m_nPort = server.m_nPort;
    m_strName = server.m_strName;
    const CAccountInfoArray& accounts = server.m_AccountInfoArray;
    m_pAccounts->SetCount(accounts.GetCount());
    for (int i = 0; i < accounts.GetCount(); ++i)
        if (accounts.GetAt(i) && m_pAccounts->GetAt(i))
            *m_pAccounts->GetAt(i) = *accounts.GetAt(i);
    m_Values = V2PageValuesOf(V2SourcesOf(server), server.m_ShareFolders);
}

template <class Page> Page* CSetPrefreneceDlg3::AddPage(int group, Page* page)
{
    m_apTabs[group]->AddPage(page, page->GetTitle());
    return page;
}

void CSetPrefreneceDlg3::CreatePages()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (int g = 0; g < 3; ++g) {
        auto* button = new wxButton(this, kGroups[g].buttonId, kGroups[g].text,
                                    wxDefaultPosition, wxSize(160, -1));
        buttons->Add(button, 0, wxEXPAND);
        button->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) { ShowGroup(g); });
    }
    body->Add(buttons, 0, wxALL, 8);
    m_pGroups = new wxSimplebook(this, wxID_ANY);
    for (int g = 0; g < 3; ++g) {
        m_apTabs[g] = new wxNotebook(m_pGroups, kGroups[g].tabsId);
        m_pGroups->AddPage(m_apTabs[g], kGroups[g].text);
    }
    body->Add(m_pGroups, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    top->Add(body, 1, wxEXPAND);

    const V2PageValues& v = m_Values;
    m_pSchedule = AddPage(GLOBAL, new CGlobalGeneralSetting(m_apTabs[GLOBAL], v));
    m_BtPages = {AddPage(BT, new CBTGeneralSetting(m_apTabs[BT], v)),
                 AddPage(BT, new CBTDirectoriesSetting(m_apTabs[BT], v)),
                 AddPage(BT, new CBTConnectionSetting(m_apTabs[BT], v)),
                 AddPage(BT, new CBTBandwidthSetting(m_apTabs[BT], v)),
                 AddPage(BT, new CBTBitTorrentSetting(m_apTabs[BT], v))};
    m_HttpPages = {AddPage(HTTP, new CHttpGeneralSetting(m_apTabs[HTTP], v)),
                   AddPage(HTTP, new CHttpDirectoriesSetting(m_apTabs[HTTP], v))};
    m_pHttpBandwidth = AddPage(HTTP, new CHttpBandwidthSetting(m_apTabs[HTTP], v.httpRate));
    m_pAccountPage = AddPage(HTTP, new CHttpAccountSetting(m_apTabs[HTTP], m_pAccounts.get()));
    // The pages report changes only now that they are filled: opening enables no Apply.
    m_pSchedule->SetOnChanged([this] { PageChanged(); });
    for (CV2SettingPage* page : m_BtPages)
        page->SetOnChanged([this] { PageChanged(); });
    for (CV2SettingPage* page : m_HttpPages)
        page->SetOnChanged([this] { PageChanged(); });
    m_pHttpBandwidth->ClearModified();
    m_pHttpBandwidth->SetOnChanged([this] { PageChanged(); });
    m_pAccountPage->SetOnChanged([this] { PageChanged(); });
    // Without its record the BT group shows only defaults: nothing of it can be changed or sent.
    if (v.btMissing)
        for (CV2SettingPage* page : m_BtPages)
            page->Disable();

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    m_pApply = new wxButton(this, 1201, "Apply");
    bottom->Add(ok, 0, wxRIGHT, 5);
    bottom->Add(m_pApply, 0, wxRIGHT, 5);
    bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->Add(bottom, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    m_pApply->Disable();
    m_bApplyEnabled = false;

    BindClickDeferred(ok, [this] {
        if (!ValidatePages())
            return;
        if (m_bApplyEnabled)
            ApplySettings();
        EndModal(wxID_OK);
    });
    BindClickDeferred(m_pApply, [this] {
        if (!ValidatePages())
            return;
        ApplySettings();
        m_pApply->Disable();
        m_bApplyEnabled = false;
    });
    ShowGroup(GLOBAL);
    Centre();
    if (v.btMissing)
        CallAfter([this] {
            ShowModalMessageBox(this,
                                wxString::Format(GuiString(IDS_BT_SETTINGS_UNREAD), m_strName),
                                GuiString(IDS_APP_NAME), wxOK | wxICON_WARNING);
        });
}

void CSetPrefreneceDlg3::ShowGroup(int group)
{
    m_pGroups->ChangeSelection(static_cast<size_t>(group));
}

void CSetPrefreneceDlg3::PageChanged()
{
    m_bApplyEnabled = true;
    m_pApply->Enable();
}

bool CSetPrefreneceDlg3::ValidatePages()
{
    m_pSchedule->Save(m_Values);
    for (CV2SettingPage* page : m_BtPages)
        page->Save(m_Values);
    for (CV2SettingPage* page : m_HttpPages)
        page->Save(m_Values);
    m_Values.httpRate = m_pHttpBandwidth->RateText();
    const wxString message = ValidateV2Pages(m_Values);
    if (message.empty())
        return true;
    ShowModalMessageBox(this, message, GuiString(IDS_ALERT), wxOK | wxICON_ERROR);
    return false;
}

void CSetPrefreneceDlg3::ApplySettings()
{
    V2Changes changes;
    changes.global = m_pSchedule->IsModified();
    for (CV2SettingPage* page : m_BtPages)
        changes.bt = changes.bt || page->IsModified();
    for (CV2SettingPage* page : m_HttpPages)
        changes.http = changes.http || page->IsModified();
    changes.http = changes.http || m_pHttpBandwidth->IsModified();
    changes.accounts = m_pAccountPage->Model().Modified();

    V2SettingsRequest request;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    FillV2Request(m_Values, changes, request);
    request.accounts = m_pAccountPage->Model().Entries();
    request.pRequester = this;
    CHttpAccountSetting* accountPage = m_pAccountPage;
    request.onApplied = [accountPage](CServer* server) {
        if (server)
            accountPage->SetAccounts(server->m_AccountInfoArray);
    };
    if (m_Request)
        m_Request(TRVREQ_APPLY_V2_SETTINGS, &request);
}
