#include "App/Core/Frame/SearchCommands.h"

#include "App/Core/Base/SendCmdInfo.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"

CSearchCommands::Step CSearchCommands::RunStep()
{
    // The queue belongs to someone else's run right now; the search goes on once it is idle,
    // without dropping that run's requests.
    if (m_Session.IsQueueBusy())
        return Step::QueueBusy;
    bool queued = false;
    for (int i = 0; i < m_Tree.GetCount(); ++i) {
        CServer* server = m_Tree.GetAt(i);
        if (!server || !server->m_nSearching)
            continue;
        wxString engine, keyword;
        if (server->NextSearchEngine(engine, keyword)) {
            m_Session.AppendCommand(QueuedRequest<IPCCMD_DO_BT_SEARCH_V3>(
                server->m_strHost, server->m_nPort, engine, keyword));
            queued = true;
        } else {
            server->m_nSearching = 0;
        }
    }
    if (queued)
        m_Session.OnSendNextCommand();
    return Step::Done;
}

bool CSearchCommands::IsStepReply(uint32_t command) { return command == IPCCMD_DO_BT_SEARCH_V3; }
