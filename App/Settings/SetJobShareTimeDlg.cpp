/*
 * One class runs the share-time dialogs of two protocols, with the DHT flag choosing the dialog
 * id, title, control ids, a DHT checkbox and a Help button. Once construction is done, the dialog
 * asks its core to read the task's values. When the read ends it fills the controls and from then
 * on records whether the user touched each one. OK passes the values and these touched flags to
 * the core's Write and ends the dialog according to how the write ended.
 */
#include "App/Settings/SetJobShareTimeDlg.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Settings/SettingsWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/HelpPageWindow.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

CSetJobShareTimeDlgBase::CSetJobShareTimeDlgBase(wxWindow* parent, bool withDht,
                                                 CShareTimeDialogCore core)
    : wxDialog(parent, withDht ? 1545 : 1541,
               withDht ? _("BT Download Property") : _("Set Share Time")),
      m_Core(std::move(core))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* row = LabelRow(this, top, _("Sharing time after download task completes:"),
                            withDht ? 1549 : 1535);
    m_pShareTime = new wxTextCtrl(this, withDht ? 1546 : 1536);
    // Only the dialog without DHT limits the share time to 4 characters.
    if (!withDht)
        m_pShareTime->SetMaxLength(4);
    row->Add(m_pShareTime, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, withDht ? 1550 : 1537, "hr"), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    if (withDht) {
        m_pDht = new wxCheckBox(this, 1547, _("Use public DHT network "));
        top->Add(m_pDht, 0, wxALL, 3);
    }
    const OkCancelRow buttons =
        CreateOkCancelRow(this, OkCancelRowOptions().WithExtra(withDht ? 1548 : 0, _("Help")));
    // pExtra is checked because the dialog without DHT passes 0 as the Help button's id.
    if (buttons.pExtra)
        BindClickDeferred(buttons.pExtra, [this] { ShowHelpPage(this, HelpPage::ShareTime); });
    top->Add(buttons.pSizer, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    BindClickDeferred(buttons.pOk, [this] { OnOk(); });
    // The read starts through CallAfter, from the event loop after the constructor has returned,
    // not inside it.
    CallAfter(&CSetJobShareTimeDlgBase::OnDeferredInit);
    Centre();
}

void CSetJobShareTimeDlgBase::OnDeferredInit()
{
    m_Core.SetRequester(AsWaitOwner(this));
    m_Core.Read([this](const CShareTimeDialogCore::Shown& shown) { OnRead(shown); });
}

void CSetJobShareTimeDlgBase::OnRead(const CShareTimeDialogCore::Shown& shown)
{
    // ChangeValue sends no text event, and the handlers are bound only after it, so the values
    // read never count as typed.
    m_pShareTime->ChangeValue(shown.shareTime);
    if (m_pDht)
        m_pDht->SetValue(shown.dht);
    // Only what the user does from now on counts as a change.
    m_pShareTime->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        m_bShareTyped = true;
    });
    if (m_pDht)
        m_pDht->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            event.Skip();
            m_bDhtClicked = true;
        });
}

void CSetJobShareTimeDlgBase::OnOk()
{
    // The typed and clicked flags travel with the values, so the core can tell the user's changes
    // apart from what it read.
    m_Core.Write(m_pShareTime->GetValue(), m_bShareTyped, m_pDht && m_pDht->GetValue(),
                 m_bDhtClicked, [this](CShareTimeDialogCore::WriteEnd end) {
                     // Told already, and kept with what was typed for OK again.
                     if (end == CShareTimeDialogCore::WriteEnd::Kept)
                         return;
                     // A failed write is reported to the user, and the dialog still ends with OK.
                     if (end == CShareTimeDialogCore::WriteEnd::Failed)
                         ShowModalMessageBox(this, GuiString(IDS_SET_SHARE_TIME_FAILED),
                                             GuiString(IDS_SET_SHARE_TIME_TITLE),
                                             wxOK | wxICON_QUESTION);
                     EndModalDialog(*this, wxID_OK);
                 });
}
