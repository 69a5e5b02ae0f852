#pragma once
// The one way a list of a 3.0 reply is read into records as the reply streams past: a reader
// names where the list stands (the member names from the root down to it), which members of an
// element its records take, and how many records it keeps; the records' own rules are the
// reader's Store. Every list reader shares this scheme:
// - The list is an array, a null or missing: a null or missing list empties the records (a
//   missing one once the root has ended); a list of another type leaves them as they are and
//   the reply is not Readable().
// - The records grow as elements come, up to the cap; elements past it are counted (Sent()),
//   not read. When the list ends, the records are as many as its elements, at most the cap.
// - An element that is an object is stored once it has ended, with the members named; any
//   other element at once, with every member missing. A member given twice counts with its last
//   value, the list as much as a member of an element.
// - With the stop flag up, the records only take the list's length: new ones are zero, the
//   others keep what they held.
// A reader starts afresh at each reply's root, so one reader can take the replies of a command
// that runs again; what it wrote counts only when the command succeeds.
#include "TrevloServer/Protocol30/JsonStreamReader.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace json30 {

class ListReader : public JsonEvents {
public:
    ListReader(std::initializer_list<std::string_view> path,
               std::initializer_list<std::string_view> fields, size_t cap,
               const std::atomic<bool>& stopFlag);

    bool Value(int depth, std::string_view key, const Scalar& value) override;
    bool End(int depth) override;

    // The reply was a JSON object whose list was an array, a null or missing.
    bool Readable() const { return m_object && m_shape; }
    // The reply was a JSON object.
    bool IsObject() const { return m_object; }
    // The list's elements, those past the cap too.
    size_t Sent() const { return m_sent; }
    // The records the list makes: its elements, at most the cap.
    int Count() const { return static_cast<int>(m_sent < m_cap ? m_sent : m_cap); }

protected:
    // The records become count long, new ones zero; false when they cannot (the reading fails).
    virtual bool Resize(int count) = 0;
    // How many records there are now.
    virtual int Records() const = 0;
    // The element at index: an object with the members named in fields, or another value
    // (element; its text stands only during the call) with every member missing.
    virtual void Store(int index, const Scalar& element, const RootMembers& fields) = 0;

    const std::atomic<bool>& StopFlag() const { return m_stop; }

private:
    bool Element(const Scalar& value);

    std::vector<std::string_view> m_path;
    RootMembers m_fields;
    size_t m_cap;
    const std::atomic<bool>& m_stop;
    size_t m_sent = 0;
    int m_open = 0; // the levels of the path whose objects the reading is inside
    bool m_object = false, m_shape = true, m_seen = false, m_inList = false, m_inElement = false;
};

// Whether an element is one a record is read from (an object or a null, which gives every
// member its default); any other element clears its record.
inline bool IsReadableElement(const Scalar& element)
{
    return element.kind == Scalar::Kind::Object || element.kind == Scalar::Kind::Null;
}

// A list read into an array of plain records that SetCount and GetCount size (the node's cached
// lists and the lists read aside). The record of an element it does not read from is cleared;
// the others are the reader's StoreRecord.
template <class Array> class RecordArrayReader : public ListReader {
public:
    // The elements a record is read from: IsReadableElement, or objects only.
    enum class Elements { ObjectOrNull, ObjectOnly };

    RecordArrayReader(Array& records, std::initializer_list<std::string_view> path,
                      std::initializer_list<std::string_view> fields, size_t cap,
                      const std::atomic<bool>& stopFlag, Elements elements = Elements::ObjectOrNull)
        : ListReader(path, fields, cap, stopFlag), m_records(records), m_elements(elements)
    {
    }

protected:
    using Record = std::remove_pointer_t<decltype(std::declval<Array&>().GetAt(0))>;
    static_assert(std::is_trivially_copyable_v<Record>);

    bool Resize(int count) override { return m_records.SetCount(count) != 0; }
    int Records() const override { return m_records.GetCount(); }
    void Store(int index, const Scalar& element, const RootMembers& fields) final
    {
        Record& record = *m_records.GetAt(index);
        const bool read = m_elements == Elements::ObjectOnly ? element.kind == Scalar::Kind::Object
                                                             : IsReadableElement(element);
        if (read)
            StoreRecord(record, fields);
        else
            std::memset(&record, 0, sizeof(record));
    }
    // Fills the record of an element read from, with the members named.
    virtual void StoreRecord(Record& record, const RootMembers& fields) = 0;

    Array& m_records;

private:
    const Elements m_elements;
};

} // namespace json30
