#include "TrevloServer/Xml/TaskListXml.h"

#include "Common/TaskRecords.h"
#include "platform/Crypto.h"
#include "platform/Utf16.h"

#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

template <class Record> TaskListXml<Record>::TaskListXml() = default;

template <class Record> TaskListXml<Record>::~TaskListXml() = default;

template <class Record> void TaskListXml<Record>::ClearRecord()
{
    if (m_shown >= 0)
        m_records.Unload(m_shown, m_record);
    else
        std::memset(&m_record.Record(), 0, sizeof(Record));
    m_shown = -1;
}

template <class Record> void TaskListXml<Record>::DropRecords()
{
    ClearRecord();
    m_records.RemoveAll();
    std::vector<bool>().swap(m_known);
}

template <class Record> const Record* TaskListXml<Record>::GetAt(int index) const
{
    if (index == m_shown)
        return &m_record.Record();
    if (m_shown >= 0)
        m_records.Unload(m_shown, m_record);
    m_shown = -1;
    if (IsKnown(index) || !m_records.Load(index, m_record))
        return nullptr;
    m_shown = index;
    return &m_record.Record();
}

template <class Record> size_t TaskListXml<Record>::HeldBytes() const
{
    return m_records.HeldBytes() + sizeof(Record) + m_known.capacity() / 8 +
           m_entryDigests.capacity() * sizeof(EntryDigest);
}

template <class Record> void TaskListXml<Record>::Reset()
{
    DropRecords();
    std::vector<EntryDigest>().swap(m_entryDigests);
    m_pastLimit = 0;
    Version = 0.0f;
    Result = 0;
    Errcode = 0;
    trevlo::CopyToUtf16Field(Errmsg, std::size(Errmsg), wxString());
}

