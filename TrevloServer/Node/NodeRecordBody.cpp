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
#include <utility>
#include <vector>

using namespace state_record;

namespace {

// Writes a node's body: each task item into a block of its own, the rest (counts, settings
// blocks, feeds, files, and the own bytes of the items below) into the body's first block. Where
// a task item is byte for byte what the node's last body held for that list and task id, the body
// holds the last body's block again; where only its item and position fields differ (a task that
// moved, or a status list's task with the fields of the all list's task of that id), the item is
// its own item head and a span of that block (see RecordBytes).
class BodyBuilder {
public:
    // last, lastItems: the node's last body and its item index (null: none). stop: the worker's
    // stop flag, which ends a body begun by the worker (null: none).
    BodyBuilder(RecordBytes& out, const RecordBytes* last,
                const std::vector<RecordItemAt>* lastItems, const std::atomic<bool>* stop)
        : m_out(out), m_last(last), m_lastItems(lastItems), m_stop(stop),
          m_block(std::make_shared<RecordBlock>(StateRecordBudget())), m_data(m_block->data)
    {
        m_out.blocks.push_back(m_block);
    }

    bool Field(uint32_t tag, const void* value, uint64_t length)
    {
        if (length > UINT32_MAX)
            return false;
        Head(tag, length);
        Append(value, static_cast<size_t>(length));
        return !m_tooLarge;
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
        return !m_tooLarge;
    }

    // False once the stop flag is up (looked at every 1,024 items): the body is left unmade.
    bool BeginItem()
    {
        if (m_stop && ++m_items % 1024 == 0 && m_stop->load())
            return false;
        m_itemStart = m_data.size();
        return true;
    }
    // The item begun last, of the list whose items start at key `list`, has been written; `all`:
    // an item of the all list, whose fields the status lists' items may share. A task item's own
    // bytes are its item field (the list's key and the task id) and its position in the list it
    // was read from, which differs between a status list and the all list and may differ from
    // one poll to the next; every field after them is shared when it is the same. False when
    // the item's block could not be made.
    bool EndItem(uint32_t list, uint32_t id, bool all)
    {
        const size_t size = m_data.size() - m_itemStart;
        if (size < kOwn)
            return true;
        if (!all) {
            const size_t twin = AllListBlock(id);
            if (twin != 0 && SameRest(*m_out.blocks[twin], size)) {
                TakeRest(twin, size);
                return true;
            }
        }
        const uint64_t key = uint64_t(list) << 32 | id;
        size_t block = 0;
        if (const RecordItemAt* last = FindLast(key)) {
            const std::vector<uint8_t>& held = m_last->blocks[last->block]->data;
            if (held.size() == size &&
                std::memcmp(held.data(), m_data.data() + m_itemStart, size) == 0) {
                block = BlockOf(last->block);
                m_data.resize(m_itemStart);
                CloseRun();
                Push(SpanOf(block, 0, size));
            } else if (SameRest(*m_last->blocks[last->block], size)) {
                block = BlockOf(last->block);
                TakeRest(block, size);
            }
        }
        if (block == 0) {
            // A new task, or one that changed: its bytes move into a block of their own.
            auto made = std::make_shared<RecordBlock>(StateRecordBudget());
            made->data.assign(m_data.begin() + static_cast<std::ptrdiff_t>(m_itemStart),
                              m_data.end());
            if (!made->held.GrowTo(made->data.capacity() + sizeof(RecordBlock)))
                return false;
            m_data.resize(m_itemStart);
            CloseRun();
            block = m_out.blocks.size();
            m_out.blocks.push_back(std::move(made));
            Push(SpanOf(block, 0, size));
        }
        if (all) {
            m_allItems.push_back({id, static_cast<uint32_t>(block)});
            m_allSorted = false;
        }
        m_index.push_back({key, static_cast<uint32_t>(block)});
        return true;
    }
    // The body is whole: its last run is closed and its size summed. The item index for the
    // next body lands in `items`. False when the body is too large or the budget has no room
    // for its first block.
    bool Finish(std::vector<RecordItemAt>& items)
    {
        CloseRun();
        m_out.size = 0;
        for (const RecordBytes::Span& span : m_out.spans)
            m_out.size += span.size;
        if (m_out.size > kMaxRecordSize)
            return false;
        if (m_data.capacity() > m_data.size() + m_data.size() / 8)
            m_data.shrink_to_fit();
        std::sort(m_index.begin(), m_index.end(),
                  [](const RecordItemAt& a, const RecordItemAt& b) { return a.key < b.key; });
        items = std::move(m_index);
        return m_block->held.GrowTo(m_data.capacity());
    }

private:
    // An item's item field and position field: the bytes a status list's item and an item that
    // moved have of their own.
    static constexpr size_t kOwn = 2 * kFieldHeadSize + sizeof(uint32_t) + sizeof(uint32_t);

    static RecordBytes::Span SpanOf(size_t block, size_t offset, size_t size)
    {
        return {static_cast<uint32_t>(block), static_cast<uint32_t>(offset),
                static_cast<uint32_t>(size)};
    }

    // Whether the fields after the own bytes of the item just written are those of the task item
    // held in `block`.
    bool SameRest(const RecordBlock& block, size_t size) const
    {
        return block.data.size() == size &&
               std::memcmp(block.data.data() + kOwn, m_data.data() + m_itemStart + kOwn,
                           size - kOwn) == 0;
    }
    // The item keeps its own bytes and takes the rest from the body's block `block`.
    void TakeRest(size_t block, size_t size)
    {
        m_data.resize(m_itemStart + kOwn);
        CloseRun();
        Push(SpanOf(block, kOwn, size - kOwn));
    }

