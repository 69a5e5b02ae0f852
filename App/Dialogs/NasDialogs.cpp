/*
 * Builds the wxGTK NAS dialogs: a two-page add wizard, an edit dialog and a delete-task dialog.
 * AddressFields lays out the host, connection-kind and port controls and moves NasAddressFields in
 * and out of them for both the wizard's second page and the edit dialog. Each wizard page hands
 * its control events to a core page object and then redraws from that object's state. The wizard
 * sends its page-changing, page-changed and cancel events to the pages' Next, Back, Finish, Cancel
 * and Stop. The search page stops its timer before the core's Next or StopSearch runs.
 */
#include "App/Dialogs/NasDialogs.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/Server.h"

#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/translation.h>
#include <wx/wizard.h>

#include <utility>

namespace {

// Control ids of dialog 262.
constexpr int IDC_AUTO_SEARCH = 1282;
constexpr int IDC_MANUAL = 1281;
constexpr int IDC_NAS_LIST = 1283;
constexpr int IDC_REFRESH = 3;
constexpr int IDC_SEARCH_PICTURE = 251;
// Control ids of dialog 264.
constexpr int IDC_ADD_HOST = 1287;
constexpr int IDC_ADD_HTTP_PORT = 1288;
constexpr int IDC_ADD_HTTPS_PORT = 1289;
constexpr int IDC_ADD_HTTP = 1295;
constexpr int IDC_ADD_HTTPS = 1296;
// Control ids of dialog 1160.
constexpr int IDC_EDIT_HOST = 1290;
constexpr int IDC_EDIT_HTTP_PORT = 1300;
constexpr int IDC_EDIT_HTTPS_PORT = 1301;
constexpr int IDC_EDIT_HTTP = 1298;
constexpr int IDC_EDIT_HTTPS = 1299;

// Single-shot delay before the search page calls the core's OnTimer, counted from an OnShow or
// OnRefresh that returned true.
constexpr int kSearchDelayMs = 500;

// The address fields shared by page 2 and the edit dialog: the host with its hint, then each
// connection kind with its port.
class AddressFields {
public:
    // Lets each dialog keep its own control ids: 1287 to 1296 on page 2 and 1290 to 1301 in the
    // edit dialog.
    struct Ids {
        int host, httpPort, httpsPort, http, https;
    };

    // Adds its rows to `into`, which the caller owns and must set on `parent` afterwards; the
    // object keeps only raw pointers to the controls, which `parent` owns.
    AddressFields(wxWindow* parent, const Ids& ids, const wxString& hint, wxSizer* into)
    {
        // Two columns, 6 px between rows and 8 px between columns; column 1 grows so the host
        // entry takes the width.
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grid->AddGrowableCol(1);
        grid->Add(new wxStaticText(parent, wxID_ANY, _("IP/Domain Name:")), 0,
                  wxALIGN_CENTER_VERTICAL);
        m_pHost =
            new wxTextCtrl(parent, ids.host, wxEmptyString, wxDefaultPosition, wxSize(260, -1));
        grid->Add(m_pHost, 1, wxEXPAND);
        // An empty cell under the label so the hint sits in the second column, under the entry.
        grid->AddSpacer(0);
        auto* hintText = new wxStaticText(parent, wxID_ANY, hint);
        hintText->Wrap(300);
        grid->Add(hintText, 0);
        into->Add(grid, 0, wxALL | wxEXPAND, 10);

        // Created in reading order: each connection kind, then its port.
        m_pHttp = new wxRadioButton(parent, ids.http, _("Use standard connection (HTTP)"),
                                    wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_pHttpPort = AddKind(parent, m_pHttp, ids.httpPort, into);
        m_pHttps = new wxRadioButton(parent, ids.https, _("Use secure connection (HTTPS)"));
        m_pHttpsPort = AddKind(parent, m_pHttps, ids.httpsPort, into);
        // Choosing a kind enables only that kind's port entry.
        m_pHttp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnablePorts(false); });
        m_pHttps->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnablePorts(true); });
    }

    // ChangeValue and radio SetValue raise no events, so the enabled port entry is set here
    // directly rather than by the radio handlers.
    void Write(const NasAddressFields& f)
    {
        m_pHost->ChangeValue(f.strHost);
        m_pHttpPort->ChangeValue(f.strHttpPort);
        m_pHttpsPort->ChangeValue(f.strHttpsPort);
        m_pHttps->SetValue(f.bSecure);
        m_pHttp->SetValue(!f.bSecure);
        EnablePorts(f.bSecure);
    }

    // Only the host is trimmed: "  nas.local " becomes "nas.local", while the ports go to the core
    // exactly as typed; bSecure is taken from the HTTPS radio.
    NasAddressFields Read() const
    {
        NasAddressFields f;
        f.strHost = m_pHost->GetValue();
        f.strHost.Trim(true).Trim(false);
        f.strHttpPort = m_pHttpPort->GetValue();
        f.strHttpsPort = m_pHttpsPort->GetValue();
        f.bSecure = m_pHttps->GetValue();
        return f;
    }

    // After a refused host: the whole text selected and focused.
    void FocusHost()
    {
        // Focus first, then the selection, then scrolling to the start, so a long host shows from
        // its first character.
        m_pHost->SetFocus();
        m_pHost->SelectAll();
        m_pHost->ShowPosition(0);
    }

