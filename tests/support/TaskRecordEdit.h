#pragma once
// Tests write tasks as whole fixed records; the lists hold them compact. These write a record
// into a list's task, or change one field of it, the way a state record's reading would.
#include "Common/TaskInfoArray.h"

// Changes the record of the task at the index through `edit`; false outside the list.
template <class Edit> bool EditTaskRecord(CTaskInfoArray& tasks, int index, int list, Edit&& edit)
{
    tagBTTaskInfo record;
    if (!tasks.GetBTTaskRecord(index, list, record))
        return false;
    edit(record);
    return tasks.SetBTTask(index, list, record);
}

// The fixed record of the task at the index (all zero outside the list).
inline tagBTTaskInfo TaskRecord(const CTaskInfoArray& tasks, int index, int list)
{
    tagBTTaskInfo record{};
    tasks.GetBTTaskRecord(index, list, record);
    return record;
}
