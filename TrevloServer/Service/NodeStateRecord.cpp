/*
 * Turns a node's state into the tagged-field records that the server-list replies carry. Each
 * field is a 4-byte tag, a 4-byte length and the value, and text goes as UTF-16 with a two-byte
 * terminator. Every emitter is a template over a sink, so the same code counts bytes with SizeSink
 * and writes them with WriteSink. A size and its write therefore agree as long as the node does
 * not change between them. The node's version string picks the record's form: head only, or head
 * plus a V1, V2 or V3 body. WriteListReply builds every node's record first, then reserves the
 * reply and adds the count, one record per key and the result.
 */
#include "TrevloServer/Service/NodeStateRecord.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Service/IpcReply.h"
#include "platform/Utf16.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// Every field's value is preceded by its tag and its length, 4 bytes each.
constexpr uint32_t kFieldHeadSize = 8;
// Key 1 of the list replies: how many records follow.
constexpr uint32_t kServerCountKey = 1;
// A "2.0" record is announced this much longer than its fields; clients size their reads by it.
constexpr uint64_t kV2SizeSurplus = 12;

// Copies the value's bytes in host order with no alignment needed, so a tag or length can start at
// any offset.
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Counts the bytes a field sequence takes.
class SizeSink {
public:
    // Counting never fails, so the sizing pass runs every field, including those a write would
    // refuse.
    bool Field(uint32_t, const void*, uint64_t length)
    {
        m_size += kFieldHeadSize + length;
        return true;
    }
    bool Text(uint32_t, const char16_t*, size_t units)
    {
        // Example: a 3-unit text takes 8 + 6 + 2 = 16 bytes, and an empty text still takes 10
        // bytes for its header and terminator.
        m_size += kFieldHeadSize + uint64_t(units) * 2 + 2;
        return true;
    }
    uint64_t Size() const { return m_size; }

private:
    uint64_t m_size = 0;
};

// Writes a field sequence, refusing any field that does not fit whole.
class WriteSink {
public:
    // The sink moves the caller's own pointer and count through references. Afterwards they mark
    // where the written fields end and how much room is left.
    WriteSink(uint8_t*& pos, size_t& remaining) : m_pos(pos), m_remaining(remaining) {}

    bool Field(uint32_t tag, const void* value, uint64_t length)
    {
        if (!Head(tag, length))
            return false;
        // A zero-length field writes only its header, and the value pointer is not read.
        if (length > 0)
            std::memcpy(m_pos, value, length);
        Advance(length);
        return true;
    }
    bool Text(uint32_t tag, const char16_t* units, size_t count)
    {
        uint64_t length = uint64_t(count) * 2 + 2;
        if (!Head(tag, length))
            return false;
        if (count > 0)
            std::memcpy(m_pos, units, count * 2);
        // The terminator is always written, because only `count` units are copied from the source.
        std::memset(m_pos + count * 2, 0, 2);
        Advance(length);
        return true;
    }

private:
    bool Head(uint32_t tag, uint64_t length)
    {
        // The length must fit the 32-bit length slot. The subtraction runs only once the room is
        // known to cover the header, so it cannot wrap. A refused field leaves both the buffer and
        // the position untouched.
        if (length > UINT32_MAX || m_remaining < kFieldHeadSize ||
            m_remaining - kFieldHeadSize < length)
            return false;
        Store32(m_pos, tag);
        Store32(m_pos + 4, static_cast<uint32_t>(length));
        Advance(kFieldHeadSize);
        return true;
    }
    void Advance(uint64_t bytes)
    {
        m_pos += bytes;
        m_remaining -= bytes;
    }

    uint8_t*& m_pos;
    size_t& m_remaining;
};

// Each passes the value's address and size, so numbers travel in the host's byte order and width:
// 4 bytes for the 32-bit types and float, 8 for U64, 1 for U8.
template <class S> bool U32(S& s, uint32_t tag, uint32_t value) { return s.Field(tag, &value, 4); }
template <class S> bool I32(S& s, uint32_t tag, int32_t value) { return s.Field(tag, &value, 4); }
template <class S> bool U64(S& s, uint32_t tag, uint64_t value) { return s.Field(tag, &value, 8); }
template <class S> bool U8(S& s, uint32_t tag, uint8_t value) { return s.Field(tag, &value, 1); }
template <class S> bool F32(S& s, uint32_t tag, float value) { return s.Field(tag, &value, 4); }

