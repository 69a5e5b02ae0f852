#pragma once
// The common part of the list replies whose items are grouped or read into records of their own
// (the RSS feed list, the RSS download filters, the share folders): the reply head and an owning
// array of records. A derived class reads its items in Parse, after BeginParse, and adds each
// record with AppendRecord.
//
// The reply comes from the network, so the array is bounded: past the record limit AppendRecord
// gives no record (each derived class picks a limit that fits the size of its records). The
// lists read by ParseRecords also count the entries the reply sent, so that their user can tell a
// list read whole from one that was not (GetCount() below GetSentCount()).
#include "TrevloServer/Xml/ReplyDocument.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

template <class Record, size_t ErrmsgUnits = 256> class ItemListXml : public VkXmlParserBase {
public:
    // The record array starts with room for this many pointers and grows by as many.
    static constexpr size_t kGrowStep = 256;

    ItemListXml(const ItemListXml&) = delete;
    ItemListXml& operator=(const ItemListXml&) = delete;

    // Frees every record, starts a fresh array of kGrowStep pointers and zeroes the head.
    void ResetItemList()
    {
        std::vector<std::unique_ptr<Record>> fresh;
        try {
            fresh.reserve(kGrowStep);
        } catch (const std::bad_alloc&) {
            // Grown again on demand.
        }
        m_records.swap(fresh);
        m_sentCount = 0;
        Version = 0.0f;
        Result = 0;
        Errcode = 0;
        trevlo::CopyToUtf16Field(Errmsg, ErrmsgUnits, wxString());
    }

    int GetCount() const { return static_cast<int>(m_records.size()); }
    // The entries of the list the last ParseRecords met, also those it made no record for.
    size_t GetSentCount() const { return m_sentCount; }
    // Null for an index outside the list.
    const Record* GetAt(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_records.size()
                   ? m_records[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    size_t GetRecordLimit() const { return m_recordLimit; }
    void SetRecordLimit(size_t limit) { m_recordLimit = limit; }
    wxString ErrmsgText() const { return trevlo::FromUtf16(Errmsg, ErrmsgUnits); }

    float Version = 0.0f;
    int32_t Result = 0; // 0 before a reply was read, 1 success, -1 failure
    int32_t Errcode = 0;
    char16_t Errmsg[ErrmsgUnits] = {};

protected:
    explicit ItemListXml(size_t recordLimit) : m_recordLimit(recordLimit) { ResetItemList(); }
    ~ItemListXml() = default;

    // The start of every Parse: forgets the previous reply, loads the body and reads the head.
    // The root element ("Gathermill"), or null when the body is no reply.
    const TiXmlElement* BeginParse(ReplyDocument& doc, const char* body,
                                   ResultTest test = ResultTest::Success)
    {
        ResetItemList();
        return LoadReplyHead(doc, body, *this, test);
    }

    // A number the NAS wants back as it sent it (an id in updates and deletions): the bits of a
    // negative one are kept.
    static uint32_t ReadChildBits(const TiXmlElement* parent, const char* name)
    {
        int32_t value = 0;
        ReadChildInt(parent, name, &value);
        return static_cast<uint32_t>(value);
    }

    // Which replies carry the records: only those whose head says success, or all but those
    // that say failure.
    enum class ReadItems { OnSuccess, UnlessFailed };

    // The Parse of a list with one record per element: the head, then each `entry` element
    // under the root's `list` element, read by `read(element, record)` into a new record of its
    // own, up to the record limit or the first record memory could not be had for; every entry
    // is counted (GetSentCount). The entries are read one at a time (LoadList). 1 for a readable
    // reply (whatever its Result), -1 for an unreadable one.
    template <class Read>
    int ParseRecords(const char* body, const char* list, const char* entry, ReadItems when,
                     Read read)
    {
        bool cut = false;
        const auto head = [&](const TiXmlElement* root) {
            ResetItemList();
            cut = false;
            ReadReplyHead(root, *this);
            return when == ReadItems::OnSuccess ? Result == 1 : Result != -1;
        };
        const auto each = [&](const TiXmlElement* element) {
            ++m_sentCount;
            Record* record = cut ? nullptr : AppendRecord();
            if (!record) {
                cut = true; // at the limit or out of memory: the rest is only counted
                return;
            }
            read(element, *record);
        };
        if (!LoadList(body, "Gathermill", list, entry, head, each)) {
            ResetItemList();
            return -1;
        }
        return 1;
    }

    bool AtRecordLimit() const { return m_records.size() >= m_recordLimit; }

    // Appends a zero-filled record and returns it; null at the record limit or when memory runs
    // out (the records read so far stay).
    Record* AppendRecord()
    {
        if (AtRecordLimit())
            return nullptr;
        try {
            if (m_records.size() == m_records.capacity())
                m_records.reserve(m_records.capacity() + kGrowStep);
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const std::length_error&) {
            return nullptr;
        }
        std::unique_ptr<Record> record(new (std::nothrow) Record());
        if (!record)
            return nullptr;
        Record* raw = record.get();
        m_records.push_back(std::move(record)); // room was reserved: cannot throw
        return raw;
    }

    Record* MutableAt(int index)
    {
        return const_cast<Record*>(static_cast<const ItemListXml*>(this)->GetAt(index));
    }

private:
    std::vector<std::unique_ptr<Record>> m_records;
    size_t m_recordLimit;
    size_t m_sentCount = 0;
};
