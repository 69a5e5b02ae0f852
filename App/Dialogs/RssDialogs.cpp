#include "App/Dialogs/RssDialogs.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Settings/SettingsV3.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/Server.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <algorithm>

namespace {

// The clipboard's text; none when the clipboard cannot be read.
std::optional<wxString> ClipboardText()
{
    wxClipboardLocker lock;
    if (!lock)
        return std::nullopt;
    wxString text;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
    }
    return text;
}

struct FeedFields {
    wxTextCtrl* url;
    wxTextCtrl* label;
    wxStaticText* message;
    wxButton* ok;
};

// The two rows, the red message line and OK/Cancel that both feed dialogs have.
FeedFields BuildFeedDialog(wxDialog* dialog)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->Add(new wxStaticText(dialog, 1179, _("Feed URL:")), 0, wxALIGN_CENTER_VERTICAL);
    FeedFields f;
    // The URL is taken whole, however long: one too long is said on the red line and keeps OK
    // disabled, where a limit of the entry would cut it to another link without a word.
    f.url = new wxTextCtrl(dialog, 1180, wxString(), wxDefaultPosition, wxSize(360, -1));
    grid->Add(f.url, 1, wxEXPAND);
    grid->Add(new wxStaticText(dialog, 1181, _("Label:")), 0, wxALIGN_CENTER_VERTICAL);
    f.label = new wxTextCtrl(dialog, 1182);
    f.label->SetMaxLength(CRssFeedDialogCore::kMaxLength);
    grid->Add(f.label, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    f.message = new wxStaticText(dialog, 1527, wxString());
    f.message->SetForegroundColour(wxColour(200, 0, 0));
    bottom->Add(f.message, 1, wxALIGN_CENTER_VERTICAL);
    const OkCancelRow row = CreateOkCancelRow(dialog, OkCancelRowOptions());
    f.ok = row.pOk;
    bottom->Add(row.pSizer, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dialog->SetSizerAndFit(top);
    dialog->Centre();
    return f;
}

// Puts `text` on the red line; the dialog grows to show it whole.
void SetFeedMessage(wxDialog* dialog, wxStaticText* line, const wxString& text)
{
    if (line->GetLabel() == text)
        return;
    line->SetLabel(text);
    dialog->GetSizer()->SetSizeHints(dialog);
}

} // namespace

// ----- add feed

CCreateRSSDownloadDlg::CCreateRSSDownloadDlg(wxWindow* parent, FeedLabelCheck labelFree)
    : wxDialog(parent, 1178, _("Add RSS Feed")),
      m_Core(CRssFeedDialogCore::ForAdd(ClipboardText())), m_LabelFree(std::move(labelFree))
{
    const FeedFields f = BuildFeedDialog(this);
    m_pUrl = f.url;
    m_pLabel = f.label;
    m_pMessage = f.message;
    m_pOk = f.ok;
    m_pUrl->ChangeValue(m_Core.Url());
    m_pUrl->SelectAll();
    OnFieldsChanged();
    m_pUrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUrl(m_pUrl->GetValue());
        OnFieldsChanged();
    });
    m_pLabel->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetLabel(m_pLabel->GetValue());
        OnFieldsChanged();
    });
    // The checks' messages come once the click has returned: whoever pressed OK (an
    // accessibility client waits for its action's answer) is not held up by their loops.
    BindClickDeferred(m_pOk, [this] {
        // However OK was reached (a default-button key, say), only fields the checks accept
        // leave the dialog: never an empty link.
        if (!m_Core.OkEnabled())
            return;
        if (!CRssFeedDialogCore::LabelAllowed(m_Core.Label())) {
            ShowModalMessageBox(this, GuiString(IDS_ILLEGAL_FEED_NAME), GuiString(IDS_ERROR), wxOK);
            return;
        }
        if (m_LabelFree && !m_LabelFree(m_Core.Label()))
            return;
        EndModalDialog(*this, wxID_OK);
    });
}

void CCreateRSSDownloadDlg::SetTyped(const wxString& url, const wxString& label)
{
    // ChangeValue sends no text event: the checks are fed here.
    m_Core.SetUrl(url);
    m_Core.SetLabel(label);
    m_pUrl->ChangeValue(url);
    m_pLabel->ChangeValue(label);
    OnFieldsChanged();
}

