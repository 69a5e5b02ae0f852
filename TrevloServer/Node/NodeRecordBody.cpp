// The body of a node's state record, encoded once for each change of what it holds.
#include "TrevloServer/Node/NodeRecordBody.h"

#include "Common/ServerStateEncoder.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

using namespace state_record;

namespace {

// Writes a node's body into one buffer, holding the fields of a status list's task once: where
// they are byte for byte those of the all list's task of that id, the item is its own item head
// and a span of the all list's bytes (see RecordBytes).
class BodyBuilder {
public:
    // stop: the worker's stop flag, which ends a body begun by the worker (null: none).
    BodyBuilder(RecordBytes& out, const std::atomic<bool>* stop) : m_out(out), m_stop(stop) {}

    bool Field(uint32_t tag, const void* value, uint64_t length)
    {
        if (length > UINT32_MAX)
            return false;
        Head(tag, length);
        Append(value, static_cast<size_t>(length));
        return true;
    }
    bool Text(uint32_t tag, const char16_t* units, size_t count)
    {
        const uint64_t length = uint64_t(count) * 2 + 2;
        if (length > UINT32_MAX)
            return false;
        Head(tag, length);
        Append(units, count * 2);
        const char16_t end = 0;
        Append(&end, 2);
        return true;
    }

    // False once the stop flag is up (looked at every 1,024 items): the body is left unmade.
    bool BeginItem()
    {
        if (m_stop && ++m_items % 1024 == 0 && m_stop->load())
            return false;
        m_itemStart = m_out.data.size();
        return true;
    }
    // The item begun last has been written; `all`: an item of the all list, whose fields the
    // status lists' items may share. A task item's own bytes are its item field (the list's key
    // and the task id) and its position in the list it was read from, which differs between a
    // status list and the all list; every field after them is shared when it is the same.
    void EndItem(uint32_t id, bool all)
    {
        constexpr size_t kOwn = 2 * kFieldHeadSize + sizeof(uint32_t) + sizeof(uint32_t);
        const size_t size = m_out.data.size() - m_itemStart;
        if (all) {
            m_allItems.emplace(id, RecordBytes::Span{m_itemStart, size});
            return;
        }
        auto found = m_allItems.find(id);
        if (found == m_allItems.end() || found->second.size != size || size < kOwn ||
            std::memcmp(m_out.data.data() + found->second.offset + kOwn,
                        m_out.data.data() + m_itemStart + kOwn, size - kOwn) != 0)
            return;
        m_out.data.resize(m_itemStart + kOwn);
        CloseRun();
        m_out.spans.push_back({found->second.offset + kOwn, size - kOwn});
    }
    // The body is whole: its last run is closed and its size summed.
    void Finish()
    {
        CloseRun();
        m_out.size = 0;
        for (const RecordBytes::Span& span : m_out.spans)
            m_out.size += span.size;
    }

private:
    void Head(uint32_t tag, uint64_t length)
    {
        uint8_t head[kFieldHeadSize];
        Store32(head, tag);
        Store32(head + 4, static_cast<uint32_t>(length));
        Append(head, sizeof head);
    }
    void Append(const void* bytes, size_t size)
    {
        const auto* from = static_cast<const uint8_t*>(bytes);
        m_out.data.insert(m_out.data.end(), from, from + size);
    }
    // The bytes written since the last span become one.
    void CloseRun()
    {
        if (m_out.data.size() > m_runStart)
            m_out.spans.push_back({m_runStart, m_out.data.size() - m_runStart});
        m_runStart = m_out.data.size();
    }