// Only the used part of a record's text field travels.
template <class S, size_t N> bool Txt(S& s, uint32_t tag, const char16_t (&field)[N])
{
    return s.Text(tag, field, trevlo::Utf16FieldLength(field, N));
}
template <class S> bool Txt(S& s, uint32_t tag, const std::u16string& text)
{
    return s.Text(tag, text.data(), text.size());
}
template <class S, class Block> bool Blk(S& s, uint32_t tag, const Block& block)
{
    // A block travels as its raw object bytes, sizeof(Block) of them, padding included.
    return s.Field(tag, &block, sizeof(Block));
}

// ----- items

template <class S> bool EmitRun(S& s, uint32_t key, const tagTaskInfo_Run& r)
{
    // The item's key (its list's base plus its index) holds the task id. The texts follow under
    // tags that are the same for every item of this kind.
    return U32(s, key, r.nId) && Txt(s, 164, r.szName) && Txt(s, 165, r.szStatus) &&
           Txt(s, 166, r.szSize) && Txt(s, 167, r.szProgress) && Txt(s, 168, r.szDownloadRate) &&
           Txt(s, 169, r.szUploadRate) && Txt(s, 170, r.szSeedPeer) &&
           Txt(s, 171, r.szTimeLeft) && Txt(s, 172, r.szShareRate) && Txt(s, 173, r.szDht);
}

template <class S> bool EmitPause(S& s, uint32_t key, const tagTaskInfo_Pause& r)
{
    return U32(s, key, r.nId) && Txt(s, 174, r.szName) && Txt(s, 175, r.szSize) &&
           Txt(s, 176, r.szProgress) && Txt(s, 177, r.szDownloadTotal) &&
           Txt(s, 178, r.szUploadTotal) && Txt(s, 179, r.szShareTime) &&
           Txt(s, 180, r.szStartTime) && Txt(s, 181, r.szDht);
}

template <class S> bool EmitFinish(S& s, uint32_t key, const tagTaskInfo_Finish& r)
{
    return U32(s, key, r.nId) && Txt(s, 182, r.szName) && Txt(s, 183, r.szSize) &&
           Txt(s, 184, r.szFinishTime) && Txt(s, 185, r.szDownloadTotal) &&
           Txt(s, 186, r.szUploadTotal) && Txt(s, 187, r.szShareTime) &&
           Txt(s, 188, r.szStartTime);
}

template <class S> bool EmitHttp(S& s, uint32_t key, const tagHttpTaskInfo& r)
{
    // Tag 87, the move folder here, is also the tag of a BT task's move folder in EmitBT.
    return U32(s, key, r.ID) && Txt(s, 76, r.Name) && I32(s, 77, r.Status) &&
           U64(s, 78, r.Size) && I32(s, 79, r.Progress) && U64(s, 80, r.Downloaded) &&
           I32(s, 81, r.DL_Rate) && Txt(s, 82, r.Start_Time) && Txt(s, 83, r.Finish_Time) &&
           Txt(s, 84, r.Time_Left) && U8(s, 85, r.Is_Paused) && I32(s, 86, r.Type) &&
           Txt(s, 87, r.Move_Folder);
}

template <class S> bool EmitBT(S& s, uint32_t key, const tagBTTaskInfo& r)
{
    const tagBTTaskDetail& d = r.Detail;
    // The task's own fields come first (tags 32-53 and 189-191, 190, 87). Then the detail texts
    // follow under tags 54-67.
    return U32(s, key, r.ID) && U32(s, 32, r.nIndex) && Txt(s, 33, r.Name) &&
           Txt(s, 34, r.Current_Tracker) && I32(s, 35, r.Status) && U64(s, 36, r.Size) &&
           U64(s, 37, r.Total_Wanted_Done) && U64(s, 38, r.Total_Wanted) &&
           I32(s, 39, r.Progress) && U64(s, 40, r.All_Time_Download) &&
           U64(s, 41, r.All_Time_Upload) && I32(s, 42, r.DL_Rate) && I32(s, 43, r.UL_Rate) &&
           I32(s, 44, r.Seed) && I32(s, 45, r.Peer) && I32(s, 46, r.Announce_Interval) &&
           Txt(s, 47, r.Start_Time) && Txt(s, 48, r.Finish_Time) && F32(s, 49, r.Rating) &&
           Txt(s, 50, r.Time_Left) && U8(s, 51, r.Is_Paused) && I32(s, 52, r.Label) &&
           I32(s, 53, r.nFileCount) && I32(s, 189, r.queuePosition) && I32(s, 191, r.type) &&
           Txt(s, 190, r.user) && Txt(s, 87, r.moveFolder) &&
           Txt(s, 54, d.Creation_Date) && Txt(s, 55, d.Name) && Txt(s, 56, d.Comment) &&
           Txt(s, 57, d.Creator) && Txt(s, 58, d.Piece_Length) && Txt(s, 59, d.Num_Pieces) &&
           Txt(s, 60, d.Infohash) && Txt(s, 61, d.Trackers) && Txt(s, 62, d.Error) &&
           Txt(s, 63, d.Next_Announce) && Txt(s, 64, d.Active_Time) &&
           Txt(s, 65, d.Seeding_Time) && Txt(s, 66, d.movefilefolder) &&
           Txt(s, 67, d.dl_folder);
}

