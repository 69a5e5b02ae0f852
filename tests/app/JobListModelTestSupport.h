#pragma once
// What the tests of the task list model share: a recorder of what the model tells its observer,
// frame and detail view; a NAS of generation 3.0 whose records the lists take before each
// refresh; and a model wired to both.
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/TaskList/JobRowAccess.h"
#include "Common/ContentDigest.h"
#include "tests/support/NasGenerationText.h"
#include "tests/support/TaskRecordEdit.h"

#include <deque>
#include <string>
#include <vector>

namespace trevlo::test::job_list {

struct Recorder final : IJobListObserver, IJobListFrame, IJobDetailView {
    void OnColumnsRebuilt() override { events.push_back("columns"); }
    void OnCleared() override { events.push_back("cleared"); }
    void OnRowDeleted(int row) override { events.push_back("deleted " + std::to_string(row)); }
    void OnRowChanged(int row) override { events.push_back("changed " + std::to_string(row)); }
    void OnRowsAppended(int first, int count) override
    {
        events.push_back("appended " + std::to_string(first) + "+" + std::to_string(count));
    }
    void OnRowsReordered() override { events.push_back("reordered"); }
    void OnSelectionSet(const std::vector<int>& rows) override { selectionSets.push_back(rows); }
    void OnSingleSelection(bool single) override { singleSelection = single; }

    void JobSelected(int row, bool posted) override
    {
        announced.push_back((posted ? "post " : "send ") + std::to_string(row));
    }
    void DownloadCompleted(const wxString& text, int count) override
    {
        completions.push_back(text.utf8_string() + " x" + std::to_string(count));
    }

    void SetDetailKind(int kind) override { detail.push_back("kind " + std::to_string(kind)); }
    void ShowBTDetail(const CBTJobDetail* d) override
    {
        detail.push_back(d ? "bt " + std::to_string(d->nTaskId) : "bt none");
    }
    void ShowHttpTask(const CompactBTTask& task) override
    {
        detail.push_back("http " + std::to_string(task.ID));
    }
    void ClearDetails() override { detail.push_back("clear"); }

    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events, announced, completions, detail;
    std::vector<std::vector<int>> selectionSets;
    bool singleSelection = false;
};

using Strings = std::vector<std::string>;

// A NAS of generation 3.0 with its "all" list. The tests write whole records; the lists take
// them (Sync) before each refresh, as a state record's reading would.
struct V3Nas {
    CTaskInfoArray tasks;
    std::deque<tagBTTaskInfo> records[kBTListTypeCount];

    tagBTTaskInfo& Add(uint32_t id, const wxString& name, int32_t type = TASK_TYPE_BT,
                       int list = BT_LIST_ALL)
    {
        const int n = static_cast<int>(records[list].size());
        tagBTTaskInfo& t = records[list].emplace_back();
        t.ID = id;
        t.type = type;
        t.queuePosition = n + 1;
        t.nIndex = static_cast<uint32_t>(n);
        SetRecordText(t.Name, name);
        tasks.SetBTTaskCount(list, n + 1);
        return t;
    }
    // A record to change: the lists no longer hold what a state record gave them.
    tagBTTaskInfo& At(int index, int list = BT_LIST_ALL)
    {
        tasks.EditBTTask(index, list);
        return records[list].at(static_cast<size_t>(index));
    }
    void Remove(int index)
    {
        records[BT_LIST_ALL].erase(records[BT_LIST_ALL].begin() + index);
        tasks.SetBTTaskCount(BT_LIST_ALL, static_cast<int>(records[BT_LIST_ALL].size()));
    }
    // Writes the records that differ from the lists' tasks into them.
    void Sync()
    {
        for (int list = 0; list < kBTListTypeCount; ++list) {
            const int count = static_cast<int>(records[list].size());
            if (tasks.GetBTTaskCount(list) != count)
                tasks.SetBTTaskCount(list, count);
            const CTaskInfoArray& read = tasks;
            for (int i = 0; i < count; ++i) {
                const tagBTTaskInfo& record = records[list][static_cast<size_t>(i)];
                if (!(CompactBTTask::FromRecord(record) == *read.GetBTTask(i, list)))
                    tasks.SetBTTask(i, list, record);
            }
        }
    }
    // As the state decoder leaves lists it read: a digest of each record's bytes (here the
    // record's own), which equal records share.
    void MarkAsRead()
    {
        Sync();
        CTaskInfoArray::DecodedRecord& memory = tasks.DecoderMemory();
        CContentDigest lists(1);
        for (int list = 0; list < kBTListTypeCount; ++list) {
            std::vector<uint64_t>& items = memory.items[1 + list];
            items.clear();
            for (const tagBTTaskInfo& record : records[list]) {
                CContentDigest item(2);
                item.Add(&record, sizeof(tagBTTaskInfo));
                items.push_back(item.Value());
                lists.Add(&items.back(), sizeof(uint64_t));
            }
        }
        memory.digest = lists.Value();
        memory.valid = true;
    }
    JobListRefresh Args(int category = TRVCAT_ALL, NasGeneration generation = NasGeneration::V30)
    {
        Sync();
        JobListRefresh args;
        args.nCategory = category;
        args.generation = generation;
        args.pTasks = &tasks;
        args.bPrioritySupported = 1;
        args.nShareAccess = 0;
        args.strNasKey = "10.0.0.2:8080";
        return args;
    }
};

struct ModelFixture {
    ModelFixture()
    {
        model.SetObserver(&rec);
        model.SetFrame(&rec);
        model.SetDetailView(&rec);
    }
    std::string Names()
    {
        std::string names;
        for (int i = 0; i < model.GetRowCount(); ++i)
            names += model.GetCellText(i, 1).utf8_string() + ";";
        return names;
    }
    void Select(std::vector<int> rows, int changed) { model.OnSelectionChanged(rows, changed); }
    Recorder rec;
    CJobListModel model;
    V3Nas nas;
};

} // namespace trevlo::test::job_list