private:
    // Adds a kind's radio and then its indented port row to `into`, in that order, and returns the
    // port entry.
    static wxTextCtrl* AddKind(wxWindow* parent, wxRadioButton* radio, int portId, wxSizer* into)
    {
        into->Add(radio, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->AddSpacer(30);
        row->Add(new wxStaticText(parent, wxID_ANY, _("Port:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        auto* port =
            new wxTextCtrl(parent, portId, wxEmptyString, wxDefaultPosition, wxSize(90, -1));
        row->Add(port, 0);
        into->Add(row, 0, wxTOP | wxBOTTOM, 4);
        return port;
    }

    // Exactly one port entry is enabled: with secure true the HTTPS port is enabled and the HTTP
    // port is disabled.
    void EnablePorts(bool secure)
    {
        m_pHttpPort->Enable(!secure);
        m_pHttpsPort->Enable(secure);
    }

    wxTextCtrl* m_pHost;
    wxTextCtrl* m_pHttpPort;
    wxTextCtrl* m_pHttpsPort;
    wxRadioButton* m_pHttp;
    wxRadioButton* m_pHttps;
};

// ----- the wizard

// The search page's list control as the page fills it.
class DeviceList final : public INasDeviceList {
public:
    // Holds only a reference to the list; Sync makes a new one on the stack each time and lets the
    // core fill it.
    explicit DeviceList(wxDataViewListCtrl& list) : m_List(list) {}
    void Clear() override { m_List.DeleteAllItems(); }
    // Values go in the order of the columns: name, address, then the core's status text.
    void Append(const tagRemoteNAS& device) override
    {
        wxVector<wxVariant> values;
        values.push_back(device.szName);
        values.push_back(device.szIP);
        values.push_back(CAddNasSearchPage::StatusText(device));
        m_List.AppendItem(values);
    }
    void SelectRow(int row) override { m_List.SelectRow(static_cast<unsigned>(row)); }

private:
    wxDataViewListCtrl& m_List;
};

// First wizard page, which chooses between an automatic search and manual entry. CAddNasSearchPage
// holds the state, and Sync redraws every control from it after each event.
class CAddNASWiz1Dlg final : public wxWizardPageSimple {
public:
    // The core gets a factory for its finder and a way to post work to the GUI thread.
    CAddNASWiz1Dlg(wxWizard* wizard, CServer& target, const std::vector<NasAddress>& registered,
                   const NasSearchSetup& search)
        : wxWizardPageSimple(wizard), m_Timer(this),
          m_Page(
              target, registered,
              [search] {
                  // Each call makes a new finder. When the setup has no network, the system
                  // discovery network is used on the setup's port.
                  return std::make_unique<NasFinder>(
                      search.network ? search.network : MakeSystemDiscoveryNetwork(), search.nPort);
              },
              // Any thread; the wizard outlives the page's search (the page joins it first).
              [wizard](std::function<void()> f) { wizard->CallAfter(std::move(f)); })
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_pAuto = new wxRadioButton(this, IDC_AUTO_SEARCH, _("Add a NAS by auto search"),
                                    wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_pManual = new wxRadioButton(this, IDC_MANUAL, _("Add a NAS manually"));
        sizer->Add(m_pAuto, 0, wxALL, 5);
        m_pList = new wxDataViewListCtrl(this, IDC_NAS_LIST, wxDefaultPosition, wxSize(390, 160),
                                         wxDV_SINGLE | wxDV_ROW_LINES);
        // Copied into each heading's handler by value, so the three headings sort columns 0, 1 and
        // 2.
        int column = 0;
        for (const auto& [heading, width] :
             {std::pair{IDS_NAS_COL_NAME, 140}, std::pair{IDS_NAS_COL_ADDRESS, 110},
              std::pair{IDS_NAS_COL_STATUS, 120}}) {
            // Headings sort by a click, by their accessible action and from the keyboard; the
            // sorting is the page's, not GTK's.
            BindHeadingActivation(
                m_pList->AppendTextColumn(GuiString(heading), wxDATAVIEW_CELL_INERT, width),
                [this, column] {
                    // Sorting changes the core's order only; Sync refills the list in that order.
                    m_Page.SortBy(column);
                    Sync();
                });
            ++column;
        }
        sizer->Add(m_pList, 1, wxLEFT | wxRIGHT | wxEXPAND, 20);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_pSpinner = new wxActivityIndicator(this, IDC_SEARCH_PICTURE);
        row->Add(m_pSpinner, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        m_pRefresh = new wxButton(this, IDC_REFRESH, _("Refresh"));
        row->Add(m_pRefresh, 0);
        sizer->Add(row, 0, wxALL | wxALIGN_RIGHT, 5);
        sizer->Add(m_pManual, 0, wxALL, 5);
        SetSizerAndFit(sizer);

        // Changes the core reports, such as posted search results, redraw the page.
        m_Page.onChanged = [this] { Sync(); };
        m_Page.onNoSockets = [this] {
            ShowNasMessage(this, GuiString(IDS_SEARCH_NO_SOCKET), BoxIcon::Warning);
        };
        m_pAuto->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            m_Page.ChooseAutoSearch();
            Sync();
            m_pList->SetFocus();
        });
        m_pManual->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            m_Page.ChooseManualEntry();
            Sync();
        });
        m_pRefresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // A true result means a search is to begin; the core's OnTimer runs once the delay
            // ends.
            if (m_Page.OnRefresh())
                m_Timer.StartOnce(kSearchDelayMs);
            Sync();
        });
        // The timer was made with this page as its owner, so its events arrive here.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_Page.OnTimer(); });
        m_pList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
            // GetSelectedRow gives wxNOT_FOUND when no row is selected, and that value goes to the
            // core as it is.
            m_Page.OnListSelection(m_pList->GetSelectedRow());
        });
        m_pList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
            // A double click is "Next".
            m_Page.Select(m_pList->ItemToRow(event.GetItem()));
            // A synthetic Next click sent to the wizard, so it follows the same deferred path as
            // pressing the button.
            wxCommandEvent next(wxEVT_BUTTON, wxID_FORWARD);
            GetParent()->ProcessWindowEvent(next);
        });
    }

    // The timer stops first, so no OnTimer arrives while the search is being stopped.
    ~CAddNASWiz1Dlg() override
    {
        m_Timer.Stop();
        m_Page.StopSearch();
    }

    void OnShow()
    {
        if (m_Page.OnShow())
            m_Timer.StartOnce(kSearchDelayMs);
        Sync();
    }
    // Called when the wizard moves forward from this page; the pending timer is dropped first so
    // no search starts after leaving.
    void Next()
    {
        m_Timer.Stop();
        m_Page.Next();
    }
    // Runs from the wizard's cancel handler and from its destructor, and this page's destructor
    // repeats the same steps, so a cancelled wizard stops the search more than once.
    void Stop()
    {
        m_Timer.Stop();
        m_Page.StopSearch();
    }

