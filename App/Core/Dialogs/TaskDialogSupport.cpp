/*
 * Helpers shared by the task dialogs, all reaching the NAS list through ITaskDialogHost: listing
 * and counting usable servers, and finding a record by host and port. CDialogTarget keeps the
 * chosen NAS by its address and looks its record up again with Resolve. CListAsks matches each
 * list answer to the newest ask by a shared serial. The folder readers take zero-terminated UTF-16
 * text from a server's raw settings blocks, never reading past their end.
 */
#include "App/Core/Dialogs/TaskDialogSupport.h"

#include "Common/SameNas.h"
#include "Common/Server.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <utility>

namespace {

// The download folder in the 2.0 HTTP block: a flag byte chooses between two texts.
constexpr size_t kV2FolderFlag = 520;
constexpr size_t kV2FolderAlternative = 522;
constexpr size_t kV2Folder = 8;
constexpr size_t kV3DefaultFolder = 342;

// A zero-terminated UTF-16 text inside a block, never read past its end.
wxString TextInBlock(const uint8_t* block, size_t size, size_t offset)
{
    // An offset at or past the end gives an empty text; otherwise the read is limited to the bytes
    // that remain.
    if (offset >= size)
        return wxString();
    return trevlo::FromUtf16Bytes(block + offset, size - offset);
}

} // namespace

bool IsUsableServer(const CServer* server)
{
    if (!server)
        return false;
    // The state is read once, atomically, and judged by IsUsableState.
    return IsUsableState(server->m_nState.load());
}

int CountUsableServers(ITaskDialogHost& host)
{
    int count = 0;
    for (int i = 0; i < host.GetServerCount(); ++i)
        count += IsUsableServer(host.GetServerAt(i)) ? 1 : 0;
    return count;
}

CServer* FirstUsableServer(ITaskDialogHost& host)
{
    for (int i = 0; i < host.GetServerCount(); ++i)
        if (IsUsableServer(host.GetServerAt(i)))
            return host.GetServerAt(i);
    return nullptr;
}

wxString DisplayNameOf(const CServer& server)
{
    wxString name;
    server.GetDisplayName(name);
    return name;
}

CServer* FindDialogServer(ITaskDialogHost& host, const wxString& nasHost, int port)
{
    // An empty host or a missing list returns null without walking the list.
    if (nasHost.empty() || !host.HasServerList())
        return nullptr;
    for (int i = 0; i < host.GetServerCount(); ++i) {
        CServer* s = host.GetServerAt(i);
        // The first record whose host and port match wins.
        if (s && IsSameNas(s->m_strHost, s->m_nPort, nasHost, port))
            return s;
    }
    return nullptr;
}

CServer* PreferredOrSelected(ITaskDialogHost& host, const wxString& preferredHost,
                             int preferredPort)
{
    if (CServer* preferred = FindDialogServer(host, preferredHost, preferredPort))
        return preferred;
    // May be null when nothing is selected.
    return host.GetSelectedServer();
}

void CDialogTarget::Set(CServer* server)
{
    m_pServer = server;
    // A null server also clears the address, so a later Resolve finds nothing.
    m_strHost = server ? server->m_strHost : wxString();
    m_nPort = server ? server->m_nPort : 0;
}

void CDialogTarget::Offer(std::vector<NasChoice> choices, const wxString& preferredHost,
                          int preferredPort)
{
    m_Choices = std::move(choices);
    CServer* wanted = PreferredOrSelected(m_Host, preferredHost, preferredPort);
    // The wanted NAS is matched by its display name against each choice's text; when no choice has
    // that text, the first choice is taken.
    m_nChosen = wanted ? FindChoice(m_Choices, DisplayNameOf(*wanted)) : -1;
    if (m_nChosen < 0 && !m_Choices.empty())
        m_nChosen = 0;
    // An empty list leaves the index at -1 and the target unchanged.
    if (m_nChosen >= 0) {
        const NasChoice& choice = m_Choices[static_cast<size_t>(m_nChosen)];
        // The record is found by the choice's address and is null when that NAS has left the list.
        Set(FindDialogServer(m_Host, choice.strHost, choice.nPort));
    }
}

