/*
 * Hands each task-dialog host call to the frame's parts. The tree answers the server lists and
 * lookups. The session answers the connection state, the queue-drained event, sends and clearing.
 * The static CAddTaskCommands functions ask for share folders and accounts and submit add
 * requests. It keeps no state but those parts and the optional additions pointer.
 */
#include "App/Core/Frame/FrameTaskDialogHost.h"

#include "App/Core/Frame/AddTaskCommands.h"

#include <utility>

int CFrameTaskDialogHost::GetServerCount() { return m_Parts.tree.GetCount(); }

CServer* CFrameTaskDialogHost::GetServerAt(int index) { return m_Parts.tree.GetAt(index); }

CServer* CFrameTaskDialogHost::GetSelectedServer() { return m_Parts.tree.GetSelectedServer(); }

bool CFrameTaskDialogHost::IsServerProgramConnected() { return m_Parts.session.IsConnected(); }

void CFrameTaskDialogHost::AskShareFolders(const wxString& host, int port, ListDone done)
{
    // The completion is moved into a lambda that passes on only the result code; the list itself
    // is not read here.
    CAddTaskCommands::AskShareFolders(m_Parts, host, port,
                                      [done = std::move(done)](uint32_t result) { done(result); });
}

void CFrameTaskDialogHost::AskAccounts(const wxString& host, int port, ListDone done)
{
    CAddTaskCommands::AskAccounts(m_Parts, host, port,
                                  [done = std::move(done)](uint32_t result) { done(result); });
}

trevlo::Event& CFrameTaskDialogHost::GetQueueDrainedEvent()
{
    return m_Parts.session.GetQueueDrainedEvent();
}

void CFrameTaskDialogHost::PostSendNext() { m_Parts.session.PostSendNext(); }

void CFrameTaskDialogHost::ClearCommands() { m_Parts.session.OnClearCommandQueue(); }

CServer* CFrameTaskDialogHost::FindServer(const wxString& host, int port)
{
    return m_Parts.tree.FindServer(host, port);
}

void CFrameTaskDialogHost::SubmitAddTasks(const AddTasksRequest& request, AddTasksDone done)
{
    // The additions pointer goes along with the request, and it may be null.
    CAddTaskCommands::AddRequested(m_Parts, request, true, m_pAdditions, std::move(done));
}
