// The task list and task detail readers.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace json30;

namespace {

// The members of a task element that the reader takes (Missing where the element has none).
enum TaskSlot {
    kId,
    kStatus,
    kUlRate,
    kDlRate,
    kRating,
    kSize,
    kProgress,
    kIsPaused,
    kQueuePosition,
    kQueuePosision,
    kName,
    kFinishTime,
    kUser,
    kType,
    kTaskSlots
};
using TaskFields = std::array<Scalar, kTaskSlots>;

// The slot of a member name, or -1 for a member the reader does not take.
int TaskSlotOf(std::string_view name)
{
    static constexpr std::string_view kNames[kTaskSlots] = {
        "id",       "status",        "ulRate",        "dlRate", "rating",     "size", "progress",
        "isPaused", "queuePosition", "queuePosision", "name",   "finishTime", "user", "type"};
    for (int slot = 0; slot < kTaskSlots; ++slot)
        if (kNames[slot] == name)
            return slot;
    return -1;
}

// Reads the element's fields into the record; statusRead and typeRead tell whether the status
// and the type were readable (else the record keeps its own).
void ReadTask(const TaskFields& m, tagBTTaskInfo& task, bool& statusRead, bool& typeRead)
{
    task.ID = static_cast<uint32_t>(NumberOrText(m[kId]));

    // The status is a small code: a real (even 2.0) or a boolean is not one, and leaves the
    // previous status rather than inventing a new one.
    int32_t status = 0;
    statusRead = IntegerOrText(m[kStatus], status);
    if (statusRead)
        task.Status = status;

    task.UL_Rate = NumberOrText(m[kUlRate]);
    task.DL_Rate = NumberOrText(m[kDlRate]);

    const Scalar& rating = m[kRating];
    const float value = rating.IsString() ? TextFloat(rating) : Number(rating);
    // The NAS sends -1 for "not rated".
    task.Rating = value == -1.0f ? 0.0f : value;

    task.Size = static_cast<uint64_t>(TextInt64(m[kSize]));
    task.Progress = NumberOrText(m[kProgress]);
    task.Is_Paused = Flag(NumberOrText(m[kIsPaused]));

    // Newer firmware sends the position as a string under the right name; older firmware sends
    // a number under the misspelt one, and a number under the right name is not trusted.
    const Scalar& position = m[kQueuePosition];
    task.queuePosition = position.IsString() ? TextInt(position) : Integer(m[kQueuePosision]);

    SetText(task.Name, m[kName]);
    SetText(task.Finish_Time, m[kFinishTime]);
    SetText(task.user, m[kUser]);

    const Scalar& type = m[kType];
    typeRead = false;
    if (type.IsString()) {
        typeRead = true;
        if (type.text == "bt")
            task.type = TASK_TYPE_BT;
        else if (type.text == "http")
            task.type = TASK_TYPE_HTTP;
        else if (type.text == "ftp")
            task.type = TASK_TYPE_FTP;
        else
            typeRead = false;
    }
}

// The values one task element gives its record, read from the reply without the node lock and
// stored into the record under it, so the lock is held only while the list is written. Texts
// are kept in a pool shared by the whole list, as the units they fill their field with.
struct TaskValues {
    bool readable = false, statusRead = false, typeRead = false;
    uint32_t id = 0;
    int32_t status = 0, ulRate = 0, dlRate = 0, progress = 0, type = 0, queuePosition = 0;
    float rating = 0;
    uint64_t size = 0;
    uint8_t isPaused = 0;
    // Offsets and lengths in the text pool.
    size_t name = 0, nameUnits = 0, finishTime = 0, finishTimeUnits = 0, user = 0, userUnits = 0;
};

} // namespace

