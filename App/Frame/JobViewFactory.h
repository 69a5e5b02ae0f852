#pragma once
// The one place that makes the task list view and the task detail view the list frames hold.
// Until the real views exist it makes placeholders: an empty list and an empty detail pane.
#include "App/Core/JobListInterfaces.h"

class wxWindow;

struct JobViews {
    // The task list view's window and its interface (the same object).
    wxWindow* pListWindow = nullptr;
    IJobListView* pList = nullptr;
    // The task detail view (the 2.0/3.0 frame only), else null.
    wxWindow* pDetailWindow = nullptr;
};

// `listParent` takes the task list view; `detailParent` the detail view, null for the pre-2.0
// frame, which has none.
JobViews CreateJobViews(ListFrameKind kind, wxWindow* listParent, wxWindow* detailParent);