std::optional<DialogOutcome> CDialogTarget::Choose(int index)
{
    // An index outside the list changes nothing.
    if (index < 0 || static_cast<size_t>(index) >= m_Choices.size())
        return DialogOutcome::Stay();
    m_nChosen = index;
    const NasChoice& choice = m_Choices[static_cast<size_t>(index)];
    // The address is stored before Resolve, so Host and Port name the chosen NAS even when its
    // record is gone.
    m_strHost = choice.strHost;
    m_nPort = choice.nPort;
    if (!Resolve())
        return DialogOutcome::Cancel();
    return std::nullopt;
}

CServer* CDialogTarget::Resolve()
{
    // Both caches the record and returns it.
    return m_pServer = FindDialogServer(m_Host, m_strHost, m_nPort);
}

std::vector<NasChoice> UsableServerChoices(ITaskDialogHost& host, bool skipGeneration05,
                                           bool displayNames)
{
    std::vector<NasChoice> choices;
    for (int i = 0; i < host.GetServerCount(); ++i) {
        CServer* server = host.GetServerAt(i);
        // Null or unusable records are skipped; generation 0.5 is skipped only when asked.
        if (!IsUsableServer(server) ||
            (skipGeneration05 && server->Generation() == NasGeneration::V05))
            continue;
        choices.push_back({displayNames ? DisplayNameOf(*server) : server->m_strName,
                           server->m_strHost, server->m_nPort});
    }
    return choices;
}

int FindChoice(const std::vector<NasChoice>& choices, const wxString& text)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].strText == text)
            return static_cast<int>(i);
    return -1;
}

std::vector<AccountChoice> EnabledAccounts(const CServer& server, bool exactlyOne)
{
    std::vector<AccountChoice> accounts;
    const CAccountInfoArray& list = server.m_AccountInfoArray;
    for (int i = 0; i < list.GetCount(); ++i) {
        const tagAccountInfo* a = list.GetAt(i);
        // With exactlyOne, only Enable equal to 1 is kept; otherwise any nonzero value is. For
        // example, Enable 2 is kept only without exactlyOne.
        if (!a || (exactlyOne ? a->Enable != 1 : a->Enable == 0))
            continue;
        // Each text is read no further than the size of its array.
        accounts.push_back({trevlo::FromUtf16(a->User, std::size(a->User)) + " - " +
                                trevlo::FromUtf16(a->Host, std::size(a->Host)),
                            a->ID});
    }
    return accounts;
}

wxString V2DownloadFolder(const CServer& server)
{
    const uint8_t* block = server.m_HttpSetting;
    const size_t size = sizeof server.m_HttpSetting;
    // When the flag byte is 1 the alternative offset is read; any other value reads the usual one.
    return TextInBlock(block, size, block[kV2FolderFlag] == 1 ? kV2FolderAlternative : kV2Folder);
}

wxString V3DefaultFolder(const CServer& server)
{
    return TextInBlock(server.m_V3Global, sizeof server.m_V3Global, kV3DefaultFolder);
}

DialogOutcome CListAsks::Run(ITaskDialogHost& host, Ask ask, const wxString& nasHost, int port,
                             Take take)
{
    // Each Run raises the shared serial, and the callback keeps its own copy. After a later Run or
    // a Drop the two differ, and the older answer is ignored.
    const int serial = ++*m_pSerial;
    struct Answer {
        bool returned = false;
        std::optional<DialogOutcome> atOnce;
    };
    // Shared with the callback, so it can tell whether Run has already returned.
    auto answer = std::make_shared<Answer>();
    m_bWaiting = true;
    // The controller owns the serial: once it has gone (or asked again), the answer is dropped.
    (host.*ask)(nasHost, port,
                [this, alive = std::weak_ptr<int>(m_pSerial), serial, answer,
                 take = std::move(take)](intptr_t result) {
                    const std::shared_ptr<int> current = alive.lock();
                    if (!current || *current != serial)
                        return;
                    m_bWaiting = false;
                    const DialogOutcome outcome = take(result);
                    // A host that answers inside the ask runs this before returned is set, so Run
                    // returns the outcome itself. Answers that come later go to m_Later, if set.
                    if (!answer->returned)
                        answer->atOnce = outcome;
                    else if (m_Later)
                        m_Later(outcome);
                });
    answer->returned = true;
    // Stay while the answer is still out.
    return answer->atOnce ? *answer->atOnce : DialogOutcome::Stay();
}