class TaskListValues {
public:
    // Starts a reading afresh.
    void Clear()
    {
        m_values.clear();
        m_pool.clear();
    }
    // Adds the values of the next element: an object or null with the fields it has (readable),
    // or anything else (not).
    void Add(bool readable, const TaskFields& fields)
    {
        TaskValues& v = m_values.emplace_back();
        v.readable = readable;
        if (!readable)
            return;
        if (!m_scratch)
            m_scratch = std::make_unique<tagBTTaskInfo>();
        tagBTTaskInfo& task = *m_scratch;
        ReadTask(fields, task, v.statusRead, v.typeRead);
        v.id = task.ID;
        v.status = task.Status;
        v.ulRate = task.UL_Rate;
        v.dlRate = task.DL_Rate;
        v.rating = task.Rating;
        v.size = task.Size;
        v.progress = task.Progress;
        v.isPaused = task.Is_Paused;
        v.queuePosition = task.queuePosition;
        v.type = task.type;
        Keep(task.Name, v.name, v.nameUnits);
        Keep(task.Finish_Time, v.finishTime, v.finishTimeUnits);
        Keep(task.user, v.user, v.userUnits);
    }

    // Writes the values of element i into its record, as reading the element there would.
    void Store(int i, tagBTTaskInfo& task) const
    {
        const TaskValues& v = m_values[static_cast<size_t>(i)];
        if (!v.readable) {
            std::memset(&task, 0, sizeof(task));
            return;
        }
        task.ID = v.id;
        if (v.statusRead)
            task.Status = v.status;
        task.UL_Rate = v.ulRate;
        task.DL_Rate = v.dlRate;
        task.Rating = v.rating;
        task.Size = v.size;
        task.Progress = v.progress;
        task.Is_Paused = v.isPaused;
        task.queuePosition = v.queuePosition;
        Put(task.Name, v.name, v.nameUnits);
        Put(task.Finish_Time, v.finishTime, v.finishTimeUnits);
        Put(task.user, v.user, v.userUnits);
        if (v.typeRead)
            task.type = v.type;
    }

    // Whether element i gives its record what element j of the other reading gives its own.
    bool SameAs(int i, const TaskListValues& other, int j) const
    {
        const TaskValues& a = m_values[static_cast<size_t>(i)];
        const TaskValues& b = other.m_values[static_cast<size_t>(j)];
        if (a.readable != b.readable)
            return false;
        if (!a.readable)
            return true;
        return a.statusRead == b.statusRead && a.typeRead == b.typeRead && a.id == b.id &&
               (!a.statusRead || a.status == b.status) && a.ulRate == b.ulRate &&
               a.dlRate == b.dlRate && std::memcmp(&a.rating, &b.rating, sizeof a.rating) == 0 &&
               a.size == b.size && a.progress == b.progress && a.isPaused == b.isPaused &&
               a.queuePosition == b.queuePosition && (!a.typeRead || a.type == b.type) &&
               SameText(a.name, a.nameUnits, other, b.name, b.nameUnits) &&
               SameText(a.finishTime, a.finishTimeUnits, other, b.finishTime, b.finishTimeUnits) &&
               SameText(a.user, a.userUnits, other, b.user, b.userUnits);
    }

private:
    bool SameText(size_t at, size_t units, const TaskListValues& other, size_t otherAt,
                  size_t otherUnits) const
    {
        return units == otherUnits && std::memcmp(m_pool.data() + at, other.m_pool.data() + otherAt,
                                                  units * sizeof(char16_t)) == 0;
    }
    template <size_t N> void Keep(const char16_t (&field)[N], size_t& offset, size_t& units)
    {
        offset = m_pool.size();
        units = trevlo::Utf16FieldLength(field, N);
        m_pool.append(field, units);
    }
    template <size_t N> void Put(char16_t (&field)[N], size_t offset, size_t units) const
    {
        std::memcpy(field, m_pool.data() + offset, units * sizeof(char16_t));
        std::memset(field + units, 0, (N - units) * sizeof(char16_t));
    }

    std::vector<TaskValues> m_values;
    std::u16string m_pool;
    // The record each element is read into on the way.
    std::unique_ptr<tagBTTaskInfo> m_scratch;
};

TaskListReading::TaskListReading() = default;
TaskListReading::~TaskListReading() = default;
TaskListReading& TaskListReading::operator=(TaskListReading&&) noexcept = default;

