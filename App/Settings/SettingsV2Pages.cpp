/*
 * Builds the protocol 2 settings pages. Each page is a panel that shows its part of a V2PageValues
 * when it is made and writes that part back with Save. CV2SettingPage gives every page the same
 * change tracking: Changed marks the page modified and runs the change callback when one is set.
 * AddNumberEdit adds a labelled number field whose later text changes call Changed. Handlers are
 * bound only after the controls hold their first values, so filling never marks a page modified.
 * The schedule page keeps its own mode and window marks, which its handlers update, and Save
 * writes those rather than reading the controls.
 */
#include "App/Settings/SettingsV2Pages.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/GtkTreeAccess.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/translation.h>

CV2SettingPage::CV2SettingPage(wxWindow* parent, int id, const wxString& title)
    : wxPanel(parent, id), m_strTitle(title)
{
}

void CV2SettingPage::Changed()
{
    // The flag is only ever set here, so a page stays modified once any control changed.
    m_bModified = true;
    if (m_OnChanged)
        m_OnChanged();
}

CNumberEdit* CV2SettingPage::AddNumberEdit(wxSizer* sizer, const wxString& label, int labelId,
                                           int id, const NumberEditRule& rule, const wxString& text)
{
    wxSizer* row = LabelRow(this, sizer, label, labelId);
    auto* edit = new CNumberEdit(this, id, rule);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    // The text is set before the handler is bound, so the value from the NAS does not count as a
    // change.
    edit->SetNumberText(text);
    // Bound after the filling, so only the user's changes count.
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Skip lets the text event go on to any other handler after this one.
        event.Skip();
        Changed();
    });
    return edit;
}

// ----- schedule

CGlobalGeneralSetting::CGlobalGeneralSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1209, _("General")), m_nType(v.scheduleType), m_bWindow1(v.window1),
      m_bWindow2(v.window2)
{
    // m_nType, m_bWindow1 and m_bWindow2 start from the values. The handlers below keep them
    // updated, and Save writes them.
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Download Schedule:"));
    m_pContinuous = new wxRadioButton(this, 1522, _("Continuous download"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
    m_pDaily = new wxRadioButton(this, 1523, _("Daily download time:"));
    group->Add(m_pContinuous, 0, wxALL, 3);
    group->Add(m_pDaily, 0, wxALL, 3);
    const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
    // The first four ids belong to the start window, the last four to the end window. index = 4 *
    // w + i picks one, e.g. w = 1, i = 0 gives 1530.
    const int ids[8] = {1525, 1526, 1527, 1528, 1530, 1531, 1532, 1533};
    for (int w = 0; w < 2; ++w) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* check =
            new wxCheckBox(this, w == 0 ? 1524 : 1529, w == 0 ? _("Start Time") : _("End Time"));
        (w == 0 ? m_pWindow1 : m_pWindow2) = check;
        // The checks show the NAS's marks even in continuous mode, where ApplyEnabling only
        // disables them.
        check->SetValue(w == 0 ? v.window1 : v.window2);
        row->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        for (int i = 0; i < 4; ++i) {
            const int index = 4 * w + i;
            const std::vector<int>& items = IsHourList(index) ? hours : minutes;
            auto* choice = new wxChoice(this, ids[index]);
            for (int value : items)
                choice->Append(wxString::Format("%d", value));
            // TimeItemIndex turns the stored hour or minute into its position in the list just
            // filled.
            choice->SetSelection(TimeItemIndex(items, v.times[index]));
            choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Changed(); });
            m_apTimes[index] = choice;
            row->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
            // The separators are ":" after the first and third lists and "~" after the second,
            // giving list:list ~ list:list.
            if (i < 3)
                row->Add(new wxStaticText(this, wxID_ANY, i == 1 ? "~" : ":"), 0,
                         wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
        }
        group->Add(row, 0, wxALL, 3);
    }
    SetSizer(top);
    (m_nType == 2 ? m_pDaily : m_pContinuous)->SetValue(true);
    ApplyEnabling();

    // Continuous clears the stored window marks while the checks keep theirs. For example, with
    // the start window checked, choosing continuous makes Save write window1 false. Choosing daily
    // again reads the checks, so the mark returns.
    m_pContinuous->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_nType = 1;
        m_bWindow1 = m_bWindow2 = false;
        ApplyEnabling();
        Changed();
    });
    m_pDaily->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_nType = 2;
        m_bWindow1 = m_pWindow1->GetValue();
        m_bWindow2 = m_pWindow2->GetValue();
        ApplyEnabling();
        Changed();
    });
    for (wxCheckBox* check : {m_pWindow1, m_pWindow2})
        check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            // Both marks are reread on either check, so the stored pair always matches the two
            // checks.
            m_bWindow1 = m_pWindow1->GetValue();
            m_bWindow2 = m_pWindow2->GetValue();
            ApplyEnabling();
            Changed();
        });
}

