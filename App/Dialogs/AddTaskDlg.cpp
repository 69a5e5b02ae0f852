#include "App/Dialogs/AddTaskDlg.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Dialogs/LinkEntryGuard.h"
#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/Server.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <utility>

namespace {

constexpr int kUploadId = 1516;
constexpr int kAddId = 1517;

} // namespace

CAddTaskDlg::CAddTaskDlg(wxWindow* parent, CAddTaskDlgCore& core, IAddTaskDialogHost& host)
    : wxDialog(parent, 282, _("Add BT/HTTP/FTP/RapidShare/Magnet Tasks"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Core(core), m_Host(host)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pBook = new wxSimplebook(this);
    m_pBook->AddPage(CreateLinksPage(m_pBook), "links");
    m_pBook->AddPage(CreateOptionsPage(m_pBook), "options");
    top->Add(m_pBook, 1, wxEXPAND | wxALL, 6);
    m_pLine = new wxStaticLine(this, 1541);
    top->Add(m_pLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_pUploadText = new wxStaticText(
        this, 1540, _("Or, add a task by uploading a BT seed file (ex: *.torrent)."));
    top->Add(m_pUploadText, 0, wxALL, 8);
    const OkCancelRow buttons = CreateOkCancelRow(
        this, OkCancelRowOptions()
                  .WithOk(kAddId, _("Add"))
                  .WithExtra(kUploadId, wxGETTEXT_IN_CONTEXT("button", "Upload")));
    m_pAdd = buttons.pOk;
    m_pUpload = buttons.pExtra;
    top->Add(buttons.pSizer, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);

    BindClickDeferred(this, kAddId, [this] { OnAdd(); });
    BindClickDeferred(this, kUploadId, [this] { OnUpload(); });

    if (m_Core.GetPageState() == 1)
        ShowOptionsPage();
    // Whichever page it opens on, the dialog's folder and account lists come from the NAS.
    if (!m_Core.IsReady()) {
        // The worker only posts; the posted call runs on the GUI thread and does nothing once
        // the fetch (and with it this dialog) is gone.
        m_pFetch = std::make_unique<CAddTaskFetch>(
            m_Host.GetQueueDrainedEvent(),
            [](std::function<void()> call) {
                if (!wxTheApp)
                    return false;
                wxTheApp->CallAfter(std::move(call));
                return true;
            },
            [&host = m_Host] { host.PostSendNext(); }, [this] { OnFetchDone(); });
        m_pFetch->Start();
        // Opened on the options page (torrents given): its lists are what the user chooses
        // from there, so they are waited for as soon as the dialog shows.
        if (m_Core.GetPageState() == 1)
            CallAfter([this] { WaitForFetch([] {}); });
    }
}

CAddTaskDlg::~CAddTaskDlg() = default;

bool CAddTaskDlg::Run() { return RunModalDialog(*this) == wxID_OK; }

wxPanel* CAddTaskDlg::CreateLinksPage(wxSimplebook* book)
{
    auto* page = new wxPanel(book, 280);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Unwrapped: a wrapped label would carry line breaks in the name screen readers announce.
    sizer->Add(new wxStaticText(page, wxID_ANY,
                                _("You can add a task by entering the direct download link(s) (ex: "
                                  "http://, https://, ftp://, ftps://, magnet://) ")),
               0, wxALL, 4);
    m_pLinks =
        new wxTextCtrl(page, 1515, wxString(), wxDefaultPosition, wxSize(480, 160), wxTE_MULTILINE);
    sizer->Add(m_pLinks, 1, wxEXPAND | wxALL, 4);
    auto* counts = new wxBoxSizer(wxHORIZONTAL);
    // The count of no links reads as every later count does.
    m_pValidCount = new wxStaticText(page, 1506, m_Core.GetValidCountText());
    m_pInvalidCount = new wxStaticText(page, 1505, wxString());
    counts->Add(m_pValidCount, 0, wxRIGHT, 16);
    counts->Add(m_pInvalidCount);
    m_pInvalidCount->Hide();
    sizer->Add(counts, 0, wxALL, 4);
    page->SetSizer(sizer);
    GuardLinkEntry(m_pLinks, LinkEntryKind::LinkPerLine);
    m_pLinks->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.OnLinksChanged(m_pLinks->GetValue());
        m_pValidCount->SetLabel(m_Core.GetValidCountText());
        m_pInvalidCount->SetLabel(m_Core.GetInvalidCountText());
        m_pInvalidCount->Show(m_Core.ShowsInvalidCount());
        m_pValidCount->GetParent()->Layout();
    });
    return page;
}

