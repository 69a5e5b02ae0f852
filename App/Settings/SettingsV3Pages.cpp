/*
 * Builds the protocol 3.0 settings pages as wxWidgets panels. Each page constructor lays out its
 * controls in sizers, then fills them from the references it was given: the shared V3PageValues, a
 * settings block, or a single string. Its SaveSettings copies the controls' state back into those
 * same references, so the dialog must call it before reading them. The schedule page instead keeps
 * its own CScheduleGrid, loaded from the block and packed back into it, and CScheduleGridCtrl
 * draws that grid and forwards clicks and keys to it. The BT search page sends its checkboxes
 * through a CBtSearchAgreement and reports the outcome through a callback, while the engine list
 * page hands its rows out through Rows().
 */
#include "App/Settings/SettingsV3Pages.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "Common/BTSearchEngineArray.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dcbuffer.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/translation.h>

namespace {

// wxTRANSLATE only marks the names for translation, so the array can be a constant. The
// translation happens when they are measured and drawn, through wxGetTranslation. The index is the
// grid's day row, so row 0 is Sunday.
const char* const kDayNames[kScheduleDays] = {wxTRANSLATE("Sunday"),   wxTRANSLATE("Monday"),
                                              wxTRANSLATE("Tuesday"),  wxTRANSLATE("Wednesday"),
                                              wxTRANSLATE("Thursday"), wxTRANSLATE("Friday"),
                                              wxTRANSLATE("Saturday")};

// The cells' colours by mode: grey off, light pink full speed, green limited.
wxColour ModeColour(int mode)
{
    // Any value outside the three modes is drawn white, so it never takes on a real mode's colour.
    switch (mode) {
    case SCHEDULE_OFF: return wxColour(128, 128, 128);
    case SCHEDULE_FULL_SPEED: return wxColour(255, 204, 255);
    case SCHEDULE_LIMITED: return wxColour(0, 255, 0);
    default: return *wxWHITE;
    }
}

// Cell pitch in pixels. CellRect makes each cell 2 px smaller than its pitch in both directions,
// which leaves a 2 px gap between neighbours. The header height is the strip of hour numbers above
// the first row.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 15;
constexpr int kHeaderHeight = 16;

// Items are appended in order, so a selection index is an index into `items`. The pages save
// GetSelection back, so an untouched choice returns the index it was given, or -1 when none was
// selected.
void FillChoice(wxChoice* choice, const std::vector<ChoiceItem>& items, int selection)
{
    for (const ChoiceItem& item : items)
        choice->Append(item.text);
    choice->SetSelection(selection); // -1: none
}

// Only lays out the labelled row and the edit with its rule; the caller fills the edit's text
// afterwards with SetNumberText.
CNumberEdit* NumberRow(wxWindow* parent, wxSizer* sizer, const wxString& label, int labelId,
                       int editId, const NumberEditRule& rule)
{
    wxSizer* row = LabelRow(parent, sizer, label, labelId);
    auto* edit = new CNumberEdit(parent, editId, rule);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    return edit;
}

} // namespace

// ----- the schedule grid

CScheduleGridCtrl::CScheduleGridCtrl(wxWindow* parent, CScheduleGrid& grid)
    : wxWindow(parent, 1575, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE),
      m_Grid(grid)
{
    // With wxBG_STYLE_PAINT, OnPaint is responsible for the whole background (it clears it first).
    // This is what lets wxAutoBufferedPaintDC draw without the system erasing underneath.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CScheduleGridCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CScheduleGridCtrl::OnClick, this);
    Bind(wxEVT_KEY_DOWN, &CScheduleGridCtrl::OnKey, this);
    // Gaining or losing focus repaints because the focused cell's thick outline is drawn only
    // while HasFocus() is true. Skip keeps the default focus handling.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    SetToolTip(_("Schedule: arrow keys choose an hour, space paints it with the chosen mode"));
}

