#include "Common/ServerStateDecoder.h"

#include "Common/ContentDigest.h"
#include "Common/IpcCommands.h"
#include "Common/RawWords.h"
#include "Common/ServerRecordFields.h"
#include "Common/ServerRecordTags.h"
#include "platform/Utf16.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kFieldHeadSize = 8;
// Key 1 of the list replies: how many records follow.
constexpr uint32_t kServerCountKey = 1;

// The fewest bytes an item can take: every field head, and a non-empty value for each text
// (integers and blocks may be shorter than their width, down to nothing). A count is believed
// only when that many items could fit in what is left of the record.
struct MinBytesCounter {
    uint64_t* bytes;
    template <class T>
    requires std::is_arithmetic_v<T>
    constexpr bool operator()(uint32_t, const T&) const
    {
        *bytes += kFieldHeadSize;
        return true;
    }
    template <size_t N> constexpr bool operator()(uint32_t, const char16_t (&)[N]) const
    {
        *bytes += kFieldHeadSize + 1;
        return true;
    }
};

template <class Record, class Walk> constexpr uint64_t MinItemBytes(Walk walk)
{
    uint64_t bytes = 0;
    Record record{};
    walk(MinBytesCounter{&bytes}, 0, record);
    return bytes;
}

constexpr uint64_t kMinRunItem = MinItemBytes<tagTaskInfo_Run>(RunTaskFields);
constexpr uint64_t kMinPauseItem = MinItemBytes<tagTaskInfo_Pause>(PauseTaskFields);
constexpr uint64_t kMinFinishItem = MinItemBytes<tagTaskInfo_Finish>(FinishTaskFields);
constexpr uint64_t kMinHttpItem = MinItemBytes<tagHttpTaskInfo>(HttpTaskFields);
constexpr uint64_t kMinBTItem = MinItemBytes<tagBTTaskInfo>(BTTaskFields);
constexpr uint64_t kMinFileItem = MinItemBytes<tagFileInfo>(BTFileFields);
constexpr uint64_t kMinRSSFeedItem = MinItemBytes<tagRSSFeedItem>(RSSItemFields);
// The title's fields and its item count.
constexpr uint64_t kMinRSSTitleItem = 3 * (kFieldHeadSize + 1) + kFieldHeadSize;
static_assert(kMinRunItem == 11 * kFieldHeadSize + 10 && kMinBTItem == 41 * kFieldHeadSize + 21 &&
              kMinHttpItem == 13 * kFieldHeadSize + 5 && kMinFileItem == 3 * kFieldHeadSize + 1);

using trevlo::Load32;

// The read position inside one record.
class FieldReader {
public:
    FieldReader(const uint8_t*& pos, uint32_t& remaining) : m_pos(pos), m_remaining(remaining) {}

    // The next entry, which must carry the tag and lie wholly inside the record.
    bool Next(uint32_t tag, const uint8_t*& value, uint32_t& length)
    {
        if (!m_pos || m_remaining < kFieldHeadSize)
            return false;
        uint32_t t = Load32(m_pos);
        uint32_t len = Load32(m_pos + 4);
        if (t != tag || len > m_remaining - kFieldHeadSize)
            return false;
        value = m_pos + kFieldHeadSize;
        length = len;
        m_pos += kFieldHeadSize + len;
        m_remaining -= kFieldHeadSize + len;
        return true;
    }

