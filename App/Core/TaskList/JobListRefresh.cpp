/*
 * Builds the arguments for a list refresh that the server tree requests, from one NAS's task array
 * and the settings the tree passes.
 */
#include "App/Core/TaskList/JobListRefresh.h"

JobListRefresh JobListRefresh::OfNas(int category, NasGeneration generation,
                                     const CTaskInfoArray& tasks, int prioritySupported,
                                     int shareAccess, int feedIndex, const wxString& nas)
{
    JobListRefresh args;
    args.nCategory = category;
    args.generation = generation;
    args.pTasks = &tasks;
    args.bPrioritySupported = prioritySupported;
    args.nShareAccess = shareAccess;
    args.nFeedIndex = feedIndex;
    // The key is the task array's address written as pointer text, so refreshes over one array get
    // equal keys.
    args.strNasKey = wxString::Format(wxS("%p"), static_cast<const void*>(&tasks));
    args.strNas = nas;
    return args;
}