// Width of the widest translated day name plus 8 px of padding. It is measured on every call, so
// it follows the current font and language. For example, if the widest name is 60 px, the hour
// columns start at x = 68.
int CScheduleGridCtrl::LabelWidth() const
{
    int width = 0;
    for (const char* name : kDayNames)
        width = std::max(width, GetTextExtent(wxGetTranslation(name)).GetWidth());
    return width + 8;
}

// With 68 px of labels and the 7 by 24 grid, this is 68 + 24*18 + 2 = 502 px wide and 16 + 7*15 +
// 2 = 123 px high.
wxSize CScheduleGridCtrl::DoGetBestSize() const
{
    return wxSize(LabelWidth() + kScheduleHours * kCellWidth + 2,
                  kHeaderHeight + kScheduleDays * kCellHeight + 2);
}

// Day 2, hour 3 with 68 px of labels gives x = 68 + 3*18 = 122 and y = 16 + 2*15 = 46, in a 16 by
// 13 px cell.
wxRect CScheduleGridCtrl::CellRect(int day, int hour) const
{
    return wxRect(LabelWidth() + hour * kCellWidth, kHeaderHeight + day * kCellHeight,
                  kCellWidth - 2, kCellHeight - 2);
}

void CScheduleGridCtrl::OnPaint(wxPaintEvent&)
{
    // The control clears to its parent's background colour so the gaps and label area blend into
    // the page.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // Each hour number is centred over its column at y = 0; day 0's rectangle is used only for its
    // x and width.
    for (int hour = 0; hour < kScheduleHours; ++hour) {
        const wxString text = wxString::Format("%d", hour);
        const wxRect cell = CellRect(0, hour);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, cell.x + (cell.width - extent.GetWidth()) / 2, 0);
    }
    for (int day = 0; day < kScheduleDays; ++day) {
        // Each day name is drawn from x = 0, level with the top of its row's cells.
        dc.DrawText(wxGetTranslation(kDayNames[day]), 0, CellRect(day, 0).y);
        for (int hour = 0; hour < kScheduleHours; ++hour) {
            const int mode = m_Grid.CellMode(day, hour);
            dc.SetBrush(wxBrush(ModeColour(mode)));
            // Only the focused cell gets the 2 px black pen, and only while the control has focus;
            // all other cells get a thin grey outline.
            const bool focused =
                HasFocus() && day == m_Grid.FocusDay() && hour == m_Grid.FocusHour();
            dc.SetPen(focused ? wxPen(*wxBLACK, 2) : wxPen(wxColour(96, 96, 96)));
            dc.DrawRectangle(CellRect(day, hour));
        }
    }
}

// The mouse path hands the cell to the grid's Click and then repaints the whole control.
void CScheduleGridCtrl::Paint(int day, int hour)
{
    m_Grid.Click(day, hour);
    Refresh();
}

void CScheduleGridCtrl::OnClick(wxMouseEvent& event)
{
    // Focus moves into the grid on any click, even one that misses every cell, so the keyboard can
    // take over from there.
    SetFocus();
    for (int day = 0; day < kScheduleDays; ++day)
        for (int hour = 0; hour < kScheduleHours; ++hour)
            if (CellRect(day, hour).Inflate(1).Contains(event.GetPosition())) {
                Paint(day, hour);
                return;
            }
}

void CScheduleGridCtrl::OnKey(wxKeyEvent& event)
{
    // The arrow keys pass day and hour deltas to the grid, which owns the focused cell. Home and
    // End jump to the first or last hour of the focused day, and Space and the Enter keys apply
    // Click to the focused cell.
    switch (event.GetKeyCode()) {
    case WXK_LEFT: m_Grid.MoveFocus(0, -1); break;
    case WXK_RIGHT: m_Grid.MoveFocus(0, 1); break;
    case WXK_UP: m_Grid.MoveFocus(-1, 0); break;
    case WXK_DOWN: m_Grid.MoveFocus(1, 0); break;
    case WXK_HOME: m_Grid.SetFocus(m_Grid.FocusDay(), 0); break;
    case WXK_END: m_Grid.SetFocus(m_Grid.FocusDay(), kScheduleHours - 1); break;
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: m_Grid.Click(m_Grid.FocusDay(), m_Grid.FocusHour()); break;
    // Tab moves to the next or previous control and returns without refreshing; the kill-focus
    // handler repaints when focus leaves.
    case WXK_TAB:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        return;
    // Unhandled keys are skipped on to the default handling and cause no repaint.
    default: event.Skip(); return;
    }
    // Every handled key repaints, since it has moved the focus outline or changed a cell.
    Refresh();
}

