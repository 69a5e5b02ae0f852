#pragma once
// What the task dialogs' controllers share: the small interface through which they reach the
// NAS list and ask for a NAS's share folders and site accounts (the GUI program's main frame
// answers it, the browser menu program its own window), the outcome of a dialog step, and the
// readers of the NAS record fields the dialogs offer.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/IpcCommands.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CServer;

class ITaskDialogHost {
public:
    virtual ~ITaskDialogHost() = default;
    // False when there is no NAS list to choose from (the window that keeps it is gone).
    virtual bool HasServerList() = 0;
    virtual int GetServerCount() = 0;
    virtual CServer* GetServerAt(int index) = 0;
    // The NAS the user selected (the server tree's selection); null when none.
    virtual CServer* GetSelectedServer() = 0;
    // The connection to the server program is up (the NAS list goes with it).
    virtual bool IsServerProgramConnected() = 0;
    // Refresh the NAS record's share folders / site accounts, read in place; 0 when it was
    // refreshed. A host that answers only with a completion (the GUI's frame) reads nothing
    // here.
    virtual intptr_t RequestShareFolders(const wxString&, int) { return IPCRESULT_UNKNOWN; }
    virtual intptr_t RequestAccounts(const wxString&, int) { return IPCRESULT_UNKNOWN; }
    // The same, asked with a completion: `done` gets the result once, from the loop the dialog
    // runs in, and the ask returns at once. A host that reads in place answers before it
    // returns.
    using ListDone = std::function<void(intptr_t result)>;
    virtual void AskShareFolders(const wxString& host, int port, ListDone done)
    {
        done(RequestShareFolders(host, port));
    }
    virtual void AskAccounts(const wxString& host, int port, ListDone done)
    {
        done(RequestAccounts(host, port));
    }
};

enum class DialogStep {
    Continue, // the dialog stays open (after the message, when there is one)
    EndOk,
    EndCancel,
};

struct DialogOutcome {
    DialogStep step = DialogStep::Continue;
    int nMessage = 0;    // string number of a message box to show first; 0 none
    wxString strCaption; // empty: the application's name
    BoxIcon icon = BoxIcon::None;

    static DialogOutcome Stay() { return {}; }
    static DialogOutcome Ok() { return {DialogStep::EndOk, 0, wxString(), BoxIcon::None}; }
    static DialogOutcome Cancel() { return {DialogStep::EndCancel, 0, wxString(), BoxIcon::None}; }
    static DialogOutcome Message(DialogStep step, int message, BoxIcon icon,
                                 const wxString& caption = wxString())
    {
        return {step, message, caption, icon};
    }
};

// A NAS the dialog offers, named by its address: the record itself can be replaced or freed by
// a poll or a lost connection while the dialog is open, so it is looked up at each use.
struct NasChoice {
    wxString strText;
    wxString strHost;
    int nPort = 0;
};

struct AccountChoice {
    wxString strText; // "user - host"
    uint32_t nId = 0;
};

// State 1 or 5.
bool IsUsableServer(const CServer* server);
int CountUsableServers(ITaskDialogHost& host);
CServer* FirstUsableServer(ITaskDialogHost& host);
// The usable servers, optionally without those of generation "0.5", as display names.
std::vector<NasChoice> UsableServerChoices(ITaskDialogHost& host, bool skipGeneration05,
                                           bool displayNames = true);
// The index of the choice whose text equals `text`; -1 when none.
int FindChoice(const std::vector<NasChoice>& choices, const wxString& text);
wxString DisplayNameOf(const CServer& server);
// The NAS record with exactly this host and port in the host's list; null when none (or no
// list, or an empty host).
CServer* FindDialogServer(ITaskDialogHost& host, const wxString& nasHost, int port);
// The NAS a dialog offers first: the preferred one by its address when it is still listed,
// else the host's selection.
CServer* PreferredOrSelected(ITaskDialogHost& host, const wxString& preferredHost,
                             int preferredPort);

// The NAS a task dialog is laid out for, kept by its address: every request runs a loop in
// which the NAS list can be replaced, so the record is found again (Resolve) at every entry and
// after every request, and is valid only between two of them. With it, the NAS the dialog
// offers to choose from and the one chosen.
class CDialogTarget {
public:
    explicit CDialogTarget(ITaskDialogHost& host) : m_Host(host) {}
    // This record (null: none) and its address.
    void Set(CServer* server);
    // The record of the address again; null when it went away.
    CServer* Resolve();
    CServer* Get() const { return m_pServer; }
    const wxString& Host() const { return m_strHost; }
    int Port() const { return m_nPort; }

    // Offers these NAS: the preferred one by its address when it is among them, else the host's
    // selection when it is, else the first is chosen, and its record becomes the target.
    void Offer(std::vector<NasChoice> choices, const wxString& preferredHost, int preferredPort);
    const std::vector<NasChoice>& Choices() const { return m_Choices; }
    int Chosen() const { return m_nChosen; }
    // The user chose the offered NAS at `index`: Stay for an index outside the list, Cancel when
    // that NAS went away since (the list offered may be older than the NAS list); nothing when
    // it is the target now.
    std::optional<DialogOutcome> Choose(int index);

private:
    ITaskDialogHost& m_Host;
    CServer* m_pServer = nullptr;
    wxString m_strHost;
    int m_nPort = 0;
    std::vector<NasChoice> m_Choices;
    int m_nChosen = -1;
};

// A dialog controller's asks for a NAS's lists: an answer may come at once (the step that asked
// returns its outcome) or later, from the loop, once that step has returned (the dialog hears it
// through `later`). A newer ask, or the controller's end, drops an older answer; nothing waits
// inside another loop.
class CListAsks {
public:
    using Later = std::function<void(const DialogOutcome&)>;
    // ITaskDialogHost::AskShareFolders or AskAccounts.
    using Ask = void (ITaskDialogHost::*)(const wxString&, int, ITaskDialogHost::ListDone);
    using Take = std::function<DialogOutcome(intptr_t result)>;
    void SetLater(Later later) { m_Later = std::move(later); }
    // Asks `host` for the list of the NAS at `nasHost`:`port` with `ask`; `take` reads the
    // answer (it fills the lists and gives the step's outcome): that outcome when the answer
    // came at once, else Stay until `later` hears it.
    DialogOutcome Run(ITaskDialogHost& host, Ask ask, const wxString& nasHost, int port, Take take);
    // An answer still to come is dropped: the dialog is laid out anew.
    void Drop()
    {
        ++*m_pSerial;
        m_bWaiting = false;
    }
    // An ask is out and its answer not read yet.
    bool Waiting() const { return m_bWaiting; }

private:
    std::shared_ptr<int> m_pSerial = std::make_shared<int>(0);
    Later m_Later;
    bool m_bWaiting = false;
};

// The site accounts whose enable flag is set (exactly 1 with `exactlyOne`), as "%s - %s" of
// user name and host.
std::vector<AccountChoice> EnabledAccounts(const CServer& server, bool exactlyOne = false);
// A generation 2.0 NAS's configured download folder (HTTP settings block).
wxString V2DownloadFolder(const CServer& server);
// A generation 3.0 NAS's default folder (its settings block).
wxString V3DefaultFolder(const CServer& server);
