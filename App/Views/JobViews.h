#pragma once
// Makes the task list view and, for the 2.0/3.0 list frame, the task detail view it fills.
#include "App/Frame/JobViewFactory.h"

JobViews CreateTaskViews(ListFrameKind kind, wxWindow* listParent, wxWindow* detailParent);
