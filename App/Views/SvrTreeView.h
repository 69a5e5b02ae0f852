#pragma once
// The server tree (left pane): the root, one item per NAS and the task categories of each usable
// NAS, as a native tree so that screen readers and tests can read and drive it. The items and
// every rule about them live in CSvrTreeController (App/Core); this window mirrors them and
// reports selections, right clicks and timer 81.
#include <wx/panel.h>

class CFrameCommandRouter;
class CSvrTreeModel;
class wxDataViewCtrl;

class CSvrTreeView final : public wxPanel {
public:
    CSvrTreeView(wxWindow* parent, CSvrTreeModel& model, CFrameCommandRouter& router);
    ~CSvrTreeView() override;

    wxDataViewCtrl* GetTreeCtrl() const { return m_pTree; }

private:
    CSvrTreeModel& m_Model;
    CFrameCommandRouter& m_Router;
    wxDataViewCtrl* m_pTree = nullptr;
};