private:
    // Sets both radios explicitly and refills the whole list on every call. Layout runs last
    // because showing or hiding the spinner changes the row's size.
    void Sync()
    {
        m_pAuto->SetValue(m_Page.IsAutoSearchChecked());
        m_pManual->SetValue(!m_Page.IsAutoSearchChecked());
        m_pList->Enable(m_Page.IsListEnabled());
        m_pRefresh->SetLabel(m_Page.GetRefreshCaption());
        m_pRefresh->Enable(m_Page.IsRefreshEnabled());
        if (m_Page.IsSearching()) {
            m_pSpinner->Show();
            m_pSpinner->Start();
        } else {
            m_pSpinner->Stop();
            m_pSpinner->Hide();
        }
        DeviceList list(*m_pList);
        m_Page.FillList(list);
        Layout();
    }

    wxTimer m_Timer;
    CAddNasSearchPage m_Page;
    wxRadioButton* m_pAuto = nullptr;
    wxRadioButton* m_pManual = nullptr;
    wxDataViewListCtrl* m_pList = nullptr;
    wxActivityIndicator* m_pSpinner = nullptr;
    wxButton* m_pRefresh = nullptr;
};

// Second wizard page, where the address is entered by hand. The core's messages appear over this
// page.
class CAddNASWiz2Dlg final : public wxWizardPageSimple {
public:
    CAddNASWiz2Dlg(wxWizard* wizard, CServer& target, const std::vector<NasAddress>& registered)
        : wxWizardPageSimple(wizard),
          m_Page(target, registered,
                 [this](const wxString& text, BoxIcon icon) { ShowNasMessage(this, text, icon); })
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Built in the body, once the page's sizer exists for the fields to fill.
        m_pFields = std::make_unique<AddressFields>(
            this,
            AddressFields::Ids{IDC_ADD_HOST, IDC_ADD_HTTP_PORT, IDC_ADD_HTTPS_PORT, IDC_ADD_HTTP,
                               IDC_ADD_HTTPS},
            _("Enter the IP address or domain name of a NAS. \\ and http:// are not required."),
            sizer);
        SetSizerAndFit(sizer);
    }

    // The core supplies the fields each time the page is shown; Write raises no text events.
    void OnShow() { m_pFields->Write(m_Page.OnShow()); }
    // Any result other than Ok leaves the host selected and focused, and the false return makes
    // the wizard veto the change.
    bool Finish()
    {
        if (m_Page.Finish(m_pFields->Read()) == NasPageEnd::Ok)
            return true;
        m_pFields->FocusHost();
        return false;
    }
    // Back and Cancel hand the fields as they stand to the core.
    void Back() { m_Page.Back(m_pFields->Read()); }
    void Cancel() { m_Page.Cancel(m_pFields->Read()); }

