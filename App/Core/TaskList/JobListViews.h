#pragma once
// What the task list tells the widgets that show it and the frame around it, and the selected
// tasks as the frame's commands read them.
#include "App/Core/TaskList/JobRowData.h"

#include <wx/string.h>

#include <vector>

// One selected task as the frame's commands read it.
struct SelTask_Info {
    int nTaskId = -1;
    wxString strName;
    wxString strType;  // 3.0 task lists: "BT", "HTTP" or "FTP"
    wxString strExtra; // 3.0 task lists: the size text
};

// What the widget view is told about the rows.
class IJobListObserver {
public:
    virtual ~IJobListObserver() = default;
    // The columns changed (and with them every row): rebuild both.
    virtual void OnColumnsRebuilt() = 0;
    // Rows and columns are gone.
    virtual void OnCleared() = 0;
    virtual void OnRowDeleted(int row) = 0;
    virtual void OnRowChanged(int row) = 0;
    virtual void OnRowsAppended(int first, int count) = 0;
    // Every row may have moved (a heading click sorted them) and the headings changed.
    virtual void OnRowsReordered() = 0;
    // The rows that are to be shown selected, after the model changed the selection itself.
    virtual void OnSelectionSet(const std::vector<int>& rows) = 0;
    // 3.0 search results allow one selected row, every other list several.
    virtual void OnSingleSelection(bool single) = 0;
};

// The task detail view (the lower pane of the 2.0/3.0 list frame).
class IJobDetailView {
public:
    virtual ~IJobDetailView() = default;
    virtual void SetDetailKind(int kind) = 0; // 0 BitTorrent pages, 1 HTTP/FTP page
    // Files and General pages; null empties them.
    virtual void ShowBTDetail(const CBTJobDetail* detail) = 0;
    virtual void ShowHttpTask(const CompactBTTask& task) = 0;
    virtual void ClearDetails() = 0;
};

// Messages to the main frame.
class IJobListFrame {
public:
    virtual ~IJobListFrame() = default;
    // WM_TRV_JOB_SELECTED; `posted` false when the message is sent (handled at once).
    virtual void JobSelected(int row, bool posted) = 0;
    // WM_TRV_DOWNLOAD_COMPLETED with the last task's text and the number of tasks.
    virtual void DownloadCompleted(const wxString& text, int count) = 0;
};
