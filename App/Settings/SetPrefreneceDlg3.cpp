/*
 * Builds the protocol 2.0 settings dialog on top of CGroupedSettingsDlg and carries its values in
 * one V2PageValues copy. SetServerData must run before CreatePages, which builds the pages from
 * that copy, wires their change callbacks to enable Apply, and binds OK and Apply. Both buttons
 * first validate, which also saves every page into m_Values. ApplySettings then marks which groups
 * changed and sends one V2SettingsRequest through the base class.
 */
#include "App/Settings/SetPrefreneceDlg3.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Settings/HttpAccountSetting.h"
#include "App/Settings/HttpBandwidthSetting.h"
#include "App/Settings/SettingsV2Pages.h"
#include "App/Settings/SettingsWidgets.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/AccountInfoArray.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/translation.h>

namespace {

// These indices index m_Tabs, so they must follow the order of the groups passed to CreateGroups.
enum Group { GLOBAL, BT, HTTP };

// A minimum width: a group button whose text needs more space grows wider.
constexpr int kGroupButtonWidth = 160;

} // namespace

CSetPrefreneceDlg3::CSetPrefreneceDlg3(wxWindow* parent, ISettingsRequests* requests)
    : CGroupedSettingsDlg(parent, 1202, requests)
{
}

CSetPrefreneceDlg3::~CSetPrefreneceDlg3() = default;

void CSetPrefreneceDlg3::SetServerData(const CServer& server)
{
    CopyServer(server.m_strHost, server.m_nPort, server.m_AccountInfoArray);
    m_strName = server.m_strName;
    // The page values are built once, here; the pages read this copy and save back into it, never
    // into the server.
    m_Values = V2PageValuesOf(V2SourcesOf(server), server.m_ShareFolders);
}

void CSetPrefreneceDlg3::CreatePages()
{
    wxBoxSizer* top = CreateGroups({{1203, 1206, _("Global Settings")},
                                    {1204, 1207, "BT"},
                                    {1205, 1208, _("HTTP / FTP / RapidShare")}},
                                   kGroupButtonWidth, 0);

    const V2PageValues& v = m_Values;
    m_pSchedule = AddPage(GLOBAL, new CGlobalGeneralSetting(m_Tabs[GLOBAL], v));
    m_BtPages = {AddPage(BT, new CBTGeneralSetting(m_Tabs[BT], v)),
                 AddPage(BT, new CBTDirectoriesSetting(m_Tabs[BT], v)),
                 AddPage(BT, new CBTConnectionSetting(m_Tabs[BT], v)),
                 AddPage(BT, new CBTBandwidthSetting(m_Tabs[BT], v)),
                 AddPage(BT, new CBTBitTorrentSetting(m_Tabs[BT], v))};
    m_HttpPages = {AddPage(HTTP, new CHttpGeneralSetting(m_Tabs[HTTP], v)),
                   AddPage(HTTP, new CHttpDirectoriesSetting(m_Tabs[HTTP], v))};
    // The bandwidth page takes only the rate text and is saved on its own in ValidatePages.
    m_pHttpBandwidth = AddPage(HTTP, new CHttpBandwidthSetting(m_Tabs[HTTP], v.httpRate));
    // Built from the copied accounts. m_pAccountPage must be set before any SendRequest, because
    // AccountReload captures it.
    m_pAccountPage = AddPage(HTTP, new CHttpAccountSetting(m_Tabs[HTTP], m_pAccounts.get()));
    // The pages report changes only now that they are filled: opening enables no Apply.
    m_pSchedule->SetOnChanged([this] { PageChanged(); });
    for (CV2SettingPage* page : m_BtPages)
        page->SetOnChanged([this] { PageChanged(); });
    for (CV2SettingPage* page : m_HttpPages)
        page->SetOnChanged([this] { PageChanged(); });
    // The bandwidth page starts unmodified before its callback is wired.
    m_pHttpBandwidth->ClearModified();
    m_pHttpBandwidth->SetOnChanged([this] { PageChanged(); });
    m_pAccountPage->SetOnChanged([this] { PageChanged(); });
    // Without its record the BT group shows only defaults: nothing of it can be changed or sent.
    if (v.btMissing)
        for (CV2SettingPage* page : m_BtPages)
            page->Disable();

    CreateButtons(top);
    // Apply starts disabled: PageChanged enables it, and an apply that was carried out disables it
    // again.
    m_pApply->Disable();
    m_bApplyEnabled = false;

    // What the connection failed (the user was told) stays set in the dialog, to be sent again.
    BindClickDeferred(m_pOk, [this] {
        if (!ValidatePages())
            return;
        // With no change recorded, OK just closes without sending a request.
        if (!m_bApplyEnabled) {
            EndModalDialog(*this, wxID_OK);
            return;
        }
        ApplySettings([this](uint32_t result) {
            // Only kRequestNotCarriedOut keeps the dialog open; any other result closes it,
            // failures included.
            if (result != kRequestNotCarriedOut)
                EndModalDialog(*this, wxID_OK);
        });
    });
    BindClickDeferred(m_pApply, [this] {
        // Unlike OK, Apply does not check m_bApplyEnabled, because the button can only be clicked
        // while it is enabled.
        if (!ValidatePages())
            return;
        ApplySettings([this](uint32_t result) {
            if (result == kRequestNotCarriedOut)
                return;
            // A request that was not carried out leaves Apply enabled, so the same settings can be
            // sent again.
            m_pApply->Disable();
            m_bApplyEnabled = false;
        });
    });
    ShowGroup(GLOBAL);
    Centre();
    if (v.btMissing)
        CallAfter([this] {
            ShowModalMessageBox(this,
                                wxString::Format(GuiString(IDS_BT_SETTINGS_UNREAD), m_strName),
                                GuiString(IDS_SET_CONFIG_TITLE), wxOK | wxICON_WARNING);
        });
}