    // At most the field's width; a shorter value fills the low bytes and the rest is zero.
    template <class T> bool Int(uint32_t tag, T& field)
    {
        static_assert(std::is_arithmetic_v<T>);
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!Next(tag, value, length) || length > sizeof(T))
            return false;
        uint8_t bytes[sizeof(T)] = {};
        std::memcpy(bytes, value, length);
        std::memcpy(&field, bytes, sizeof(T));
        return true;
    }

    // At least one byte and no wider than the field; cut at its first zero unit. A value that
    // fills the field without a terminator is refused: record texts are always terminated.
    // A field holds its text and zeros after it (as every writer of these records leaves it),
    // so only the units the old or the new text used are written: a poll that re-reads
    // thousands of records does not rewrite every field whole.
    template <size_t N> bool Text(uint32_t tag, char16_t (&field)[N])
    {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!Next(tag, value, length) || length == 0 || length > N * sizeof(char16_t))
            return false;
        const size_t whole = length / 2;
        size_t used = 0;
        char16_t unit = 0;
        for (; used < whole; ++used) {
            std::memcpy(&unit, value + 2 * used, 2);
            if (unit == 0)
                break;
        }
        // An odd last byte is the low half of one more unit.
        const bool oddUnit = used == whole && (length & 1) && value[length - 1] != 0;
        const size_t total = used + (oddUnit ? 1 : 0);
        if (total >= N)
            return false;
        const size_t oldUsed = trevlo::Utf16FieldLength(field, N);
        std::memcpy(field, value, used * sizeof(char16_t));
        if (oddUnit)
            field[used] = value[length - 1];
        // Units from the old text's end on are zero already; a page of a fresh record that no
        // text reaches is not even written.
        if (oldUsed > total)
            std::memset(field + total, 0, (oldUsed - total) * sizeof(char16_t));
        return true;
    }

    // A head text: any non-empty value, cut at its first zero unit.
    bool String(uint32_t tag, wxString& text, bool emptyKeeps = false)
    {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!Next(tag, value, length))
            return false;
        if (length == 0)
            return emptyKeeps;
        text = trevlo::FromUtf16Bytes(value, length);
        return true;
    }

    // At most the block's size, copied to its start; the rest of the block is zeroed.
    bool Block(uint32_t tag, uint8_t* block, uint32_t size)
    {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!Next(tag, value, length) || length > size)
            return false;
        std::memset(block, 0, size);
        std::memcpy(block, value, length);
        return true;
    }

    // A list count, believed only when that many items of at least minItem bytes could follow.
    bool Count(uint32_t tag, uint32_t& counter, uint64_t minItem, int& count)
    {
        if (!Int(tag, counter))
            return false;
        if (counter > INT_MAX || uint64_t(counter) * minItem > m_remaining)
            return false;
        count = static_cast<int>(counter);
        return true;
    }

    uint32_t Remaining() const { return m_remaining; }

private:
    const uint8_t*& m_pos;
    uint32_t& m_remaining;
};

// One field of the shared table read into its member.
struct GetField {
    FieldReader& r;
    template <class T>
    requires std::is_arithmetic_v<T>
    bool operator()(uint32_t tag, T& value) const { return r.Int(tag, value); }
    template <size_t N> bool operator()(uint32_t tag, char16_t (&text)[N]) const
    {
        return r.Text(tag, text);
    }
};

// ----- items that did not change

// Walks past one field of the shared table: numbers are read into a scratch record (the all
// list needs a task's file count to find its end), texts are only stepped over.
struct SkipField {
    FieldReader& r;
    template <class T>
    requires std::is_arithmetic_v<T>
    bool operator()(uint32_t tag, T& value) const { return r.Int(tag, value); }
    template <size_t N> bool operator()(uint32_t tag, char16_t (&)[N]) const
    {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        return r.Next(tag, value, length);
    }
};

// What one record's reading keeps for the next (CTaskInfoArray::DecodedRecord): a digest of each
// item of the HTTP and BitTorrent lists. Items of the next record whose bytes give the digest of
// the same item of the record these lists were last read from are stepped over, since the records
// already hold what they say.
class ItemMemory {
public:
    explicit ItemMemory(CTaskInfoArray& tasks)
        : m_kept(tasks.DecoderMemory()), m_wasValid(m_kept.valid), m_keptDigest(m_kept.digest)
    {
        // Records the lists gave up when they last shared are freed on the thread that reads,
        // before this reading needs memory for the records that changed.
        tasks.DropReleasedRecords();
    }

    static constexpr int kHttp = 0;
    static int BTList(int category) { return 1 + category; }

    // Item i of the list starts at pos. When the lists hold a reading of item i, walks past the
    // item and notes its digest; when that is the reading's digest, moves pos and remaining past
    // the item and gives true.
    template <class Walk>
    bool Unchanged(int list, int i, const uint8_t*& pos, uint32_t& remaining, Walk&& walk)
    {
        const std::vector<uint64_t>& kept = m_kept.items[list];
        if (!m_wasValid || static_cast<size_t>(i) >= kept.size())
            return Changed();
        const uint8_t* end = pos;
        uint32_t left = remaining;
        if (!walk(end, left))
            return Changed();
        const uint64_t digest = ItemDigest(pos, end);
        m_fresh[list].push_back(digest);
        if (digest != kept[static_cast<size_t>(i)])
            return Changed();
        pos = end;
        remaining = left;
        return true;
    }
    // Item i of the list was read from start to end (its digest is noted unless the walk noted
    // it already).
    void Read(int list, int i, const uint8_t* start, const uint8_t* end)
    {
        if (m_fresh[list].size() == static_cast<size_t>(i))
            m_fresh[list].push_back(ItemDigest(start, end));
    }