    const RecordItemAt* FindLast(uint64_t key) const
    {
        if (!m_lastItems)
            return nullptr;
        auto found =
            std::lower_bound(m_lastItems->begin(), m_lastItems->end(), key,
                             [](const RecordItemAt& item, uint64_t k) { return item.key < k; });
        return found != m_lastItems->end() && found->key == key ? &*found : nullptr;
    }
    // The index in this body of the last body's block `block` (an item's, never the first).
    size_t BlockOf(size_t block)
    {
        if (m_blockAt.empty())
            m_blockAt.resize(m_last->blocks.size(), 0);
        uint32_t& at = m_blockAt[block];
        if (at == 0) {
            at = static_cast<uint32_t>(m_out.blocks.size());
            m_out.blocks.push_back(m_last->blocks[block]);
        }
        return at;
    }
    // The block of this body's all-list item of task `id` (of two with that id, the first);
    // 0 when there is none.
    size_t AllListBlock(uint32_t id)
    {
        auto byId = [](const std::pair<uint32_t, uint32_t>& a, uint32_t b) { return a.first < b; };
        if (!m_allSorted) {
            std::stable_sort(m_allItems.begin(), m_allItems.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            m_allSorted = true;
        }
        auto found = std::lower_bound(m_allItems.begin(), m_allItems.end(), id, byId);
        return found != m_allItems.end() && found->first == id ? found->second : 0;
    }

    void Push(const RecordBytes::Span& span)
    {
        if (span.size == 0)
            return;
        if (!m_out.spans.empty()) {
            RecordBytes::Span& back = m_out.spans.back();
            if (back.block == span.block && back.offset + back.size == span.offset) {
                back.size += span.size;
                return;
            }
        }
        m_out.spans.push_back(span);
    }
    void Head(uint32_t tag, uint64_t length)
    {
        uint8_t head[kFieldHeadSize];
        Store32(head, tag);
        Store32(head + 4, static_cast<uint32_t>(length));
        Append(head, sizeof head);
    }
    void Append(const void* bytes, size_t size)
    {
        if (m_tooLarge || size > UINT32_MAX - m_data.size()) {
            m_tooLarge = true;
            return;
        }
        const auto* from = static_cast<const uint8_t*>(bytes);
        m_data.insert(m_data.end(), from, from + size);
    }
    // The bytes written since the last span become one.
    void CloseRun()
    {
        if (m_data.size() > m_runStart)
            Push(SpanOf(0, m_runStart, m_data.size() - m_runStart));
        m_runStart = m_data.size();
    }

    RecordBytes& m_out;
    const RecordBytes* m_last;
    const std::vector<RecordItemAt>* m_lastItems;
    const std::atomic<bool>* m_stop;
    std::shared_ptr<RecordBlock> m_block;
    std::vector<uint8_t>& m_data;
    uint32_t m_items = 0;
    bool m_tooLarge = false;
    size_t m_runStart = 0, m_itemStart = 0;
    // The block of each all-list task item of this body, by task id (sorted when m_allSorted).
    std::vector<std::pair<uint32_t, uint32_t>> m_allItems;
    bool m_allSorted = true;
    // The last body's blocks this body holds: their index here, 0 for none yet.
    std::vector<uint32_t> m_blockAt;
    std::vector<RecordItemAt> m_index;
};

// The item hooks of a sink that shares items (BodyBuilder); nothing for the others.
template <class S> bool BeginItem(S& s)
{
    if constexpr (requires { s.BeginItem(); })
        return s.BeginItem();
    return true;
}
template <class S> bool EndItem(S& s, uint32_t list, uint32_t id, bool all)
{
    if constexpr (requires { s.EndItem(list, id, all); })
        return s.EndItem(list, id, all);
    return true;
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
        return EndItem(s, base, r.ID, false);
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
        if (!EndItem(s, SRI_BT_ALL, record.ID, true))
            return false;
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
    // The last body lends the new one the items that did not change; it goes (unless a reply
    // still sends it) once the new one stands, or with it when the new one cannot be made.
    std::shared_ptr<const RecordBytes> last = std::move(cache.body);
    std::vector<RecordItemAt> lastItems = std::move(cache.items);
    cache.body.reset();
    cache.items.clear();
    if (cache.form != static_cast<int>(form)) {
        last.reset();
        lastItems.clear();
    }
    if (form == RecordForm::V2 || form == RecordForm::V3)
        SyncAllListFiles(node.Tasks());
    auto body = std::make_shared<RecordBytes>();
    std::vector<RecordItemAt> items;
    BodyBuilder builder(*body, last.get(), last ? &lastItems : nullptr, stop);
    if (!EmitBody(builder, node, form))
        return false;
    if (!builder.Finish(items))
        return false;
    last.reset();
    lastItems = std::vector<RecordItemAt>();
    if (body->size > kMaxRecordSize)
        return false;
    body->spans.shrink_to_fit();
    body->blocks.shrink_to_fit();
    items.shrink_to_fit();
    if (!body->held.GrowTo(body->spans.capacity() * sizeof(RecordBytes::Span) +
                           body->blocks.capacity() * sizeof(body->blocks.front()) +
                           items.capacity() * sizeof(RecordItemAt)))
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
    cache.items = std::move(items);
    return true;
}

size_t RecordBytes::BlockBytes() const
{
    size_t bytes = 0;
    for (const auto& block : blocks)
        bytes += block->data.size();
    return bytes;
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
