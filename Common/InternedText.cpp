#include "Common/InternedText.h"

#include "platform/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The pool's map is keyed by views into the texts it holds; it is made once and never destroyed,
// so handles in static objects may still let go of their texts at exit.
struct Pool {
    std::mutex lock;
    std::unordered_map<std::u16string_view, void*> texts;
};

Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

} // namespace

CInternedText CInternedText::Of(std::u16string_view units)
{
    const size_t zero = units.find(u'\0');
    if (zero != std::u16string_view::npos)
        units = units.substr(0, zero);
    CInternedText text;
    if (units.empty())
        return text;
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    auto found = pool.texts.find(units);
    if (found != pool.texts.end()) {
        text.m_pNode = static_cast<Node*>(found->second);
        // Under the lock: a text whose count just fell to zero is either still here (and taken
        // up again here) or already gone from the map.
        text.m_pNode->refs.fetch_add(1, std::memory_order_relaxed);
        return text;
    }
    void* memory = std::malloc(sizeof(Node) + units.size() * sizeof(char16_t));
    if (!memory)
        throw std::bad_alloc();
    Node* node = new (memory) Node{{1}, static_cast<uint32_t>(units.size())};
    std::memcpy(Units(node), units.data(), units.size() * sizeof(char16_t));
    try {
        pool.texts.emplace(std::u16string_view(Units(node), units.size()), node);
    } catch (...) {
        node->~Node();
        std::free(memory);
        throw;
    }
    text.m_pNode = node;
    return text;
}

void CInternedText::AddRef() const noexcept
{
    // A handle is copied only from one that holds the text, so the count is above zero.
    if (m_pNode)
        m_pNode->refs.fetch_add(1, std::memory_order_relaxed);
}

void CInternedText::Release() noexcept
{
    Node* node = std::exchange(m_pNode, nullptr);
    if (!node)
        return;
    uint32_t refs = node->refs.load(std::memory_order_relaxed);
    // Not the last handle: drop it without the pool.
    while (refs > 1)
        if (node->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel))
            return;
    // The last handle goes under the pool's lock, so no lookup can take the text up meanwhile.
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    pool.texts.erase(std::u16string_view(Units(node), node->length));
    node->~Node();
    std::free(node);
}

wxString CInternedText::Text() const
{
    const std::u16string_view units = View();
    return trevlo::FromUtf16(units.data(), units.size());
}

size_t CInternedText::PoolSize()
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    return pool.texts.size();
}