    // A scratch record for the walks.
    tagBTTaskInfo& Scratch() { return *m_scratch; }

    // Reads a task item through the scratch record into the task's compact form. The scratch
    // holds each text followed by zeros, as the field reader leaves it, so every item read into
    // it leaves it whole.
    bool ReadTask(uint32_t key, const uint8_t*& pos, uint32_t& remaining, CompactBTTask& task)
    {
        if (!ReadBTTaskInfo(key, pos, remaining, *m_scratch))
            return false;
        try {
            task.Assign(*m_scratch);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Reads an item of a category list into the task at its index. A task the all list holds
    // with the same contents is held once: the category list takes the all list's record, and
    // the thousands of tasks a NAS lists in two lists each cost one record, not two.
    bool ReadCategoryTask(uint32_t key, const uint8_t*& pos, uint32_t& remaining,
                          CTaskInfoArray& tasks, int category, int index)
    {
        CompactBTTask* task = tasks.EditBTTask(index, category);
        if (!task || !ReadTask(key, pos, remaining, *task))
            return false;
        const int all = AllListIndexOf(tasks, task->ID);
        const CTaskInfoArray& read = tasks;
        const CompactBTTask* same = all >= 0 ? read.GetBTTask(all, BT_LIST_ALL) : nullptr;
        if (same && *same == *task)
            tasks.ShareBTTaskOfAllList(index, category, all);
        return true;
    }

    // After the record was read whole: keeps its items' digests for the next one.
    void Keep()
    {
        bool same = m_wasValid && m_allUnchanged;
        for (int l = 0; l < CTaskInfoArray::kDecodedLists && same; ++l)
            same = m_fresh[l].size() == m_kept.items[l].size();
        if (same) {
            m_kept.digest = m_keptDigest;
        } else {
            for (int l = 0; l < CTaskInfoArray::kDecodedLists; ++l)
                m_kept.items[l].swap(m_fresh[l]);
            m_kept.digest = ListsDigest();
        }
        m_kept.valid = true;
    }

private:
    bool Changed()
    {
        m_allUnchanged = false;
        return false;
    }
    // The item's bytes after its first tag, the item's key: that only tells the item's place.
    static uint64_t ItemDigest(const uint8_t* start, const uint8_t* end)
    {
        CContentDigest digest(0x6974656Du);
        const size_t length = static_cast<size_t>(end - start);
        if (length > 4)
            digest.Add(start + 4, length - 4);
        return digest.Value();
    }
    // The all list's index of the task with this id; -1 when it lists none. The lists are read
    // after the all list, which does not change while they are.
    int AllListIndexOf(const CTaskInfoArray& tasks, uint32_t id)
    {
        if (!m_allIndexed) {
            m_allIndexed = true;
            const int count = tasks.GetBTTaskCount(BT_LIST_ALL);
            try {
                m_allById.reserve(static_cast<size_t>(count));
                for (int j = 0; j < count; ++j)
                    if (const CompactBTTask* task = tasks.GetBTTask(j, BT_LIST_ALL))
                        m_allById.try_emplace(task->ID, j);
            } catch (const std::bad_alloc&) {
                m_allById.clear(); // nothing is shared this time
            }
        }
        const auto it = m_allById.find(id);
        return it == m_allById.end() ? -1 : it->second;
    }

    // A digest of the kept lists' items alone, so that two records whose task lists are the same
    // have the same digest whatever else in them differs.
    uint64_t ListsDigest() const
    {
        CContentDigest digest(CTaskInfoArray::kDecodedLists);
        for (int l = 0; l < CTaskInfoArray::kDecodedLists; ++l) {
            const std::vector<uint64_t>& items = m_kept.items[l];
            const uint64_t count = items.size();
            digest.Add(&count, sizeof count);
            if (!items.empty())
                digest.Add(items.data(), items.size() * sizeof(uint64_t));
        }
        return digest.Value();
    }

    CTaskInfoArray::DecodedRecord& m_kept;
    const bool m_wasValid;
    const uint64_t m_keptDigest;
    bool m_allUnchanged = true;
    std::vector<uint64_t> m_fresh[CTaskInfoArray::kDecodedLists];
    std::unique_ptr<tagBTTaskInfo> m_scratch = std::make_unique<tagBTTaskInfo>();
    bool m_allIndexed = false;
    std::unordered_map<uint32_t, int> m_allById;
};

// The extent of one BitTorrent item (and of its files when withFiles).
bool WalkBTItem(ItemMemory& memory, uint32_t key, bool withFiles, const uint8_t*& pos,
                uint32_t& remaining)
{
    FieldReader r(pos, remaining);
    tagBTTaskInfo& task = memory.Scratch();
    if (!BTTaskFields(SkipField{r}, key, task))
        return false;
    if (!withFiles)
        return true;
    tagFileInfo file{};
    for (int32_t k = 0; k < task.nFileCount; ++k)
        if (!BTFileFields(SkipField{r}, SRI_BT_FILE + static_cast<uint32_t>(k), file))
            return false;
    return true;
}

bool WalkHttpItem(uint32_t key, const uint8_t*& pos, uint32_t& remaining)
{
    FieldReader r(pos, remaining);
    tagHttpTaskInfo http{};
    return HttpTaskFields(SkipField{r}, key, http);
}

// One list: its count, a resize, then every item read into the list's records; with a memory,
// items that did not change are stepped over.
template <class Resize, class Get, class ReadItem, class WalkItem>
bool ReadList(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, uint32_t countTag,
              uint32_t base, uint64_t minItem, uint32_t& counter, Resize&& resize, Get&& get,
              ReadItem&& readItem, ItemMemory* memory, int memoryList, WalkItem&& walk)
{
    int count = 0;
    if (!r.Count(countTag, counter, minItem, count) || !resize(count))
        return false;
    for (int i = 0; i < count; ++i) {
        const uint32_t key = base + static_cast<uint32_t>(i);
        if (memory && memory->Unchanged(
                          memoryList, i, pos, remaining,
                          [&](const uint8_t*& p, uint32_t& left) { return walk(key, p, left); }))
            continue;
        const uint8_t* start = pos;
        auto* record = get(i);
        if (!record || !readItem(key, pos, remaining, *record))
            return false;
        if (memory)
            memory->Read(memoryList, i, start, pos);
    }
    return true;
}

template <class Resize, class Get, class ReadItem>
bool ReadList(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, uint32_t countTag,
              uint32_t base, uint64_t minItem, uint32_t& counter, Resize&& resize, Get&& get,
              ReadItem&& readItem)
{
    return ReadList(r, pos, remaining, countTag, base, minItem, counter, resize, get, readItem,
                    nullptr, 0, [](uint32_t, const uint8_t*&, uint32_t&) { return false; });
}

bool ReadBTList(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, CTaskInfoArray& tasks,
                int category, uint32_t countTag, uint32_t base, uint32_t& counter,
                ItemMemory& memory)
{
    int index = 0;
    return ReadList(
        r, pos, remaining, countTag, base, kMinBTItem, counter,
        [&](int n) { return tasks.SetBTTaskCount(category, n) == 1; },
        [&](int i) {
            index = i;
            return &index;
        },
        [&](uint32_t key, const uint8_t*& p, uint32_t& left, int& at) {
            return memory.ReadCategoryTask(key, p, left, tasks, category, at);
        },
        &memory, ItemMemory::BTList(category),
        [&](uint32_t key, const uint8_t*& p, uint32_t& left) {
            return WalkBTItem(memory, key, false, p, left);
        });
}

// The all list: each task followed by its own files, numbered from 0 for every task.
bool ReadBTAllList(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, CServer& server,
                   ItemMemory& memory)
{
    CTaskInfoArray& tasks = server.m_TaskInfoArray;
    int count = 0;
    if (!r.Count(SRT_BT_ALL_COUNT, server.m_dwBTAllCount, kMinBTItem, count) ||
        tasks.SetBTTaskCount(BT_LIST_ALL, count) != 1 || tasks.SetBTFileListCount(count) != 1)
        return false;
    const int list = ItemMemory::BTList(BT_LIST_ALL);
    for (int j = 0; j < count; ++j) {
        const uint32_t key = SRI_BT_ALL + static_cast<uint32_t>(j);
        if (memory.Unchanged(list, j, pos, remaining, [&](const uint8_t*& p, uint32_t& left) {
                return WalkBTItem(memory, key, true, p, left);
            }))
            continue;
        const uint8_t* start = pos;
        CompactBTTask* task = tasks.EditBTTask(j, BT_LIST_ALL);
        CBTFileInfoArray* files = tasks.GetBTFileList(j);
        if (!task || !files ||
            !memory.ReadTask(SRI_BT_ALL + static_cast<uint32_t>(j), pos, remaining, *task))
            return false;
        files->m_nTaskId = static_cast<int>(task->ID);
        int fileCount = task->nFileCount;
        if (fileCount < 0 || uint64_t(fileCount) * kMinFileItem > remaining ||
            files->SetCount(fileCount) != 1)
            return false;
        for (int k = 0; k < fileCount; ++k) {
            tagFileInfo* file = files->GetAt(k);
            if (!file ||
                !ReadBTFileList(SRI_BT_FILE + static_cast<uint32_t>(k), pos, remaining, *file))
                return false;
        }
        memory.Read(list, j, start, pos);
    }
    return true;
}

// Steps shared by the 2.0 and 3.0 parts: the HTTP list, the five BT lists in the writer's order.
bool ReadV2Tasks(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, CServer& s,
                 ItemMemory& m)
{
    CTaskInfoArray& t = s.m_TaskInfoArray;
    return ReadList(
               r, pos, remaining, SRT_HTTP_COUNT, SRI_HTTP, kMinHttpItem, s.m_dwHttpCount,
               [&](int n) { return t.SetHttpCount(n) == 1; },
               [&](int i) { return t.GetHttpTask(i); }, ReadHttpTaskInfo, &m, ItemMemory::kHttp,
               WalkHttpItem) &&
           ReadBTAllList(r, pos, remaining, s, m) &&
           ReadBTList(r, pos, remaining, t, BT_LIST_INACTIVE, SRT_BT_INACTIVE_COUNT,
                      SRI_BT_INACTIVE, s.m_dwInactiveCount, m) &&
           ReadBTList(r, pos, remaining, t, BT_LIST_ACTIVE, SRT_BT_ACTIVE_COUNT, SRI_BT_ACTIVE,
                      s.m_dwActiveCount, m) &&
           ReadBTList(r, pos, remaining, t, BT_LIST_DOWNLOADING, SRT_BT_DOWNLOADING_COUNT,
                      SRI_BT_DOWNLOADING, s.m_dwDownloadingCount, m) &&
           ReadBTList(r, pos, remaining, t, BT_LIST_COMPLETED, SRT_BT_COMPLETED_COUNT,
                      SRI_BT_COMPLETED, s.m_dwCompletedCount, m);
}

// The server never keeps more feed titles than this, so a record announcing more is refused
// before anything is allocated.
constexpr int kMaxRSSTitles = 256;

bool ReadRSSTitles(FieldReader& r, const uint8_t*& pos, uint32_t& remaining, CServer& s)
{
    CTaskInfoArray& t = s.m_TaskInfoArray;
    return ReadList(
        r, pos, remaining, SRT_RSS_COUNT, SRI_RSS_TITLE, kMinRSSTitleItem, s.m_dwRSSCount,
        [&](int n) { return n <= kMaxRSSTitles && t.SetRSSUserTitleCount(n) == 1; },
        [&](int i) { return t.GetRSSUserTitle(i); }, ReadRSSUserTitle);
}

template <class ReadRecord>
int ReadList(const CIPCCmd& reply, CServerArray& servers, ReadRecord&& readRecord)
{
    uint32_t count = 0;
    if (!reply.GetParamUInt(kServerCountKey, count))
        return 0;
    // Every record takes at least an argument head.
    if (count > INT_MAX || uint64_t(count) * kIpcArgHeadSize > reply.GetArgBytes())
        return 0;
    if (servers.SetCount(static_cast<int>(count)) != 1)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = UINT32_MAX;
        const uint8_t* record = reply.FindParam(IPCKEY_SERVER_RECORD + i, length);
        if (!record)
            return 0;
        if (length == 0)
            continue;
        CServer* server = servers.GetAt(static_cast<int>(i));
        if (!server || readRecord(*server, record, length) != 1)
            return 0;
    }
    return 1;
}

} // namespace