void CCreateRSSDownloadDlg::OnFieldsChanged()
{
    SetFeedMessage(this, m_pMessage, m_Core.Message());
    m_pOk->Enable(m_Core.OkEnabled());
}

// ----- edit feed

bool RunEditRSSDownloadDlg(wxWindow* parent, const wxString& url, wxString& label,
                           const FeedLabelCheck& labelFree)
{
    auto core = CRssFeedDialogCore::ForEdit(url, label);
    if (!core)
        return false;
    wxDialog dialog(parent, 1183, _("Edit RSS Feed"));
    const FeedFields f = BuildFeedDialog(&dialog);
    f.url->ChangeValue(core->Url());
    f.url->Enable(false);
    // A feed the NAS holds with a longer URL than the dialog takes: said, rather than OK
    // disabled without a word.
    SetFeedMessage(&dialog, f.message, core->Message());
    f.label->ChangeValue(core->Label());
    f.ok->Enable(core->OkEnabled());
    f.label->Bind(wxEVT_TEXT, [&](wxCommandEvent&) {
        core->SetLabel(f.label->GetValue());
        if (core->OkEnabled())
            f.message->SetLabel(wxString());
        f.ok->Enable(core->OkEnabled());
    });
    BindClickDeferred(f.ok, [&] {
        if (!core->OkEnabled() || (labelFree && !labelFree(core->Label())))
            return;
        EndModalDialog(dialog, wxID_OK);
    });
    if (RunModalDialog(dialog) != wxID_OK)
        return false;
    label = core->Label();
    return true;
}

// ----- download manager