void CGlobalGeneralSetting::ApplyEnabling()
{
    // In continuous mode the checks keep the marks the NAS sent; they are only out of reach.
    const ScheduleEnabling e =
        ScheduleEnablingOf(m_nType, m_pWindow1->GetValue(), m_pWindow2->GetValue());
    m_pWindow1->Enable(e.checks);
    m_pWindow2->Enable(e.checks);
    for (int i = 0; i < 8; ++i)
        m_apTimes[i]->Enable(i < 4 ? e.window1Lists : e.window2Lists);
}

void CGlobalGeneralSetting::Save(V2PageValues& v) const
{
    v.scheduleType = m_nType;
    v.window1 = m_bWindow1;
    v.window2 = m_bWindow2;
    const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
    for (int i = 0; i < 8; ++i) {
        const std::vector<int>& items = IsHourList(i) ? hours : minutes;
        const int selection = m_apTimes[i]->GetSelection();
        // A list with no selection saves 0.
        v.times[i] = selection >= 0 ? items[static_cast<size_t>(selection)] : 0;
    }
}

// ----- BT general

CBTGeneralSetting::CBTGeneralSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1210, _("General"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* general = AddGroup(this, top, _("General:"));
    // V2ConcurrentRule bounds the field by the BT limit that came with the values.
    m_pMaxNum = AddNumberEdit(general, _("Global maximum concurrent downloads:"), 1211, 1212,
                              V2ConcurrentRule(v.btLimit), v.btMaxNum);
    wxSizer* seeding = AddGroup(this, top, _("Seeding Preferences:"));
    seeding->Add(new wxStaticText(this, 1213,
                                  _("After the share ratio reaches the setting value, the task "
                                    "will stop seeding automatically.")),
                 0, wxALL, 3);
    m_pRatio = AddNumberEdit(seeding, _("Share ratio:"), 1214, 1216, kBtRatioRule, v.btRatio);
    // The percent sign joins the row that holds the ratio field, after it.
    m_pRatio->GetContainingSizer()->Add(new wxStaticText(this, 1215, "%"), 0,
                                        wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    SetSizer(top);
}

void CBTGeneralSetting::Save(V2PageValues& v) const
{
    v.btMaxNum = m_pMaxNum->GetValue();
    v.btRatio = m_pRatio->GetValue();
}

// ----- folders

CBTDirectoriesSetting::CBTDirectoriesSetting(wxWindow* parent, const V2PageValues& v, bool http)
    : CV2SettingPage(parent, http ? 1250 : 1217, _("Directories")), m_bHttp(http)
{
    // The same page serves HTTP and BT. `http` picks the control ids and which fields of the
    // values it reads and writes.
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Location of Downloaded Files:"));
    wxSizer* row =
        LabelRow(this, group, _("Default directory for download files:"), http ? 1251 : 1218);
    m_pFolder = new wxChoice(this, http ? 1252 : 1219);
    row->Add(m_pFolder, 1, wxALIGN_CENTER_VERTICAL);
    m_pMove = new wxCheckBox(this, http ? 1253 : 1220, _("Move the completed downloads to:"));
    m_pMoveFolder = new wxChoice(this, http ? 1255 : 1221);
    SetAccessibleName(m_pMoveFolder, m_pMove->GetLabel());
    auto* moveRow = new wxBoxSizer(wxHORIZONTAL);
    moveRow->Add(m_pMove, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    moveRow->Add(m_pMoveFolder, 1, wxALIGN_CENTER_VERTICAL);
    group->Add(moveRow, 0, wxALL | wxEXPAND, 3);
    // Both lists get the share folders in the same order. The stored folder numbers are therefore
    // positions in that share list.
    for (const wxString& share : v.shares) {
        m_pFolder->Append(share);
        m_pMoveFolder->Append(share);
    }
    m_pFolder->SetSelection(http ? v.httpFolder : v.btFolder);
    m_pMoveFolder->SetSelection(http ? v.httpMoveFolder : v.btMoveFolder);
    m_pMove->SetValue(http ? v.httpMove : v.btMove);
    // The move target can be chosen only while moving is checked. The check's handler keeps this
    // rule.
    m_pMoveFolder->Enable(m_pMove->GetValue());
    SetSizer(top);

    m_pMove->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_pMoveFolder->Enable(m_pMove->GetValue());
        Changed();
    });
    m_pFolder->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Changed(); });
    m_pMoveFolder->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Changed(); });
}

