#pragma once
// A text held once for the whole program however many records show it: a client holds tens of
// thousands of tasks, and most of their texts (folders, owners, states, times, and each task's
// name in every list that shows the task) repeat. Equal texts are one object, so two interned
// texts are equal exactly when they are the same object; an empty text holds nothing.
//
// Threads: the connection's reader makes texts while the GUI thread lets go of others; the pool
// has a lock of its own and the counts are atomic, so handles may be copied and dropped on any
// thread. A text is freed when its last handle goes, so texts that stop being shown (a task's
// time left, a rate) leave nothing behind.
#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

class CInternedText {
public:
    CInternedText() = default;
    CInternedText(const CInternedText& other) noexcept : m_pNode(other.m_pNode) { AddRef(); }
    CInternedText(CInternedText&& other) noexcept : m_pNode(std::exchange(other.m_pNode, nullptr))
    {
    }
    CInternedText& operator=(const CInternedText& other) noexcept
    {
        if (m_pNode != other.m_pNode) {
            CInternedText copy(other);
            std::swap(m_pNode, copy.m_pNode);
        }
        return *this;
    }
    CInternedText& operator=(CInternedText&& other) noexcept
    {
        std::swap(m_pNode, other.m_pNode);
        return *this;
    }
    ~CInternedText() { Release(); }

    // The one object of this text (units up to the first zero, at most `length`); empty for an
    // empty text. Throws std::bad_alloc when the text cannot be allocated.
    static CInternedText Of(std::u16string_view units);
    template <size_t N> static CInternedText OfField(const char16_t (&field)[N])
    {
        return Of(FieldView(field));
    }
    // The units of a field up to its first zero.
    template <size_t N> static std::u16string_view FieldView(const char16_t (&field)[N])
    {
        size_t length = 0;
        while (length < N && field[length] != 0)
            ++length;
        return std::u16string_view(field, length);
    }

    std::u16string_view View() const
    {
        return m_pNode ? std::u16string_view(Units(m_pNode), m_pNode->length)
                       : std::u16string_view();
    }
    size_t length() const { return m_pNode ? m_pNode->length : 0; }
    bool empty() const { return m_pNode == nullptr; }
    // An ordinary text of it (a surrogate pair stays one character).
    wxString Text() const;
    // True when the text is exactly these units: one comparison of lengths and units, no pool.
    bool Is(std::u16string_view units) const { return View() == units; }

    bool operator==(const CInternedText& other) const { return m_pNode == other.m_pNode; }
    // Equal while both live exactly when the texts are equal (null for an empty text): a key for
    // a text without reading it.
    const void* Identity() const { return m_pNode; }

    // How many distinct texts the program holds (for tests and measurements).
    static size_t PoolSize();

private:
    struct Node {
        std::atomic<uint32_t> refs;
        uint32_t length;
    };
    static char16_t* Units(Node* node) { return reinterpret_cast<char16_t*>(node + 1); }
    void AddRef() const noexcept;
    void Release() noexcept;

    Node* m_pNode = nullptr;
};

// The text of an interned field, as GetRecordText reads a record's field.
inline wxString GetRecordText(const CInternedText& field) { return field.Text(); }
