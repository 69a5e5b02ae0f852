/*
 * Builds the task list view for a list frame and, only when a detail parent is given, the task
 * detail view, which it hooks to the list so that the list fills it.
 */
#include "App/Views/JobViews.h"

#include "App/Views/JobListView.h"
#include "App/Views/JobTabView.h"
#include "Common/MorvaneRegistry.h"

JobViews CreateJobViews(ListFrameKind kind, wxWindow* listParent, wxWindow* detailParent,
                        CFrameCommandRouter& router)
{
    JobViews views;
    auto* list = new CJobListView(listParent, kind, &trevlo::AppRegistry(), router);
    views.pListWindow = list;
    views.pList = list;
    views.pModel = &list->GetModel();
    // The pre-2.0 frame passes null here, so its pDetailWindow stays null.
    if (detailParent) {
        auto* detail = new CJobTabView(detailParent, router);
        list->SetDetailView(detail);
        views.pDetailWindow = detail;
    }
    return views;
}
