/*
 * Runs the add-NAS wizard's two pages and the edit-NAS dialog without touching any control. The
 * search page finds NAS devices on a worker thread and lists them, the address page reads a host
 * and two ports, and the edit controller checks a changed address. The search thread only posts
 * closures through m_Post. Each closure carries its search's generation and a weak pointer to the
 * page, so closures from a stopped search or a destroyed page do nothing. Both pages write into
 * the shared CServer record, and typed or found addresses are checked against the registered ones
 * through IsSameNas.
 */
#include "App/Core/Dialogs/NasDialogs.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/SameNas.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

bool ReadPortField(const wxString& text, int& port, wxString& message)
{
    wxString trimmed = text;
    // Example: " 8080 " gives 8080, "80a" gives the enter-integer message, and 70000 gives the
    // range message. On failure the port is left as it was.
    trimmed.Trim(true).Trim(false);
    long value = 0;
    if (trimmed.empty() || !trimmed.ToLong(&value)) {
        message = GuiString(IDS_ENTER_INTEGER);
        return false;
    }
    if (value < 0 || value > 65535) {
        message = wxString::Format(GuiString(IDS_ENTER_INTEGER_BETWEEN), 0, 65535);
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

// ----- page 1

CAddNasSearchPage::CAddNasSearchPage(CServer& target, std::vector<NasAddress> registered,
                                     FinderFactory makeFinder, PostFn post)
    : m_Target(target), m_Registered(std::move(registered)), m_MakeFinder(std::move(makeFinder)),
      m_Post(std::move(post))
{
}

CAddNasSearchPage::~CAddNasSearchPage()
{
    // The search thread is joined before the alive token goes, so no closure posted later can run
    // against this page.
    StopSearch();
    m_pAlive.reset();
}

bool CAddNasSearchPage::OnShow()
{
    // Only the first showing returns true.
    if (m_bFirstShowing) {
        // The page opens on manual entry; a search that finds something switches it over.
        m_bFirstShowing = false;
        m_bAutoChecked = false;
        m_bListEnabled = false;
        m_bRefreshEnabled = false;
        if (m_nSelected < 0 && !m_Devices.empty())
            m_nSelected = 0;
        return true;
    }
    // Later showings restore the choice made before and select the first device when nothing is
    // selected.
    if (m_nSelected < 0 && !m_Devices.empty())
        m_nSelected = 0;
    if (m_bManualEntry)
        ChooseManualEntry();
    else
        ChooseAutoSearch();
    m_bAutoChecked = !m_bManualEntry;
    return false;
}

void CAddNasSearchPage::OnTimer() { StartSearch(); }

bool CAddNasSearchPage::OnRefresh()
{
    // After stopping the search and emptying the list and the selection, this always answers true.
    StopSearch();
    m_Devices.clear();
    m_nSelected = -1;
    return true;
}

void CAddNasSearchPage::ChooseAutoSearch()
{
    m_bAutoChecked = true;
    m_bManualEntry = false;
    m_bListEnabled = true;
    // Refresh follows the choice whenever no search runs (also after one that ended by itself).
    m_bRefreshEnabled = !m_bSearching;
}

void CAddNasSearchPage::ChooseManualEntry()
{
    m_bAutoChecked = false;
    m_bManualEntry = true;
    m_bListEnabled = false;
    m_bRefreshEnabled = false;
}

void CAddNasSearchPage::Select(int row)
{
    // A row outside the list clears the selection.
    m_nSelected = row >= 0 && row < static_cast<int>(m_Devices.size()) ? row : -1;
}

void CAddNasSearchPage::FillList(INasDeviceList& list)
{
    // The flag makes OnListSelection ignore the selection events the list raises while it is
    // rebuilt; otherwise they would overwrite m_nSelected.
    m_bFillingList = true;
    list.Clear();
    for (const tagRemoteNAS& device : m_Devices)
        list.Append(device);
    if (m_nSelected >= 0)
        list.SelectRow(m_nSelected);
    m_bFillingList = false;
}

void CAddNasSearchPage::OnListSelection(int row)
{
    if (!m_bFillingList)
        Select(row);
}

int CAddNasSearchPage::Compare(const tagRemoteNAS& a, const tagRemoteNAS& b, int column)
{
    switch (column) {
    case ADDNAS_COL_NAME: return a.szName.CmpNoCase(b.szName);
    case ADDNAS_COL_ADDRESS: {
        in_addr x{}, y{};
        inet_pton(AF_INET, a.szIP.ToAscii().data(), &x);
        inet_pton(AF_INET, b.szIP.ToAscii().data(), &y);
        const uint32_t ux = ntohl(x.s_addr), uy = ntohl(y.s_addr);
        return ux < uy ? -1 : ux > uy ? 1 : 0;
    }
    case ADDNAS_COL_STATUS:
        if ((a.bConfigured != 0) == (b.bConfigured != 0))
            return 0;
        // In ascending order, configured devices come first.
        return a.bConfigured ? -1 : 1;
    default: return 0;
    }
}

void CAddNasSearchPage::SortBy(int column)
{
    // Sorting by the current column again flips the order; a new column starts ascending.
    if (column == m_nSortColumn) {
        m_bSortAscending = !m_bSortAscending;
    } else {
        m_nSortColumn = column;
        m_bSortAscending = true;
    }
    // The selection stays on the same device.
    const bool hadSelection = m_nSelected >= 0;
    // A copy is taken because the sort moves the entries.
    const tagRemoteNAS selected = hadSelection ? m_Devices[m_nSelected] : tagRemoteNAS{};
    // stable_sort keeps devices that compare equal in their earlier order, so a sort by status
    // keeps the previous order within each group.
    std::stable_sort(m_Devices.begin(), m_Devices.end(),
                     [&](const tagRemoteNAS& a, const tagRemoteNAS& b) {
                         const int order = Compare(a, b, column);
                         return m_bSortAscending ? order < 0 : order > 0;
                     });
    if (hadSelection)
        for (size_t i = 0; i < m_Devices.size(); ++i)
            if (m_Devices[i].szIP == selected.szIP && m_Devices[i].dwPort == selected.dwPort)
                m_nSelected = static_cast<int>(i);
}

void CAddNasSearchPage::Next()
{
    // The search is stopped whatever the page's choice is.
    StopSearch();
    if (m_bAutoChecked && m_nSelected >= 0) {
        const tagRemoteNAS& device = m_Devices[m_nSelected];
        m_Target.SetHost(device.szIP.wc_str());
        m_Target.SetName(device.szName.wc_str());
        m_Target.m_nPort = static_cast<int>(device.dwPort);
        // A found device is always taken as a plain, non-secure connection on the port it
        // reported.
        m_Target.m_bSecure = 0;
    }
}

wxString CAddNasSearchPage::GetRefreshCaption() const
{
    return m_bSearching ? GuiString(IDS_NAS_SEARCHING) : wxString("Refresh");
}

wxString CAddNasSearchPage::StatusText(const tagRemoteNAS& entry)
{
    return GuiString(entry.bConfigured ? IDS_NAS_CONFIGURED : IDS_NAS_NOT_CONFIGURED);
}

void CAddNasSearchPage::Changed()
{
    if (onChanged)
        onChanged();
}

void CAddNasSearchPage::Post(uint64_t generation, std::function<void()> what)
{
    std::weak_ptr<Alive> alive = m_pAlive;
    // The copied weak pointer is tested before this is used, so the page is reached only while it
    // still exists.
    m_Post([this, alive, generation, what = std::move(what)] {
        // The page may be gone, or a newer search may have replaced this one.
        if (!alive.lock() || generation != m_nGeneration)
            return;
        what();
    });
}

void CAddNasSearchPage::StartSearch()
{
    // Any earlier search thread is stopped and joined before m_Search is reused.
    StopSearch();
    {
        std::lock_guard<std::mutex> lock(m_StopLock);
        // The flag is cleared under the lock so that the new thread's wait does not see the
        // previous stop.
        m_bStopRequested = false;
    }
    // Each search gets a new generation, and Post drops the closures of older ones.
    const uint64_t generation = ++m_nGeneration;
    m_bSearching = true;
    m_bRefreshEnabled = false;
    Changed();
    m_Search = std::thread([this, generation] { RunSearch(generation); });
}

// The search thread: it touches no control and no page state; everything it learns goes to the
// page as posted closures.
void CAddNasSearchPage::RunSearch(uint64_t generation)
{
    std::unique_ptr<NasFinder> finder = m_MakeFinder ? m_MakeFinder() : nullptr;
    // Without a finder or its sockets the search ends at once: the posted closure resets the page
    // and reports through onNoSockets.
    if (!finder || !finder->HasSockets()) {
        finder.reset();
        Post(generation, [this] {
            // The page is put right before the message's own loop runs.
            RestoreAfterSearch();
            if (onNoSockets)
                onNoSockets();
        });
        return;
    }
    // Each found device reaches the GUI thread as a posted closure of its own.
    finder->SetCallback([this, generation](const tagRemoteNAS& entry) {
        Post(generation, [this, entry] { OnNasFound(entry); });
    });
    finder->Search();
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(m_StopLock);
        // The wait lasts m_nSearchMs or until StopSearch sets the flag. The predicate covers
        // spurious wakeups and a stop set before the wait began.
        stopped = m_StopSignal.wait_for(lock, std::chrono::milliseconds(m_nSearchMs),
                                        [this] { return m_bStopRequested; });
    }
    // The finder is destroyed before the end of the search is posted.
    finder.reset();
    // A stopped search posts nothing, because StopSearch has already reset the page.
    if (!stopped)
        Post(generation, [this] { OnSearchEnded(); });
}

void CAddNasSearchPage::OnSearchEnded()
{
    // The page switches to the found list only when something was found.
    if (!m_Devices.empty())
        ChooseAutoSearch();
    RestoreAfterSearch();
}

void CAddNasSearchPage::RestoreAfterSearch()
{
    // This runs on the GUI thread after the worker has posted its last closure, so the join waits
    // at most for the worker to return.
    if (m_Search.joinable())
        m_Search.join();
    m_bSearching = false;
    m_bRefreshEnabled = !m_bManualEntry;
    Changed();
}

void CAddNasSearchPage::StopSearch()
{
    {
        std::lock_guard<std::mutex> lock(m_StopLock);
        // The flag is set under the lock so that the waiting thread's predicate sees it.
        m_bStopRequested = true;
    }
    m_StopSignal.notify_all();
    if (m_Search.joinable())
        m_Search.join();
    if (m_bSearching) {
        // What the stopped search would have restored; its late closures are dropped.
        ++m_nGeneration;
        m_bSearching = false;
        m_bRefreshEnabled = !m_bManualEntry;
    }
}

void CAddNasSearchPage::OnNasFound(const tagRemoteNAS& entry)
{
    // Devices that are already registered are never listed, nor a device already listed at the
    // same address and port. The first device listed becomes the selection.
    for (const NasAddress& nas : m_Registered)
        if (IsSameNas(nas.strHost, nas.nPort, entry.szIP, static_cast<int>(entry.dwPort)))
            return;
    for (const tagRemoteNAS& listed : m_Devices)
        if (listed.szIP == entry.szIP && listed.dwPort == entry.dwPort)
            return;
    m_Devices.push_back(entry);
    if (m_nSelected < 0)
        m_nSelected = static_cast<int>(m_Devices.size()) - 1;
    Changed();
}

// ----- page 2

namespace {

bool HasAddress(const std::vector<NasAddress>& list, const wxString& host, int port)
{
    for (const NasAddress& nas : list)
        if (IsSameNas(nas.strHost, nas.nPort, host, port))
            return true;
    return false;
}

bool ResolvableHost(const wxString& host)
{
    wxString dotted;
    // An empty host fails without a lookup.
    return !host.empty() && ResolveHostToDottedIp(host, dotted);
}

wxString PortText(int port) { return wxString::Format("%d", port); }

} // namespace

CAddNasAddressPage::CAddNasAddressPage(CServer& target, std::vector<NasAddress> registered,
                                       NasMessageFn message)
    : m_Target(target), m_Registered(std::move(registered)), m_Message(std::move(message))
{
}

NasAddressFields CAddNasAddressPage::OnShow()
{
    // The record's port fills the HTTP field only when the record is not secure; the HTTPS field
    // always shows the last saved value.
    if (!m_Target.m_bSecure)
        m_nHttpPort = m_Target.m_nPort;
    m_nHttpsPort = m_nSavedHttpsPort;
    return {m_Target.m_strHost, PortText(m_nHttpPort), PortText(m_nHttpsPort), m_bSecure};
}

bool CAddNasAddressPage::ReadFields(const NasAddressFields& fields, bool showRangeMessage)
{
    // The secure choice is taken even when the ports fail.
    m_bSecure = fields.bSecure;
    wxString message;
    int http = m_nHttpPort, https = m_nHttpsPort;
    // The HTTPS field is read only when the HTTP field passed, so the message names the first bad
    // field. Both ports are stored only when both pass.
    const bool ok = ReadPortField(fields.strHttpPort, http, message) &&
                    ReadPortField(fields.strHttpsPort, https, message);
    if (!ok) {
        if (showRangeMessage && m_Message)
            m_Message(message, BoxIcon::Warning);
        return false;
    }
    m_nHttpPort = http;
    m_nHttpsPort = https;
    m_nSavedHttpPort = http;
    m_nSavedHttpsPort = https;
    return true;
}

void CAddNasAddressPage::WriteRecord(const wxString& host)
{
    m_Target.SetHost(host.wc_str());
    // The record gets the port of the connection kind in use.
    m_Target.m_nPort = m_bSecure ? m_nHttpsPort : m_nHttpPort;
    m_Target.m_bSecure = m_bSecure ? 1 : 0;
}

NasPageEnd CAddNasAddressPage::Finish(const NasAddressFields& fields)
{
    if (!ReadFields(fields, true))
        return NasPageEnd::Stay;
    if (!ResolvableHost(fields.strHost)) {
        if (m_Message)
            m_Message(GuiString(IDS_INVALID_HOST), BoxIcon::Warning);
        return NasPageEnd::Stay;
    }
    // The record is written before the duplicate check, so an address that is refused stays in the
    // record.
    WriteRecord(fields.strHost);
    if (HasAddress(m_Registered, m_Target.m_strHost, m_Target.m_nPort)) {
        if (m_Message)
            m_Message(
                wxString::Format(GuiString(IDS_NAS_ALREADY_EXISTS),
                                 wxString::Format("%s:%d", m_Target.m_strHost, m_Target.m_nPort)),
                BoxIcon::Question);
        return NasPageEnd::Stay;
    }
    return NasPageEnd::Ok;
}

NasPageEnd CAddNasAddressPage::Back(const NasAddressFields& fields)
{
    // Going back writes the typed host into the record even when a port field is invalid; in that
    // case the previous port is kept.
    ReadFields(fields, false);
    WriteRecord(fields.strHost);
    return NasPageEnd::Back;
}

NasPageEnd CAddNasAddressPage::Cancel(const NasAddressFields& fields)
{
    // Cancel keeps the ports in the page but leaves the record unchanged.
    ReadFields(fields, false);
    return NasPageEnd::Cancel;
}

// ----- edit

CEditNasController::CEditNasController(std::vector<NasAddress> registered, NasMessageFn message)
    : m_Registered(std::move(registered)), m_Message(std::move(message))
{
}

void CEditNasController::SetAddress(const wxString& host, int port, bool secure)
{
    m_strPendingHost = host;
    m_nPendingPort = port;
    m_bSecure = secure;
    // The given port fills only the field of the connection kind in use; the other field keeps its
    // value.
    if (secure)
        m_nHttpsPort = port;
    else
        m_nHttpPort = port;
    // The start values detect an OK with nothing changed, and the own address keeps the NAS from
    // clashing with itself.
    m_strStartHost = host;
    m_nStartHttpPort = m_nHttpPort;
    m_nStartHttpsPort = m_nHttpsPort;
    m_bStartSecure = secure;
    m_strOwnHost = host;
    m_nOwnPort = port;
    m_Shown = {host, PortText(m_nHttpPort), PortText(m_nHttpsPort), secure};
}

NasAddressFields CEditNasController::OnShow() const { return m_Shown; }

NasPageEnd CEditNasController::OnOK(const NasAddressFields& fields)
{
    // What was typed stays for the next showing, whatever happens to it.
    m_Shown = fields;
    m_bSecure = fields.bSecure;
    wxString message;
    int http = m_nHttpPort, https = m_nHttpsPort;
    // The message comes from the first field that fails, and neither port is stored then.
    if (!ReadPortField(fields.strHttpPort, http, message) ||
        !ReadPortField(fields.strHttpsPort, https, message)) {
        if (m_Message)
            m_Message(message, BoxIcon::Warning);
        return NasPageEnd::Stay;
    }
    m_nHttpPort = http;
    m_nHttpsPort = https;
    // An OK with nothing changed ends like Cancel, with no host lookup.
    if (m_bSecure == m_bStartSecure && m_nHttpPort == m_nStartHttpPort &&
        m_nHttpsPort == m_nStartHttpsPort && fields.strHost == m_strStartHost)
        return NasPageEnd::Cancel;
    if (!ResolvableHost(fields.strHost)) {
        if (m_Message)
            m_Message(GuiString(IDS_INVALID_HOST), BoxIcon::Warning);
        return NasPageEnd::Stay;
    }
    // The port of the chosen connection kind is the one that is checked and kept.
    const int port = m_bSecure ? m_nHttpsPort : m_nHttpPort;
    // The NAS itself does not count as a clash: a change of only the connection kind (or of the
    // port field not in use, or of the host's letter case) is still a change.
    const bool self = IsSameNas(fields.strHost, port, m_strOwnHost, m_nOwnPort);
    if (self && fields.strHost == m_strOwnHost && m_bSecure == m_bStartSecure)
        return NasPageEnd::Cancel;
    // Only other registered NAS count as a clash.
    if (!self && HasAddress(m_Registered, fields.strHost, port)) {
        if (m_Message)
            m_Message(wxString::Format(GuiString(IDS_NAS_ALREADY_EXISTS),
                                       wxString::Format("%s:%d", fields.strHost, port)),
                      BoxIcon::Warning);
        return NasPageEnd::Stay;
    }
    // The pending address changes only when the outcome is OK.
    m_strPendingHost = fields.strHost;
    m_nPendingPort = port;
    return NasPageEnd::Ok;
}
