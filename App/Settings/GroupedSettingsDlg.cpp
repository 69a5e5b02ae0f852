/*
 * Builds the frame shared by the grouped settings dialogs: a column of group buttons, each
 * switching a simplebook to that group's notebook of tabs, with an OK, Apply and Cancel row below.
 * A derived dialog calls CopyServer first, then CreateGroups, fills m_Tabs through AddPage, and
 * finally passes the sizer CreateGroups returned to CreateButtons. AccountReload supplies the
 * callback that refreshes the account page once an apply has run.
 */
#include "App/Settings/GroupedSettingsDlg.h"

#include "App/Toolkit/DialogButtons.h"
#include "Common/AccountInfoArray.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include <algorithm>

CGroupedSettingsDlg::CGroupedSettingsDlg(wxWindow* parent, int dialogId,
                                         ISettingsRequests* requests)
    : wxDialog(parent, dialogId, _("Settings"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pRequests(requests), m_pAccounts(std::make_unique<CAccountInfoArray>())
{
}

CGroupedSettingsDlg::~CGroupedSettingsDlg() = default;

void CGroupedSettingsDlg::CopyServer(const wxString& host, int port,
                                     const CAccountInfoArray& accounts)
{
    m_strHost = host;
    m_nPort = port;
    // Sizes the copy to the source's count first so that GetAt finds a slot at each index; an
    // index where either array gives null is skipped by the loop.
    m_pAccounts->SetCount(accounts.GetCount());
    for (int i = 0; i < accounts.GetCount(); ++i)
        if (accounts.GetAt(i) && m_pAccounts->GetAt(i))
            *m_pAccounts->GetAt(i) = *accounts.GetAt(i);
}

wxBoxSizer* CGroupedSettingsDlg::CreateGroups(const std::vector<Group>& groups, int buttonWidth,
                                              int gap)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (size_t g = 0; g < groups.size(); ++g) {
        // At least the given width, and wider where the text needs it in the desktop's font.
        auto* button = new wxButton(this, groups[g].buttonId, groups[g].text);
        button->SetMinSize(wxSize(std::max(buttonWidth, button->GetBestSize().GetWidth()), -1));
        buttons->Add(button, 0, wxBOTTOM | wxEXPAND, gap);
        // g is captured by value. Buttons and book pages are added in the same group order, so
        // button g shows page g.
        button->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) { ShowGroup(static_cast<int>(g)); });
        m_GroupButtons.push_back(button);
    }
    body->Add(buttons, 0, wxALL, 8);
    m_pGroups = new wxSimplebook(this, wxID_ANY);
    for (const Group& group : groups) {
        // The index in m_Tabs equals the group index, and AddPage relies on this to find a group's
        // notebook.
        m_Tabs.push_back(new wxNotebook(m_pGroups, group.tabsId));
        m_pGroups->AddPage(m_Tabs.back(), group.text);
    }
    body->Add(m_pGroups, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    top->Add(body, 1, wxEXPAND);
    return top;
}

void CGroupedSettingsDlg::CreateButtons(wxBoxSizer* top)
{
    const OkCancelRow row = CreateOkCancelRow(this, OkCancelRowOptions().WithApply(1201));
    // The Apply button is kept so that derived dialogs can enable and disable it as their pages
    // change.
    m_pOk = row.pOk;
    m_pApply = row.pApply;
    top->Add(row.pSizer, 0, wxEXPAND | wxALL, 8);
    // Fitting happens only here, after the pages are in, so the dialog fits its largest tab set.
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
}

void CGroupedSettingsDlg::ShowGroup(int group)
{
    // ChangeSelection switches the page without sending page-changing events.
    m_pGroups->ChangeSelection(static_cast<size_t>(group));
}

AccountsApplied CGroupedSettingsDlg::AccountReload() const
{
    // The lambda copies the page pointer rather than capturing this, so AccountReload must run
    // after m_pAccountPage is set. A null server passes null to AfterApply.
    CHttpAccountSetting* accountPage = m_pAccountPage;
    return [accountPage](CServer* server, const std::vector<Account_Info>& unsent) {
        accountPage->AfterApply(server ? &server->m_AccountInfoArray : nullptr, unsent);
    };
}