template <class S> bool EmitFile(S& s, uint32_t key, const tagFileInfo& f)
{
    return U32(s, key, f.Index) && U8(s, 68, f.Checked) && Txt(s, 69, f.Path);
}

template <class S> bool EmitRSSTitle(S& s, uint32_t key, const tagRSSUser_Title& r)
{
    // The record holds at most kRSSMaxItems items whatever nItemCount claims; announce only the
    // items that follow, so a reader never waits for items that are not there.
    uint32_t items = r.FilledItemCount();
    if (!Txt(s, key, r.User_Title) || !Txt(s, 70, r.URL) || !Txt(s, 71, r.Keyword) ||
        !U32(s, 72, items))
        return false;
    // Each feed item's id goes under SRI_RSS_ITEM plus its index within this title, so the item
    // keys restart at that base for every title.
    for (uint32_t j = 0; j < items; ++j) {
        const tagRSSFeedItem& it = r.Items[j];
        if (!U32(s, SRI_RSS_ITEM + j, it.ID) || !Txt(s, 73, it.Title) ||
            !Txt(s, 74, it.Enclosure_URL) || !U32(s, 75, it.Downloaded))
            return false;
    }
    return true;
}

// ----- lists

// The count field, then every item; an item the list cannot give means the list is not whole.
template <class S, class Get, class Emit>
bool EmitList(S& s, uint32_t countTag, uint32_t base, int count, Get&& get, Emit&& emit)
{
    // A negative count is announced as zero items.
    if (count < 0)
        count = 0;
    if (!U32(s, countTag, static_cast<uint32_t>(count)))
        return false;
    for (int i = 0; i < count; ++i) {
        const auto* record = get(i);
        // Emission stops at the first missing record or refused field. With a WriteSink, the
        // fields already written stay in the buffer and the caller gets false.
        if (!record || !emit(s, base + static_cast<uint32_t>(i), *record))
            return false;
    }
    return true;
}

template <class S>
bool EmitBTList(S& s, const server::CTaskInfoArray& tasks, int type, uint32_t countTag,
                uint32_t base)
{
    // The BT sublists differ only in the list type passed to the task array and in their count tag
    // and key base.
    return EmitList(
        s, countTag, base, tasks.GetBTCount(type),
        [&](int i) { return tasks.GetBTTask(i, type); },
        [](S& sink, uint32_t key, const tagBTTaskInfo& r) { return EmitBT(sink, key, r); });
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
    auto map = MapFileLists<server::CTaskInfoArray, server::CBTFileInfoArray>(tasks);
    int count = tasks.GetBTCount(BT_LIST_ALL);
    for (int i = 0; i < count; ++i) {
        tagBTTaskInfo* record = tasks.GetBTTask(i, BT_LIST_ALL);
        if (!record)
            continue;
        auto found = map.find(record->ID);
        // A task without a file list gets a file count of 0, so EmitBTAllList writes no files
        // after it.
        if (found == map.end()) {
            record->nFileCount = 0;
            continue;
        }
        record->nFileCount = found->second->GetSize();
        // The detail block is copied byte for byte from the file list over the record's own.
        std::memcpy(&record->Detail, &found->second->m_Detail, sizeof(record->Detail));
        // Erasing the entry is what sends a later task with the same id into the no-list branch
        // above.
        map.erase(found);
    }
}

