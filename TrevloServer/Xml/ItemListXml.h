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
#include "TrevloServer/Xml/VkXmlParserBase.h"
#include "platform/Utf16.h"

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

    // The fields of the common head, with "Result" judged by StoreSuccess or StoreNotFailure.
    static constexpr const auto& kHeadFields = kReplyHeadFields<ItemListXml>;
    static constexpr XmlField<ItemListXml> kNotFailureHeadFields[] = {
        {"Version", StoreVersion<ItemListXml>},
        {"Result", StoreNotFailure<ItemListXml>},
        {"Errcode", StoreErrcode<ItemListXml>},
        {"Errmsg", StoreErrmsg<ItemListXml>},
    };

    // The start of every Parse: forgets the previous reply; Result is what a reply without its
    // element gives.
    void BeginParse(int32_t resultWithoutElement = -1)
    {
        ResetItemList();
        Result = resultWithoutElement;
    }

    // A number the NAS wants back as it sent it (an id in updates and deletions): the bits of a
    // negative one are kept.
    static uint32_t BitsFromText(const char* text)
    {
        return static_cast<uint32_t>(LeadingInt32(text));
    }

    // Which replies carry the records: only those whose head says success, or all but those
    // that say failure.
    enum class ReadItems { OnSuccess, UnlessFailed };

    // The Parse of a list with one record per element: the head, then each `entry` element
    // under the root's first `list` element, read by `fields` into a new record of its own, up
    // to the record limit or the first record memory could not be had for; every entry is
    // counted (GetSentCount). The records of a reply whose head does not let them be read are
    // dropped at its end. 1 for a readable reply (whatever its Result), -1 for an unreadable
    // one.
    template <size_t N>
    int ParseRecords(const XmlBody& body, const char* list, const char* entry, ReadItems when,
                     const XmlField<Record> (&fields)[N])
    {
        struct Entries : XmlScope {
            ItemListXml& reply;
            const char* entry;
            XmlFieldScope<Record> record;
            bool cut = false;
            Entries(ItemListXml& r, const char* e, const XmlField<Record> (&f)[N])
                : reply(r), entry(e), record(f, nullptr)
            {
            }
            XmlScope* Enter(std::string_view name) override
            {
                if (name != entry)
                    return nullptr;
                ++reply.m_sentCount;
                Record* made = cut ? nullptr : reply.AppendRecord();
                if (!made) {
                    cut = true; // at the limit or out of memory: the rest is only counted
                    return nullptr;
                }
                record.Bind(made);
                return &record;
            }
        } entries(*this, entry, fields);
        struct Root : XmlFieldScope<ItemListXml> {
            const char* list;
            Entries& entries;
            XmlFirstOfName first;
            Root(ItemListXml& r, const char* l, Entries& e)
                : XmlFieldScope<ItemListXml>(kHeadFields, &r), list(l), entries(e)
            {
            }
            XmlScope* Enter(std::string_view name) override
            {
                return name == list && first.First(0) ? &entries : nullptr;
            }
        } root(*this, list, entries);
        BeginParse();
        if (!XmlReplyReader::Read(body, "Gathermill", root)) {
            ResetItemList();
            return -1;
        }
        if (when == ReadItems::OnSuccess ? Result != 1 : Result == -1)
            DropRecords();
        return 1;
    }

    // Frees the records, keeping the head.
    void DropRecords()
    {
        std::vector<std::unique_ptr<Record>>().swap(m_records);
        m_sentCount = 0;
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
