#include "TrevloServer/Node/NodeStateRecord.h"

#include "Common/IpcCommands.h"
#include "Common/ServerStateEncoder.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>

using namespace state_record;

namespace {

// Key 1 of the list replies: how many records follow.
constexpr uint32_t kServerCountKey = 1;
// A "2.0" record is announced this much longer than its fields; clients size their reads by it.
constexpr uint64_t kV2SizeSurplus = 12;

// Writes a node's body into one buffer, holding the fields of a status list's task once: where
// they are byte for byte those of the all list's task of that id, the item is its own item head
// and a span of the all list's bytes (see RecordBytes).
class BodyBuilder {
public:
    explicit BodyBuilder(RecordBytes& out) : m_out(out) {}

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

    void BeginItem() { m_itemStart = m_out.data.size(); }
    // The item begun last has been written; `all`: an item of the all list, whose fields the
    // status lists' items may share.
    void EndItem(uint32_t id, bool all)
    {
        const size_t size = m_out.data.size() - m_itemStart;
        if (all) {
            m_allItems.emplace(id, RecordBytes::Span{m_itemStart, size});
            return;
        }
        auto found = m_allItems.find(id);
        // Past the item's own head: the id's value and every field after it.
        if (found == m_allItems.end() || found->second.size != size || size < kFieldHeadSize ||
            std::memcmp(m_out.data.data() + found->second.offset + kFieldHeadSize,
                        m_out.data.data() + m_itemStart + kFieldHeadSize,
                        size - kFieldHeadSize) != 0)
            return;
        m_out.data.resize(m_itemStart + kFieldHeadSize);
        CloseRun();
        m_out.spans.push_back({found->second.offset + kFieldHeadSize, size - kFieldHeadSize});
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
    size_t m_runStart = 0, m_itemStart = 0;
    std::unordered_map<uint32_t, RecordBytes::Span> m_allItems;
};

// The item hooks of a sink that shares items (BodyBuilder); nothing for the others.
template <class S> void BeginItem(S& s)
{
    if constexpr (requires { s.BeginItem(); })
        s.BeginItem();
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
        BeginItem(s);
        if (!EmitBT(s, base + static_cast<uint32_t>(i), r))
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
        BeginItem(s);
        if (!EmitBT(s, SRI_BT_ALL + static_cast<uint32_t>(i), record))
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

enum class Form { HeadOnly, V1, V2, V3 };

Form FormOf(NasGeneration generation)
{
    if (generation.IsLegacy())
        return Form::V1;
    if (generation.Is20())
        return Form::V2;
    if (generation.Is30())
        return Form::V3;
    return Form::HeadOnly;
}

uint32_t AsU32(int value) { return static_cast<uint32_t>(value); }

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

// The node's head fields, taken once under the node lock.
struct HeadTexts {
    std::u16string name, host, user, password, version, share;
    uint32_t port = 0, secure = 0, state = 0;
    Form form = Form::HeadOnly;
};

// The node lock is held.
HeadTexts TakeHead(const CNodeState& node)
{
    HeadTexts h;
    const CNodeState::LoginData login = node.GetLoginData();
    h.name = trevlo::ToUtf16(node.GetServerName());
    h.host = trevlo::ToUtf16(login.host);
    h.user = trevlo::ToUtf16(login.user);
    h.password = trevlo::ToUtf16(login.password);
    h.version = trevlo::ToUtf16(node.GetVersion());
    h.share = trevlo::ToUtf16(node.GetShareFolder());
    h.port = AsU32(node.GetPort());
    h.secure = node.IsSecure() ? 1 : 0;
    h.state = AsU32(node.GetState());
    h.form = FormOf(node.Generation());
    return h;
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

template <class S> bool EmitHead(S& s, const HeadTexts& h)
{
    return Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) && U32(s, SRT_PORT, h.port) &&
           U32(s, SRT_SECURE, h.secure) && U32(s, SRT_STATE, h.state) && Txt(s, SRT_USER, h.user) &&
           Txt(s, SRT_PASSWORD, h.password) && Txt(s, SRT_VERSION, h.version) &&
           Txt(s, SRT_SHARE_FOLDER, h.share);
}

// Everything after the head.
template <class S, class N> bool EmitBody(S& s, const N& node, Form form)
{
    switch (form) {
    case Form::V1: return EmitV1Body(s, node);
    case Form::V2: return EmitV2Body(s, node, false);
    case Form::V3: return EmitV2Body(s, node, true);
    case Form::HeadOnly: break;
    }
    return true;
}

template <class S, class N> bool EmitShortRecord(S& s, const N& node, const HeadTexts& h, Form form)
{
    bool head = Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) && U32(s, SRT_PORT, h.port) &&
                U32(s, SRT_STATE, h.state) && Txt(s, SRT_VERSION, h.version) &&
                Txt(s, SRT_SHARE_FOLDER, h.share);
    if (!head)
        return false;
    switch (form) {
    case Form::V1: return Blk(s, SRT_V1_BLOCK, node.Configuration().V1Setting);
    case Form::V2:
    case Form::V3:
        return U32(s, SRT_HTTP_COUNT, AsU32(node.Tasks().GetHttpCount())) &&
               Blk(s, SRT_HTTP_BLOCK, node.Configuration().V2Http);
    case Form::HeadOnly: break;
    }
    return true;
}

// Writes a record into [buffer, buffer + size) and zeroes what follows its last field.
template <class Emit> int WriteInto(uint8_t* buffer, uint64_t size, Emit&& emit)
{
    if (!buffer || size > SIZE_MAX)
        return 0;
    uint8_t* pos = buffer;
    size_t remaining = static_cast<size_t>(size);
    WriteSink sink(pos, remaining);
    bool ok = emit(sink);
    std::memset(pos, 0, remaining);
    return ok ? 1 : 0;
}

// A record's value must fit in one argument of a message.
constexpr uint64_t kMaxRecordSize = UINT32_MAX - kIpcHeaderSize - 3 * kIpcArgHeadSize - 8;

struct RecordBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

// Sizes and writes one node's record in a single hold of its lock, so the two always agree.
template <class SizeFn, class WriteFn>
bool BuildRecord(CNodeState& node, RecordBuffer& out, SizeFn&& sizeOf, WriteFn&& write)
{
    const auto hold = node.Locked();
    uint64_t size = sizeOf(node);
    if (size == 0 || size > kMaxRecordSize)
        return false;
    out.bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!out.bytes || write(node, out.bytes.get(), size) != 1)
        return false;
    out.size = static_cast<uint32_t>(size);
    return true;
}

template <class SizeFn, class WriteFn>
bool WriteListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                    const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes, SizeFn&& sizeOf,
                    WriteFn&& write)
{
    if (nodes.size() > UINT32_MAX - IPCKEY_SERVER_RECORD)
        return false;
    try {
        std::vector<RecordBuffer> records(nodes.size());
        uint64_t total = kIpcHeaderSize + 2 * uint64_t(IpcIntArgSize());
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i] || !BuildRecord(nodes[i]->State(), records[i], sizeOf, write))
                return false;
            total += kIpcArgHeadSize + uint64_t(records[i].size);
            if (total > UINT32_MAX)
                return false;
        }
        if (!ReserveReply(reply, static_cast<uint32_t>(total)) || !reply.Begin(vendorKey) ||
            !reply.SetCommand(command) ||
            !reply.AddParamUInt(kServerCountKey, static_cast<uint32_t>(nodes.size())))
            return false;
        for (size_t i = 0; i < records.size(); ++i) {
            uint32_t key = IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i);
            if (!reply.AddParam(key, records[i].size, records[i].bytes.get()))
                return false;
            records[i].bytes.reset();
        }
        return reply.AddParamUInt(IPCKEY_RESULT, IPCRESULT_SUCCESS);
    } catch (const std::bad_alloc&) {
        return false;
    }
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