// The all list: each task followed by its files, k counting from 0 for every task.
template <class S> bool EmitBTAllList(S& s, const server::CTaskInfoArray& tasks)
{
    auto map = MapFileLists<const server::CTaskInfoArray, const server::CBTFileInfoArray>(tasks);
    int count = tasks.GetBTCount(BT_LIST_ALL);
    if (!U32(s, SRT_BT_ALL_COUNT, static_cast<uint32_t>(count)))
        return false;
    for (int i = 0; i < count; ++i) {
        const tagBTTaskInfo* record = tasks.GetBTTask(i, BT_LIST_ALL);
        if (!record || !EmitBT(s, SRI_BT_ALL + static_cast<uint32_t>(i), *record))
            return false;
        auto found = map.find(record->ID);
        if (found == map.end())
            continue;
        // Files are written up to nFileCount, which SyncAllListFiles set from the list's size
        // during sizing. A file the list cannot give is skipped rather than failing the record.
        for (int32_t k = 0; k < record->nFileCount; ++k) {
            const tagFileInfo* file = found->second->GetAt(k);
            if (file && !EmitFile(s, SRI_BT_FILE + static_cast<uint32_t>(k), *file))
                return false;
        }
        // This is the same erase as in SyncAllListFiles, so files pair with tasks exactly as they
        // did when sized.
        map.erase(found);
    }
    return true;
}

// ----- the node

enum class Form { HeadOnly, V1, V2, V3 };

// Example: "1.0" gives V1 and "3.0" gives V3. An empty string or "2.1" gives HeadOnly, and that
// record carries only its head.
Form FormOf(const wxString& version)
{
    if (version == "0.0" || version == "0.5" || version == "1.0")
        return Form::V1;
    if (version == "2.0")
        return Form::V2;
    if (version == "3.0")
        return Form::V3;
    return Form::HeadOnly;
}

// The node's texts, taken once under the node lock.
struct HeadTexts {
    std::u16string name, host, user, password, version, share;
    Form form = Form::HeadOnly;
};

// Every caller in this file takes m_csNode first, so the texts and the form come from one state of
// the node.
HeadTexts TakeHead(const CSvrNodeBase& node)
{
    HeadTexts h;
    h.name = trevlo::ToUtf16(node.m_strServerName);
    h.host = trevlo::ToUtf16(node.m_strHost);
    h.user = trevlo::ToUtf16(node.m_strUser);
    h.password = trevlo::ToUtf16(node.m_strPassword);
    h.version = trevlo::ToUtf16(node.m_strVersion);
    h.share = trevlo::ToUtf16(node.m_strShareFolder);
    h.form = FormOf(node.m_strVersion);
    return h;
}

// A negative value wraps; for example, -1 becomes 0xFFFFFFFF.
uint32_t AsU32(int value) { return static_cast<uint32_t>(value); }

template <class S> bool EmitV1Body(S& s, const CSvrNodeBase& node)
{
    const server::CTaskInfoArray& t = node.m_TaskInfoArray;
    // The V1 body holds the run, pause and finish lists, each with its count, and then the V1
    // settings block.
    return EmitList(
               s, SRT_RUN_COUNT, SRI_RUN, t.GetRunCount(), [&](int i) { return t.GetRunTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Run& r) { return EmitRun(k, key, r); }) &&
           EmitList(
               s, SRT_PAUSE_COUNT, SRI_PAUSE, t.GetPauseCount(),
               [&](int i) { return t.GetPauseTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Pause& r) { return EmitPause(k, key, r); }) &&
           EmitList(
               s, SRT_FINISH_COUNT, SRI_FINISH, t.GetFinishCount(),
               [&](int i) { return t.GetFinishTask(i); },
               [](S& k, uint32_t key, const tagTaskInfo_Finish& r) {
                   return EmitFinish(k, key, r);
               }) &&
           Blk(s, SRT_V1_BLOCK, node.m_Configuration.V1Setting);
}