// ----- item readers

int ReadRunTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining, tagTaskInfo_Run& t)
{
    FieldReader r(pos, remaining);
    return RunTaskFields(GetField{r}, itemKey, t);
}

int ReadPauseTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                      tagTaskInfo_Pause& t)
{
    FieldReader r(pos, remaining);
    return PauseTaskFields(GetField{r}, itemKey, t);
}

int ReadFinishTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                       tagTaskInfo_Finish& t)
{
    FieldReader r(pos, remaining);
    return FinishTaskFields(GetField{r}, itemKey, t);
}

int ReadBTTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining, tagBTTaskInfo& t)
{
    FieldReader r(pos, remaining);
    return BTTaskFields(GetField{r}, itemKey, t);
}

int ReadBTFileList(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining, tagFileInfo& f)
{
    FieldReader r(pos, remaining);
    return BTFileFields(GetField{r}, itemKey, f);
}

int ReadHttpTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining, tagHttpTaskInfo& t)
{
    FieldReader r(pos, remaining);
    return HttpTaskFields(GetField{r}, itemKey, t);
}

int ReadRSSUserTitle(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                     tagRSSUser_Title& t)
{
    FieldReader r(pos, remaining);
    if (!RSSTitleFields(GetField{r}, itemKey, t) || !r.Int(kRSSItemCountTag, t.nItemCount) ||
        uint64_t(t.nItemCount) * kMinRSSFeedItem > remaining)
        return 0;
    // Items past the record's slots are read into a scratch slot and dropped.
    tagRSSFeedItem spare;
    t.Items.Reserve(t.nItemCount);
    for (uint32_t j = 0; j < t.nItemCount; ++j) {
        tagRSSFeedItem& it = j < kRSSMaxItems ? t.Items[j] : spare;
        if (!RSSItemFields(GetField{r}, SRI_RSS_ITEM + j, it))
            return 0;
    }
    return 1;
}