// One reading of a list: the head under the root, and each "Task" element of the root's first
// "Task_List" straight into its record.
template <class Record> class TaskListXml<Record>::Reading : public XmlFieldScope<TaskListXml> {
public:
    explicit Reading(TaskListXml& list)
        : XmlFieldScope<TaskListXml>(kReplyHeadFields<TaskListXml>, &list), m_list(list),
          m_tasks(*this), m_task(*this, FieldsOf(list))
    {
        m_digests = list.m_wantDigests;
    }

    void SetReader(XmlReplyReader& reader) { m_reader = &reader; }

    XmlScope* Enter(std::string_view name) override
    {
        if (name != "Task_List" || m_listSeen)
            return nullptr;
        m_listSeen = true;
        return &m_tasks;
    }

private:
    struct Tasks : XmlScope {
        Reading& reading;
        explicit Tasks(Reading& r) : reading(r) {}
        XmlScope* Enter(std::string_view name) override
        {
            return name == "Task" ? reading.BeginTask() : nullptr;
        }
    };
    struct Task : XmlFieldScope<Record> {
        Reading& reading;
        Task(Reading& r, std::pair<const Field*, size_t> fields)
            : XmlFieldScope<Record>(fields.first, fields.second, nullptr), reading(r)
        {
        }
        void Leave() override { reading.EndTask(); }
    };

    static std::pair<const Field*, size_t> FieldsOf(const TaskListXml& list)
    {
        size_t count = 0;
        const Field* fields = list.TaskFields(&count);
        return {fields, count};
    }

    XmlScope* BeginTask()
    {
        if (m_full)
            return nullptr;
        const int at = m_list.m_records.GetCount();
        if (static_cast<size_t>(at) >= m_list.m_recordLimit) {
            if (m_list.m_pastLimit < UINT32_MAX)
                ++m_list.m_pastLimit;
            return nullptr;
        }
        // When the list cannot grow, what was read so far is the list.
        if (!m_list.m_records.SetCount(at + 1) || !Mark(false)) {
            m_list.m_records.SetCount(at);
            m_full = true;
            return nullptr;
        }
        Record& record = m_list.m_record.Record(); // zero: stored or cleared after each task
        m_list.BeginTask(record, m_position++);
        m_task.Bind(&record);
        m_begin = m_reader ? m_reader->EventBegin() : 0;
        // Of a body that comes in pieces, the task's bytes are kept until its digest is taken.
        if (m_digests && m_reader)
            m_reader->HoldFrom(m_begin);
        return &m_task;
    }

    // A busy NAS changes a few of its tasks between two polls: a task whose bytes are as they
    // were keeps no record of its own, as the caller has it already. Any other is packed into
    // its place.
    void EndTask()
    {
        const int at = m_list.m_records.GetCount() - 1;
        if (Known(static_cast<size_t>(at))) {
            m_list.m_known.back() = true;
            std::memset(&m_list.m_record.Record(), 0, sizeof(Record));
            return;
        }
        bool changed = false;
        if (!m_list.m_records.Store(at, m_list.m_record, changed)) {
            // No memory for its bytes: the list ends before it.
            m_list.m_records.SetCount(at);
            m_list.m_known.pop_back();
            m_full = true;
        }
    }

    bool Mark(bool known)
    {
        try {
            m_list.m_known.push_back(known);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        return false;
    }

    // Takes the digest of the task that ended at place `at`; true when the caller holds it.
    bool Known(size_t at)
    {
        if (!m_digests || !m_reader)
            return false;
        const size_t end = m_reader->EventEnd();
        const char* bytes = m_reader->Bytes(m_begin, end);
        m_reader->HoldFrom(XmlReplyReader::kHoldNothing);
        if (!bytes) {
            m_digests = false; // a task too large to hold: no digest stands for every task
            std::vector<EntryDigest>().swap(m_list.m_entryDigests);
            return false;
        }
        auto& digests = m_list.m_entryDigests;
        try {
            digests.push_back(trevlo::Sha256(bytes, end - m_begin));
        } catch (const std::exception&) {
            // Without every digest none is of use; the tasks are kept as they come.
            m_digests = false;
            std::vector<EntryDigest>().swap(digests);
            return false;
        }
        const auto* known = m_list.m_knownDigests;
        return known && at < known->size() && (*known)[at] == digests.back();
    }

    TaskListXml& m_list;
    Tasks m_tasks;
    Task m_task;
    XmlReplyReader* m_reader = nullptr;
    bool m_listSeen = false;
    bool m_full = false;
    bool m_digests = false;
    uint32_t m_position = 0;
    size_t m_begin = 0;
};

template <class Record> template <class Feed> int TaskListXml<Record>::ParseWith(Feed feed)
{
    Reset();
    Result = -1; // a reply without "Result" is no success
    Reading reading(*this);
    XmlReplyReader reader("Gathermill", reading);
    reading.SetReader(reader);
    if (!feed(reader)) {
        Reset();
        return -1;
    }
    if (Result == -1) {
        // A failed head: its tasks are none of the list.
        DropRecords();
        m_pastLimit = 0;
        std::vector<EntryDigest>().swap(m_entryDigests);
    }
    // Cut short: no digest stands for every task.
    if (m_entryDigests.size() != static_cast<size_t>(m_records.GetCount()))
        std::vector<EntryDigest>().swap(m_entryDigests);
    return 1;
}

template <class Record> int TaskListXml<Record>::Parse(const XmlBody& body)
{
    return ParseWith([&body](XmlReplyReader& reader) { return body.ReadInto(reader); });
}

template <class Record> int TaskListXml<Record>::Parse(std::string& body)
{
    return ParseWith(
        [&body](XmlReplyReader& reader) { return reader.ReadWhole(body.data(), body.size()); });
}

template <class Record> int TaskListXml<Record>::Parse(const std::vector<std::string_view>& pieces)
{
    return ParseWith([&pieces](XmlReplyReader& reader) {
        for (const std::string_view piece : pieces)
            if (!reader.Feed(piece.data(), piece.size()))
                return false;
        return reader.Finish();
    });
}

template <class Record> wxString TaskListXml<Record>::ErrmsgText() const
{
    return trevlo::FromUtf16(Errmsg, std::size(Errmsg));
}

template <class Record> void TaskListXml<Record>::StoreUInt32(const char* text, uint32_t& dest)
{
    // Ids go back to the NAS as the signed number it sent, so the bits are kept as they are.
    dest = static_cast<uint32_t>(LeadingInt32(text));
}

template <class Record> void TaskListXml<Record>::StoreUInt64(const char* text, uint64_t& dest)
{
    // A text without a leading number leaves the amount as it was.
    int64_t value = static_cast<int64_t>(dest);
    LeadingInt64(text, &value);
    dest = value < 0 ? 0 : static_cast<uint64_t>(value);
}

template class TaskListXml<tagHttpTaskInfo>;
template class TaskListXml<tagBTTaskInfo>;