template <class S> bool EmitV2Body(S& s, const CSvrNodeBase& node, bool v3)
{
    const server::CTaskInfoArray& t = node.m_TaskInfoArray;
    const server::CRSSInfoArray& feeds = node.m_RSSInfoArray;
    const ConfigurationXml& c = node.m_Configuration;
    // The V2 order is: HTTP list, the BT all list with its files, four BT sublists, the global
    // block (V3Global for a V3 node), the BT and HTTP blocks, and the RSS titles.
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
            s, SRT_RSS_COUNT, SRI_RSS_TITLE, feeds.GetCount(), [&](int i) { return feeds.GetAt(i); },
            [](S& k, uint32_t key, const tagRSSUser_Title& r) { return EmitRSSTitle(k, key, r); });
    // A V2 record, or one already refused, ends here.
    if (!ok || !v3)
        return ok;
    // V3 appends the FTP, RSS and add-on blocks and the pause-all time. Last comes the paused BT
    // list, under the count tag and key base that V1 uses for its pause list.
    return Blk(s, SRT_V3_FTP_BLOCK, c.V3Ftp) && Blk(s, SRT_V3_RSS_GROUP, c.V3Rss) &&
           Blk(s, SRT_V3_ADDON_GROUP, c.V3Addon) && I32(s, SRT_PAUSE_ALL_TIME, t.pauseAllTime) &&
           EmitBTList(s, t, BT_LIST_PAUSED, SRT_PAUSE_COUNT, SRI_PAUSE);
}

template <class S> bool EmitRecord(S& s, const CSvrNodeBase& node, const HeadTexts& h, Form form)
{
    // The full head adds the secure flag, user and password to the fields the short head sends.
    bool head = Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) &&
                U32(s, SRT_PORT, AsU32(node.m_nPort.load())) &&
                U32(s, SRT_SECURE, AsU32(node.m_bSecure.load())) &&
                U32(s, SRT_STATE, AsU32(node.m_nState.load())) && Txt(s, SRT_USER, h.user) &&
                Txt(s, SRT_PASSWORD, h.password) && Txt(s, SRT_VERSION, h.version) &&
                Txt(s, SRT_SHARE_FOLDER, h.share);
    if (!head)
        return false;
    switch (form) {
    case Form::V1: return EmitV1Body(s, node);
    case Form::V2: return EmitV2Body(s, node, false);
    case Form::V3: return EmitV2Body(s, node, true);
    case Form::HeadOnly: break;
    }
    return true;
}

template <class S>
bool EmitShortRecord(S& s, const CSvrNodeBase& node, const HeadTexts& h, Form form)
{
    // The short head leaves out the secure flag, the user and the password.
    bool head = Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) &&
                U32(s, SRT_PORT, AsU32(node.m_nPort.load())) &&
                U32(s, SRT_STATE, AsU32(node.m_nState.load())) &&
                Txt(s, SRT_VERSION, h.version) && Txt(s, SRT_SHARE_FOLDER, h.share);
    if (!head)
        return false;
    switch (form) {
    case Form::V1: return Blk(s, SRT_V1_BLOCK, node.m_Configuration.V1Setting);
    case Form::V2:
    case Form::V3:
        // For V2 and V3, the short record sends only the HTTP task count, no tasks, followed by
        // the HTTP settings block.
        return U32(s, SRT_HTTP_COUNT, AsU32(node.m_TaskInfoArray.GetHttpCount())) &&
               Blk(s, SRT_HTTP_BLOCK, node.m_Configuration.V2Http);
    case Form::HeadOnly: break;
    }
    return true;
}

// Writes a record into [buffer, buffer + size) and zeroes what follows its last field.
template <class Emit> int WriteInto(uint8_t* buffer, uint64_t size, Emit&& emit)
{
    // A null buffer, or a size that does not fit size_t, writes nothing and returns 0.
    if (!buffer || size > SIZE_MAX)
        return 0;
    uint8_t* pos = buffer;
    size_t remaining = static_cast<size_t>(size);
    WriteSink sink(pos, remaining);
    bool ok = emit(sink);
    // Whatever the emitter left unused is zeroed, even after a refused field. For a V2 node that
    // is the 12 surplus bytes; for a head-only node sized as V1, it is all the room of the body.
    std::memset(pos, 0, remaining);
    return ok ? 1 : 0;
}

// A record's value must fit in one argument of a message.
constexpr uint64_t kMaxRecordSize = UINT32_MAX - kIpcHeaderSize - 3 * kIpcArgHeadSize - 8;

// Holds one node's written record until it goes into the reply. BuildRecord refuses more than
// kMaxRecordSize, so its size fits 32 bits.
struct RecordBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

