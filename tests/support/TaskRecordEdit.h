#pragma once
// Tests write tasks as whole fixed records; the lists hold them compact. These set a task's text,
// give a task's fixed record back, and write a record into a list's task or change one field of
// it, the way a state record's reading would.
#include "Common/CompactBTTask.h"
#include "Common/TaskInfoArray.h"
#include "platform/Utf16.h"

#include <cstring>
#include <string_view>
#include <type_traits>

// Sets a task's text as SetRecordText sets a record's field (nothing is cut).
inline bool SetRecordText(CInternedText& field, const wxString& text)
{
    field = CInternedText::Of(trevlo::ToUtf16(text));
    return true;
}

// The fixed record of a task, its texts cut to their fields as the record's writer would.
inline void ToRecord(const CompactBTTask& task, tagBTTaskInfo& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    EachCompactNumber(task, record, [](const auto& mine, auto& theirs) { theirs = mine; });
    EachCompactText(task, record, [](const CInternedText& mine, auto& field) {
        constexpr size_t room = std::extent_v<std::remove_reference_t<decltype(field)>>;
        std::u16string_view units = mine.View();
        size_t length = units.size() < room ? units.size() : room - 1;
        // Never cut between the halves of a surrogate pair.
        if (length < units.size() && length > 0 && units[length - 1] >= 0xD800 &&
            units[length - 1] <= 0xDBFF)
            --length;
        if (length > 0)
            std::memcpy(field, units.data(), length * sizeof(char16_t));
    });
}

// The fixed record of the task at the index; false outside the list.
inline bool GetBTTaskRecord(const CTaskInfoArray& tasks, int index, int list, tagBTTaskInfo& record)
{
    const CompactBTTask* task = tasks.GetBTTask(index, list);
    if (task)
        ToRecord(*task, record);
    return task != nullptr;
}

// Changes the record of the task at the index through `edit`; false outside the list.
template <class Edit> bool EditTaskRecord(CTaskInfoArray& tasks, int index, int list, Edit&& edit)
{
    tagBTTaskInfo record;
    if (!GetBTTaskRecord(tasks, index, list, record))
        return false;
    edit(record);
    return tasks.SetBTTask(index, list, record);
}

// The fixed record of the task at the index (all zero outside the list).
inline tagBTTaskInfo TaskRecord(const CTaskInfoArray& tasks, int index, int list)
{
    tagBTTaskInfo record{};
    GetBTTaskRecord(tasks, index, list, record);
    return record;
}