// ----- schedule page

CSettingV3Schedule::CSettingV3Schedule(wxWindow* parent, V3PageValues& values,
                                       const tagV3SettingInfo& block)
    : wxPanel(parent, 1574), m_Values(values)
{
    // The grid is loaded before the mode buttons exist, because SetMode(m_Grid.Mode()) below reads
    // the loaded mode.
    m_Grid.Load(block);

    auto* top = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP starts a new group, so the two radio buttons are mutually exclusive.
    m_pContinuous = new wxRadioButton(this, 1317, _("Continuous download"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
    m_pScheduled = new wxRadioButton(this, 1318, _("Download Schedule"));
    top->Add(m_pContinuous, 0, wxALL, 4);
    top->Add(m_pScheduled, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);

    // The grid page: the grid, then its three mode buttons and their explanation.
    m_pGridPage = new wxPanel(this, wxID_ANY);
    auto* gridSizer = new wxBoxSizer(wxVERTICAL);
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    // Each button is stored in m_apModes at its mode value, and SetMode loops over 0 to 2. The
    // SCHEDULE_ constants must therefore lie in 0 to 2.
    const struct {
        int id;
        int mode;
        wxString text;
    } buttons[] = {{1501, SCHEDULE_FULL_SPEED, _("Full speed")},
                   {1646, SCHEDULE_OFF, _("Turn off")},
                   {1647, SCHEDULE_LIMITED, _("Limited")}};
    for (const auto& b : buttons) {
        auto* button = new wxToggleButton(m_pGridPage, b.id, b.text);
        button->SetBackgroundColour(ModeColour(b.mode));
        m_apModes[b.mode] = button;
        modes->Add(button, 0, wxRIGHT, 4);
        // The mode is copied into a local so the lambda captures the value rather than the loop's
        // reference.
        const int mode = b.mode;
        button->Bind(wxEVT_TOGGLEBUTTON, [this, mode](wxCommandEvent&) { SetMode(mode); });
    }
    // The control works on m_Grid by reference. As a child of the page it is destroyed with the
    // page, so it never outlives the grid.
    auto* grid = new CScheduleGridCtrl(m_pGridPage, m_Grid);
    gridSizer->Add(grid, 0, wxALL, 2);
    gridSizer->Add(modes, 0, wxTOP | wxLEFT, 6);
    gridSizer->Add(
        new wxStaticText(m_pGridPage, wxID_ANY,
                         _("\"Limited\" applies speed limitation settings of download services, ")),
        0, wxLEFT | wxTOP, 4);
    gridSizer->Add(
        new wxStaticText(m_pGridPage, wxID_ANY,
                         _("\"Full Speed\" ignores speed limitation of download services.")),
        0, wxLEFT, 4);
    m_pGridPage->SetSizer(gridSizer);
    top->Add(m_pGridPage, 0, wxLEFT, 20);
    SetSizer(top);

    (m_Values.scheduleSwitch ? m_pScheduled : m_pContinuous)->SetValue(true);
    SetMode(m_Grid.Mode());
    // No layout yet: the page has no size of its own until its notebook gives it one, and a
    // layout at that size would squeeze the radio buttons below what GTK can draw them in.
    m_pGridPage->Show(m_Values.scheduleSwitch == 1);
    // The radio buttons write the switch into the values as soon as they are clicked, so
    // SaveSettings has no switch left to copy.
    m_pContinuous->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Values.scheduleSwitch = 0;
        ShowGrid();
    });
    m_pScheduled->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Values.scheduleSwitch = 1;
        ShowGrid();
    });
}

