#pragma once
// The one place that makes the task list view and, for the 2.0/3.0 list frame, the task detail
// view it fills, for the list frames to hold.
#include "App/Core/Base/JobListInterfaces.h"

class CFrameCommandRouter;
class CJobListModel;
class wxWindow;

struct JobViews {
    // The task list view's window and its interface (the same object).
    wxWindow* pListWindow = nullptr;
    IJobListView* pList = nullptr;
    // The rows the list view shows, which the core's commands read.
    CJobListModel* pModel = nullptr;
    // The task detail view (the 2.0/3.0 frame only), else null.
    wxWindow* pDetailWindow = nullptr;
};

// `listParent` takes the task list view; `detailParent` the detail view, null for the pre-2.0
// frame, which has none. The commands the views offer go to `router`.
JobViews CreateJobViews(ListFrameKind kind, wxWindow* listParent, wxWindow* detailParent,
                        CFrameCommandRouter& router);
