#include "TrevloServer/Xml/TaskListXml.h"

#include "Common/TaskRecords.h"
#include "platform/Crypto.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <iterator>
#include <new>
#include <stdexcept>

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

template <class Record> int TaskListXml<Record>::Parse(const char* body)
{
    return ParseFrom(body, nullptr);
}

template <class Record> int TaskListXml<Record>::Parse(std::string& body)
{
    return ParseFrom(nullptr, &body);
}

template <class Record> int TaskListXml<Record>::ParseFrom(const char* body, std::string* owned)
{
    Reset();
    uint32_t position = 0;
    bool full = false;
    const auto head = [&](const TiXmlElement* root) {
        Reset();
        position = 0;
        full = false;
        ReadReplyHead(root, *this);
        return Result != -1;
    };
    // When the array cannot grow, what was read so far is the list.
    const auto room = [&] {
        try {
            if (m_records.size() == m_records.capacity())
                m_records.reserve(m_records.capacity() + kGrowStep);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        full = true;
        return false;
    };
    // A busy NAS changes a few of its tasks between two polls: those whose bytes are as they
    // were need no reading, and reading the rest costs what their records cost.
    bool digests = m_wantDigests;
    const auto known = [&](const char* bytes, size_t size) {
        if (!digests || full || m_records.size() >= m_recordLimit)
            return false;
        const size_t at = m_records.size();
        try {
            m_entryDigests.push_back(trevlo::Sha256(bytes, size));
        } catch (const std::exception&) {
            // Without every digest none is of use; the tasks are read as they come.
            digests = false;
            std::vector<EntryDigest>().swap(m_entryDigests);
            return false;
        }
        if (!m_known || at >= m_known->size() || (*m_known)[at] != m_entryDigests.back() || !room())
            return false;
        m_records.push_back(nullptr);
        ++position;
        return true;
    };
    // The tasks are read one at a time, straight into their records.
    const auto each = [&](const TiXmlElement* task) {
        if (full)
            return;
        if (m_records.size() >= m_recordLimit) {
            if (m_pastLimit < UINT32_MAX)
                ++m_pastLimit;
            return;
        }
        if (!room())
            return;
        std::unique_ptr<Record> record = TakeRecord();
        if (!record) {
            full = true;
            return;
        }
        ReadTask(task, *record, position++);
        m_records.push_back(std::move(record)); // room was reserved: cannot throw
    };
    const std::function<bool(const char*, size_t)> skip =
        m_wantDigests ? std::function<bool(const char*, size_t)>(known) : nullptr;
    const bool loaded = owned
                            ? LoadList(*owned, "Gathermill", "Task_List", "Task", head, each, skip)
                            : LoadList(body, "Gathermill", "Task_List", "Task", head, each, skip);
    if (!loaded) {
        Reset();
        return -1;
    }
    // Read whole, or cut short: no digest stands for every task.
    if (m_entryDigests.size() != m_records.size())
        std::vector<EntryDigest>().swap(m_entryDigests);
    return 1;
}

template <class Record> wxString TaskListXml<Record>::ErrmsgText() const
{
    return trevlo::FromUtf16(Errmsg, std::size(Errmsg));
}

template <class Record>
void TaskListXml<Record>::ReadChildUInt32(const TiXmlElement* parent, const char* name,
                                          uint32_t* dest)
{
    if (dest)
        if (const char* text =
                ElementText(parent && name ? parent->FirstChildElement(name) : nullptr))
            StoreUInt32(text, *dest);
}

template <class Record>
void TaskListXml<Record>::ReadChildUInt64(const TiXmlElement* parent, const char* name,
                                          uint64_t* dest)
{
    if (dest)
        if (const char* text =
                ElementText(parent && name ? parent->FirstChildElement(name) : nullptr))
            StoreUInt64(text, *dest);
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

template <class Record>
void TaskListXml<Record>::ReadFields(const TiXmlElement* task, const Field* fields, size_t count,
                                     Record& record)
{
    if (!task || count == 0 || count > kMaxFields)
        return;
    const uint64_t all = count == kMaxFields ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    uint64_t seen = 0;
    // A NAS sends the children in one order, the table's: the search starts after the field
    // found last, so it usually ends at its first comparison.
    size_t next = 0;
    for (const TiXmlElement* child = task->FirstChildElement(); child && seen != all;
         child = child->NextSiblingElement()) {
        const std::string_view name = child->ValueStr();
        size_t found = count;
        for (size_t k = 0, i = next; k < count; ++k, i = i + 1 == count ? 0 : i + 1)
            if (fields[i].name == name) {
                found = i;
                break;
            }
        if (found == count)
            continue;
        next = found + 1 == count ? 0 : found + 1;
        const uint64_t bit = uint64_t{1} << found;
        if (seen & bit)
            continue;
        seen |= bit;
        if (const char* text = ElementText(child))
            fields[found].store(text, record);
    }
}

template class TaskListXml<tagHttpTaskInfo>;
template class TaskListXml<tagBTTaskInfo>;
