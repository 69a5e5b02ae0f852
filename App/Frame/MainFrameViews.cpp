// The main frame's client area (the server tree and the two list frames), its menu bar and the
// routing of every command and update through the command router.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Frame/AddTaskFeature.h"
#include "App/Frame/DesktopFeature.h"
#include "App/Frame/MainFrame.h"
#include "App/Frame/NasCommandWiring.h"
#include "App/Frame/RssCommandWiring.h"
#include "App/Frame/SettingsCommandWiring.h"
#include "App/Frame/SplitFrame.h"
#include "App/Toolkit/CommandMenu.h"
#include "App/Toolkit/PopupMenu.h"
#include "App/Views/SvrTreeView.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

namespace {

// The pane's width in a small font; a larger one widens it to show its rows whole.
constexpr int kTreeWidth = 200;

} // namespace

void CMainFrame::CreateClient()
{
    // The open-dialog guard asks the core, which knows its own waits and prompts besides the
    // frame's dialogs.
    m_Router.SetModalQuery([this] { return m_pCore->IsModalDialogOpen(); });
    // A command posted from a click shows its pop-up (the Action menu) from that click.
    m_Router.SetPoster(
        [this](std::function<void()> call) { CallAfterWithTrigger(*this, std::move(call)); });

    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_3D | wxSP_LIVE_UPDATE);
    m_pSplitter->SetMinimumPaneSize(100);
    m_pTreeView = new CSvrTreeView(m_pSplitter, m_pCore->GetTreeModel(), m_Router);

    // Both list frames live in one pane for the frame's whole life; only one is shown.
    auto* pane = new wxPanel(m_pSplitter);
    m_pListFrame = new CSplitFrame(pane, m_Router);
    m_pListFrame2 = new CSplitFrame2(pane, m_Router);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pListFrame, 1, wxEXPAND);
    sizer->Add(m_pListFrame2, 1, wxEXPAND);
    pane->SetSizer(sizer);
    sizer->Hide(m_pListFrame);
    m_pListPane = pane;
    m_nListFrameShown = 0;
    m_nDetailShown = 1;
    for (CListFrameBase* frame :
         {static_cast<CListFrameBase*>(m_pListFrame), static_cast<CListFrameBase*>(m_pListFrame2)})
        frame->SetContextQuery([this] { return BuildCommandContext(); });

    m_pSplitter->SplitVertically(m_pTreeView, pane, m_pTreeView->FittingPaneWidth(kTreeWidth));

    m_pTreeView->SetFrame(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return SendFrameMessage(message, wParam, lParam);
        },
        [this] { return m_pCore->Session().IsConnected(); });
    m_pTreeView->SetJobLists(m_pListFrame->GetJobListView(), m_pListFrame2->GetJobListView());
    m_pCore->ShowTaskList(m_pListFrame2->GetTaskListModel());

    CreateMenuBar();
    RegisterFrameCommands();
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateMenuCommand, this);

    m_pTreeView->Start();
}

void CMainFrame::CreateMenuBar()
{
    auto* bar = new wxMenuBar;
    for (const MenuItem& menu : MainMenuBar())
        bar->Append(NewCommandMenu(menu.sub), GuiString(menu.nTextId));
    SetMenuBar(bar);
}

void CMainFrame::RegisterFrameCommands()
{
    RegisterTaskCommands(*this);
    RegisterNasCommands(*this);
    // ----- adding tasks
    auto addTaskFeature = std::make_unique<CAddTaskFeature>(*this);
    CAddTaskFeature& addTasks = *addTaskFeature;
    m_pAddTasks = std::move(addTaskFeature);
    addTasks.Register();

    // ----- the search bar: its start button hands its text over while the message runs, and
    // its button that empties the result list of the selected NAS.
    m_Router.SetMessageHandler(WM_TRV_BT_SEARCH, [this](uintptr_t wParam, intptr_t) -> intptr_t {
        const auto* text = reinterpret_cast<const wxString*>(wParam);
        return text ? m_pCore->Search().Start(*text) : 0;
    });
    m_Router.SetHandler(IDC_SEARCH_CLEAR, [this] {
        CServer* server = m_pCore->GetTreeModel().GetSelectedServer();
        if (m_pCore->Session().IsConnected() && server)
            server->m_TaskInfoArray.SetSearchResultCount(0);
    });
    RegisterSettingsCommands(*this);
    RegisterRssCommands(*this);
    // ----- the desktop: tray, drops, drop area, languages
    auto desktopFeature = std::make_unique<CDesktopFeature>(*this, addTasks);
    CDesktopFeature& desktop = *desktopFeature;
    m_pDesktop = std::move(desktopFeature);
    desktop.Register();
}

// ----- routing

