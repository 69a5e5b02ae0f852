#pragma once
// What the task list's parts read from any kind of row: its activity, its task's id and name.
#include "App/Core/TaskList/JobRowData.h"

#include <wx/string.h>

// A transferring, paused or other task; Other for rows of no task.
JobActivity ActivityOf(const CJobBaseData* data);
// The categories that list tasks (of any generation's task lists).
bool IsTaskCategory(int category);
// The id a row's task has on its NAS (a BT row's task id, not its place); -1 for a search result.
int RowTaskId(const CJobBaseData& data);
// The name a row's task shows: a feed's title for an RSS row; empty for a search result.
wxString RowTaskName(const CJobBaseData& data);
bool IsLegacyRow(JobRowKind kind);
// Whether two rows show what the list knows a task by (they may still be two tasks of one name).
bool SameIdentity(const CJobBaseData& a, const CJobBaseData& b);