bool IsCurrent(const NodeRecordCache& cache, const NodeCaches& node, Form form)
{
    return cache.body && cache.form == static_cast<int>(form) &&
           cache.taskChanges == node.Tasks().GetChangeCount() &&
           cache.feedChanges == node.Feeds().GetChangeCount() &&
           SamePlainValues(node, cache.plainValues);
}

// Makes the node's body again when its lists, feeds or blocks changed since it was made; the
// node's lock is held.
bool RefreshBody(const NodeCaches& node, Form form)
{
    NodeRecordCache& cache = node.RecordCache();
    if (IsCurrent(cache, node, form))
        return true;
    // The last body's size is what the next one takes, give or take a few tasks.
    const size_t lastBytes = cache.body ? cache.body->data.size() : 0;
    cache.body.reset();
    if (form == Form::V2 || form == Form::V3)
        SyncAllListFiles(node.Tasks());
    auto body = std::make_shared<RecordBytes>();
    body->data.reserve(lastBytes + lastBytes / 16);
    BodyBuilder builder(*body);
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

// Appends a field sequence to a byte vector.
template <class Emit> bool AppendFields(std::vector<uint8_t>& out, Emit&& emit)
{
    SizeSink sizer;
    emit(sizer);
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(sizer.Size()));
    uint8_t* pos = out.data() + start;
    size_t remaining = out.size() - start;
    WriteSink writer(pos, remaining);
    return emit(writer) && remaining == 0;
}

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    Store32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// One node's record as pieces, in one hold of its lock: the argument head and the head fields,
// then the cached body and the zero bytes a "2.0" record is sized with.
bool TakeRecord(CNodeState& state, uint32_t key, ServerListReply::Record& out)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    std::vector<uint8_t>& lead = out.lead;
    lead.clear();
    Append32(lead, key);
    Append32(lead, 0); // the length, set below
    if (!AppendFields(lead, [&](auto& s) { return EmitHead(s, head); }))
        return false;
    uint64_t headBytes = lead.size() - kIpcArgHeadSize;
    uint64_t size = headBytes;
    if (head.form == Form::HeadOnly) {
        // Sized as the smallest generation, written as the head alone.
        SizeSink sizer;
        EmitV1Body(sizer, node);
        out.body.reset();
        out.trailingZeros = 0;
        if (sizer.Size() > kMaxRecordSize)
            return false;
        lead.resize(lead.size() + static_cast<size_t>(sizer.Size()), 0);
        size += sizer.Size();
    } else {
        if (!RefreshBody(node, head.form))
            return false;
        out.body = node.RecordCache().body;
        out.trailingZeros = head.form == Form::V2 ? static_cast<uint32_t>(kV2SizeSurplus) : 0;
        size += out.body->size + out.trailingZeros;
    }
    if (size == 0 || size > kMaxRecordSize)
        return false;
    Store32(lead.data() + 4, static_cast<uint32_t>(size));
    return true;
}

} // namespace

