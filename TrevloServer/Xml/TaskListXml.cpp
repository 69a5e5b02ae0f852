#include "TrevloServer/Xml/TaskListXml.h"

#include "Common/TaskRecords.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <iterator>
#include <new>
#include <stdexcept>

template <class Record> TaskListXml<Record>::TaskListXml() { m_records.reserve(kGrowStep); }

template <class Record> TaskListXml<Record>::~TaskListXml() = default;

template <class Record> void TaskListXml<Record>::Reset()
{
    std::vector<std::unique_ptr<Record>> empty;
    try {
        empty.reserve(kGrowStep);
    } catch (const std::bad_alloc&) {
        // Grown again on demand.
    }
    m_records.swap(empty);
    Version = 0.0f;
    Result = 0;
    Errcode = 0;
    trevlo::CopyToUtf16Field(Errmsg, std::size(Errmsg), wxString());
}

template <class Record> int TaskListXml<Record>::Parse(const char* body)
{
    Reset();
    TiXmlDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "Gathermill");
    if (!root)
        return -1;
    ReadChildFloat(root, "Version", &Version);
    ReadChildResult(root, &Result);
    ReadChildInt(root, "Errcode", &Errcode);
    ReadChildText(root, "Errmsg", Errmsg);
    if (Result == -1)
        return 1;

    const TiXmlElement* list = root->FirstChildElement("Task_List");
    uint32_t position = 0;
    for (const TiXmlElement* task = list ? list->FirstChildElement("Task") : nullptr; task;
         task = task->NextSiblingElement("Task")) {
        // When the array cannot grow, what was read so far is the list.
        if (m_records.size() >= m_recordLimit)
            break;
        try {
            if (m_records.size() == m_records.capacity())
                m_records.reserve(m_records.capacity() + kGrowStep);
        } catch (const std::bad_alloc&) {
            break;
        } catch (const std::length_error&) {
            break;
        }
        std::unique_ptr<Record> record(new (std::nothrow) Record());
        if (!record)
            break;
        ReadTask(task, *record, position++);
        m_records.push_back(std::move(record)); // room was reserved: cannot throw
    }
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
    int32_t value = 0;
    // Ids go back to the NAS as the signed number it sent, so the bits are kept as they are.
    if (dest && ReadChildInt(parent, name, &value) == 1)
        *dest = static_cast<uint32_t>(value);
}

template <class Record>
void TaskListXml<Record>::ReadChildUInt64(const TiXmlElement* parent, const char* name,
                                          uint64_t* dest)
{
    if (!dest)
        return;
    int64_t value = static_cast<int64_t>(*dest);
    if (ReadChildInt64(parent, name, &value) == 1)
        *dest = value < 0 ? 0 : static_cast<uint64_t>(value);
}

template class TaskListXml<tagHttpTaskInfo>;
template class TaskListXml<tagBTTaskInfo>;