void CSetPrefreneceDlg3::PageChanged()
{
    m_bApplyEnabled = true;
    m_pApply->Enable();
}

bool CSetPrefreneceDlg3::ValidatePages()
{
    // Number edits are checked first; a refused number stops the process before any page is saved.
    if (!CheckNumberEdits(this))
        return false;
    // Every page saves into m_Values, changed or not, so ValidateV2Pages and the request see the
    // full set of values.
    m_pSchedule->Save(m_Values);
    for (CV2SettingPage* page : m_BtPages)
        page->Save(m_Values);
    for (CV2SettingPage* page : m_HttpPages)
        page->Save(m_Values);
    m_Values.httpRate = m_pHttpBandwidth->RateText();
    const wxString message = ValidateV2Pages(m_Values);
    // An empty message means the values passed validation.
    if (message.empty())
        return true;
    // Every box of the dialog goes by its title, as its refused numbers' boxes do.
    ShowModalMessageBox(this, message, GuiString(IDS_SET_CONFIG_TITLE), wxOK | wxICON_ERROR);
    return false;
}

void CSetPrefreneceDlg3::ApplySettings(RequestDone done)
{
    V2Changes changes;
    // Each group's flag is the OR of its pages' modified flags, and the HTTP group also counts the
    // bandwidth page.
    changes.global = m_pSchedule->IsModified();
    for (CV2SettingPage* page : m_BtPages)
        changes.bt = changes.bt || page->IsModified();
    for (CV2SettingPage* page : m_HttpPages)
        changes.http = changes.http || page->IsModified();
    changes.http = changes.http || m_pHttpBandwidth->IsModified();
    // Accounts follow the model's own modified flag, which the page cleared after loading.
    changes.accounts = m_pAccountPage->Model().Modified();

    V2SettingsRequest request;
    // FillV2Request fills the request from the values and group flags, and SendRequest adds the
    // host, port and accounts.
    FillV2Request(m_Values, changes, request);
    SendRequest(request, std::move(done));
}
