#pragma once
// The two list frames of the right pane: CSplitFrame for the old generations ("0.0" to "1.0")
// with its tool bar and task list, CSplitFrame2 for "2.0" and "3.0" with its tool bar, the BT
// search bar, the task list and the task detail row below it. Both are made once and only
// shown or hidden. Their buttons go to the frame's command router; whether each is enabled is
// asked on every idle update.
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/SearchBarClicks.h"
#include "App/Core/Menus/ToolBarLayout.h"
#include "App/Views/JobViews.h"

#include <wx/panel.h>

#include <functional>
#include <vector>

class CFrameCommandRouter;
class CVkTextStatic;
class wxButton;
class wxSplitterWindow;
class wxTextCtrl;
class wxToolBar;

class CListFrameBase : public wxPanel {
public:
    // What the enabling rules read, filled by the main frame (the own selection is the
    // frame's own and is filled here).
    using ContextQuery = std::function<CommandContext()>;

    CListFrameBase(wxWindow* parent, ListFrameKind kind, CFrameCommandRouter& router);

    void SetContextQuery(ContextQuery query) { m_Query = std::move(query); }
    IJobListView* GetJobListView() const { return m_Views.pList; }
    CJobListModel* GetTaskListModel() const { return m_Views.pModel; }
    // The context with this frame's own selection.
    CommandContext QueryContext() const;
    // The same, read once for all the controls one idle update asks about.
    const CommandContext& CurrentContext();

protected:
    // Fills the tool bar with `tools` (ids and separators) of the given generation (20, 30).
    void ArrangeTools(const std::vector<int>& tools, int generation);
    void CreateToolBar();
    void OnTool(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    ListFrameKind m_Kind;
    CFrameCommandRouter& m_Router;
    ContextQuery m_Query;
    CommandContext m_Context;
    bool m_bContextFresh = false;
    wxToolBar* m_pToolBar = nullptr;
    JobViews m_Views;
};

// The frame of generations "0.0", "0.5" and "1.0".
class CSplitFrame final : public CListFrameBase {
public:
    CSplitFrame(wxWindow* parent, CFrameCommandRouter& router);
};

// The frame of generations "2.0" and "3.0".
class CSplitFrame2 final : public CListFrameBase {
public:
    CSplitFrame2(wxWindow* parent, CFrameCommandRouter& router);

    // CToolBarDlg2::SetGeneration: arranges the tool bar for 20 or 30 and the RSS layout.
    void SetGeneration(int generation, bool rss);
    // The BT search bar in place of the tool bar, or the tool bar back.
    void ShowSearchBar(bool show);
    // CFlatSplitterWnd::HideRow / ShowRow of the detail row.
    void ShowDetailRow(bool show);
    bool IsDetailRowShown() const;

private:
    wxPanel* CreateSearchBar();
    void OnSearch(wxCommandEvent& event);
    void OnUpdateSearch(wxUpdateUIEvent& event);
    // A left press or release on the search bar at `spot`.
    void OnSearchBarMouse(wxMouseEvent& event, SearchBarSpot spot);

    CToolBar2State m_ToolState;
    wxSplitterWindow* m_pSplitter = nullptr;
    wxPanel* m_pSearchBar = nullptr;
    wxTextCtrl* m_pSearchText = nullptr;
    CSearchBarClicks m_SearchClicks;
    wxButton* m_pSearchButton = nullptr;
    CVkTextStatic* m_pSearchStatus = nullptr;
    wxString m_strLastStatus;
    int m_nDetailHeight = 200;
};