CRSSDownloadManagerDlg::CRSSDownloadManagerDlg(wxWindow* parent, const wxString& host, int port,
                                               IRssFilterRequests* requests)
    : wxDialog(parent, 1184, _("RSS Download Manager"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strHost(host), m_nPort(port), m_pRequests(requests), m_Filters(host, port)
{
}

void CRSSDownloadManagerDlg::SetFeedNames(const wxArrayString& names)
{
    m_Filters.SetFeedNames(names);
}

void CRSSDownloadManagerDlg::SetFilters(const CRSSDownloaderInfoArray& filters)
{
    m_Filters.SetFilters(filters);
}

void CRSSDownloadManagerDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    // The date column is as wide as a date in this font (and its heading): a fixed width cuts
    // both with the larger fonts of a desktop.
    const int dateWidth = std::max({100, GetTextExtent("0000-00-00 00:00").x + 16,
                                    GetTextExtent(_("Last Check Date")).x + 16});
    m_pList =
        new wxDataViewListCtrl(this, 1185, wxDefaultPosition, wxSize(160 + dateWidth + 20, 260),
                               wxDV_SINGLE | wxDV_ROW_LINES);
    m_pList->AppendTextColumn(_("Name"), wxDATAVIEW_CELL_EDITABLE, 160);
    m_pList->AppendTextColumn(_("Last Check Date"), wxDATAVIEW_CELL_INERT, dateWidth);
    left->Add(m_pList, 1, wxEXPAND);
    auto* listButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, 1186, _("Add"));
    m_pDelete = new wxButton(this, 1187, _("Delete"));
    listButtons->Add(add, 0, wxRIGHT, 5);
    listButtons->Add(m_pDelete, 0);
    left->Add(listButtons, 0, wxTOP, 5);
    body->Add(left, 0, wxEXPAND | wxALL, 8);

    auto* settings = new wxStaticBoxSizer(wxVERTICAL, this, _("Filter Settings"));
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    auto label = [&](int id, const wxString& text) {
        m_Fields.push_back(new wxStaticText(this, id, text));
        grid->Add(m_Fields.back(), 0, wxALIGN_CENTER_VERTICAL);
    };
    label(1188, _("Keyword:"));
    m_pKeyword = new wxTextCtrl(this, 1189);
    m_pKeyword->SetMaxLength(128);
    grid->Add(m_pKeyword, 1, wxEXPAND);
    label(1190, _("Doesn't contain:"));
    m_pExclusion = new wxTextCtrl(this, 1191);
    m_pExclusion->SetMaxLength(128);
    grid->Add(m_pExclusion, 1, wxEXPAND);
    label(1192, _("Feed:"));
    m_pFeed = new wxChoice(this, 1193);
    grid->Add(m_pFeed, 1, wxEXPAND);
    label(1194, _("Quality:"));
    m_pQuality = new wxChoice(this, 1195);
    m_pQuality->Append(RssQualityNames());
    grid->Add(m_pQuality, 1, wxEXPAND);
    m_pEpisodeOn = new wxCheckBox(this, 1196, _("Episode Number: [ex. 1x12-14]"));
    grid->Add(m_pEpisodeOn, 0, wxALIGN_CENTER_VERTICAL);
    m_pEpisode = new wxTextCtrl(this, 1197);
    m_pEpisode->SetMaxLength(64);
    grid->Add(m_pEpisode, 1, wxEXPAND);
    label(1198, _("Check update every:"));
    m_pPeriod = new wxChoice(this, 1199);
    grid->Add(m_pPeriod, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    m_Fields.insert(m_Fields.end(), {m_pKeyword, m_pExclusion, m_pFeed, m_pQuality, m_pEpisodeOn,
                                     m_pEpisode, m_pPeriod});
    settings->Add(grid, 1, wxEXPAND | wxALL, 6);
    body->Add(settings, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    top->Add(body, 1, wxEXPAND);

    const OkCancelRow row = CreateOkCancelRow(this, OkCancelRowOptions().WithApply(1201));
    wxButton* ok = row.pOk;
    m_pApply = row.pApply;
    top->Add(row.pSizer, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    Centre();

    FillFeedCombo(m_Filters.FeedNames());
    m_pEpisode->Enable(false);
    m_pApply->Enable(false);
    FillList();
    ShowFilter();

    BindClickDeferred(add, [this] { OnAdd(); });
    m_pDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    m_pList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { OnSelected(); });
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &CRSSDownloadManagerDlg::OnRenamed, this);
    // The toolkit starts editing a name on a click on the row already selected (the one the
    // manager opens with): the user who clicked the list to give it the keyboard then had an
    // edit open unseen, which took their Escape and left the manager open. A name is edited
    // only when asked for: a double click (or Enter) on a row, or a new filter.
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_START_EDITING, [this](wxDataViewEvent& event) {
        if (!m_bRenameAsked)
            event.Veto();
    });
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        const int row = m_pList->ItemToRow(event.GetItem());
        if (row >= 0)
            StartRename(row);
    });
    m_pKeyword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!m_bShowing) {
            m_Filters.SetKeyword(m_pKeyword->GetValue());
            Edited();
        }
    });
    m_pExclusion->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!m_bShowing) {
            m_Filters.SetExclusion(m_pExclusion->GetValue());
            Edited();
        }
    });
    m_pEpisode->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!m_bShowing) {
            m_Filters.SetEpisode(m_pEpisode->GetValue());
            Edited();
        }
    });
    m_pFeed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Filters.SetFeed(m_pFeed->GetSelection());
        Edited();
    });
    m_pQuality->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Filters.SetQuality(std::max(0, m_pQuality->GetSelection()));
        Edited();
    });
    m_pPeriod->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int sel = m_pPeriod->GetSelection();
        if (sel < 0 || static_cast<size_t>(sel) >= m_PeriodItems.size())
            return;
        m_Filters.SetInterval(m_PeriodItems[static_cast<size_t>(sel)].data);
        Edited();
    });
    m_pEpisodeOn->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_pEpisode->Enable(m_pEpisodeOn->GetValue());
        m_Filters.SetEpisodeOn(m_pEpisodeOn->GetValue());
        Edited();
    });
    BindClickDeferred(m_pApply, [this] {
        if (!CheckFilters())
            return;
        Send(true, nullptr);
    });
    BindClickDeferred(ok, [this] {
        if (!CheckFilters())
            return;
        if (!m_Filters.Unapplied()) {
            EndModalDialog(*this, wxID_OK);
            return;
        }
        // A change the NAS did not take keeps the manager open with it.
        Send(false, [this] { EndModalDialog(*this, wxID_OK); });
    });
}

