/*
 * Shows the "Set Config" dialog for the three older NAS generations and moves the NAS's settings
 * between its controls and one LegacyValues. The constructor builds only the controls the
 * generation has. After construction, a deferred step asks the settings command to read the NAS.
 * The reply is turned into values, shown by Fill, and only then is OK enabled. OK checks each
 * field, reads the controls back with ReadControls, checks the values as a whole, refills the
 * controls, and hands the values to the apply callback. The dialog stays open when that answer is
 * kRequestNotCarriedOut.
 */
#include "App/Settings/SetPrefreneceDlgLegacy.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Settings/SettingsWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/HelpPageWindow.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

namespace {

// A number field, checked by its rule as the user leaves it (see CNumberEdit). Only a field
// that no range bounds gets a length (`maxLength`): a field of a range takes whatever is typed,
// and its rule refuses what is too large, where a length would cut it to another number
// without a word.
CNumberEdit* AddEdit(wxWindow* parent, wxSizer* row, int id, unsigned long maxLength,
                     const NumberEditRule& rule)
{
    auto* edit = new CNumberEdit(parent, id, rule);
    // A fixed width of 80 pixels. The -1 keeps the default height, so every number field in the
    // dialog has the same width.
    edit->SetMinSize(wxSize(80, -1));
    // A `maxLength` of 0 means no length is set. Here only the share-time field passes a non-zero
    // length.
    if (maxLength)
        edit->SetMaxLength(maxLength);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    return edit;
}

} // namespace

// Controls a generation lacks stay null. V05 gets a share time and no port range. V00 and V10 get
// the port range. Only V10 gets overwrite, encryption and the schedule. Fill and ReadControls test
// these pointers, or the generation, before they touch a control.
CSetPrefreneceDlgBase::CSetPrefreneceDlgBase(wxWindow* parent, int templateId,
                                             NasGeneration generation, ISettingsRequests* requests,
                                             FindServer find)
    : wxDialog(parent, templateId, _("Set Config")), m_Generation(generation),
      m_pRequests(requests), m_Find(std::move(find))
{
    const bool v05 = generation == NasGeneration::V05;
    const bool v10 = generation == NasGeneration::V10;
    auto* top = new wxBoxSizer(wxVERTICAL);

    wxSizer* row = LabelRow(this, top, _("Maximum number of downloads at the same time:"), 1507);
    // Only this field's rule depends on the generation. The rate and port fields use fixed rules.
    m_pMaxRunning = AddEdit(this, row, 1501, 0, LegacyMaxRunningRule(generation));
    row = LabelRow(this, top,
                   _("Maximum download rate (KB/s): (default value is 0, which means unlimited)"),
                   1508);
    m_pDownRate = AddEdit(this, row, 1502, 0, kLegacyDownRateRule);
    row = LabelRow(this, top,
                   _("Maximum upload rate (KB/s): (default value is 0, which means unlimited)"),
                   1509);
    m_pUpRate = AddEdit(this, row, 1503, 0, kLegacyUpRateRule);
    if (v05) {
        row = LabelRow(this, top, _("Sharing time after download task completes:"), 1535);
        // Share time is the one field here given a length, 4 characters, under the helper's rule.
        m_pShareTime = AddEdit(this, row, 1536, 4, kLegacyShareTimeRule);
        row->Add(new wxStaticText(this, 1537, "hr"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    } else {
        row = LabelRow(this, top, _("Bit Torrent port range : "), 1510);
        m_pPortFrom = AddEdit(this, row, 1504, 0, kLegacyPortRule);
        row->Add(new wxStaticText(this, wxID_ANY, "-"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        m_pPortTo = AddEdit(this, row, 1505, 0, kLegacyPortRule);
        // The range's end has only the dash before it: it goes by the range's label.
        SetAccessibleName(m_pPortTo, _("Bit Torrent port range : "));
    }
    m_pUpnp = new wxCheckBox(this, 1506, _("UPnP NAT port forwarding"));
    top->Add(m_pUpnp, 0, wxALL, 3);
    if (v10) {
        // The quotes are not ASCII: converted from UTF-8 explicitly, since the narrow-text
        // conversion follows the locale and gives an empty label under "C".
        m_pOverwrite =
            new wxCheckBox(this, 1520,
                           wxGetTranslation(wxString::FromUTF8(
                               "When the total number of records on all the lists reaches the "
                               "upper limit, overwrite the oldest records on the "
                               "\u201cFinish List\u201d")));
        top->Add(m_pOverwrite, 0, wxALL, 3);
        m_pEncrypt = new wxCheckBox(this, 1521, _("Protocol Encryption"));
        top->Add(m_pEncrypt, 0, wxALL, 3);
        // wxRB_GROUP starts the radio group, so the daily button created next joins it. Choosing
        // one of the two clears the other.
        m_pContinuous = new wxRadioButton(this, 1522, _("Continuous download"), wxDefaultPosition,
                                          wxDefaultSize, wxRB_GROUP);
        m_pDaily = new wxRadioButton(this, 1523, _("Daily download time:"));
        top->Add(m_pContinuous, 0, wxALL, 3);
        top->Add(m_pDaily, 0, wxALL, 3);
        const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
        // Ids of the eight time lists: the first four belong to the start window (check 1524), the
        // last four to the end window (check 1529).
        const int timeIds[8] = {1525, 1526, 1527, 1528, 1530, 1531, 1532, 1533};
        for (int w = 0; w < 2; ++w) {
            auto* windowRow = new wxBoxSizer(wxHORIZONTAL);
            wxCheckBox* check = new wxCheckBox(this, w == 0 ? 1524 : 1529,
                                               w == 0 ? _("Start Time") : _("End Time"));
            (w == 0 ? m_pWindow1 : m_pWindow2) = check;
            windowRow->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
            for (int i = 0; i < 4; ++i) {
                // The position in m_apTimes and timeIds, e.g. w = 1, i = 2 gives 6, the list with
                // id 1532. IsHourList(index) decides whether it holds hours or minutes.
                const int index = 4 * w + i;
                auto* choice = new wxChoice(this, timeIds[index]);
                for (int value : IsHourList(index) ? hours : minutes)
                    choice->Append(wxString::Format("%d", value));
                m_apTimes[index] = choice;
                windowRow->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
                // A separator goes after the first three lists: ":" after i = 0 and i = 2, "~"
                // after i = 1. Each row therefore reads list:list ~ list:list.
                if (i < 3)
                    windowRow->Add(new wxStaticText(this, wxID_ANY, i == 1 ? "~" : ":"), 0,
                                   wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
            }
            top->Add(windowRow, 0, wxALL, 3);
        }
        // Every change of mode or window mark reruns ApplyEnabling, so the lists' enabling follows
        // the controls at once.
        m_pContinuous->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ApplyEnabling(); });
        m_pDaily->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ApplyEnabling(); });
        m_pWindow1->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyEnabling(); });
        m_pWindow2->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyEnabling(); });
    }

    const OkCancelRow buttons =
        CreateOkCancelRow(this, OkCancelRowOptions().WithExtra(1511, _("Help")));
    m_pOk = buttons.pOk;
    wxButton* help = buttons.pExtra;
    top->Add(buttons.pSizer, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // Escape acts as the Cancel button, so it ends the dialog with wxID_CANCEL.
    SetEscapeId(wxID_CANCEL);

    // OK stays off until OnSettingsRead has filled the controls from the NAS. This keeps OK from
    // sending values that were never read.
    m_pOk->Disable();
    // Only V10 has the radio buttons, checks and lists that ApplyEnabling dereferences. For the
    // other generations they are null.
    if (v10)
        ApplyEnabling();
    BindClickDeferred(m_pOk, [this] { OnOk(); });
    BindClickDeferred(help, [this] { ShowHelpPage(this, HelpPage::Settings); });
    // Queued rather than called here, so SetServer, which is called after construction, has set
    // the host before OnDeferredInit reads it.
    CallAfter(&CSetPrefreneceDlgBase::OnDeferredInit);
    Centre();
}