namespace {

// A task list reply as it streams past: "result", "pauseAllTime" and "taskList" of the root, the
// list's elements up to the cap into values (the others only counted), and each element's
// members that a record takes. A member given twice counts with its last value, the list as
// much as a field.
class TaskListEvents : public JsonEvents {
public:
    TaskListEvents(TaskListValues& values, const std::atomic<bool>& stopFlag)
        : m_values(values), m_stop(stopFlag)
    {
    }

    enum class ListShape { Missing, Null, Array, Other };
    ReplyVerdict verdict;
    Scalar::Kind rootKind = Scalar::Kind::Missing;
    int32_t pauseAllTime = 0;
    ListShape shape = ListShape::Missing;
    int elements = 0;
    bool stopped = false;

    bool Value(int depth, std::string_view key, const Scalar& v) override
    {
        switch (depth) {
        case 0: rootKind = v.kind; return v.kind == Scalar::Kind::Object;
        case 1: return RootMember(key, v);
        case 2: return m_inList ? Element(v) : true;
        case 3:
            if (m_inElement) {
                const int slot = TaskSlotOf(key);
                if (slot >= 0)
                    Keep(static_cast<size_t>(slot), v);
            }
            return true;
        default: return true;
        }
    }
    bool End(int depth) override
    {
        if (depth == 1)
            m_inList = false;
        else if (depth == 2 && m_inElement) {
            m_inElement = false;
            m_values.Add(true, m_fields);
        }
        return true;
    }

private:
    bool RootMember(std::string_view key, const Scalar& v)
    {
        verdict.Take(key, v);
        if (key == "pauseAllTime") {
            pauseAllTime = NumberOrText(v);
        } else if (key == "taskList") {
            m_inList = v.kind == Scalar::Kind::Array;
            shape = m_inList                       ? ListShape::Array
                    : v.kind == Scalar::Kind::Null ? ListShape::Null
                                                   : ListShape::Other;
            if (m_inList) {
                m_values.Clear();
                elements = 0;
            }
        }
        return true;
    }
    bool Element(const Scalar& v)
    {
        // Once stopped, the elements are only counted: the list takes its length and keeps
        // its records. (The stop of the thread's NAS ends the reading itself.)
        stopped = stopped || m_stop.load(std::memory_order_relaxed);
        const int index = elements++;
        if (stopped || index >= kMaxJsonTaskCount)
            return true;
        m_fields.fill(Scalar());
        if (v.kind == Scalar::Kind::Object)
            m_inElement = true;
        else
            m_values.Add(v.kind == Scalar::Kind::Null, m_fields);
        return true;
    }
    // A member's value, its text copied: the reader's buffer takes the next text.
    void Keep(size_t slot, const Scalar& v)
    {
        m_fields[slot] = v;
        if (v.IsString()) {
            m_texts[slot].assign(v.text);
            m_fields[slot].text = m_texts[slot];
        }
    }

