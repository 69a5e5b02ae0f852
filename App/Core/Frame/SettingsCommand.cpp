#include "App/Core/Frame/SettingsCommand.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

uint32_t CSettingsCommand::RefreshLists(const CServer& server)
{
    const wxString host = server.m_strHost;
    const int port = server.m_nPort;
    const bool engines = server.Generation().Is30() && server.m_V3Addon[4] != 0;
    m_Parts.state.SetBusy(true);
    CQueueRun run;
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(host, port), &run);
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port), &run);
    if (engines)
        m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_GET_SEARCH_ENGINES_V3>(host, port),
                                      &run);
    const uint32_t result = ToldResult(m_Parts, m_Parts.session.RunQueue(run, WaitParent::Frame),
                                       IDS_MENU_SET_CONFIG, host, port);
    m_Parts.state.SetBusy(false);
    return result;
}

namespace {

// What a settings dialog's apply answers: the run's result, or kRequestNotCarriedOut when the
// connection failed it (the user was told), so that the dialog stays with what the user set, on
// every generation.
uint32_t AppliedResult(const FrameParts& parts, const RunOutcome& outcome, const wxString& host,
                       int port)
{
    return TellNotCarriedOut(parts, outcome, IDS_MENU_SET_CONFIG, host, port)
               ? kRequestNotCarriedOut
               : outcome.Result();
}

} // namespace

uint32_t CSettingsCommand::ApplyLegacy(NasGeneration generation, const wxString& host, int port,
                                       const LegacyValues& values, WaitOwner* requester)
{
    CFrameBusy busy(m_Parts.state);
    CQueueRun run;
    for (SendCmd_Info& info : LegacySettingsCommands(generation, host, port, values))
        m_Parts.session.AppendCommand(std::move(info), &run);
    return AppliedResult(m_Parts,
                         m_Parts.session.RunQueue(
                             run, requester ? WaitParent::Requester : WaitParent::Frame, requester),
                         host, port);
}

void CSettingsCommand::Execute()
{
    CServer* selected = m_Parts.tree.GetSelectedServer();
    if (!selected)
        return;
    const wxString host = selected->m_strHost;
    const int port = selected->m_nPort;
    const NasGeneration version = selected->Generation();
    if (version.IsModern()) {
        const DialogRunner& run = version.Is30() ? m_RunV3 : m_RunV2;
        if (!run)
            return;
        RefreshLists(*selected);
        // The lists' replies may have merged a new list into the tree: look the NAS up again;
        // it may also have gone meanwhile.
        if (CServer* server = m_Parts.tree.FindServer(host, port))
            run(*server);
        return;
    }
    if (m_RunLegacy)
        m_RunLegacy(*selected);
}

// ----- the 2.0 and 3.0 dialogs' changes

namespace {

// Queues the account page's changes; `counted` grows by each.
void AppendAccountChanges(const FrameParts& parts, const wxString& host, int port,
                          const std::vector<Account_Info>& accounts, CQueueRun& run, int& counted)
{
    for (const Account_Info& a : accounts) {
        switch (a.nOperation) {
        case ACCOUNT_OP_ADD: {
            SendCmd_Info info = QueuedRequest<IPCCMD_ADD_ACCOUNT>(host, port, a.strHost, a.strUser,
                                                                  a.strPassword, a.nEnable);
            parts.session.AppendCommand(std::move(info), &run);
            ++counted;
            break;
        }
        case ACCOUNT_OP_DELETE: {
            SendCmd_Info info = QueuedRequest<IPCCMD_DEL_ACCOUNT>(host, port, a.nId);
            parts.session.AppendCommand(std::move(info), &run);
            ++counted;
            break;
        }
        case ACCOUNT_OP_UPDATE: {
            SendCmd_Info info = QueuedRequest<IPCCMD_UPDATE_ACCOUNT>(
                host, port, a.nId, a.strHost, a.strUser, a.strPassword, a.nEnable);
            parts.session.AppendCommand(std::move(info), &run);
            ++counted;
            break;
        }
        default: break;
        }
    }
}

// After the changes: the NAS's accounts, which the account page reloads from the tree's copy and
// only an account reply renews, then the NAS's state.
void AppendReadBack(const FrameParts& parts, const wxString& host, int port, CQueueRun& run)
{
    parts.session.AppendCommand(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port), &run);
    parts.session.AppendCommand(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port), &run);
}

} // namespace