private:
    CAddNasAddressPage m_Page;
    std::unique_ptr<AddressFields> m_pFields;
};

class CAddNasWizard final : public wxWizard {
public:
    CAddNasWizard(wxWindow* parent, CServer& target, const std::vector<NasAddress>& registered,
                  const NasSearchSetup& search)
        : wxWizard(parent, wxID_ANY, _("Add NAS"))
    {
        // Both pages are children of the wizard, which destroys them.
        m_pPage1 = new CAddNASWiz1Dlg(this, target, registered, search);
        m_pPage2 = new CAddNASWiz2Dlg(this, target, registered);
        wxWizardPageSimple::Chain(m_pPage1, m_pPage2);
        // Both pages go into the page area sizer so the wizard is sized for the larger one.
        GetPageAreaSizer()->Add(m_pPage1);
        GetPageAreaSizer()->Add(m_pPage2);

        Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& event) {
            if (event.GetPage() == m_pPage1)
                m_pPage1->OnShow();
            else if (event.GetPage() == m_pPage2)
                m_pPage2->OnShow();
            Relabel();
        });
        // A true direction means forward. Leaving page 1 forward calls Next; on page 2, Back gets
        // the fields and Finish may veto. Page 1 is first in the chain, so it is never left
        // backward.
        Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& event) {
            if (event.GetPage() == m_pPage1 && event.GetDirection()) {
                m_pPage1->Next();
            } else if (event.GetPage() == m_pPage2) {
                if (!event.GetDirection())
                    m_pPage2->Back();
                else if (!m_pPage2->Finish())
                    event.Veto();
            }
        });
        // Next and Finish move on once their press has returned: Finish's checks may show a
        // message, whose loop would hold up whoever pressed it.
        BindClickDeferred(this, wxID_FORWARD, [this] {
            // On page 2 GetNext is null, which wxWizard::ShowPage treats as finishing; the
            // page-changing handler above can still veto it.
            if (wxWizardPage* page = GetCurrentPage())
                ShowPage(page->GetNext());
        });
        // Page 2 gets its fields only when the cancel happens on it; the search stops in either
        // case.
        Bind(wxEVT_WIZARD_CANCEL, [this](wxWizardEvent& event) {
            if (event.GetPage() == m_pPage2)
                m_pPage2->Cancel();
            m_pPage1->Stop();
        });
    }

    // Stops the search before the pages, which are child windows, are destroyed.
    ~CAddNasWizard() override { m_pPage1->Stop(); }

    // Through the program's one place for modal dialogs, so that closing the program ends it.
    bool Run() { return RunModalDialog(*this) == wxID_OK; }
    // wxWizard::RunWizard calls ShowModal itself. The first call, through RunModalDialog, sets the
    // flag and runs the wizard from page 1, so the nested call reaches the base class instead of
    // starting the wizard again.
    int ShowModal() override
    {
        if (m_bStarted)
            return wxWizard::ShowModal();
        m_bStarted = true;
        return RunWizard(m_pPage1) ? wxID_OK : wxID_CANCEL;
    }