    RecordBytes& m_out;
    const std::atomic<bool>* m_stop;
    uint32_t m_items = 0;
    size_t m_runStart = 0, m_itemStart = 0;
    std::unordered_map<uint32_t, RecordBytes::Span> m_allItems;
};

// The item hooks of a sink that shares items (BodyBuilder); nothing for the others.
template <class S> bool BeginItem(S& s)
{
    if constexpr (requires { s.BeginItem(); })
        return s.BeginItem();
    return true;
}
template <class S> void EndItem(S& s, uint32_t id, bool all)
{
    if constexpr (requires { s.EndItem(id, all); })
        s.EndItem(id, all);
}

template <class S>
bool EmitBTList(S& s, const server::CTaskInfoArray& tasks, int type, uint32_t countTag,
                uint32_t base)
{
    if (!U32(s, countTag, static_cast<uint32_t>(tasks.GetBTCount(type))))
        return false;
    server::CTaskInfoArray::BTScratch scratch;
    return tasks.ForEachBTTask(type, scratch, [&](int i, const tagBTTaskInfo& r) {
        if (!BeginItem(s) || !EmitBT(s, base + static_cast<uint32_t>(i), r))
            return false;
        EndItem(s, r.ID, false);
        return true;
    });
}

// Task id -> that task's file list. Free file lists (task id -1) belong to no task; of two lists
// naming one task, the later one counts.
template <class Tasks, class FileList>
std::unordered_map<uint32_t, FileList*> MapFileLists(Tasks& tasks)
{
    std::unordered_map<uint32_t, FileList*> map;
    int count = tasks.GetBTFileInfoCount();
    for (int i = 0; i < count; ++i) {
        FileList* files = tasks.GetBTFileInfo(i);
        if (files && files->m_nTaskId != server::CBTFileInfoArray::kFreeTaskId)
            map[static_cast<uint32_t>(files->m_nTaskId)] = files;
    }
    return map;
}

// Brings the all-list records up to date from the file lists: each task that has one takes its
// file count and detail texts; a second task with the same id, like a task without a list,
// announces no files.
void SyncAllListFiles(server::CTaskInfoArray& tasks)
{
    const server::CTaskInfoArray& lists = tasks;
    auto map = MapFileLists<const server::CTaskInfoArray, const server::CBTFileInfoArray>(lists);
    // Only the records whose count or details differ are written: packing a record again costs
    // its whole size, and most of them are up to date already.
    server::CTaskInfoArray::BTScratch scratch;
    auto detail = std::make_unique<tagBTTaskDetail>();
    const int count = tasks.GetBTCount(BT_LIST_ALL);
    for (int i = 0; i < count; ++i) {
        auto found = map.find(tasks.GetBTTaskID(i, BT_LIST_ALL));
        const server::CBTFileInfoArray* files = found == map.end() ? nullptr : found->second;
        if (files)
            map.erase(found);
        const int32_t fileCount = files ? files->GetSize() : 0;
        int32_t held = 0;
        tasks.ReadBTTaskBytes(i, BT_LIST_ALL, offsetof(tagBTTaskInfo, nFileCount), &held,
                              sizeof held);
        bool same = held == fileCount;
        if (same && files) {
            tasks.ReadBTTaskBytes(i, BT_LIST_ALL, offsetof(tagBTTaskInfo, Detail), detail.get(),
                                  sizeof *detail);
            same = std::memcmp(detail.get(), &files->Detail(), sizeof *detail) == 0;
        }
        if (same)
            continue;
        tasks.EditBTTasks(BT_LIST_ALL, i, i + 1, scratch, [&](int, tagBTTaskInfo& record) {
            record.nFileCount = fileCount;
            if (files)
                std::memcpy(&record.Detail, &files->Detail(), sizeof(record.Detail));
            return true;
        });
    }
}

// The all list: each task followed by its files, k counting from 0 for every task.
template <class S> bool EmitBTAllList(S& s, const server::CTaskInfoArray& tasks)
{
    auto map = MapFileLists<const server::CTaskInfoArray, const server::CBTFileInfoArray>(tasks);
    int count = tasks.GetBTCount(BT_LIST_ALL);
    if (!U32(s, SRT_BT_ALL_COUNT, static_cast<uint32_t>(count)))
        return false;
    server::CTaskInfoArray::BTScratch scratch;
    return tasks.ForEachBTTask(BT_LIST_ALL, scratch, [&](int i, const tagBTTaskInfo& record) {
        if (!BeginItem(s) || !EmitBT(s, SRI_BT_ALL + static_cast<uint32_t>(i), record))
            return false;
        EndItem(s, record.ID, true);
        auto found = map.find(record.ID);
        if (found == map.end())
            return true;
        for (int32_t k = 0; k < record.nFileCount; ++k) {
            const tagFileInfo* file = found->second->GetAt(k);
            if (file && !EmitFile(s, SRI_BT_FILE + static_cast<uint32_t>(k), *file))
                return false;
        }
        map.erase(found);
        return true;
    });
}

// ----- the node

// The tasks the NAS holds and those the lists carry, when the lists were cut (nothing when not):
// shown counts the records of the lists that hold every task once, past the tasks of those
// lists that were not kept.
template <class S>
bool EmitTasksHeld(S& s, const server::CTaskInfoArray& t, std::initializer_list<int> lists,
                   uint64_t shown)
{
    uint64_t past = 0;
    for (int list : lists)
        past += t.pastLimit[list];
    if (past == 0)
        return true;
    auto clamp = [](uint64_t v) {
        return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
    };
    return U32(s, SRT_TASKS_HELD, clamp(shown + past)) && U32(s, SRT_TASKS_SHOWN, clamp(shown));
}

template <class S, class N> bool EmitV1Body(S& s, const N& node)
{
    const server::CTaskInfoArray& t = node.Tasks();
    return EmitList(
               s, SRT_RUN_COUNT, SRI_RUN, t.GetRunCount(), [&](int i) { return t.GetRunTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Run& r) { return EmitRun(k, key, r); }) &&
           EmitList(
               s, SRT_PAUSE_COUNT, SRI_PAUSE, t.GetPauseCount(),
               [&](int i) { return t.GetPauseTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Pause& r) {
                   return EmitPause(k, key, r);
               }) &&
           EmitList(
               s, SRT_FINISH_COUNT, SRI_FINISH, t.GetFinishCount(),
               [&](int i) { return t.GetFinishTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Finish& r) {
                   return EmitFinish(k, key, r);
               }) &&
           Blk(s, SRT_V1_BLOCK, node.Configuration().V1Setting) &&
           EmitTasksHeld(s, t,
                         {server::CTaskInfoArray::PAST_LIMIT_RUN,
                          server::CTaskInfoArray::PAST_LIMIT_PAUSE,
                          server::CTaskInfoArray::PAST_LIMIT_FINISH},
                         uint64_t(t.GetRunCount()) + uint64_t(t.GetPauseCount()) +
                             uint64_t(t.GetFinishCount()));
}

template <class S, class N> bool EmitV2Body(S& s, const N& node, bool v3)
{
    const server::CTaskInfoArray& t = node.Tasks();
    const server::CRSSInfoArray& feeds = node.Feeds();
    const ConfigurationXml& c = node.Configuration();
    bool ok =
        EmitList(
            s, SRT_HTTP_COUNT, SRI_HTTP, t.GetHttpCount(), [&](int i) { return t.GetHttpTask(i); },
            [](S& k, uint32_t key, const tagHttpTaskInfo& r) { return EmitHttp(k, key, r); }) &&
        EmitBTAllList(s, t) &&
        EmitBTList(s, t, BT_LIST_INACTIVE, SRT_BT_INACTIVE_COUNT, SRI_BT_INACTIVE) &&
        EmitBTList(s, t, BT_LIST_ACTIVE, SRT_BT_ACTIVE_COUNT, SRI_BT_ACTIVE) &&
        EmitBTList(s, t, BT_LIST_DOWNLOADING, SRT_BT_DOWNLOADING_COUNT, SRI_BT_DOWNLOADING) &&
        EmitBTList(s, t, BT_LIST_COMPLETED, SRT_BT_COMPLETED_COUNT, SRI_BT_COMPLETED) &&
        (v3 ? Blk(s, SRT_GLOBAL_BLOCK, c.V3Global) : Blk(s, SRT_GLOBAL_BLOCK, c.V2Global)) &&
        Blk(s, SRT_BT_BLOCK, c.V2BT) && Blk(s, SRT_HTTP_BLOCK, c.V2Http) &&
        EmitList(
            s, SRT_RSS_COUNT, SRI_RSS_TITLE, feeds.GetCount(),
            [&](int i) { return feeds.GetAt(i); },
            [](S& k, uint32_t key, const tagRSSUser_Title& r) { return EmitRSSTitle(k, key, r); });
    const uint64_t allBT = uint64_t(t.GetBTCount(BT_LIST_ALL));
    if (!ok || !v3)
        return ok && EmitTasksHeld(s, t, {server::CTaskInfoArray::PAST_LIMIT_HTTP, BT_LIST_ALL},
                                   uint64_t(t.GetHttpCount()) + allBT);
    // The "3.0" all list holds the HTTP and FTP tasks too.
    return Blk(s, SRT_V3_FTP_BLOCK, c.V3Ftp) && Blk(s, SRT_V3_RSS_GROUP, c.V3Rss) &&
           Blk(s, SRT_V3_ADDON_GROUP, c.V3Addon) && I32(s, SRT_PAUSE_ALL_TIME, t.pauseAllTime) &&
           EmitBTList(s, t, BT_LIST_PAUSED, SRT_PAUSE_COUNT, SRI_PAUSE) &&
           EmitTasksHeld(s, t, {BT_LIST_ALL}, allBT);
}

// Everything after the head.
template <class S, class N> bool EmitBody(S& s, const N& node, RecordForm form)
{
    switch (form) {
    case RecordForm::V1: return EmitV1Body(s, node);
    case RecordForm::V2: return EmitV2Body(s, node, false);
    case RecordForm::V3: return EmitV2Body(s, node, true);
    case RecordForm::HeadOnly: break;
    }
    return true;
}

// ----- the cached bodies

// The plain values a body holds besides the lists (settings blocks, the pause-all time, the tasks
// past the lists' limits), in a fixed order: a body is current only while they are byte for byte
// what it was made from.
template <class N, class Fn> void ForEachPlainValue(const N& node, Fn&& fn)
{
    const ConfigurationXml& c = node.Configuration();
    fn(&c.V1Setting, sizeof c.V1Setting);
    fn(&c.V2Global, sizeof c.V2Global);
    fn(&c.V3Global, sizeof c.V3Global);
    fn(&c.V2BT, sizeof c.V2BT);
    fn(&c.V2Http, sizeof c.V2Http);
    fn(&c.V3Ftp, sizeof c.V3Ftp);
    fn(&c.V3Rss, sizeof c.V3Rss);
    fn(&c.V3Addon, sizeof c.V3Addon);
    fn(&node.Tasks().pauseAllTime, sizeof node.Tasks().pauseAllTime);
    fn(node.Tasks().pastLimit, sizeof node.Tasks().pastLimit);
}

bool SamePlainValues(const NodeCaches& node, const std::vector<uint8_t>& kept)
{
    size_t offset = 0;
    bool same = true;
    ForEachPlainValue(node, [&](const void* value, size_t size) {
        same = same && offset + size <= kept.size() &&
               std::memcmp(kept.data() + offset, value, size) == 0;
        offset += size;
    });
    return same && offset == kept.size();
}

bool IsCurrent(const NodeRecordCache& cache, const NodeCaches& node, RecordForm form)
{
    return cache.body && cache.form == static_cast<int>(form) &&
           cache.taskChanges == node.Tasks().GetChangeCount() &&
           cache.feedChanges == node.Feeds().GetChangeCount() &&
           SamePlainValues(node, cache.plainValues);
}

} // namespace

