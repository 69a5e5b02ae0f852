/*
 * Makes the views for a list frame. The task list is a placeholder panel holding an empty
 * one-column list whose interface methods do nothing. The detail view is an empty panel, made only
 * when a detail parent is given.
 */
#include "App/Frame/JobViewFactory.h"

#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// An empty task list: what the frames show until the task list view is built.
class CPlaceholderJobList final : public wxPanel, public IJobListView {
public:
    explicit CPlaceholderJobList(wxWindow* parent) : wxPanel(parent)
    {
        auto* list = new wxDataViewListCtrl(this, wxID_ANY);
        list->AppendTextColumn("Name");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        SetSizer(sizer);
    }
    // Every interface call is ignored or answers empty: no selection, -1 as the focused task id,
    // no search link.
    void RefreshList(int, const wxString&, CTaskInfoArray&, int, int, int) override {}
    void ClearList() override {}
    TaskListSelection GetSelection() const override { return {}; }
    int GetFocusedTaskId() const override { return -1; }
    wxString GetFocusedTaskType() const override { return wxString(); }
    bool GetFirstSelectedSearchLink(wxString&) const override { return false; }
};

} // namespace

// kind is not used yet; both windows are children of the given parents, which destroy them.
JobViews CreateJobViews(ListFrameKind /*kind*/, wxWindow* listParent, wxWindow* detailParent)
{
    JobViews views;
    auto* list = new CPlaceholderJobList(listParent);
    views.pListWindow = list;
    views.pList = list;
    if (detailParent)
        views.pDetailWindow = new wxPanel(detailParent);
    return views;
}