void CSetPrefreneceDlgBase::SetServer(const CServer& server)
{
    // Only the address and name are kept. The dialog holds no reference to the CServer, and
    // OnSettingsRead finds the record again by host and port.
    m_bHasServer = true;
    m_strHost = server.m_strHost;
    m_nPort = server.m_nPort;
    m_strName = server.m_strName;
}

void CSetPrefreneceDlgBase::OnDeferredInit()
{
    // Without SetServer there is no NAS to ask, and the dialog cancels itself.
    if (!m_bHasServer) {
        EndModalDialog(*this, wxID_CANCEL);
        return;
    }
    ServerRequest request;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    // With no request interface, the failure path of a read is taken with IPCRESULT_UNKNOWN. The
    // user then gets the same handling as a failed query.
    if (!m_pRequests) {
        OnSettingsRead(IPCRESULT_UNKNOWN);
        return;
    }
    // The dialog is the wait owner of the query. The callback captures `this` and runs
    // OnSettingsRead with the command's result.
    m_pRequests->QuerySettings(request, AsWaitOwner(this),
                               [this](uint32_t result) { OnSettingsRead(result); });
}

// A result of 0 with a record found fills the dialog. Any other result, a missing find callback or
// a record that has gone cancels the dialog. A message box is shown first only when
// LegacyQueryFailedMessage gives text.
void CSetPrefreneceDlgBase::OnSettingsRead(uint32_t result)
{
    // The NAS's record is looked up again: the reply may have replaced the list it lives in.
    const CServer* server = result == 0 && m_Find ? m_Find(m_strHost, m_nPort) : nullptr;
    if (!server) {
        const wxString message = LegacyQueryFailedMessage(result, m_strName);
        if (!message.empty())
            ShowModalMessageBox(this, message, GuiString(IDS_APP_NAME), wxOK | wxICON_WARNING);
        EndModalDialog(*this, wxID_CANCEL);
        return;
    }
    // The read settings become the dialog's working values. These same values are later edited,
    // checked and applied.
    m_Values = LegacyValuesOf(server->m_V1Setting);
    Fill();
    m_pOk->Enable();
}

