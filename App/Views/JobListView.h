#pragma once
// The task list: a native list (wxDataViewCtrl) over a virtual model whose rows live in
// CJobListModel. The view draws only the cells it is asked for, and is told exactly which rows a
// refresh changed; sorting, selection rules, menus and the detail hand-over are the model's.
#include "App/Core/Base/JobListInterfaces.h"
#include "App/Core/TaskList/JobListModel.h"

#include <wx/dataview.h>
#include <wx/panel.h>

#include <functional>

class CFrameCommandRouter;
class CJobListDataModel;
class IJobListHost;

class CJobListView final : public wxPanel,
                           public IJobListView,
                           public IJobListObserver,
                           public IJobListFrame {
public:
    CJobListView(wxWindow* parent, ListFrameKind kind, const CMorvaneRegistry* settings,
                 CFrameCommandRouter& router);
    ~CJobListView() override;

    CJobListModel& GetModel() { return m_Model; }
    void SetDetailView(IJobDetailView* detail) { m_Model.SetDetailView(detail); }

    // IJobListView
    void RefreshList(int category, NasGeneration generation, CTaskInfoArray& tasks,
                     int supportedVersion, int credentialResult, int feedIndex,
                     const wxString& nas) override;
    void ClearList() override;
    TaskListSelection GetSelection() const override;
    int GetFocusedTaskId() const override;
    int32_t GetFocusedTaskType() const override;

    // IJobListObserver
    void OnColumnsRebuilt() override;
    void OnCleared() override;
    void OnRowDeleted(int row) override;
    void OnRowChanged(int row) override;
    void OnRowsAppended(int first, int count) override;
    void OnRowsReordered() override;
    void OnSelectionSet(const std::vector<int>& rows) override;
    void OnSingleSelection(bool single) override;

    // IJobListFrame
    void JobSelected(int row, bool posted) override;
    void DownloadCompleted(const wxString& text, int count) override;

private:
    IJobListHost* Host() const;
    void BuildColumns();
    void UpdateHeadings();
    // Tells GTK that the row shows other values.
    void NotifyChanged(unsigned row);
    void OnSelectionEvent(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);
    void ShowContextMenu(const wxDataViewItem& item, const wxPoint& where);

    CFrameCommandRouter& m_Router;
    CJobListModel m_Model;
    wxObjectDataPtr<CJobListDataModel> m_pData;
    wxDataViewCtrl* m_pCtrl = nullptr;
    // The name a screen reader reads for the list.
    wxString m_strName;
    bool m_bApplyingSelection = false;
    bool m_bSingle = false;
};