// ----- the record

int CServer::ReadServerRecord(const void* start, uint32_t length)
{
    if (!start)
        return 0;
    const uint8_t* pos = static_cast<const uint8_t*>(start);
    uint32_t remaining = length;
    FieldReader r(pos, remaining);
    int port = 0, secure = 0, state = 0;
    if (!r.String(SRT_NAME, m_strName, true) || !r.String(SRT_HOST, m_strHost) ||
        !r.Int(SRT_PORT, port))
        return 0;
    m_nPort = port;
    if (!r.Int(SRT_SECURE, secure))
        return 0;
    m_bSecure = secure;
    if (!r.Int(SRT_STATE, state))
        return 0;
    m_nState = state;
    if (!r.String(SRT_USER, m_strUserName) || !r.String(SRT_PASSWORD, m_strPassword) ||
        !r.String(SRT_VERSION, m_strVersion) || !r.String(SRT_SHARE_FOLDER, m_strShareFolder))
        return 0;

    const NasGeneration generation = Generation();
    int read = 1;
    if (generation.IsLegacy())
        read = ReadV1Lists(pos, remaining);
    else if (generation.Is20())
        read = ReadV2Lists(pos, remaining);
    else if (generation.Is30())
        read = ReadV3Lists(pos, remaining);
    // The counts of a cut list come last, and only when a list was cut.
    uint32_t held = 0, shown = 0;
    const bool cut =
        read && r.Int(SRT_TASKS_HELD, held) && r.Int(SRT_TASKS_SHOWN, shown) && held > shown;
    m_dwTasksHeld = cut ? held : 0;
    m_dwTasksShown = cut ? shown : 0;
    return read;
}