void CRSSDownloadManagerDlg::FillFeedCombo(const wxArrayString& names)
{
    m_Filters.SetFeedNames(names);
    m_pFeed->Clear();
    m_pFeed->Append(names);
    m_pFeed->SetSelection(names.empty() ? wxNOT_FOUND : 0);
}

void CRSSDownloadManagerDlg::FillList()
{
    m_pList->DeleteAllItems();
    for (size_t row = 0; row < m_Filters.RowCount(); ++row) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(m_Filters.Row(row).strName));
        values.push_back(wxVariant(m_Filters.Row(row).strLastCheck));
        m_pList->AppendItem(values);
    }
    if (m_Filters.Current() >= 0)
        m_pList->SelectRow(static_cast<unsigned>(m_Filters.Current()));
}

void CRSSDownloadManagerDlg::ShowFilter()
{
    // Showing values is no edit: it marks nothing.
    m_bShowing = true;
    const RSS_Job_Info* f = m_Filters.CurrentFilter();
    RSS_Job_Info empty;
    empty.nInterval = 12;
    if (!f)
        f = &empty;
    m_pKeyword->ChangeValue(f->strFilter);
    m_pExclusion->ChangeValue(f->strExclusion);
    m_pEpisode->ChangeValue(f->strEpisode);
    if (f == &empty)
        m_pFeed->SetSelection(m_pFeed->IsEmpty() ? wxNOT_FOUND : 0);
    else
        m_pFeed->SetSelection(m_Filters.FeedIndexOf(f->strFeedUrl));
    // A quality the list lacks shows none, never the last filter's.
    m_pQuality->SetSelection(f->nQuality < m_pQuality->GetCount() ? static_cast<int>(f->nQuality)
                                                                  : wxNOT_FOUND);
    m_pEpisodeOn->SetValue(f->nEpisodeSwitch == 1);
    // The filter's own period shows even where the list lacks it, and stays as it came unless
    // the user picks another.
    const auto hours = static_cast<int32_t>(std::min<uint32_t>(f->nInterval, INT32_MAX));
    m_PeriodItems = RssPeriodChoicesShowing(hours);
    m_pPeriod->Clear();
    for (const ChoiceItem& item : m_PeriodItems)
        m_pPeriod->Append(item.text);
    m_pPeriod->SetSelection(FindChoice(m_PeriodItems, hours));
    const bool enabled = m_Filters.FieldsEnabled();
    for (wxWindow* field : m_Fields)
        field->Enable(enabled);
    m_pEpisode->Enable(enabled && f->nEpisodeSwitch == 1);
    m_pDelete->Enable(enabled);
    m_bShowing = false;
}

void CRSSDownloadManagerDlg::Edited() { m_pApply->Enable(m_Filters.Unapplied()); }

void CRSSDownloadManagerDlg::OnSelected()
{
    m_Filters.Select(m_pList->GetSelectedRow());
    ShowFilter();
}

void CRSSDownloadManagerDlg::OnAdd()
{
    if (!m_Filters.Add(GuiString(IDS_NEW_FILTER))) {
        ShowModalMessageBox(this, GuiString(IDS_FILTER_LIMIT), GuiString(IDS_APP_NAME), wxOK);
        return;
    }
    FillList();
    ShowFilter();
    m_pList->SetFocus();
    m_pApply->Enable(true);
    StartRename(m_Filters.Current());
}

void CRSSDownloadManagerDlg::StartRename(int row)
{
    if (row < 0)
        return;
    // The toolkit asks whether the edit may start while EditItem runs.
    m_bRenameAsked = true;
    m_pList->EditItem(m_pList->RowToItem(row), m_pList->GetColumn(0));
    m_bRenameAsked = false;
}

void CRSSDownloadManagerDlg::OnDelete()
{
    m_Filters.Select(m_pList->GetSelectedRow());
    m_Filters.Delete();
    FillList();
    ShowFilter();
    m_pApply->Enable(true);
}

