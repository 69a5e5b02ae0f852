#include "TrevloServer/Xml/TaskListXml.h"

#include "Common/TaskRecords.h"
#include "platform/Crypto.h"
#include "platform/Utf16.h"

#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

template <class Record> TaskListXml<Record>::TaskListXml() { m_records.reserve(kGrowStep); }

namespace {

template <class Record> std::vector<std::unique_ptr<Record>>& SpareRecords()
{
    thread_local std::vector<std::unique_ptr<Record>> spare;
    return spare;
}

} // namespace

template <class Record> TaskListXml<Record>::~TaskListXml() { Recycle(); }

template <class Record> void TaskListXml<Record>::Recycle()
{
    auto& spare = SpareRecords<Record>();
    try {
        spare.reserve(spare.size() + m_records.size());
    } catch (const std::bad_alloc&) {
        m_records.clear();
        return;
    } catch (const std::length_error&) {
        m_records.clear();
        return;
    }
    for (auto& record : m_records)
        if (record)
            spare.push_back(std::move(record));
    m_records.clear();
}

template <class Record> void TaskListXml<Record>::ReleaseSpareRecords()
{
    std::vector<std::unique_ptr<Record>>().swap(SpareRecords<Record>());
}

template <class Record> std::unique_ptr<Record> TaskListXml<Record>::TakeRecord()
{
    auto& spare = SpareRecords<Record>();
    if (spare.empty())
        return std::unique_ptr<Record>(new (std::nothrow) Record());
    std::unique_ptr<Record> record = std::move(spare.back());
    spare.pop_back();
    *record = Record();
    return record;
}

template <class Record> void TaskListXml<Record>::Reset()
{
    Recycle();
    std::vector<std::unique_ptr<Record>> empty;
    try {
        empty.reserve(kGrowStep);
    } catch (const std::bad_alloc&) {
        // Grown again on demand.
    }
    m_records.swap(empty);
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

    // When the array cannot grow, what was read so far is the list.
    bool Room()
    {
        try {
            if (m_list.m_records.size() == m_list.m_records.capacity())
                m_list.m_records.reserve(m_list.m_records.capacity() + kGrowStep);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        m_full = true;
        return false;
    }

    XmlScope* BeginTask()
    {
        if (m_full)
            return nullptr;
        if (m_list.m_records.size() >= m_list.m_recordLimit) {
            if (m_list.m_pastLimit < UINT32_MAX)
                ++m_list.m_pastLimit;
            return nullptr;
        }
        if (!Room())
            return nullptr;
        std::unique_ptr<Record> record = TakeRecord();
        if (!record) {
            m_full = true;
            return nullptr;
        }
        m_list.BeginTask(*record, m_position++);
        m_task.Bind(record.get());
        m_list.m_records.push_back(std::move(record)); // room was reserved: cannot throw
        m_begin = m_reader ? m_reader->EventBegin() : 0;
        return &m_task;
    }

    // A busy NAS changes a few of its tasks between two polls: a task whose bytes are as they
    // were keeps no record of its own, as the caller has it already.
    void EndTask()
    {
        if (!m_digests || !m_reader)
            return;
        const size_t end = m_reader->EventEnd();
        const char* bytes = m_reader->Bytes(m_begin, end);
        if (!bytes) {
            m_digests = false; // in pieces: no digest stands for every task
            std::vector<EntryDigest>().swap(m_list.m_entryDigests);
            return;
        }
        auto& digests = m_list.m_entryDigests;
        try {
            digests.push_back(trevlo::Sha256(bytes, end - m_begin));
        } catch (const std::exception&) {
            // Without every digest none is of use; the tasks are kept as they come.
            m_digests = false;
            std::vector<EntryDigest>().swap(digests);
            return;
        }
        const size_t at = m_list.m_records.size() - 1;
        const auto* known = m_list.m_known;
        if (known && at < known->size() && (*known)[at] == digests.back()) {
            auto& spare = SpareRecords<Record>();
            try {
                spare.push_back(std::move(m_list.m_records[at]));
            } catch (const std::bad_alloc&) {
                m_list.m_records[at].reset();
            }
            m_list.m_records[at] = nullptr;
        }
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
        Recycle();
        m_pastLimit = 0;
        std::vector<EntryDigest>().swap(m_entryDigests);
    }
    // Cut short: no digest stands for every task.
    if (m_entryDigests.size() != m_records.size())
        std::vector<EntryDigest>().swap(m_entryDigests);
    return 1;
}

template <class Record> int TaskListXml<Record>::Parse(const char* body)
{
    return ParseWith([body](XmlReplyReader& reader) { return reader.ReadWhole(body); });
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