// Sizes and writes one node's record in a single hold of its lock, so the two always agree.
template <class SizeFn, class WriteFn>
bool BuildRecord(CSvrNodeBase& node, RecordBuffer& out, SizeFn&& sizeOf, WriteFn&& write)
{
    std::lock_guard lock(node.m_csNode);
    uint64_t size = sizeOf(node);
    // A record that is empty or too large fails the whole reply.
    if (size == 0 || size > kMaxRecordSize)
        return false;
    // With nothrow new, a failed allocation shows as a null buffer and returns false instead of
    // throwing.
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
    // Record keys are IPCKEY_SERVER_RECORD + i, so more nodes than the room above that base would
    // wrap the key.
    if (nodes.size() > UINT32_MAX - IPCKEY_SERVER_RECORD)
        return false;
    try {
        std::vector<RecordBuffer> records(nodes.size());
        // The starting total covers the message header plus the two integer arguments, the count
        // and the result.
        uint64_t total = kIpcHeaderSize + 2 * uint64_t(IpcIntArgSize());
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i] || !BuildRecord(*nodes[i], records[i], sizeOf, write))
                return false;
            // Each record adds its argument header and its bytes. The sum is checked after every
            // node, so it never passes the message's 32-bit size before ReserveReply gets it.
            total += kIpcArgHeadSize + uint64_t(records[i].size);
            if (total > UINT32_MAX)
                return false;
        }
        // The reply is reserved for the exact total before anything is added, and the node count
        // goes under key 1.
        if (!ReserveReply(reply, static_cast<uint32_t>(total)) || !reply.Begin(vendorKey) ||
            !reply.SetCommand(command) ||
            !reply.AddParamUInt(kServerCountKey, static_cast<uint32_t>(nodes.size())))
            return false;
        for (size_t i = 0; i < records.size(); ++i) {
            uint32_t key = IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i);
            if (!reply.AddParam(key, records[i].size, records[i].bytes.get()))
                return false;
            // Each record's buffer is freed once it is in the reply, so the records' memory
            // shrinks as the reply grows.
            records[i].bytes.reset();
        }
        return reply.AddParamUInt(IPCKEY_RESULT, IPCRESULT_SUCCESS);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Item writer and size function over one emitter.
template <class Emit>
int WriteItem(size_t& remaining, uint8_t*& pos, Emit&& emit)
{
    // A null position writes nothing and returns 0. Otherwise pos and remaining move only by the
    // fields that fit.
    if (!pos)
        return 0;
    WriteSink sink(pos, remaining);
    return emit(sink) ? 1 : 0;
}

// Emit's result is ignored, since SizeSink never refuses a field.
template <class Emit> uint64_t ItemSize(Emit&& emit)
{
    SizeSink sink;
    emit(sink);
    return sink.Size();
}

} // namespace

// ----- item writers

int WriteBTTaskFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                      const tagBTTaskInfo& record)
{
    // Writes one BT task at pos with its id under itemKey and moves pos and remaining past it. It
    // returns 1 when every field fit and 0 otherwise, leaving the fields that did fit written.
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitBT(s, itemKey, record); });
}

int WriteBTFileFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos, const tagFileInfo& file)
{
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitFile(s, itemKey, file); });
}

int WriteHttpTaskFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                        const tagHttpTaskInfo& record)
{
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitHttp(s, itemKey, record); });
}

int WriteRunTaskFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                       const tagTaskInfo_Run& record)
{
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitRun(s, itemKey, record); });
}

int WritePauseTaskFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                         const tagTaskInfo_Pause& record)
{
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitPause(s, itemKey, record); });
}

int WriteFinishTaskFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                          const tagTaskInfo_Finish& record)
{
    return WriteItem(remaining, pos,
                     [&](WriteSink& s) { return EmitFinish(s, itemKey, record); });
}

int WriteRSSTitleFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                        const tagRSSUser_Title& record)
{
    return WriteItem(remaining, pos,
                     [&](WriteSink& s) { return EmitRSSTitle(s, itemKey, record); });
}

// Sizes do not depend on the item key.
uint64_t GetBTTaskFieldsSize(const tagBTTaskInfo& record)
{
    return ItemSize([&](SizeSink& s) { return EmitBT(s, 0, record); });
}

uint64_t GetBTFileFieldsSize(const tagFileInfo& file)
{
    return ItemSize([&](SizeSink& s) { return EmitFile(s, 0, file); });
}

uint64_t GetHttpTaskFieldsSize(const tagHttpTaskInfo& record)
{
    return ItemSize([&](SizeSink& s) { return EmitHttp(s, 0, record); });
}