uint32_t CSettingsCommand::ApplyV2(const FrameParts& parts, const V2SettingsRequest& r)
{
    CFrameBusy busy(parts.state);
    CQueueRun run;
    int counted = 0;
    if (r.bGlobalChanged) {
        const ScheduleSetting& s = r.schedule;
        SendCmd_Info info = QueuedRequest<IPCCMD_SET_GLOBAL_SETTINGS>(
            r.strHost, r.nPort, s.schedule, s.s1, s.s1StartHour, s.s1StartMin, s.s1EndHour,
            s.s1EndMin, s.s2, s.s2StartHour, s.s2StartMin, s.s2EndHour, s.s2EndMin);
        parts.session.AppendCommand(std::move(info), &run);
        ++counted;
    }
    if (r.bBTChanged) {
        parts.session.AppendCommand(QueuedRequest(r.strHost, r.nPort, r.bt), &run);
        ++counted;
    }
    if (r.bHttpChanged) {
        parts.session.AppendCommand(QueuedRequest(r.strHost, r.nPort, r.http), &run);
        ++counted;
    }
    if (r.bAccountsChanged)
        AppendAccountChanges(parts, r.strHost, r.nPort, r.accounts, run, counted);
    if (counted == 0 && !r.bReloadAccounts)
        return IPCRESULT_SUCCESS;
    AppendReadBack(parts, r.strHost, r.nPort, run);
    const RunOutcome outcome = parts.session.RunQueue(run, WaitParent::Requester, r.pRequester);
    // Nothing went out: the account page keeps its changes, to be sent again.
    if (r.onApplied && outcome.End() != RequestEnd::NotSent)
        r.onApplied(parts.tree.FindServer(r.strHost, r.nPort));
    return AppliedResult(parts, outcome, r.strHost, r.nPort);
}

uint32_t CSettingsCommand::ApplyV3(const FrameParts& parts, const V3SettingsRequest& r)
{
    CFrameBusy busy(parts.state);
    CQueueRun run;
    int counted = 0;
    if (r.nSettingsChanged) {
        SendCmd_Info info = QueuedRequest<IPCCMD_SET_V3_SETTINGS>(
            r.strHost, r.nPort, static_cast<uint32_t>(sizeof r.settings),
            IpcBlock(&r.settings, sizeof r.settings));
        parts.session.AppendCommand(std::move(info), &run);
        ++counted;
    }
    if (r.bAccountsChanged)
        AppendAccountChanges(parts, r.strHost, r.nPort, r.accounts, run, counted);
    if (r.bEnginesChanged) {
        wxString checked, unchecked;
        for (const SearchEngineChoice& engine : r.engines) {
            if (engine.bEnabled)
                AppendQueryPair(checked, "checkedName", engine.strName);
            else
                AppendQueryPair(unchecked, "uncheckedName", engine.strName);
        }
        SendCmd_Info info =
            QueuedRequest<IPCCMD_SET_SEARCH_ENGINES_V3>(r.strHost, r.nPort, checked, unchecked);
        parts.session.AppendCommand(std::move(info), &run);
    }
    const bool readBack = counted > 0 || r.bReloadAccounts;
    if (readBack)
        AppendReadBack(parts, r.strHost, r.nPort, run);
    if (run.GetCount() == 0)
        return IPCRESULT_SUCCESS;
    // An engine change alone also goes out at once.
    const RunOutcome outcome = parts.session.RunQueue(run, WaitParent::Requester, r.pRequester);
    // Nothing went out: the account page keeps its changes, to be sent again.
    if (readBack && r.onApplied && outcome.End() != RequestEnd::NotSent)
        r.onApplied(parts.tree.FindServer(r.strHost, r.nPort));
    return AppliedResult(parts, outcome, r.strHost, r.nPort);
}

uint32_t CSettingsCommand::QuerySettings(const FrameParts& parts, const ServerRequest& request)
{
    return ToldResult(parts,
                      parts.session.RunDirect(IPCCMD_QUERY_SETTINGS, WaitParent::None, nullptr,
                                              [&](CTrevloIpcClient& ipc) {
                                                  return ipc.QuerySettings(
                                                      request.strHost,
                                                      static_cast<uint32_t>(request.nPort));
                                              }),
                      IDS_MENU_SET_CONFIG, request.strHost, request.nPort);
}
