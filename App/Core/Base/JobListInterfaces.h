#pragma once
// What the server tree, the list frames and the enabling rules ask of a task list view, without
// its widget: the tree refreshes and empties it, the rules read its selection. The task list
// view (a wxDataViewCtrl over rows kept in App/Core) implements it; tests use plain values.
#include "Common/NasGeneration.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class CTaskInfoArray;

// What a BT or HTTP/FTP task is doing, as its record says (its status text is only the
// current catalogue's wording of it, and two states may share a wording).
enum class JobActivity : uint8_t {
    Other, // finished, seeding, checking, failed, stopped, ... or no such row
    Paused,
    Transferring, // downloading, or waiting for its turn
};

// One selected row as the enabling rules read it.
struct SelectedRowState {
    // The BT row's activity, or the HTTP row's for the HTTP/FTP list.
    JobActivity activity = JobActivity::Other;
    // The row's download is whole (its progress is 100).
    bool bFinished = false;
    // The row's index number (its first number), -1 when it has none.
    int nPosition = -1;
    int nTaskId = -1;
    // "BT", "HTTP" or "FTP" on generation 3.0 lists.
    wxString strType;
    // The third text of the row's SelTask_Info (the size text on 3.0 lists).
    wxString strExtra;
    // A row of the HTTP/FTP list.
    bool bHttp = false;
};

// The selection of one task list view.
struct TaskListSelection {
    // Selected rows and all rows of the list control.
    int nSelected = 0;
    int nRowCount = 0;
    // The list's highest index number (generation 3.0), -1 when unknown.
    int nMaxPosition = -1;
    // The first selected task id for the old generations' run list (-1 when none).
    int nFirstTaskId = -1;
    // Where the selected task came from: 1 a torrent (old generations).
    int nTaskSource = 0;
    // The selected rows, first selected first.
    std::vector<SelectedRowState> rows;
};

class IJobListView {
public:
    virtual ~IJobListView() = default;
    // CJobListView::Refresh (named apart from the window's own Refresh): shows the tasks of
    // `category` of a NAS (its generation, task lists, whether its
    // generation takes priority changes, its credential-check result, for an RSS feed the
    // feed's index, else -1, and its address "host:port").
    virtual void RefreshList(int category, NasGeneration generation, CTaskInfoArray& tasks,
                             int supportedVersion, int credentialResult, int feedIndex,
                             const wxString& nas) = 0;
    // CJobListView::Clear: empties the list.
    virtual void ClearList() = 0;
    virtual TaskListSelection GetSelection() const = 0;
    // The focused row's task id (-1 when none) and its task type (TASK_TYPE_*): the row's own on
    // 3.0 lists, TASK_TYPE_BT on the others.
    virtual int GetFocusedTaskId() const = 0;
    virtual int32_t GetFocusedTaskType() const = 0;
};

// The two list frames of the right pane.
enum class ListFrameKind {
    PreV2, // generations "0.0", "0.5", "1.0"
    V2V3,  // generations "2.0" and "3.0", with the detail pane and the BT search bar
};
