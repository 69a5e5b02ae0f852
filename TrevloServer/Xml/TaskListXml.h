#pragma once
// The common part of the generation 2.0 task list replies: the reply head and the task records,
// one per "Task" element under "Task_List", in document order. The classes that derive from it
// say how one "Task" element fills one record.
//
// A record is several KiB, most of it zero, and a NAS lists tens of thousands of tasks: each task
// is filled into one record kept for the purpose and stored packed as soon as its element ends,
// so a list read costs about its packed bytes rather than a full record a task.
//
// The reply comes from the network, so the array is bounded: past the record limit further
// tasks are not read (a reply of a million empty "Task" elements would otherwise take gigabytes),
// only counted, so that the clients can say how many the NAS holds.
#include "TrevloServer/Records/PackedRecordList.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <class Record> class TaskListXml : public VkXmlParserBase {
public:
    // Far above what a NAS of this generation keeps in one list.
    static constexpr size_t kDefaultRecordLimit = 32768;

    TaskListXml(const TaskListXml&) = delete;
    TaskListXml& operator=(const TaskListXml&) = delete;

    // Root "Gathermill" with "Version" as a number; the tasks are read only when "Result" said
    // success. 1 for a readable reply (whatever its Result), -1 for an unreadable one; the
    // records of an earlier reply are gone either way.
    int Parse(const XmlBody& body) override;
    // The same for a body of megabytes, read where it is.
    int Parse(std::string& body);
    // The same for a body that is at hand in pieces, in order.
    int Parse(const std::vector<std::string_view>& pieces);
    // Drops every record and zeroes the head.
    void Reset();

    // The SHA-256 of one "Task" element's bytes, from its start tag's "<" to its end tag's ">".
    using EntryDigest = std::array<uint8_t, 32>;
    // Asks the next Parse for the digest of every task it reads (EntryDigests), and to keep no
    // record of a task whose bytes have, at the same place in the list, the digest `known` holds
    // there (those of the list the caller stored last): that place then holds no record
    // (GetAt is null, IsKnown true), as the caller has it. Null: every task is kept.
    void KnowEntries(const std::vector<EntryDigest>* known)
    {
        m_wantDigests = true;
        m_knownDigests = known;
    }
    // The digest of every task read, in order; empty when the list was cut, a task was too large
    // to hold while its body came in pieces (XmlReplyReader::kMaxHeldBytes), or a digest could
    // not be kept.
    const std::vector<EntryDigest>& EntryDigests() const { return m_entryDigests; }

    int GetCount() const { return m_records.GetCount(); }
    // The record at the index, unpacked into the list's one record: it holds until the next
    // GetAt, Parse or Reset of this list. Null for an index outside the list, and for a task
    // KnowEntries found known.
    const Record* GetAt(int index) const;
    bool IsKnown(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_known.size() &&
               m_known[static_cast<size_t>(index)];
    }
    // The bytes the list holds for what it read: its packed records and their slots, the one
    // record tasks are filled into, and the digests.
    size_t HeldBytes() const;
    wxString ErrmsgText() const;
    void SetRecordLimit(size_t limit) { m_recordLimit = limit; }
    // The "Task" elements past the record limit.
    uint32_t GetPastLimit() const { return m_pastLimit; }

    float Version = 0.0f;
    int32_t Result = 0; // 0 before a reply was read, 1 success, -1 failure
    int32_t Errcode = 0;
    char16_t Errmsg[256] = {};

    // Readers for record fields whose type differs from the element's text.
    // Ids go back to the NAS as the signed number it sent, so the bits are kept as they are.
    static void StoreUInt32(const char* text, uint32_t& dest);
    // A negative amount means nothing to the clients and reads as 0; a text without a leading
    // number leaves the amount as it was.
    static void StoreUInt64(const char* text, uint64_t& dest);

    // One field of a record, and how its text is stored.
    using Field = XmlField<Record>;

protected:
    TaskListXml();
    ~TaskListXml();
    // The fields of one "Task" element: each from the first child element of its name whose
    // first node is text; a field without one stays zero.
    virtual const Field* TaskFields(size_t* count) const = 0;
    // Called for each zero-filled record before its fields are read; position counts the tasks
    // from 0.
    virtual void BeginTask(Record& /*record*/, uint32_t /*position*/) {}

private:
    class Reading;
    // feed gives the reader the body; 1 or -1 as Parse says.
    template <class Feed> int ParseWith(Feed feed);
    // Drops the records and their marks.
    void DropRecords();
    // Zeroes the one record (and forgets which task GetAt unpacked into it).
    void ClearRecord();

    PackedRecordList<Record> m_records;
    // The places KnowEntries found known, one flag a task.
    std::vector<bool> m_known;
    // The task being read, and afterwards the one GetAt unpacked (m_shown, -1 for none); zero
    // between uses.
    mutable typename PackedRecordList<Record>::Scratch m_record;
    mutable int m_shown = -1;
    bool m_wantDigests = false;
    const std::vector<EntryDigest>* m_knownDigests = nullptr;
    std::vector<EntryDigest> m_entryDigests;
    size_t m_recordLimit = kDefaultRecordLimit;
    uint32_t m_pastLimit = 0;
};
