#pragma once
// A record list whose records two lists can hold at once: the clients keep two sets of the same
// task lists (the one the window shows and the one the connection's reader brings up to date
// with the next state record), and between two polls nearly all of their records are the same.
// ShareAll and ShareWhere make a list hold another's records instead of copies; a record that
// another list also holds is copied before it is handed out for writing, so neither list ever sees
// the other write.
//
// Threads: the reference counts are atomic, so two threads may each work on their own list while
// the lists share records. A record held by one list alone can only become shared through
// sharing by the thread that owns both lists, so a thread that finds its record unshared may
// write it in place (once it has synchronised with the thread that let go of it: GetAt).
#include "Common/RecordList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

template <class T> class SharedRecordList {
public:
    SharedRecordList() = default;
    SharedRecordList(const SharedRecordList&) = delete;
    SharedRecordList& operator=(const SharedRecordList&) = delete;

    // As RecordList::SetCount: new records are zero, the others keep their contents.
    int SetCount(int n)
    {
        return record_list_detail::Resize(m_items, n, [] { return Make(Allocate()); });
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }

    // The record at the index for writing, first copied when another list holds it too; null
    // when the index is outside the list or the copy could not be allocated.
    T* GetAt(int index)
    {
        if (!InRange(index))
            return nullptr;
        Item& item = m_items[static_cast<size_t>(index)];
        if (item.use_count() > 1) {
            Item copy = Make(Copy(*item));
            if (!copy)
                return nullptr;
            item = std::move(copy);
        } else {
            // The count may have just fallen to one on the thread that let go of the record, and
            // reading it says nothing of that thread's last reads of the record. Taking and
            // dropping a reference updates the count, which orders those reads before the
            // writes that follow.
            Item{item}.reset();
        }
        return item.get();
    }
    const T* GetAt(int index) const
    {
        return InRange(index) ? m_items[static_cast<size_t>(index)].get() : nullptr;
    }

    void Swap(SharedRecordList& other) noexcept { m_items.swap(other.m_items); }

    // The record at the index is the other list's record at its index from now on (both
    // indexes in range).
    void ShareAt(int index, const SharedRecordList& other, int otherIndex)
    {
        m_items[static_cast<size_t>(index)] = other.m_items[static_cast<size_t>(otherIndex)];
    }

    // Holds the other list's records from now on, in its order. False, with the list as it was,
    // when memory ran out.
    bool ShareAll(const SharedRecordList& other)
    {
        try {
            std::vector<Item> copy(other.m_items);
            m_items.swap(copy);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Where same(index) says the record at an index of both lists has the same contents, this
    // list holds the other's record from now on instead of its own copy. What it held goes into
    // `released`, for the caller to let go of where it costs less: even asking whether another
    // list holds a record reaches into memory of its own for each of ten thousand records.
    template <class Same>
    void ShareWhere(const SharedRecordList& other, Same&& same,
                    std::vector<std::shared_ptr<void>>& released)
    {
        const size_t count = std::min(m_items.size(), other.m_items.size());
        for (size_t i = 0; i < count; ++i) {
            if (m_items[i] == other.m_items[i] || !same(i))
                continue;
            try {
                released.push_back(std::move(m_items[i]));
            } catch (const std::bad_alloc&) {
                // let go of here instead
            }
            m_items[i] = other.m_items[i];
        }
    }

    // True when the record at the index is held by another list too (for tests).
    bool IsShared(int index) const
    {
        return InRange(index) && m_items[static_cast<size_t>(index)].use_count() > 1;
    }

private:
    using Item = std::shared_ptr<T>;
    static constexpr bool kPlain = record_list_detail::kFromCalloc<T>;

    static T* Allocate()
    {
        if constexpr (kPlain)
            return static_cast<T*>(std::calloc(1, sizeof(T)));
        else
            return new (std::nothrow) T();
    }
    // Records that are not plain bytes copy themselves (CopyOf).
    static T* Copy(const T& source)
    {
        if constexpr (kPlain) {
            T* copy = static_cast<T*>(std::malloc(sizeof(T)));
            if (copy)
                std::memcpy(static_cast<void*>(copy), &source, sizeof(T));
            return copy;
        } else {
            return T::CopyOf(source);
        }
    }
    static Item Make(T* record)
    {
        if (!record)
            return nullptr;
        try {
            return Item(record, record_list_detail::Release<T>());
        } catch (const std::bad_alloc&) {
            return nullptr; // the constructor has released the record
        }
    }
    bool InRange(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_items.size();
    }

    std::vector<Item> m_items;
};