void CRSSDownloadManagerDlg::OnRenamed(wxDataViewEvent& event)
{
    if (event.GetColumn() != 0)
        return;
    const int row = m_pList->ItemToRow(event.GetItem());
    if (row < 0 || static_cast<size_t>(row) >= m_Filters.RowCount())
        return;
    const wxString name = m_pList->GetTextValue(static_cast<unsigned>(row), 0);
    const wxString old = m_Filters.Row(static_cast<size_t>(row)).strName;
    if (name == old)
        return;
    switch (m_Filters.Rename(row, name)) {
    case CRssFilterManager::RenameResult::Renamed:
        m_pApply->Enable(true);
        // An edit in place only repaints the cell: a screen reader hears the new name once the
        // row is announced as changed.
        m_pList->GetStore()->ItemChanged(event.GetItem());
        break;
    case CRssFilterManager::RenameResult::Empty:
        ShowModalMessageBox(this, GuiString(IDS_ENTER_TASK_NAME), GuiString(IDS_ALERT),
                            wxOK | wxICON_WARNING);
        m_pList->SetTextValue(old, static_cast<unsigned>(row), 0);
        break;
    case CRssFilterManager::RenameResult::TooLong:
        m_pList->SetTextValue(old, static_cast<unsigned>(row), 0);
        break;
    }
}

bool CRSSDownloadManagerDlg::CheckFilters()
{
    for (;;) {
        const CRssFilterManager::Check check = m_Filters.CheckFilters();
        if (check.stop == CRssFilterManager::CheckStop::None)
            return true;
        if (check.row >= 0) {
            m_pList->SelectRow(static_cast<unsigned>(check.row));
            m_Filters.Select(check.row);
            ShowFilter();
        }
        if (check.stop == CRssFilterManager::CheckStop::BadEpisode) {
            ShowModalMessageBox(this, GuiString(IDS_BAD_EPISODE), GuiString(IDS_ALERT),
                                wxOK | wxICON_ERROR);
            m_pEpisode->SetFocus();
            m_pEpisode->SelectAll();
            return false;
        }
        if (ShowModalMessageBox(this, GuiString(IDS_FILTER_WITHOUT_RULES), GuiString(IDS_APP_NAME),
                                wxYES_NO | wxICON_WARNING) != wxID_YES)
            return false;
        m_Filters.AcceptRulelessFilters();
    }
}

void CRSSDownloadManagerDlg::Send(bool reload, std::function<void()> saved)
{
    RssFiltersRequest request;
    request.strHost = m_strHost;
    request.nPort = m_nPort;
    request.changed = m_Filters.ChangedFilters();
    request.nReload = reload ? 1 : 0;
    request.pRequester = AsWaitOwner(this);
    std::weak_ptr<bool> alive = m_pAlive;
    request.onReloaded = [this, alive](const wxArrayString& feeds, CServer* server,
                                       const std::vector<RSS_Job_Info>& failed) {
        if (alive.expired() || !server)
            return;
        FillFeedCombo(feeds);
        m_Filters.Reload(server->m_RSSDownloaderInfoArray, failed);
        FillList();
        ShowFilter();
    };
    if (!m_pRequests) {
        if (saved)
            saved();
        return;
    }
    // The manager stays open, under the wait, until the changes have ended.
    m_pRequests->ApplyRssFilters(
        request, [this, alive, saved = std::move(saved)](const RssFiltersOutcome& outcome) {
            if (alive.expired())
                return;
            // Not reloaded (the connection went): what may have been taken is pending no more.
            if (!outcome.mayHave.empty())
                m_Filters.Settle(outcome.mayHave);
            if (!outcome.Saved() || outcome.bTold) {
                // Told once, by the command, when a request was not answered.
                if (!outcome.bTold)
                    ShowModalMessageBox(this, CRssFilterManager::FailureText(outcome.failed),
                                        GuiString(IDS_APP_NAME), wxOK | wxICON_ERROR);
                FillList();
                ShowFilter();
                m_pApply->Enable(true);
                return;
            }
            m_Filters.ClearUnapplied();
            m_pApply->Enable(false);
            if (saved)
                saved();
        });
}
