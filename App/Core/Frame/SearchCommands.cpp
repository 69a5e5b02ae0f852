#include "App/Core/Frame/SearchCommands.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"

int CSearchCommands::Start(const wxString& text)
{
    CSvrTreeModel& tree = m_Parts.tree;
    CServer* server = tree.GetSelectedServer();
    if (text.empty() || !server)
        return 0;
    // A second press while the search runs stops it: the next step finds nothing to do.
    if (server->m_nSearching) {
        server->m_nSearching = 0;
        return 0;
    }
    const wxString host = server->m_strHost;
    const int port = server->m_nPort;
    {
        CFrameBusy busy(m_Parts.state);
        CQueueRun run;
        m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_GET_SEARCH_ENGINES_V3>(host, port),
                                      &run);
        // The search starts only with its engines: the user hears why it did not.
        if (TellNotCarriedOut(m_Parts, m_Parts.session.RunQueue(run, WaitParent::Frame),
                              IDS_CAT_BT_SEARCH, host, port))
            return 0;
    }
    // The engine list came with the reply; the copy may have gone meanwhile.
    server = tree.FindServer(host, port);
    if (!server)
        return 0;
    server->BeginBTSearch(1, text);
    OnTimer(TIMER_BT_SEARCH);
    return 0;
}

void CSearchCommands::RunStep()
{
    CClientSession& session = m_Parts.session;
    // The queue belongs to someone else's run right now; the search goes on once it is idle,
    // without dropping that run's requests.
    if (session.IsQueueBusy()) {
        StepLater();
        return;
    }
    CSvrTreeModel& tree = m_Parts.tree;
    bool queued = false;
    for (int i = 0; i < tree.GetCount(); ++i) {
        CServer* server = tree.GetAt(i);
        if (!server || !server->m_nSearching)
            continue;
        wxString engine, keyword;
        if (server->NextSearchEngine(engine, keyword)) {
            session.AppendCommand(QueuedRequest<IPCCMD_DO_BT_SEARCH_V3>(
                server->m_strHost, server->m_nPort, engine, keyword));
            queued = true;
        } else {
            server->m_nSearching = 0;
        }
    }
    if (queued)
        session.OnSendNextCommand();
}

bool CSearchCommands::OnTimer(int id)
{
    if (id != TIMER_BT_SEARCH)
        return false;
    m_Timers.StopTimer(TIMER_BT_SEARCH);
    RunStep();
    return true;
}

void CSearchCommands::OnSearchReply() { StepLater(); }

void CSearchCommands::MarkDownloaded(CSvrTreeModel& tree, const wxString& host, int port,
                                     const wxString& link)
{
    CServer* server = tree.FindServer(host, port);
    if (!server)
        return;
    CTaskInfoArray& tasks = server->m_TaskInfoArray;
    for (int i = 0; i < tasks.GetSearchResultCount(); ++i) {
        auto* record = tasks.GetSearchResult(i);
        if (record && GetRecordText(record->link) == link)
            record->nKind = SEARCH_KIND_DOWNLOADED;
    }
}

void CSearchCommands::Stop() { m_Timers.StopTimer(TIMER_BT_SEARCH); }

void CSearchCommands::StepLater() { m_Timers.StartTimer(TIMER_BT_SEARCH, kBTSearchStepMs); }