ReplyBudget& StateRecordBudget()
{
    static ReplyBudget budget(kStateRecordBudgetBytes);
    return budget;
}

// ----- the full record

bool RefreshRecordBody(CNodeState& state)
{
    const auto node = state.Locked();
    const Form form = FormOf(state.Generation());
    try {
        return form == Form::HeadOnly || RefreshBody(node, form);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ----- the short record

uint64_t GetShortRecordSize(const CNodeState& state)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    Form sizedAs = head.form == Form::HeadOnly ? Form::V1 : head.form;
    SizeSink sink;
    EmitShortRecord(sink, node, head, sizedAs);
    return sink.Size();
}

int WriteShortRecord(const CNodeState& state, uint64_t size, uint8_t* buffer)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    return WriteInto(buffer, size,
                     [&](WriteSink& s) { return EmitShortRecord(s, node, head, head.form); });
}

// ----- the server-list replies

bool WriteShortServerListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                               const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    return WriteListReply(
        reply, vendorKey, command, nodes, [](CNodeState& n) { return GetShortRecordSize(n); },
        [](CNodeState& n, uint8_t* b, uint64_t size) { return WriteShortRecord(n, size, b); });
}

// ----- the server-list reply in pieces

namespace {
constexpr uint8_t kZeros[16] = {};
static_assert(kV2SizeSurplus <= sizeof kZeros);
} // namespace

uint64_t ServerListReply::Record::Size() const
{
    return lead.size() + (body ? body->size : 0) + trailingZeros;
}