// The grid's mode is set first and the buttons then read it back from the grid, so they always
// show what the grid actually holds.
void CSettingV3Schedule::SetMode(int mode)
{
    m_Grid.SetMode(mode);
    // The current mode's button stays pressed; a click on it changes nothing.
    for (int m = 0; m < 3; ++m)
        m_apModes[m]->SetValue(m == m_Grid.Mode());
}

// Layout is needed so the top sizer reflows after the grid panel is shown or hidden.
void CSettingV3Schedule::ShowGrid()
{
    m_pGridPage->Show(m_Values.scheduleSwitch == 1);
    Layout();
}

void CSettingV3Schedule::SaveSettings(tagV3SettingInfo& block)
{
    // The rows are packed whether the grid is shown or not.
    m_Grid.Save(block);
}

// ----- folder page

CSettingV3DLFolder::CSettingV3DLFolder(wxWindow* parent, V3PageValues& values)
    : wxPanel(parent, 1567), m_Values(values)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Location of Downloaded Files"));
    wxSizer* row = LabelRow(this, group, _("Default directory for download files:"), 1251);
    m_pFolders = new wxChoice(this, 1252);
    // Shares are appended in order, so the selection index is an index into values.shares.
    m_pFolders->Append(values.shares);
    row->Add(m_pFolders, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);
    // A folder the NAS did not list (or a list that never came) is not replaced by a share the
    // user did not choose: nothing is selected and the folder goes back as it came.
    m_pFolders->SetSelection(values.folder);
}

// When nothing is selected, this stores -1 (wxNOT_FOUND), the same value an unmatched folder came
// in as.
void CSettingV3DLFolder::SaveSettings() { m_Values.folder = m_pFolders->GetSelection(); }

// ----- notification page

CSettingV3Notification::CSettingV3Notification(wxWindow* parent, V3PageValues& values)
    : wxPanel(parent, 1568), m_Values(values)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              _("Do the following after a download task has completed:")),
             0, wxALL, 5);
    top->Add(new wxStaticText(this, wxID_ANY, _("Send notification by:")), 0, wxALL, 5);
    m_pEmail = new wxCheckBox(this, 1319, _("Email"));
    m_pIM = new wxCheckBox(this, 1320, _("Instant Messaging"));
    top->Add(m_pEmail, 0, wxLEFT | wxBOTTOM, 15);
    top->Add(m_pIM, 0, wxLEFT | wxBOTTOM, 15);
    top->Add(new wxStaticText(this, wxID_ANY,
                              _("Note: The SMTP server settings must be configured first in "
                                "\"System Administration\" > \"Notification\" for sending email "
                                "notifications.")),
             0, wxALL, 5);
    SetSizer(top);
    // The checkboxes are read from the values only here; user changes reach the values only
    // through SaveSettings.
    m_pEmail->SetValue(values.notifyEmail);
    m_pIM->SetValue(values.notifyIM);
}

void CSettingV3Notification::SaveSettings()
{
    m_Values.notifyEmail = m_pEmail->GetValue();
    m_Values.notifyIM = m_pIM->GetValue();
}

// ----- HTTP / FTP connection page

CSettingV3HttpConnection::CSettingV3HttpConnection(wxWindow* parent, wxString& maxNum)
    : wxPanel(parent, 267), m_MaxNum(maxNum)
{
    // The page edits a string held by reference, so the caller's string must live as long as the
    // page.
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Connection Setting"));
    m_pMaxNum = NumberRow(this, group, _("Global maximum concurrent downloads:"), 1218, 1320,
                          kConnectionMaxNumRule);
    SetSizer(top);
    // The NAS's own limit stays in the values as it came (no page shows it).
    m_pMaxNum->SetNumberText(m_MaxNum);
}

