#include "App/Frame/JobViewFactory.h"

#include "App/Views/JobViews.h"

JobViews CreateJobViews(ListFrameKind kind, wxWindow* listParent, wxWindow* detailParent)
{
    // The task list and detail views.
    return CreateTaskViews(kind, listParent, detailParent);
}
