#pragma once
// The owning list behind every record array: records live on the heap one by one, so a pointer
// to a record stays valid while the list grows or shrinks past other records, and a resize keeps
// the contents of the records it does not remove.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T>
class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Appends value-initialised records (all zero for the plain records) until there are n, or
    // deletes records from the end until there are n; a negative n empties the list. 1, or 0 when
    // a record could not be allocated: the records appended until then stay.
    int SetCount(int n)
    {
        size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
        while (m_items.size() > wanted)
            m_items.pop_back();
        while (m_items.size() < wanted) {
            std::unique_ptr<T> item(new (std::nothrow) T());
            if (!item)
                return 0;
            try {
                m_items.push_back(std::move(item));
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        return 1;
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }

    // The record at the index, or null when the index is negative or not below the count.
    T* GetAt(int index) { return InRange(index) ? m_items[Slot(index)].get() : nullptr; }
    const T* GetAt(int index) const { return InRange(index) ? m_items[Slot(index)].get() : nullptr; }

    // Deletes the record at the index and closes the gap; an index outside the list does nothing.
    void RemoveAt(int index)
    {
        if (InRange(index))
            m_items.erase(m_items.begin() + index);
    }

    void RemoveAll() { m_items.clear(); }

private:
    static size_t Slot(int index) { return static_cast<size_t>(index); }
    bool InRange(int index) const { return index >= 0 && Slot(index) < m_items.size(); }

    std::vector<std::unique_ptr<T>> m_items;
};