// The edit's current value goes back into the caller's string.
void CSettingV3HttpConnection::SaveSettings() { m_MaxNum = m_pMaxNum->GetValue(); }

// ----- BT connection page

CSettingV3BTConnection::CSettingV3BTConnection(wxWindow* parent, V3PageValues& values)
    : wxPanel(parent, 1569), m_Values(values)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Connection Setting"));
    wxSizer* ports = LabelRow(this, group, _("Port used for incoming connection:"), 1223);
    m_pPortFrom = new CNumberEdit(this, 1225, kBtPortFromRule);
    ports->Add(m_pPortFrom, 0, wxALIGN_CENTER_VERTICAL);
    ports->Add(new wxStaticText(this, 1224, "-"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    m_pPortTo = new CNumberEdit(this, 1226, kBtPortToRule);
    // The range's end has only the dash before it: it goes by the range's label.
    SetAccessibleName(m_pPortTo, _("Port used for incoming connection:"));
    ports->Add(m_pPortTo, 0, wxALIGN_CENTER_VERTICAL);
    m_pUpnp = new wxCheckBox(this, 1227, _("Enable UPnP port mapping"));
    group->Add(m_pUpnp, 0, wxALL, 3);
    m_pDht = new wxCheckBox(this, 1228, _("Enable DHT network"));
    group->Add(m_pDht, 0, wxALL, 3);
    m_pDhtPort = NumberRow(this, group, _("UDP port to use for DHT:"), 1229, 1230, kBtDhtPortRule);
    wxSizer* encryption = AddGroup(this, top, _("Protocol Encryption"));
    wxSizer* row = LabelRow(this, encryption, _("Outgoing traffic:"), 1242);
    m_pEncrypt = new wxChoice(this, 1321);
    // Entries are appended as Disable then Enable, so the encryption value is a selection index
    // where 0 is disabled and 1 is enabled.
    m_pEncrypt->Append(GuiString(IDS_DISABLE));
    m_pEncrypt->Append(GuiString(IDS_ENABLE));
    row->Add(m_pEncrypt, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);

    // The controls are filled after SetSizer, once the whole layout exists.
    m_pPortFrom->SetNumberText(values.portFrom);
    m_pPortTo->SetNumberText(values.portTo);
    m_pDhtPort->SetNumberText(values.dhtPort);
    m_pUpnp->SetValue(values.upnp);
    m_pDht->SetValue(values.dht);
    m_pEncrypt->SetSelection(values.encrypt);
}

void CSettingV3BTConnection::SaveSettings()
{
    m_Values.portFrom = m_pPortFrom->GetValue();
    m_Values.portTo = m_pPortTo->GetValue();
    m_Values.dhtPort = m_pDhtPort->GetValue();
    m_Values.upnp = m_pUpnp->GetValue();
    m_Values.dht = m_pDht->GetValue();
    m_Values.encrypt = m_pEncrypt->GetSelection();
}

// ----- BT bandwidth page

CSettingV3BtBandwidth::CSettingV3BtBandwidth(wxWindow* parent, V3PageValues& values,
                                             uint32_t nasLimit)
    : wxPanel(parent, 1570), m_Values(values)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* limits = AddFieldColumn(AddGroup(this, top, _("Bandwidth Limit")));
    // Unlike the fixed rules of the other edits, this edit's rule is built from nasLimit, so its
    // accepted range follows the NAS.
    m_pMaxNum = NumberRow(this, limits, _("Global maximum concurrent downloads:"), 1235, 1237,
                          BtMaxNumRule(nasLimit));
    m_pUpRate = NumberRow(this, limits,
                          _("Global maximum upload rate (KB/s):          [0 means unlimited]"),
                          1229, 1230, kBtUpRateRule);
    m_pDownRate =
        NumberRow(this, limits, _("Global maximum download rate (KB/s):     [0 means unlimited]"),
                  1231, 1232, kBtDownRateRule);
    m_pTorrentUp =
        NumberRow(this, limits, _("Maximum upload rate per torrent (KB/s):  [0 means unlimited]"),
                  1281, 1282, kBtTorrentUpRule);
    m_pMaxConn =
        NumberRow(this, limits, _("Global maximum number of connections:   [0 means unlimited]"),
                  1233, 1234, kBtMaxConnRule);
    m_pTorrentConn = NumberRow(
        this, limits, _("Maximum number of connected peers per torrent: [0 means unlimited]"), 1236,
        1238, kBtTorrentConnRule);
    wxSizer* seeding = AddGroup(this, top, _("Seeding Preferences"));
    wxSizer* ratio = LabelRow(this, seeding, _("Share ratio:"), 1214);
    m_pRatio = new CNumberEdit(this, 1216, kBtRatioRule);
    ratio->Add(m_pRatio, 0, wxALIGN_CENTER_VERTICAL);
    ratio->Add(new wxStaticText(this, 1215, "%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    wxSizer* time = LabelRow(this, seeding, _("Share time:"), 1217);
    m_pShareTime = new wxChoice(this, 1322);
    time->Add(m_pShareTime, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);

    // The share-time entries and the selected index both come from the values, and the index is
    // saved back by SaveSettings.
    FillChoice(m_pShareTime, values.shareTimes, values.shareTime);
    m_pMaxNum->SetNumberText(values.btMaxNum);
    m_pUpRate->SetNumberText(values.btUpRate);
    m_pDownRate->SetNumberText(values.btDownRate);
    m_pTorrentUp->SetNumberText(values.btTorrentUp);
    m_pMaxConn->SetNumberText(values.btMaxConn);
    m_pTorrentConn->SetNumberText(values.btTorrentConn);
    m_pRatio->SetNumberText(values.btRatio);
}

void CSettingV3BtBandwidth::SaveSettings()
{
    m_Values.btMaxNum = m_pMaxNum->GetValue();
    m_Values.btUpRate = m_pUpRate->GetValue();
    m_Values.btDownRate = m_pDownRate->GetValue();
    m_Values.btTorrentUp = m_pTorrentUp->GetValue();
    m_Values.btMaxConn = m_pMaxConn->GetValue();
    m_Values.btTorrentConn = m_pTorrentConn->GetValue();
    m_Values.btRatio = m_pRatio->GetValue();
    m_Values.shareTime = m_pShareTime->GetSelection();
}

// ----- BT search page

CSettingV3BTSearch::CSettingV3BTSearch(wxWindow* parent, V3PageValues& values,
                                       std::function<void(bool)> enableDialog)
    : wxPanel(parent, 389), m_Values(values), m_Agreement(values.searchEnable),
      m_EnableDialog(std::move(enableDialog))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pEnable = new wxCheckBox(this, 1529, _("Enable the BT search function"));
    top->Add(m_pEnable, 0, wxALL, 5);
    top->Add(new wxStaticText(this, wxID_ANY,
                              _("Please read the following and then click \"I agree\" before "
                                "enabling the BT search function")),
             0, wxALL, 5);
    auto* warning = new wxStaticText(
        this, wxID_ANY,
        _("Downloaded contents from the BT search result may contain intense violence, blood and "
          "gore, sexual content, and/or strong language that are suitable for adults only. Please "
          "note that Morvane takes no responsibility for your downloading use. Do you agree?"));
    warning->Wrap(520);
    top->Add(warning, 0, wxALL, 5);
    m_pAgree = new wxCheckBox(this, 1530, _("Yes, I agree"));
    top->Add(m_pAgree, 0, wxALL, 5);
    SetSizer(top);

    // The agreement object was seeded with values.searchEnable and decides the initial state of
    // both checkboxes, including whether the agree box can be used.
    m_pEnable->SetValue(m_Agreement.Enabled());
    m_pAgree->SetValue(m_Agreement.Agreed());
    m_pAgree->Enable(m_Agreement.AgreeBoxEnabled());
    // Every click on the enable box clears the agree box, so any change to the enable state needs
    // a fresh agreement. The agreement's verdict goes to the dialog callback, which may be empty.
    m_pEnable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool enable = m_Agreement.OnEnableClicked(m_pEnable->GetValue());
        m_pAgree->SetValue(false);
        m_pAgree->Enable(m_Agreement.AgreeBoxEnabled());
        if (m_EnableDialog)
            m_EnableDialog(enable);
    });
    // An agree click changes only the agreement. Its result goes to the same callback, so the
    // dialog can be enabled again once the user agrees.
    m_pAgree->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool enable = m_Agreement.OnAgreeClicked(m_pAgree->GetValue());
        if (m_EnableDialog)
            m_EnableDialog(enable);
    });
}