    TaskListValues& m_values;
    const std::atomic<bool>& m_stop;
    bool m_inList = false, m_inElement = false;
    TaskFields m_fields;
    std::array<std::string, kTaskSlots> m_texts;
};

// Reads a task list reply into out (keeping out's buffers); false when the body is not a JSON
// object or the stop came on the way.
bool StreamList(BodyPieces body, int listType, const std::atomic<bool>& stopFlag,
                TaskListReading& out, ReplyVerdict* verdict)
{
    std::unique_ptr<TaskListValues> kept = std::move(out.values);
    out = TaskListReading();
    out.values = kept ? std::move(kept) : std::make_unique<TaskListValues>();
    out.values->Clear();
    TaskListEvents events(*out.values, stopFlag);
    const bool read = ReadJsonStream(body, events);
    if (verdict)
        *verdict = events.verdict;
    if (!read || events.rootKind != Scalar::Kind::Object) {
        out.values.reset(); // nothing to store
        return false;
    }
    out.stopped = events.stopped;
    using ListShape = TaskListEvents::ListShape;
    out.listType = listType;
    out.pauseAllTime = events.pauseAllTime;
    if (listType < 0 || listType >= kBTListTypeCount || events.shape == ListShape::Other)
        out.count = -1;
    else
        out.count =
            events.shape == ListShape::Array ? std::min(events.elements, kMaxJsonTaskCount) : 0;
    if (out.count >= 0 && events.elements > out.count)
        out.pastLimit = static_cast<uint32_t>(events.elements - out.count);
    return !out.stopped;
}

bool StoreList(const TaskListReading& reading, server::CTaskInfoArray& tasks,
               const TaskListReading* previous)
{
    if (!reading.values)
        return false;
    tasks.pauseAllTime = reading.pauseAllTime;
    if (reading.count < 0)
        return false;
    const int listType = reading.listType;
    const int held = tasks.GetBTCount(listType);
    tasks.SetBTCount(listType, reading.count);
    tasks.pastLimit[listType] = reading.pastLimit;
    if (listType == BT_LIST_ALL)
        tasks.SetBTFileInfoCount(reading.count);

    // A failed resize leaves the list shorter; write what it holds.
    // Stopped on the way: the list takes its new length, its records are not read.
    if (reading.stopped)
        return true;
    const int made = tasks.GetBTCount(listType);
    // One record of several kilobytes per thread, zero between uses, rather than one per store:
    // a fresh one every poll is a large allocation between the reading of two replies.
    thread_local server::CTaskInfoArray::BTScratch scratch;
    auto store = [&](int i, tagBTTaskInfo& task) {
        // Generation 3.0 has no tracker text; one left from generation 2.0 would mislead.
        std::memset(task.Current_Tracker, 0, sizeof(task.Current_Tracker));
        reading.values->Store(i, task);
        return true;
    };
    // The list still holds what the previous reading stored: a record whose element gives the
    // same values would be written with the bytes it has, so only the others are written.
    const bool known =
        previous && previous->values && !previous->stopped && previous->listType == listType;
    const int same = known ? std::min({made, held, previous->count}) : 0;
    for (int i = 0; i < same; ++i)
        if (!reading.values->SameAs(i, *previous->values, i) &&
            !tasks.EditBTTasks(listType, i, i + 1, scratch, store))
            return true;
    if (same < made)
        tasks.EditBTTasks(listType, same, made, scratch, store);
    return true;
}

bool TaskList(std::recursive_mutex& nodeLock, std::string_view body, server::CTaskInfoArray& tasks,
              int listType, const std::atomic<bool>& stopFlag)
{
    // The reply is read before the lock is taken: a reply to a client never waits for the
    // reading of a NAS's list, and never sees a list written halfway.
    TaskListReading reading;
    StreamList(body, listType, stopFlag, reading, nullptr);
    if (!reading.values)
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    return StoreList(reading, tasks, nullptr);
}

} // namespace

bool ParseTaskListJson(std::recursive_mutex& nodeLock, std::string_view body,
                       server::CTaskInfoArray& tasks, int listType,
                       const std::atomic<bool>& stopFlag)
{
    try {
        return TaskList(nodeLock, body, tasks, listType, stopFlag);
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadTaskListJson(std::string_view body, int listType, const std::atomic<bool>& stopFlag,
                      TaskListReading& out)
{
    try {
        return StreamList(body, listType, stopFlag, out, nullptr);
    } catch (const std::exception&) {
        out = TaskListReading();
        return false;
    }
}

bool ReadTaskListReply(BodyPieces body, int listType, const std::atomic<bool>& stopFlag,
                       TaskListReading& out, ReplyVerdict& verdict)
{
    verdict = ReplyVerdict();
    try {
        return StreamList(body, listType, stopFlag, out, &verdict) && verdict.success;
    } catch (const std::exception&) {
        out = TaskListReading();
        return false;
    }
}

bool StoreTaskList(const TaskListReading& reading, server::CTaskInfoArray& tasks,
                   const TaskListReading* previous)
{
    try {
        return StoreList(reading, tasks, previous);
    } catch (const std::exception&) {
        return false;
    }
}
