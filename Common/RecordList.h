#pragma once
// The owning list behind every record array: records live on the heap one by one, so a pointer
// to a record stays valid while the list grows or shrinks past other records, and a resize keeps
// the contents of the records it does not remove.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace record_list_detail {

// Plain records (the fixed-layout task records, several kilobytes each and mostly zeros) come
// from calloc: memory fresh from the system is zero already, so a list of ten thousand new
// records is neither written whole nor touched beyond the fields a reader fills.
template <class T>
inline constexpr bool kFromCalloc = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>&&
    std::is_trivially_default_constructible_v<T>;

template <class T> struct Release {
    void operator()(T* item) const
    {
        if constexpr (kFromCalloc<T>)
            std::free(item);
        else
            delete item;
    }
};

// Appends items made by make() until there are n, or drops items from the end until there are
// n (none for a negative n). 1, or 0 when an item could not be made: those appended until then
// stay.
template <class Item, class Make> int Resize(std::vector<Item>& items, int n, Make&& make)
{
    const size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
    while (items.size() > wanted)
        items.pop_back();
    try {
        items.reserve(wanted);
        while (items.size() < wanted) {
            Item item = make();
            if (!item)
                return 0;
            items.push_back(std::move(item));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

} // namespace record_list_detail

template <class T> class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Appends value-initialised records (all zero for the plain records) until there are n, or
    // deletes records from the end until there are n; a negative n empties the list. 1, or 0 when
    // a record could not be allocated: the records appended until then stay.
    int SetCount(int n)
    {
        return record_list_detail::Resize(m_items, n, [] { return Item(Allocate()); });
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }

    // The record at the index, or null when the index is negative or not below the count.
    T* GetAt(int index) { return InRange(index) ? m_items[Slot(index)].get() : nullptr; }
    const T* GetAt(int index) const
    {
        return InRange(index) ? m_items[Slot(index)].get() : nullptr;
    }

    // Deletes the record at the index and closes the gap; an index outside the list does nothing.
    void RemoveAt(int index)
    {
        if (InRange(index))
            m_items.erase(m_items.begin() + index);
    }

    void RemoveAll() { m_items.clear(); }

    // Exchanges the records of two lists; pointers to records follow their records.
    void Swap(RecordList& other) noexcept { m_items.swap(other.m_items); }

private:
    using Item = std::unique_ptr<T, record_list_detail::Release<T>>;

    static T* Allocate()
    {
        if constexpr (record_list_detail::kFromCalloc<T>)
            return static_cast<T*>(std::calloc(1, sizeof(T)));
        else
            return new (std::nothrow) T();
    }
    static size_t Slot(int index) { return static_cast<size_t>(index); }
    bool InRange(int index) const { return index >= 0 && Slot(index) < m_items.size(); }

    std::vector<Item> m_items;
};