// Folders are saved as list positions, which is -1 when nothing is selected.
void CBTDirectoriesSetting::Save(V2PageValues& v) const
{
    (m_bHttp ? v.httpMove : v.btMove) = m_pMove->GetValue();
    (m_bHttp ? v.httpFolder : v.btFolder) = m_pFolder->GetSelection();
    (m_bHttp ? v.httpMoveFolder : v.btMoveFolder) = m_pMoveFolder->GetSelection();
}

// ----- BT connection

CBTConnectionSetting::CBTConnectionSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1222, _("Connection"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* ports = AddGroup(this, top, _("Listening Port:"));
    m_pPortFrom = AddNumberEdit(ports, _("Port used for incoming connection:"), 1223, 1225,
                                kBtPortFromRule, v.portFrom);
    // The range's end and its dash join the start's row, so the two ports sit on one line.
    wxSizer* row = m_pPortFrom->GetContainingSizer();
    row->Add(new wxStaticText(this, 1224, "-"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // The field is built by hand because it shares that row. The text binding below repeats what
    // AddNumberEdit does for its fields.
    m_pPortTo = new CNumberEdit(this, 1226, kBtPortToRule);
    // The range's end has only the dash before it: it goes by the range's label.
    SetAccessibleName(m_pPortTo, _("Port used for incoming connection:"));
    row->Add(m_pPortTo, 0, wxALIGN_CENTER_VERTICAL);
    m_pPortTo->SetNumberText(v.portTo);
    m_pPortTo->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        Changed();
    });
    m_pUpnp = new wxCheckBox(this, 1227, _("Enable UPnP port mapping"));
    m_pUpnp->SetValue(v.upnp);
    ports->Add(m_pUpnp, 0, wxALL, 3);
    wxSizer* features = AddGroup(this, top, _("BitTorrent Features:"));
    m_pDht = new wxCheckBox(this, 1243, _("Enable DHT network"));
    m_pDht->SetValue(v.dht);
    features->Add(m_pDht, 0, wxALL, 3);
    m_pDhtPort = AddNumberEdit(features, _("UDP port to use for DHT:"), 1242, 1244, kV2DhtPortRule,
                               v.dhtPort);
    // The DHT label is found by the id given to AddNumberEdit for it. The null test in the handler
    // covers a lookup that finds nothing.
    m_pDhtLabel = static_cast<wxStaticText*>(FindWindow(1242));
    SetSizer(top);

    m_pUpnp->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Changed(); });
    // Turning DHT on or off enables or disables the port field and its label together.
    m_pDht->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (m_pDhtLabel)
            m_pDhtLabel->Enable(m_pDht->GetValue());
        m_pDhtPort->Enable(m_pDht->GetValue());
        Changed();
    });
}