uint64_t GetRunTaskFieldsSize(const tagTaskInfo_Run& record)
{
    return ItemSize([&](SizeSink& s) { return EmitRun(s, 0, record); });
}

uint64_t GetPauseTaskFieldsSize(const tagTaskInfo_Pause& record)
{
    return ItemSize([&](SizeSink& s) { return EmitPause(s, 0, record); });
}

uint64_t GetFinishTaskFieldsSize(const tagTaskInfo_Finish& record)
{
    return ItemSize([&](SizeSink& s) { return EmitFinish(s, 0, record); });
}

uint64_t GetRSSTitleFieldsSize(const tagRSSUser_Title& record)
{
    return ItemSize([&](SizeSink& s) { return EmitRSSTitle(s, 0, record); });
}

// ----- the full record

uint64_t GetRecordSize(CSvrNodeBase& node)
{
    // For V2 and V3, the file counts and detail texts are synced only here, while sizing.
    // WriteRecord writes what this pass left in the records.
    std::lock_guard lock(node.m_csNode);
    HeadTexts head = TakeHead(node);
    if (head.form == Form::V2 || head.form == Form::V3)
        SyncAllListFiles(node.m_TaskInfoArray);
    // A node whose generation is not known yet is sized as the smallest generation would be.
    Form sizedAs = head.form == Form::HeadOnly ? Form::V1 : head.form;
    SizeSink sink;
    EmitRecord(sink, node, head, sizedAs);
    // Example: a V2 node whose fields take 5000 bytes is announced as 5012, and WriteInto zeroes
    // the last 12.
    return sink.Size() + (head.form == Form::V2 ? kV2SizeSurplus : 0);
}

int WriteRecord(const CSvrNodeBase& node, uint8_t* buffer, uint64_t size)
{
    std::lock_guard lock(node.m_csNode);
    HeadTexts head = TakeHead(node);
    // The write uses head.form, not the form it was sized as. A head-only node's buffer therefore
    // holds just its head, and the rest of its V1-sized room is zeroes.
    return WriteInto(buffer, size, [&](WriteSink& s) { return EmitRecord(s, node, head, head.form); });
}

// ----- the short record

uint64_t GetShortRecordSize(const CSvrNodeBase& node)
{
    std::lock_guard lock(node.m_csNode);
    HeadTexts head = TakeHead(node);
    // As with the full record, a node of unknown generation gets room for a V1 short record.
    Form sizedAs = head.form == Form::HeadOnly ? Form::V1 : head.form;
    SizeSink sink;
    EmitShortRecord(sink, node, head, sizedAs);
    return sink.Size();
}

int WriteShortRecord(const CSvrNodeBase& node, uint64_t size, uint8_t* buffer)
{
    std::lock_guard lock(node.m_csNode);
    HeadTexts head = TakeHead(node);
    return WriteInto(buffer, size,
                     [&](WriteSink& s) { return EmitShortRecord(s, node, head, head.form); });
}

int AddShortRecord(const CSvrNodeBase& node, CIPCCmd& reply, uint32_t key)
{
    std::lock_guard lock(node.m_csNode);
    // The size and the write both run while this lock is held, so both see the same node.
    uint64_t size = GetShortRecordSize(node);
    if (size == 0 || size > kMaxRecordSize)
        return 0;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes || WriteShortRecord(node, size, bytes.get()) != 1)
        return 0;
    // The kMaxRecordSize check above keeps the 32-bit size cast lossless. The result is 1 only
    // when the reply took the record.
    return reply.AddParam(key, static_cast<uint32_t>(size), bytes.get()) ? 1 : 0;
}

// ----- the server-list replies

bool WriteServerListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                          const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    // The full server list, one full record per node, each with its head and the body of its
    // generation.
    return WriteListReply(
        reply, vendorKey, command, nodes, [](CSvrNodeBase& n) { return GetRecordSize(n); },
        [](CSvrNodeBase& n, uint8_t* b, uint64_t size) { return WriteRecord(n, b, size); });
}

bool WriteShortServerListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                               const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    // The short server list uses the same framing and keys, with short records.
    return WriteListReply(
        reply, vendorKey, command, nodes, [](CSvrNodeBase& n) { return GetShortRecordSize(n); },
        [](CSvrNodeBase& n, uint8_t* b, uint64_t size) { return WriteShortRecord(n, size, b); });
}
