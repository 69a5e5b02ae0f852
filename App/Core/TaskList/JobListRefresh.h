#pragma once
// A refresh of the task list: what the server tree passes, and what the refresh did.
#include "Common/NasGeneration.h"
#include "Common/TaskInfoArray.h"

#include <wx/string.h>

// The arguments of a refresh, as the server tree passes them.
struct JobListRefresh {
    int nCategory = 0;
    NasGeneration generation;
    const CTaskInfoArray* pTasks = nullptr;
    int bPrioritySupported = 0;
    int nShareAccess = -1;
    int nFeedIndex = -1;
    // Which NAS the tasks belong to ("host:port"): completions are announced once per task and
    // NAS.
    wxString strNasKey;
    // The NAS's address ("host:port"), which outlives the tree's copy of it: the rows a list
    // emptied for a lost connection had selected are selected again once that NAS's list shows
    // again. Empty: not named.
    wxString strNas;

    // The refresh the server tree asks of a list (IJobListView::RefreshList): the tree's copy of
    // a NAS lives as long as the NAS is listed, so its task lists name it.
    static JobListRefresh OfNas(int category, NasGeneration generation, const CTaskInfoArray& tasks,
                                int prioritySupported, int shareAccess, int feedIndex,
                                const wxString& nas);
};

// What one refresh did, for tests and benchmarks.
struct JobRefreshStats {
    int nDeleted = 0;
    int nChanged = 0;
    int nAppended = 0;
    bool bColumnsRebuilt = false;
    // Rows of the previous refresh looked up by digest or identity because a record did not
    // match the row built at its place (0 when every task kept its place).
    int nLookedUp = 0;
};