void CBTConnectionSetting::Save(V2PageValues& v) const
{
    v.portFrom = m_pPortFrom->GetValue();
    v.portTo = m_pPortTo->GetValue();
    v.upnp = m_pUpnp->GetValue();
    v.dht = m_pDht->GetValue();
    v.dhtPort = m_pDhtPort->GetValue();
}

// ----- BT bandwidth

CBTBandwidthSetting::CBTBandwidthSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1228, _("Bandwidth"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* limit = AddFieldColumn(AddGroup(this, top, _("Bandwidth Limit:")));
    m_pUp =
        AddNumberEdit(limit, _("Global maximum upload rate (KB/s):          [0 means unlimited]"),
                      1229, 1230, kBtUpRateRule, v.upRate);
    m_pDown =
        AddNumberEdit(limit, _("Global maximum download rate (KB/s):     [0 means unlimited]"),
                      1231, 1232, kBtDownRateRule, v.downRate);
    m_pTorrentUp =
        AddNumberEdit(limit, _("Maximum upload rate per torrent (KB/s):  [0 means unlimited]"),
                      1281, 1282, kBtTorrentUpRule, v.torrentUpRate);
    wxSizer* connections = AddFieldColumn(AddGroup(this, top, _("Number of Connections:")));
    m_pConn = AddNumberEdit(connections,
                            _("Global maximum number of connections:                 [0 means "
                              "unlimited]"),
                            1233, 1234, kBtMaxConnRule, v.maxConn);
    m_pTorrentConn = AddNumberEdit(connections,
                                   _("Maximum number of connected peers per torrent: [0 means "
                                     "unlimited]"),
                                   1236, 1238, kBtTorrentConnRule, v.torrentConn);
    LineUpFieldColumns({limit, connections});
    SetSizer(top);
}

void CBTBandwidthSetting::Save(V2PageValues& v) const
{
    v.upRate = m_pUp->GetValue();
    v.downRate = m_pDown->GetValue();
    v.torrentUpRate = m_pTorrentUp->GetValue();
    v.maxConn = m_pConn->GetValue();
    v.torrentConn = m_pTorrentConn->GetValue();
}

// ----- BT protocol

CBTBitTorrentSetting::CBTBitTorrentSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1241, "BT")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("Protocol Encryption:"));
    wxSizer* row = LabelRow(this, group, _("Outgoing traffic:"), 1245);
    m_pEncrypt = new wxChoice(this, 1246);
    m_pEncrypt->Append(GuiString(IDS_DISABLE));
    m_pEncrypt->Append(GuiString(IDS_ENABLE));
    // An encrypt value of 1 selects Enable; any other value selects Disable.
    m_pEncrypt->SetSelection(v.encrypt == 1 ? 1 : 0);
    row->Add(m_pEncrypt, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(top);
    m_pEncrypt->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Changed(); });
}

void CBTBitTorrentSetting::Save(V2PageValues& v) const
{
    // Only the Enable item saves 1, and anything else, no selection included, saves 0.
    v.encrypt = m_pEncrypt->GetSelection() == 1 ? 1 : 0;
}

// ----- HTTP general

CHttpGeneralSetting::CHttpGeneralSetting(wxWindow* parent, const V2PageValues& v)
    : CV2SettingPage(parent, 1247, _("General"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxSizer* group = AddGroup(this, top, _("General:"));
    // The concurrency field is bounded by the HTTP limit that came with the values.
    m_pMaxNum = AddNumberEdit(group, _("Global maximum concurrent downloads:"), 1248, 1249,
                              V2ConcurrentRule(v.httpLimit), v.httpMaxNum);
    SetSizer(top);
}

void CHttpGeneralSetting::Save(V2PageValues& v) const { v.httpMaxNum = m_pMaxNum->GetValue(); }