int CServer::ReadShortServerRecord(const void* start, uint32_t length)
{
    if (!start)
        return 0;
    const uint8_t* pos = static_cast<const uint8_t*>(start);
    uint32_t remaining = length;
    FieldReader r(pos, remaining);
    int port = 0, state = 0;
    if (!r.String(SRT_NAME, m_strName, true) || !r.String(SRT_HOST, m_strHost) ||
        !r.Int(SRT_PORT, port))
        return 0;
    m_nPort = port;
    if (!r.Int(SRT_STATE, state))
        return 0;
    m_nState = state;
    if (!r.String(SRT_VERSION, m_strVersion) || !r.String(SRT_SHARE_FOLDER, m_strShareFolder))
        return 0;

    const NasGeneration generation = Generation();
    if (generation.IsLegacy())
        return r.Block(SRT_V1_BLOCK, m_V1Setting, sizeof m_V1Setting) ? 1 : 0;
    if (generation.IsModern())
        return r.Int(SRT_HTTP_COUNT, m_dwHttpCount) &&
                       r.Block(SRT_HTTP_BLOCK, m_HttpSetting, sizeof m_HttpSetting)
                   ? 1
                   : 0;
    return 1;
}

int CServer::ReadV1Lists(const uint8_t*& pos, uint32_t& remaining)
{
    FieldReader r(pos, remaining);
    CTaskInfoArray& t = m_TaskInfoArray;
    return ReadList(
               r, pos, remaining, SRT_RUN_COUNT, SRI_RUN, kMinRunItem, m_dwRunCount,
               [&](int n) { return t.SetRunCount(n) == 1; }, [&](int i) { return t.GetRunTask(i); },
               ReadRunTaskInfo) &&
           ReadList(
               r, pos, remaining, SRT_PAUSE_COUNT, SRI_PAUSE, kMinPauseItem, m_dwPauseCount,
               [&](int n) { return t.SetPauseCount(n) == 1; },
               [&](int i) { return t.GetPauseTask(i); }, ReadPauseTaskInfo) &&
           ReadList(
               r, pos, remaining, SRT_FINISH_COUNT, SRI_FINISH, kMinFinishItem, m_dwFinishCount,
               [&](int n) { return t.SetFinishCount(n) == 1; },
               [&](int i) { return t.GetFinishTask(i); }, ReadFinishTaskInfo) &&
           r.Block(SRT_V1_BLOCK, m_V1Setting, sizeof m_V1Setting);
}