wxPanel* CAddTaskDlg::CreateOptionsPage(wxSimplebook* book)
{
    auto* page = new wxPanel(book, 281);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(page, 1518, _("Move the completed downloads to:")), 0, wxALL, 4);
    m_pFolders = new wxChoice(page, 1509);
    sizer->Add(m_pFolders, 0, wxEXPAND | wxALL, 4);
    m_Credentials =
        CreateCredentialsGroup(page, {1510, 1519, 1512, 1513, 1520, 1514, 1521, 1507, 1522, 1508},
                               {_("Method:"), _("Account:"), _("User Name:"), _("Password:")});
    sizer->Add(m_Credentials.pUse, 0, wxALL, 4);
    sizer->Add(m_Credentials.pGrid, 0, wxEXPAND | wxLEFT, 16);
    m_pShowTorrent = new wxCheckBox(page, 1511, _("Show torrent files"));
    sizer->Add(m_pShowTorrent, 0, wxALL, 4);
    page->SetSizer(sizer);

    m_Credentials.pSelect->SetValue(true);
    m_Core.SetSelectMethod(true);
    FillOptionLists();
    ShowCredentials();
    m_Credentials.pUse->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_Core.SetUseCredentials(m_Credentials.pUse->GetValue());
        ShowCredentials();
    });
    m_Credentials.pSelect->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.SetSelectMethod(true);
        ShowCredentials();
    });
    m_Credentials.pManual->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.SetSelectMethod(false);
        ShowCredentials();
    });
    return page;
}

void CAddTaskDlg::FillOptionLists()
{
    m_pFolders->Clear();
    for (const wxString& folder : m_Core.GetFolders())
        m_pFolders->Append(folder);
    if (m_Core.GetFolderSelection() >= 0)
        m_pFolders->SetSelection(m_Core.GetFolderSelection());
    FillAccountChoice(m_Credentials.pAccounts, m_Core.GetAccounts(), m_Core.GetAccountSelection());
}

void CAddTaskDlg::ShowCredentials()
{
    m_Credentials.Show(m_Credentials.pUse->GetValue(), !m_Core.IsSelectMethod());
    FitShownRows(m_pFolders->GetParent());
}

void CAddTaskDlg::ShowOptionsPage()
{
    m_pBook->SetSelection(1);
    m_pUpload->Hide();
    m_pLine->Hide();
    m_pUploadText->Hide();
    m_pAdd->SetLabel(GuiString(IDS_OK_TEXT));
    m_Core.ShowOptionsPage();
    Layout();
    Fit();
}

void CAddTaskDlg::ShowLinksPage()
{
    m_pBook->SetSelection(0);
    m_pUpload->Show();
    m_pLine->Show();
    m_pUploadText->Show();
    m_pAdd->SetLabel(_("Add"));
    Layout();
    Fit();
    m_pLinks->SetFocus();
}

void CAddTaskDlg::OnFetchDone()
{
    // The queue has run (or the wait gave up): drop what is left, take the NAS's data.
    m_Host.ClearCommands();
    if (CServer* server = m_Host.FindServer(m_Core.GetHost(), m_Core.GetPort()))
        m_Core.TakeServerData(*server);
    m_Core.SetReady(true);
    FillOptionLists();
    if (m_pWait)
        m_pWait->OnCloseWait(WAIT_END_OK);
}

void CAddTaskDlg::WaitForFetch(std::function<void()> then)
{
    if (m_Core.IsReady()) {
        then();
        return;
    }
    if (m_pWait)
        return;
    // A child of this dialog: its end, told from the loop, dies with it when the dialog goes
    // first.
    m_pWait = new CWaitDlg(this);
    m_pWait->ShowWithout([this, then = std::move(then)](int) {
        if (CWaitDlg* wait = std::exchange(m_pWait, nullptr)) {
            wait->CloseShown();
            wait->Destroy();
        }
        then();
    });
}

void CAddTaskDlg::OnUpload()
{
    std::vector<wxString> paths;
    if (!ChooseTorrentFiles(this, true, paths) || paths.empty())
        return;
    m_Core.OnUpload(paths);
    ShowOptionsPage();
}

void CAddTaskDlg::OnAdd()
{
    if (m_Core.GetPageState() == 0) {
        const DialogOutcome out = m_Core.OnAddLinks(m_pLinks->GetValue());
        if (out.nMessage != 0) {
            ShowOutcomeMessage(this, out);
            return;
        }
        WaitForFetch([this] { ShowOptionsPage(); });
        return;
    }
    // The lists still coming (the wait was stopped): the folder and account are not chosen yet.
    if (!m_Core.IsReady()) {
        WaitForFetch([] {});
        return;
    }
    m_Core.SetShowTorrent(m_pShowTorrent->GetValue());
    m_Core.SetUseCredentials(m_Credentials.pUse->GetValue());
    m_Core.SetSelectMethod(m_Credentials.pSelect->GetValue());
    m_Core.SelectFolder(m_pFolders->GetSelection());
    m_Core.SelectAccount(m_Credentials.pAccounts->GetSelection());
    m_Core.SetUser(m_Credentials.pUser->GetValue());
    m_Core.SetPassword(m_Credentials.pPassword->GetValue());
    AddTasksRequest request = m_Core.BuildRequest();
    request.pRequester = AsWaitOwner(this);
    // Not carried out: the user was told, and the dialog stays with what was typed and not
    // sent, to be added again, links on the page they were typed on.
    m_Host.SubmitAddTasks(request, [this](uint32_t result, const std::vector<wxString>& back) {
        if (result != kAddTasksNotCarriedOut) {
            EndModalDialog(*this, wxID_OK);
            return;
        }
        m_Core.KeepLinks(back);
        if (m_Core.GetPageState() == 0) {
            m_pLinks->SetValue(CAddTaskDlgCore::LinksText(m_Core.GetLinks()));
            ShowLinksPage();
        }
    });
}
