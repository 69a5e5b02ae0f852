#pragma once
// The logic of the NAS dialogs: the two pages of the add-NAS wizard (searching the network, and
// the address typed by hand) and the edit-NAS dialog. The widget dialogs move values between
// their controls and these classes; everything they decide, check and write is here.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Dialogs/NasFinder.h"

#include <wx/string.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CServer;
class CServerArray;

// A registered NAS as the dialogs compare against it.
struct NasAddress {
    wxString strHost;
    int nPort = 0;
};

// Shows a message box over the dialog; what it returns does not matter to the callers here.
using NasMessageFn = std::function<void(const wxString& text, BoxIcon icon)>;

// A port field as typed: an integer from 0 to 65535. False with the standard message otherwise.
bool ReadPortField(const wxString& text, int& port, wxString& message);

// ----- page 1 of the wizard: the search

// The list's columns.
enum AddNasColumn : int { ADDNAS_COL_NAME = 0, ADDNAS_COL_ADDRESS = 1, ADDNAS_COL_STATUS = 2 };

// The device list of the page's view (the dialog's list control).
class INasDeviceList {
public:
    virtual ~INasDeviceList() = default;
    virtual void Clear() = 0;
    // A row with the device's name, address and status text.
    virtual void Append(const tagRemoteNAS& device) = 0;
    virtual void SelectRow(int row) = 0;
};

class CAddNasSearchPage {
public:
    // Runs a closure on the dialog's (GUI) thread later; called from the search and listener
    // threads. Closures that arrive after the page is gone, or from an earlier search, do
    // nothing.
    using PostFn = std::function<void(std::function<void()>)>;
    using FinderFactory = std::function<std::unique_ptr<NasFinder>()>;

    CAddNasSearchPage(CServer& target, std::vector<NasAddress> registered, FinderFactory makeFinder,
                      PostFn post);
    // Stops a running search and waits for it.
    ~CAddNasSearchPage();
    CAddNasSearchPage(const CAddNasSearchPage&) = delete;
    CAddNasSearchPage& operator=(const CAddNasSearchPage&) = delete;

    // How long one search listens (10 s).
    void SetSearchDuration(int ms) { m_nSearchMs = ms; }
    // The page's view is told to re-read the state after each change that did not come from a
    // call of its own (found devices, the end of a search).
    std::function<void()> onChanged;
    // The finder had no socket: string 1563 is to be shown.
    std::function<void()> onNoSockets;

    // Each showing of the page. True when the view is to run the 500 ms timer, whose expiry
    // calls OnTimer.
    bool OnShow();
    void OnTimer();
    // "Refresh": drops every found device; true when the view is to run the timer.
    bool OnRefresh();
    void ChooseAutoSearch();
    void ChooseManualEntry();
    void Select(int row);
    // The view's list refilled with the devices, showing the page's choice. What the list
    // reports meanwhile (a toolkit may report the selection that its clearing ended) is no
    // choice of the user's: the page's own stands.
    void FillList(INasDeviceList& list);
    // The list reports the row selected in it (-1: none).
    void OnListSelection(int row);
    // A click on a column header.
    void SortBy(int column);
    // "Next" or a double click: stops the search and, with a device chosen, writes it into the
    // target record. The page then ends with OK.
    void Next();
    // "Cancel" and a close of the page: stops the search.
    void StopSearch();

    // A found device, on the page's thread (what the posted copies lead to).
    void OnNasFound(const tagRemoteNAS& entry);

    // ----- what the view shows
    bool IsAutoSearchChecked() const { return m_bAutoChecked; }
    bool IsManualEntry() const { return m_bManualEntry; }
    bool IsListEnabled() const { return m_bListEnabled; }
    bool IsRefreshEnabled() const { return m_bRefreshEnabled; }
    bool IsSearching() const { return m_bSearching; }
    wxString GetRefreshCaption() const;
    const std::vector<tagRemoteNAS>& GetDevices() const { return m_Devices; }
    int GetSelected() const { return m_nSelected; }
    // "Configured" or "Not Configured".
    static wxString StatusText(const tagRemoteNAS& entry);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bSortAscending; }
    // The order of two entries in a column (<0, 0, >0), ascending.
    static int Compare(const tagRemoteNAS& a, const tagRemoteNAS& b, int column);