void CSettingV3BTSearch::SaveSettings()
{
    // The checkboxes' own state is saved, not the agreement object's.
    m_Values.searchEnable = m_pEnable->GetValue();
    m_Values.searchAgreed = m_pAgree->GetValue();
}

// ----- engine list page

CSettingV3EngineList::CSettingV3EngineList(wxWindow* parent, const CBTSearchEngineArray& engines)
    : wxPanel(parent, 390)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pList = new wxDataViewListCtrl(this, 1537, wxDefaultPosition, wxSize(-1, 180),
                                     wxDV_SINGLE | wxDV_ROW_LINES);
    // Only the toggle column is activatable, so the user can tick engines but not edit their text.
    m_pList->AppendToggleColumn("", wxDATAVIEW_CELL_ACTIVATABLE, 30);
    m_pList->AppendTextColumn(_("Name"), wxDATAVIEW_CELL_INERT, 320);
    m_pList->AppendTextColumn(_("Version"), wxDATAVIEW_CELL_INERT, 80);
    m_pList->AppendTextColumn(_("Description"), wxDATAVIEW_CELL_INERT, 130);
    // The description column is always filled empty, whatever the engine rows hold.
    for (const EngineRow& row : EngineRowsOf(engines)) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(row.checked));
        values.push_back(wxVariant(row.name));
        values.push_back(wxVariant(row.version));
        values.push_back(wxVariant(wxString()));
        m_pList->AppendItem(values);
    }
    top->Add(m_pList, 1, wxEXPAND | wxALL, 5);
    SetSizer(top);
}

