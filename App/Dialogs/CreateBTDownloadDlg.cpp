/*
 * Builds two modal dialogs. The first adds a BT task: it opens with the NAS choice and folder
 * options hidden and OK disabled. Once shown, it queues a browse (when no path was given) and the
 * core's deferred init. Every later outcome, whether from the init, a NAS choice or the core's
 * list callback, goes either to ApplyLayout or to EndWith. The second dialog lists a torrent's
 * files with a check each, and OK writes the checks back to CBTFileChoice in row order.
 */
#include "App/Dialogs/CreateBTDownloadDlg.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

// ----- CCreateBTDownloadDlg

CCreateBTDownloadDlg::CCreateBTDownloadDlg(wxWindow* parent, CBTTaskDlgCore& core)
    : wxDialog(parent, 1089, GuiString(IDS_ADD_BT_TITLE), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Core(core)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Two columns, label and field; only the field column grows when the dialog is resized.
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
    grid->AddGrowableCol(1, 1);
    const NasNameRow nas = AddNasNameRow(this, grid, 1090, 1091, 1280);
    m_pNasText = nas.pText;
    m_pNasChoice = nas.pChoice;

    auto* pathBox = new wxBoxSizer(wxHORIZONTAL);
    auto* pathLabel = new wxStaticText(this, 1095, _("BT File"));
    m_pPath =
        new wxTextCtrl(this, 1096, m_Core.m_strTorrentPath, wxDefaultPosition, wxSize(300, -1));
    pathBox->Add(m_pPath, 1, wxEXPAND);
    pathBox->Add(new wxButton(this, 1097, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
                 0, wxLEFT, 4);
    grid->Add(pathLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    grid->Add(pathBox, 1, wxEXPAND | wxALL, 4);
    top->Add(grid, 0, wxEXPAND | wxALL, 6);

    m_pMoveToLabel = new wxStaticText(this, 1518, _("Move the completed downloads to:"));
    top->Add(m_pMoveToLabel, 0, wxLEFT | wxRIGHT, 10);
    m_pFolders = new wxChoice(this, 1509);
    top->Add(m_pFolders, 0, wxEXPAND | wxALL, 10);
    m_pShowTorrent = new wxCheckBox(this, 1511, _("Show torrent files"));
    top->Add(m_pShowTorrent, 0, wxLEFT | wxRIGHT, 10);
    const OkCancelRow buttons = CreateOkCancelRow(this);
    // Enabled only by ApplyLayout, once the folders have come and the core allows it.
    buttons.pOk->Enable(false);
    top->Add(buttons.pSizer, 0, wxEXPAND | wxALL, 6);
    SetSizer(top);
    // Fit here sizes the dialog for this minimal form; ApplyLayout shows these controls and fits
    // again when they apply.
    m_pNasChoice->Hide();
    m_pMoveToLabel->Hide();
    m_pFolders->Hide();
    m_pShowTorrent->Hide();
    Fit();

    m_pPath->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetTorrentPath(m_pPath->GetValue());
        if (wxWindow* ok = FindWindow(wxID_OK))
            ok->Enable(m_bLaidOut && m_Core.IsOkEnabled());
    });
    m_pNasChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const DialogOutcome out = m_Core.SelectNas(m_pNasChoice->GetSelection());
        if (out.step != DialogStep::Continue)
            EndWith(out);
        else
            ApplyLayout();
    });
    // The NAS's folders come after the step that asked for them: the dialog lays itself out
    // again then, or ends.
    m_Core.SetListsLater([this](const DialogOutcome& out) {
        if (out.step != DialogStep::Continue)
            EndWith(out);
        else
            ApplyLayout();
    });
    BindClickDeferred(this, 1097, [this] { Browse(); });
    BindClickDeferred(this, wxID_OK, [this] { OnOK(); });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // Browse is queued ahead of OnDeferredInit, so the core sees the path the picker set.
        if (m_Core.m_strTorrentPath.empty())
            CallAfter(&CCreateBTDownloadDlg::Browse);
        CallAfter(&CCreateBTDownloadDlg::OnDeferredInit);
    });
}

// Unregisters the list callback, which captures this dialog.
CCreateBTDownloadDlg::~CCreateBTDownloadDlg() { m_Core.SetListsLater(nullptr); }

bool CCreateBTDownloadDlg::Run() { return RunModalDialog(*this) == wxID_OK; }

void CCreateBTDownloadDlg::Browse()
{
    std::vector<wxString> paths;
    // A cancelled picker or an empty choice leaves the current path as it was.
    if (!ChooseTorrentFiles(this, false, paths) || paths.empty())
        return;
    m_pPath->SetValue(paths.front());
    m_pPath->SetFocus();
    m_pPath->SelectAll();
    // Scrolls to the end so the file name, at the path's end, stays visible.
    m_pPath->ShowPosition(m_pPath->GetLastPosition());
}