private:
    // The buttons read as the dialogs of the program name them.
    void Relabel()
    {
        // Set again on each page change, because the label of Next switches between Next and
        // Finish.
        if (auto* back = FindWindow(wxID_BACKWARD))
            back->SetLabel(_("&Back"));
        if (auto* next = FindWindow(wxID_FORWARD))
            next->SetLabel(GetCurrentPage() == m_pPage2 ? _("&Finish") : _("&Next"));
    }

    bool m_bStarted = false;
    CAddNASWiz1Dlg* m_pPage1 = nullptr;
    CAddNASWiz2Dlg* m_pPage2 = nullptr;
};

} // namespace

// Offers only an OK button.
void ShowNasMessage(wxWindow* parent, const wxString& text, BoxIcon icon)
{
    ShowBoxOver(parent, text, GuiString(IDS_APP_NAME), icon, BoxButtons::Ok);
}

bool RunAddNasWizard(wxWindow* parent, CServer& target, const std::vector<NasAddress>& registered,
                     const NasSearchSetup& search)
{
    CAddNasWizard wizard(parent, target, registered, search);
    return wizard.Run();
}

// The fields are filled before OK is bound; the controller's result decides how the dialog ends.
bool RunEditNasDlg(wxWindow* parent, CEditNasController& controller)
{
    wxDialog dialog(parent, 1160, _("Edit NAS Settings"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddressFields fields(
        &dialog,
        {IDC_EDIT_HOST, IDC_EDIT_HTTP_PORT, IDC_EDIT_HTTPS_PORT, IDC_EDIT_HTTP, IDC_EDIT_HTTPS},
        _("Enter the domain name or IP address of a NAS. \\ or http:// are not required."), sizer);
    sizer->Add(CreateOkCancelRow(&dialog, OkCancelRowOptions().WithOkFocused()).pSizer, 0,
               wxALL | wxEXPAND, 8);
    dialog.SetSizerAndFit(sizer);
    fields.Write(controller.OnShow());
    BindClickDeferred(&dialog, wxID_OK, [&] {
        switch (controller.OnOK(fields.Read())) {
        // Ok closes with OK and Cancel closes as cancelled, so the function returns false. Any
        // other result keeps the dialog open with the host selected.
        case NasPageEnd::Ok: EndModalDialog(dialog, wxID_OK); break;
        case NasPageEnd::Cancel: EndModalDialog(dialog, wxID_CANCEL); break;
        default: fields.FocusHost(); break;
        }
    });
    dialog.CentreOnParent();
    return RunModalDialog(dialog) == wxID_OK;
}

// `removeFiles` is written only on OK; on Cancel it keeps the caller's value.
bool RunCancelJobDlg(wxWindow* parent, int& removeFiles, bool allCompleted)
{
    wxDialog dialog(parent, 1150, _("Delete Download Task"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString question = allCompleted
                                  ? _("Are you sure you want to remove all completed tasks?")
                                  : _("Are you sure you want to remove the task?");
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, question), 0, wxALL, 10);
    // Asked of all completed tasks at once, the choices speak of tasks and their files.
    auto* keep = new wxRadioButton(&dialog, 1151,
                                   allCompleted ? _("Keep the files already downloaded")
                                                : _("Keep the file already downloaded "),
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* remove =
        new wxRadioButton(&dialog, 1152,
                          allCompleted ? _("Remove the tasks including all downloaded files")
                                       : _("Remove the task including all download files "));
    // Keeping the files is preselected, so OK without a choice removes no files.
    keep->SetValue(true);
    sizer->Add(keep, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(remove, 0, wxALL, 10);
    sizer->Add(CreateOkCancelRow(&dialog, OkCancelRowOptions().WithOkFocused()).pSizer, 0,
               wxALL | wxEXPAND, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    if (RunModalDialog(dialog) != wxID_OK)
        return false;
    // 0 keeps the files and 1 removes them; these are the two radios of one group.
    removeFiles = keep->GetValue() ? 0 : 1;
    return true;
}