int CServer::ReadV2Lists(const uint8_t*& pos, uint32_t& remaining)
{
    ItemMemory memory(m_TaskInfoArray);
    FieldReader r(pos, remaining);
    if (!ReadV2Tasks(r, pos, remaining, *this, memory))
        return 0;
    memory.Keep();
    m_TaskInfoArray.KeepTotals();
    return r.Block(SRT_GLOBAL_BLOCK, m_V2Global, sizeof m_V2Global) &&
           r.Block(SRT_BT_BLOCK, m_BTSetting, sizeof m_BTSetting) &&
           r.Block(SRT_HTTP_BLOCK, m_HttpSetting, sizeof m_HttpSetting) &&
           ReadRSSTitles(r, pos, remaining, *this);
}

int CServer::ReadV3Lists(const uint8_t*& pos, uint32_t& remaining)
{
    ItemMemory memory(m_TaskInfoArray);
    FieldReader r(pos, remaining);
    const bool read = ReadV2Tasks(r, pos, remaining, *this, memory) &&
                      r.Block(SRT_GLOBAL_BLOCK, m_V3Global, sizeof m_V3Global) &&
                      r.Block(SRT_BT_BLOCK, m_BTSetting, sizeof m_BTSetting) &&
                      r.Block(SRT_HTTP_BLOCK, m_HttpSetting, sizeof m_HttpSetting) &&
                      ReadRSSTitles(r, pos, remaining, *this) &&
                      r.Block(SRT_V3_FTP_BLOCK, m_V3Ftp, sizeof m_V3Ftp) &&
                      r.Block(SRT_V3_RSS_GROUP, m_V3Rss, sizeof m_V3Rss) &&
                      r.Block(SRT_V3_ADDON_GROUP, m_V3Addon, sizeof m_V3Addon) &&
                      r.Int(SRT_PAUSE_ALL_TIME, m_dwPauseAllTime) &&
                      ReadBTList(r, pos, remaining, m_TaskInfoArray, BT_LIST_PAUSED,
                                 SRT_PAUSE_COUNT, SRI_PAUSE, m_dwPausedCount, memory);
    if (read) {
        memory.Keep();
        m_TaskInfoArray.KeepTotals();
    }
    return read;
}

// ----- the list replies

int ReadServerList(const CIPCCmd& reply, CServerArray& servers)
{
    return ReadList(reply, servers, [](CServer& s, const uint8_t* record, uint32_t length) {
        return s.ReadServerRecord(record, length);
    });
}

int ReadShortServerList(const CIPCCmd& reply, CServerArray& servers)
{
    return ReadList(reply, servers, [](CServer& s, const uint8_t* record, uint32_t length) {
        return s.ReadShortServerRecord(record, length);
    });
}