void ServerListReply::Begin(uint32_t vendorKey, uint32_t command, uint32_t recordCount)
{
    m_head.clear();
    m_records.clear();
    m_tail.clear();
    Append32(m_head, vendorKey);
    Append32(m_head, 0); // length
    Append32(m_head, command);
    Append32(m_head, 0); // argument count
    Append32(m_head, 0); // argument bytes
    Append32(m_head, kServerCountKey);
    Append32(m_head, 4);
    Append32(m_head, recordCount);
    m_records.reserve(recordCount);
}

void ServerListReply::AddRecord(Record record) { m_records.push_back(std::move(record)); }

bool ServerListReply::Finish()
{
    Append32(m_tail, IPCKEY_RESULT);
    Append32(m_tail, 4);
    Append32(m_tail, IPCRESULT_SUCCESS);
    uint64_t size = m_head.size() + m_tail.size();
    for (const Record& r : m_records)
        size += r.Size();
    if (size > UINT32_MAX || m_head.size() < kIpcHeaderSize)
        return false;
    m_size = size;
    Store32(m_head.data() + 4, static_cast<uint32_t>(size - 8));
    Store32(m_head.data() + 12, static_cast<uint32_t>(m_records.size() + 2));
    Store32(m_head.data() + 16, static_cast<uint32_t>(size - kIpcHeaderSize));
    return true;
}

std::vector<iovec> ServerListReply::Pieces() const
{
    std::vector<iovec> pieces;
    size_t count = 2 + 2 * m_records.size();
    for (const Record& r : m_records)
        count += r.body ? r.body->spans.size() : 0;
    pieces.reserve(count);
    auto add = [&](const void* bytes, size_t size) {
        if (size > 0)
            pieces.push_back(iovec{const_cast<void*>(bytes), size});
    };
    add(m_head.data(), m_head.size());
    for (const Record& r : m_records) {
        add(r.lead.data(), r.lead.size());
        if (r.body)
            for (const RecordBytes::Span& span : r.body->spans)
                add(r.body->data.data() + span.offset, span.size);
        add(kZeros, r.trailingZeros);
    }
    add(m_tail.data(), m_tail.size());
    return pieces;
}

bool ServerListReply::CopyInto(CIPCCmd& reply) const
{
    if (m_size == 0 || m_size > UINT32_MAX || m_head.size() < kIpcHeaderSize)
        return false;
    uint32_t vendorKey, command;
    std::memcpy(&vendorKey, m_head.data(), 4);
    std::memcpy(&command, m_head.data() + 8, 4);
    if (!ReserveReply(reply, static_cast<uint32_t>(m_size)) || !reply.Begin(vendorKey) ||
        !reply.SetCommand(command) ||
        !reply.AddParamUInt(kServerCountKey, static_cast<uint32_t>(m_records.size())))
        return false;
    for (const Record& r : m_records) {
        uint32_t key;
        std::memcpy(&key, r.lead.data(), 4);
        uint8_t* pos = reply.AddParamArea(key, static_cast<uint32_t>(r.Size() - kIpcArgHeadSize));
        if (!pos)
            return false;
        std::memcpy(pos, r.lead.data() + kIpcArgHeadSize, r.lead.size() - kIpcArgHeadSize);
        pos += r.lead.size() - kIpcArgHeadSize;
        if (r.body)
            for (const RecordBytes::Span& span : r.body->spans) {
                std::memcpy(pos, r.body->data.data() + span.offset, span.size);
                pos += span.size;
            }
        std::memset(pos, 0, r.trailingZeros);
    }
    return reply.AddParamUInt(IPCKEY_RESULT, IPCRESULT_SUCCESS);
}

bool BuildServerListReply(ServerListReply& reply, uint32_t vendorKey, uint32_t command,
                          const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    if (nodes.size() > UINT32_MAX - IPCKEY_SERVER_RECORD)
        return false;
    try {
        reply.Begin(vendorKey, command, static_cast<uint32_t>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            ServerListReply::Record record;
            if (!nodes[i] || !TakeRecord(nodes[i]->State(),
                                         IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i), record))
                return false;
            reply.AddRecord(std::move(record));
        }
        return reply.Finish();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