RecordForm RecordFormOf(NasGeneration generation)
{
    if (generation.IsLegacy())
        return RecordForm::V1;
    if (generation.Is20())
        return RecordForm::V2;
    if (generation.Is30())
        return RecordForm::V3;
    return RecordForm::HeadOnly;
}

uint64_t V1BodySize(const NodeCaches& node)
{
    SizeSink sizer;
    EmitV1Body(sizer, node);
    return sizer.Size();
}

bool MakeRecordBody(const NodeCaches& node, RecordForm form, const std::atomic<bool>* stop)
{
    NodeRecordCache& cache = node.RecordCache();
    if (IsCurrent(cache, node, form))
        return true;
    // The last body's size is what the next one takes, give or take a few tasks.
    const size_t lastBytes = cache.body ? cache.body->data.size() : 0;
    cache.body.reset();
    if (form == RecordForm::V2 || form == RecordForm::V3)
        SyncAllListFiles(node.Tasks());
    auto body = std::make_shared<RecordBytes>();
    body->data.reserve(lastBytes + lastBytes / 16);
    BodyBuilder builder(*body, stop);
    if (!EmitBody(builder, node, form))
        return false;
    builder.Finish();
    if (body->size > kMaxRecordSize)
        return false;
    if (body->data.capacity() > body->data.size() + body->data.size() / 8)
        body->data.shrink_to_fit();
    body->spans.shrink_to_fit();
    if (!body->held.GrowTo(body->data.capacity() +
                           body->spans.capacity() * sizeof(RecordBytes::Span)))
        return false;
    cache.form = static_cast<int>(form);
    cache.taskChanges = node.Tasks().GetChangeCount();
    cache.feedChanges = node.Feeds().GetChangeCount();
    cache.plainValues.clear();
    ForEachPlainValue(node, [&](const void* value, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        cache.plainValues.insert(cache.plainValues.end(), bytes, bytes + size);
    });
    cache.body = std::move(body);
    return true;
}

ReplyBudget& StateRecordBudget()
{
    static ReplyBudget budget(kStateRecordBudgetBytes);
    return budget;
}

// ----- the full record

void BeginListStores(CNodeState& state)
{
    const auto node = state.Locked();
    node.RecordCache().storing = true;
}

void EndListStores(CNodeState& state)
{
    const auto node = state.Locked();
    node.RecordCache().storing = false;
}

bool RefreshRecordBody(CNodeState& state)
{
    const auto node = state.Locked();
    node.RecordCache().storing = false;
    const RecordForm form = RecordFormOf(state.Generation());
    try {
        return form == RecordForm::HeadOnly || MakeRecordBody(node, form, &state.StopFlag());
    } catch (const std::bad_alloc&) {
        return false;
    }
}
