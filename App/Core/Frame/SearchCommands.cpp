#include "App/Core/Frame/SearchCommands.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"

#include <memory>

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
    // The search starts only with its engines, on the NAS it was asked for; the command tells
    // why it did not.
    auto command = std::make_shared<CCommand>(m_Parts, IDS_CAT_BT_SEARCH, *server);
    command->Add(QueuedRequest<IPCCMD_GET_SEARCH_ENGINES_V3>(host, port));
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    command->Start([this, busy, text, host, port](CCommand& done) mutable {
        busy.reset();
        if (done.End())
            return;
        // The engine list came with the reply; the copy may have gone meanwhile.
        if (CServer* searched = m_Parts.tree.FindServer(host, port)) {
            searched->BeginBTSearch(1, text);
            OnTimer(TIMER_BT_SEARCH);
        }
    });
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
