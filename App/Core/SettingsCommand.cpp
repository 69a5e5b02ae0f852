/*
 * Opens the settings dialog of the server selected in the tree. A legacy server goes straight to
 * m_RunLegacy. A 2.0 or 3.0 server first has its lists re-read by RefreshLists, then goes to
 * m_RunV2 or m_RunV3. RefreshLists and ApplyLegacy each queue their commands and run them as one
 * batch, with the core marked busy while they are queued and run.
 */
#include "App/Core/SettingsCommand.h"

#include "App/Core/MainFrameCore.h"
#include "Common/Server.h"

uint32_t CSettingsCommand::RefreshLists(const CServer& server)
{
    const wxString host = server.m_strHost;
    const int port = server.m_nPort;
    // The search engine query is queued only for a 3.0 server whose m_V3Addon[4] is nonzero.
    const bool engines = server.Generation().Is30() && server.m_V3Addon[4] != 0;
    m_Core.SetBusy(true);
    CQueueRun run;
    m_Core.AppendCommand(SendCmd_Info(host, port, IPCCMD_GET_SHARE_FOLDER), &run);
    m_Core.AppendCommand(SendCmd_Info(host, port, IPCCMD_QUERY_ACCOUNT), &run);
    if (engines)
        m_Core.AppendCommand(SendCmd_Info(host, port, IPCCMD_GET_SEARCH_ENGINES_V3), &run);
    const uint32_t result = m_Core.RunQueue(run, WaitParent::Frame);
    m_Core.SetBusy(false);
    return result;
}

uint32_t CSettingsCommand::ApplyLegacy(NasGeneration generation, const wxString& host, int port,
                                       const LegacyValues& values)
{
    m_Core.SetBusy(true);
    CQueueRun run;
    for (SendCmd_Info& info : LegacySettingsCommands(generation, host, port, values))
        m_Core.AppendCommand(std::move(info), &run);
    const uint32_t result = m_Core.RunQueue(run, WaitParent::Frame);
    m_Core.SetBusy(false);
    return result;
}

void CSettingsCommand::Execute()
{
    if (m_Core.IsModalDialogOpen())
        return;
    CServer* selected = m_Core.GetTreeModel().GetSelectedServer();
    if (!selected)
        return;
    const wxString host = selected->m_strHost;
    const int port = selected->m_nPort;
    const NasGeneration version = selected->Generation();
    if (version.IsModern()) {
        const DialogRunner& run = version.Is30() ? m_RunV3 : m_RunV2;
        // Without a runner, nothing is queried.
        if (!run)
            return;
        // Its result is not checked: the lookup below alone decides whether a dialog opens.
        RefreshLists(*selected);
        // The lists' replies may have merged a new list into the tree: look the NAS up again;
        // it may also have gone meanwhile.
        if (CServer* server = m_Core.GetTreeModel().FindServer(host, port))
            run(*server);
        return;
    }
    if (m_RunLegacy)
        m_RunLegacy(*selected);
}