intptr_t CMainFrame::SendFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    if (m_pCore->OnFrameMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_TRV_SWITCH_LIST_FRAME:
        OnSwitchListFrame(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_TRV_CATEGORY_SELECTED:
        OnCategorySelected(static_cast<int>(wParam), static_cast<int>(lParam));
        return 1;
    default: break;
    }
    m_Router.Send(message, wParam, lParam, result);
    return result;
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event)
{
    const int id = FromWxId(event.GetId());
    if (!m_Router.HasHandler(id)) {
        event.Skip();
        return;
    }
    m_Router.Post(id);
}

void CMainFrame::OnUpdateMenuCommand(wxUpdateUIEvent& event)
{
    const int id = FromWxId(event.GetId());
    wxMenuBar* bar = GetMenuBar();
    // An entry that opens a submenu (the languages) is no command: its own entries are ruled
    // one by one, and ruling it as an unknown command would close the whole submenu.
    const wxMenuItem* item = bar ? bar->FindItem(event.GetId()) : nullptr;
    if (!item || item->IsSubMenu()) {
        event.Skip();
        return;
    }
    event.Enable(m_Router.IsEnabled(id) && IsMenuCommandEnabled(id, BuildCommandContext()));
    if (auto checked = m_Router.IsChecked(id))
        event.Check(*checked);
}

// ----- views

IJobListView* CMainFrame::GetVisibleJobList() const
{
    return m_pTreeView ? m_pTreeView->Controller().GetListInUse() : nullptr;
}

CommandContext CMainFrame::BuildCommandContext() const
{
    CommandContext context;
    CMainFrameCore& core = *m_pCore;
    CSvrTreeModel& tree = core.GetTreeModel();
    context.bConnected = core.Session().IsConnected();
    context.bTreeExists = m_pTreeView != nullptr;
    context.nServerCount = tree.GetCount();
    context.nOnlineServers = tree.CountOnlineServers();
    if (CServer* server = tree.GetSelectedServer()) {
        context.bServer = true;
        context.nState = server->m_nState.load();
        context.generation = server->Generation();
        context.nSupportedVersion = server->IsSupportedVersion();
        context.nCredentialResult = server->GetCredentialCheckResult();
        context.bSearchRunning = server->m_nSearching != 0;
        context.strSearchEngine = server->GetCurrentSearchEngine();
    }
    context.nCategory = tree.GetSelectedCategory();
    if (IJobListView* list = GetVisibleJobList())
        context.visible = list->GetSelection();
    context.own = context.visible;
    context.nSelectedJobQuery = core.OnQuerySelectedJob();
    return context;
}

void CMainFrame::OnSwitchListFrame(int oldFrame, int detail)
{
    if (oldFrame != m_nListFrameShown && m_pListPane) {
        wxSizer* sizer = m_pListPane->GetSizer();
        sizer->Show(m_pListFrame, oldFrame == 1);
        sizer->Show(m_pListFrame2, oldFrame != 1);
        m_pListPane->Layout();
        m_nListFrameShown = oldFrame == 1 ? 1 : 0;
    }
    m_pCore->ShowTaskList((oldFrame == 1 ? static_cast<CListFrameBase*>(m_pListFrame)
                                         : static_cast<CListFrameBase*>(m_pListFrame2))
                              ->GetTaskListModel());
    ShowDetailPane(detail);
    m_pCore->RefreshStatusBar();
}

void CMainFrame::ShowDetailPane(int show)
{
    if (m_nListFrameShown == 1 || show == m_nDetailShown || !m_pListFrame2)
        return;
    m_pListFrame2->ShowDetailRow(show != 0);
    m_nDetailShown = show;
}

void CMainFrame::OnCategorySelected(int generation, int category)
{
    if (!m_pListFrame2)
        return;
    if (category == TRVCAT_BT_SEARCH) {
        m_pListFrame2->ShowSearchBar(true);
        return;
    }
    m_pListFrame2->ShowSearchBar(false);
    m_pListFrame2->SetGeneration(generation, category == TRVCAT_RSS);
}

// ----- the task list in use, for the frame logic

int CMainFrame::GetFocusedTaskId()
{
    IJobListView* list = GetVisibleJobList();
    return list ? list->GetFocusedTaskId() : -1;
}

int32_t CMainFrame::GetFocusedTaskType()
{
    IJobListView* list = GetVisibleJobList();
    return list ? list->GetFocusedTaskType() : -1;
}

int CMainFrame::GetSelectedTaskCount()
{
    IJobListView* list = GetVisibleJobList();
    return list ? list->GetSelection().nSelected : 0;
}

int CMainFrame::GetFirstSelectedTaskId()
{
    IJobListView* list = GetVisibleJobList();
    if (!list)
        return -1;
    const TaskListSelection selection = list->GetSelection();
    return selection.rows.empty() ? -1 : selection.rows.front().nTaskId;
}