void CSetPrefreneceDlgBase::Fill()
{
    m_pMaxRunning->ChangeValue(m_Values.maxRunning);
    m_pDownRate->ChangeValue(m_Values.downRate);
    m_pUpRate->ChangeValue(m_Values.upRate);
    if (m_pShareTime)
        m_pShareTime->ChangeValue(m_Values.shareTime);
    if (m_pPortFrom) {
        m_pPortFrom->ChangeValue(m_Values.portFrom);
        m_pPortTo->ChangeValue(m_Values.portTo);
    }
    m_pUpnp->SetValue(m_Values.upnp);
    if (m_Generation != NasGeneration::V10)
        return;
    m_pOverwrite->SetValue(m_Values.overwrite);
    m_pEncrypt->SetValue(m_Values.encrypt);
    (m_Values.scheduleMode == 2 ? m_pDaily : m_pContinuous)->SetValue(true);
    m_pWindow1->SetValue(m_Values.window1);
    m_pWindow2->SetValue(m_Values.window2);
    const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
    // TimeItemIndex turns each stored hour or minute into its position in that list.
    for (int i = 0; i < 8; ++i)
        m_apTimes[i]->SetSelection(
            TimeItemIndex(IsHourList(i) ? hours : minutes, m_Values.times[i]));
    // Needed because setting the controls from code does not fire the handlers bound in the
    // constructor.
    ApplyEnabling();
}

// The reverse of Fill. Values of controls the generation lacks keep what the read gave them.
void CSetPrefreneceDlgBase::ReadControls()
{
    m_Values.maxRunning = m_pMaxRunning->GetValue();
    m_Values.downRate = m_pDownRate->GetValue();
    m_Values.upRate = m_pUpRate->GetValue();
    if (m_pShareTime)
        m_Values.shareTime = m_pShareTime->GetValue();
    if (m_pPortFrom) {
        m_Values.portFrom = m_pPortFrom->GetValue();
        m_Values.portTo = m_pPortTo->GetValue();
    }
    m_Values.upnp = m_pUpnp->GetValue();
    if (m_Generation != NasGeneration::V10)
        return;
    m_Values.overwrite = m_pOverwrite->GetValue();
    m_Values.encrypt = m_pEncrypt->GetValue();
    // Only 1 or 2 come back, so a mode the NAS sent as another value returns as 1. For example,
    // mode 0 shows continuous and is read as 1.
    m_Values.scheduleMode = m_pDaily->GetValue() ? 2 : 1;
    m_Values.window1 = m_pWindow1->GetValue();
    m_Values.window2 = m_pWindow2->GetValue();
    const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
    for (int i = 0; i < 8; ++i) {
        const std::vector<int>& items = IsHourList(i) ? hours : minutes;
        const int selection = m_apTimes[i]->GetSelection();
        // A list with no selection (-1) reads as its first item.
        m_Values.times[i] = items[selection >= 0 ? static_cast<size_t>(selection) : 0];
    }
}

void CSetPrefreneceDlgBase::ApplyEnabling()
{
    // ScheduleEnablingOf returns three flags. `checks` governs both window checks, `window1Lists`
    // the first four lists and `window2Lists` the last four.
    const ScheduleEnabling e = ScheduleEnablingOf(m_pDaily->GetValue() ? 2 : 1,
                                                  m_pWindow1->GetValue(), m_pWindow2->GetValue());
    m_pWindow1->Enable(e.checks);
    m_pWindow2->Enable(e.checks);
    for (int i = 0; i < 8; ++i)
        m_apTimes[i]->Enable(i < 4 ? e.window1Lists : e.window2Lists);
}

void CSetPrefreneceDlgBase::OnOk()
{
    // Each field's own rule first, in the order of the check below (the ports before the rates):
    // the message names the field, which takes the keyboard back.
    if (!CheckNumberEdits(
            {m_pMaxRunning, m_pPortFrom, m_pPortTo, m_pDownRate, m_pUpRate, m_pShareTime}))
        return;
    // The fields passed their own rules; now the whole set is read into m_Values and checked as
    // one.
    ReadControls();
    const wxString message = CheckLegacyValues(m_Generation, m_Values);
    // Empty fields show their defaults now, whether or not the check passed.
    Fill();
    if (!message.empty()) {
        ShowModalMessageBox(this, message, GuiString(IDS_SET_CONFIG_TITLE), wxOK | wxICON_ERROR);
        // What is left to fail is the order of the port range: its beginning is to correct.
        if (m_pPortFrom) {
            m_pPortFrom->SetFocus();
            m_pPortFrom->SelectAll();
        }
        return;
    }
    // The connection failed it (the user was told): the dialog stays with what the user set.
    if (!m_Apply) {
        EndModalDialog(*this, wxID_OK);
        return;
    }
    // The dialog waits on the request. It ends with OK only when the command answers with anything
    // but kRequestNotCarriedOut.
    m_Apply(m_Values, AsWaitOwner(this), [this](uint32_t result) {
        if (result != kRequestNotCarriedOut)
            EndModalDialog(*this, wxID_OK);
    });
}