private:
    struct Alive {};
    void StartSearch();
    void RunSearch(uint64_t generation);
    void Post(uint64_t generation, std::function<void()> what);
    void OnSearchEnded();
    void RestoreAfterSearch();
    void Changed();

    CServer& m_Target;
    std::vector<NasAddress> m_Registered;
    FinderFactory m_MakeFinder;
    PostFn m_Post;
    int m_nSearchMs = 10000;

    bool m_bFirstShowing = true;
    bool m_bManualEntry = false;
    bool m_bAutoChecked = false;
    bool m_bListEnabled = false;
    bool m_bRefreshEnabled = false;
    bool m_bSearching = false;
    int m_nSortColumn = ADDNAS_COL_NAME;
    bool m_bSortAscending = false;
    std::vector<tagRemoteNAS> m_Devices;
    int m_nSelected = -1;
    bool m_bFillingList = false;

    // The search thread and how it is stopped: a flag and a wake-up, then a join.
    std::thread m_Search;
    std::mutex m_StopLock;
    std::condition_variable m_StopSignal;
    bool m_bStopRequested = false;
    uint64_t m_nGeneration = 0;
    std::shared_ptr<Alive> m_pAlive = std::make_shared<Alive>();
};

// ----- page 2 of the wizard: the address typed by hand

enum class NasPageEnd { Stay, Ok, Cancel, Back };

// The text fields and the connection choice as a dialog shows them.
struct NasAddressFields {
    wxString strHost;
    wxString strHttpPort;
    wxString strHttpsPort;
    bool bSecure = false;
};

class CAddNasAddressPage {
public:
    CAddNasAddressPage(CServer& target, std::vector<NasAddress> registered, NasMessageFn message);

    // Each showing: the fields from the target record and the page's own choices.
    NasAddressFields OnShow();
    // "Finish": Ok when the address is valid and not registered yet (the record then holds it);
    // otherwise the message was shown and the page stays with what was typed.
    NasPageEnd Finish(const NasAddressFields& fields);
    // "Back": keeps what was typed (in the record too) for the next showing.
    NasPageEnd Back(const NasAddressFields& fields);
    NasPageEnd Cancel(const NasAddressFields& fields);

private:
    bool ReadFields(const NasAddressFields& fields, bool showRangeMessage);
    void WriteRecord(const wxString& host);

    CServer& m_Target;
    std::vector<NasAddress> m_Registered;
    NasMessageFn m_Message;
    int m_nHttpPort = 8080;
    int m_nHttpsPort = 443;
    int m_nSavedHttpPort = 8080;
    int m_nSavedHttpsPort = 443;
    bool m_bSecure = false;
};

// ----- the edit-NAS dialog

class CEditNasController {
public:
    CEditNasController(std::vector<NasAddress> registered, NasMessageFn message);

    // The NAS being edited.
    void SetAddress(const wxString& host, int port, bool secure);
    // Each showing: the pending values (what was typed before a failed change stays).
    NasAddressFields OnShow() const;
    // "OK": Cancel when nothing changed; Stay with a message for an invalid host or an address
    // that another registered NAS has; Ok otherwise, the pending values then holding the new
    // address.
    NasPageEnd OnOK(const NasAddressFields& fields);

    const wxString& GetHost() const { return m_strPendingHost; }
    int GetPort() const { return m_nPendingPort; }
    bool IsSecure() const { return m_bSecure; }

private:
    std::vector<NasAddress> m_Registered;
    NasMessageFn m_Message;
    wxString m_strPendingHost;
    int m_nPendingPort = 0;
    int m_nHttpPort = 8080;
    int m_nHttpsPort = 443;
    bool m_bSecure = false;
    NasAddressFields m_Shown; // what the fields hold
    // The NAS as it was: what counts as no change, and which registered entry is itself.
    wxString m_strStartHost;
    int m_nStartHttpPort = 8080;
    int m_nStartHttpsPort = 443;
    bool m_bStartSecure = false;
    wxString m_strOwnHost;
    int m_nOwnPort = -1;
};