// Reads every row back as name (column 1), checked (column 0) and version (column 2). The braced
// order must match EngineRow's field order, and the description column is never read.
std::vector<EngineRow> CSettingV3EngineList::Rows() const
{
    std::vector<EngineRow> rows;
    for (unsigned row = 0; row < static_cast<unsigned>(m_pList->GetItemCount()); ++row)
        rows.push_back({m_pList->GetTextValue(row, 1), m_pList->GetToggleValue(row, 0),
                        m_pList->GetTextValue(row, 2)});
    return rows;
}

// ----- RSS update page

CSettingV3RSSUpdate::CSettingV3RSSUpdate(wxWindow* parent, V3PageValues& values)
    : wxPanel(parent, 1572), m_Values(values)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pEnable = new wxCheckBox(this, 1323, _("Enable RSS download"));
    top->Add(m_pEnable, 0, wxALL, 5);
    wxSizer* group = AddGroup(this, top, _("Update Periodicity"));
    // Unlike the other rows, this label has no control id.
    wxSizer* row = LabelRow(this, group, _("Check update every (hours) :"));
    m_pPeriod = new wxChoice(this, 1324);
    row->Add(m_pPeriod, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);
    // The period entries and the selected index both come from the values. SaveSettings stores the
    // selection index, not the entry's text.
    FillChoice(m_pPeriod, values.rssPeriods, values.rssPeriod);
    m_pEnable->SetValue(values.rssEnable);
}

void CSettingV3RSSUpdate::SaveSettings()
{
    m_Values.rssEnable = m_pEnable->GetValue();
    m_Values.rssPeriod = m_pPeriod->GetSelection();
}