void CCreateBTDownloadDlg::EndWith(const DialogOutcome& outcome, const wxString& text)
{
    // The init, the NAS choice and the list callback can each bring a final outcome, so only the
    // first one ends the dialog.
    if (m_bEnded)
        return;
    ShowOutcomeMessage(this, outcome, text);
    // A Continue outcome only shows its message and keeps the dialog open.
    if (outcome.step == DialogStep::Continue)
        return;
    m_bEnded = true;
    EndModalDialog(*this, outcome.step == DialogStep::EndOk ? wxID_OK : wxID_CANCEL);
}

void CCreateBTDownloadDlg::OnDeferredInit()
{
    if (m_bEnded)
        return;
    // The path as it stands now, after any browse queued ahead of this call.
    m_Core.SetTorrentPath(m_pPath->GetValue());
    Raise();
    m_pPath->SelectAll();
    const DialogOutcome out = m_Core.OnDeferredInit();
    if (out.step != DialogStep::Continue) {
        EndWith(out);
        return;
    }
    ApplyLayout();
}

void CCreateBTDownloadDlg::ApplyLayout()
{
    // Laid out once the NAS's folders have come, as the user chooses among them then.
    m_bLaidOut = !m_Core.ListsComing();
    // OK stays disabled while waiting; the next list callback runs this again.
    if (!m_bLaidOut) {
        if (wxWindow* ok = FindWindow(wxID_OK))
            ok->Enable(false);
        return;
    }
    m_pNasText->SetLabelText(m_Core.GetNasText());
    m_pNasText->Show(!m_Core.ShowsNasChoice());
    m_pNasChoice->Show(m_Core.ShowsNasChoice());
    // Filled only while empty, so later layouts keep the user's NAS selection.
    if (m_Core.ShowsNasChoice() && m_pNasChoice->IsEmpty()) {
        for (const NasChoice& c : m_Core.GetNasChoices())
            m_pNasChoice->Append(c.strText);
        m_pNasChoice->SetSelection(m_Core.GetNasChoice());
    }
    const bool moveTo = m_Core.ShowsMoveTo();
    m_pMoveToLabel->Show(moveTo);
    m_pFolders->Show(moveTo);
    m_pShowTorrent->Show(moveTo);
    // Refilled on every layout from the core's current folder list.
    m_pFolders->Clear();
    for (const wxString& folder : m_Core.GetFolders())
        m_pFolders->Append(folder);
    if (m_Core.GetFolderSelection() >= 0)
        m_pFolders->SetSelection(m_Core.GetFolderSelection());
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_Core.IsOkEnabled());
    GetSizer()->Layout();
    Fit();
}

void CCreateBTDownloadDlg::OnOK()
{
    m_Core.SetTorrentPath(m_pPath->GetValue());
    m_Core.SelectFolder(m_pFolders->GetSelection());
    m_Core.SetShowTorrent(m_pShowTorrent->GetValue());
    const DialogOutcome out = m_Core.OnOK();
    // Only the add-failed message carries the core's failure text; every other message uses its
    // own text.
    EndWith(out, out.nMessage == IDS_ADD_BT_FAILED ? m_Core.FailureText() : wxString());
}

// ----- CBTfileDlg

CBTfileDlg::CBTfileDlg(wxWindow* parent, CBTFileChoice& choice)
    : wxDialog(parent, 1277, _("Download File"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Choice(choice)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pList = new wxDataViewListCtrl(this, 1278, wxDefaultPosition, wxSize(560, 300),
                                     wxDV_ROW_LINES | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
    m_pList->AppendToggleColumn(_("Download"), wxDATAVIEW_CELL_ACTIVATABLE, 80);
    m_pList->AppendTextColumn(GuiString(IDS_FILE_NAME), wxDATAVIEW_CELL_INERT, 500);
    // Rows follow the order of Entries(); OnOK relies on that when it hands back one flag per row.
    for (const BT_File_Info& entry : m_Choice.Entries()) {
        wxVector<wxVariant> row;
        row.push_back(wxVariant(entry.nChecked != 0));
        row.push_back(wxVariant(entry.strName));
        m_pList->AppendItem(row);
    }
    top->Add(m_pList, 1, wxEXPAND | wxALL, 8);
    top->Add(CreateOkCancelRow(this).pSizer, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);
    // Activating a row (Enter, a double click, an accessibility "activate") switches its file.
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        const int row = m_pList->ItemToRow(event.GetItem());
        if (row != wxNOT_FOUND)
            m_pList->SetToggleValue(!m_pList->GetToggleValue(row, 0), row, 0);
    });
    // OK is handled here so the checks are written back before the dialog ends.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

bool CBTfileDlg::Run() { return RunModalDialog(*this) == wxID_OK; }

void CBTfileDlg::OnOK()
{
    std::vector<bool> checked;
    // Flag i is row i's toggle in column 0.
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        checked.push_back(m_pList->GetToggleValue(row, 0));
    m_Choice.ApplyRows(checked);
    EndModalDialog(*this, wxID_OK);
}
