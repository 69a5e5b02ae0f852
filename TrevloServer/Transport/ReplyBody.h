#pragma once
// A reply body as the reader took it: the first part in one buffer, a larger body's rest in the
// blocks it came in. The readers of replies go through the pieces where they lie (BodyPieces),
// so a body of tens of MiB is never joined into a copy of itself to be read.
#include "TrevloServer/Transport/ReplyBudget.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of a body in order, not owned. A text in one piece converts to it, so a reader
// takes a body in one string as well.
class BodyPieces {
public:
    BodyPieces() = default;
    BodyPieces(std::string_view whole) : m_one(whole) {}
    BodyPieces(const std::string& whole) : m_one(whole) {}
    BodyPieces(const char* whole) : m_one(whole) {}
    // The pieces must outlive the view.
    BodyPieces(const std::string_view* pieces, size_t count) : m_pieces(pieces), m_count(count) {}

    size_t Count() const { return m_pieces ? m_count : 1; }
    std::string_view Piece(size_t index) const { return m_pieces ? m_pieces[index] : m_one; }
    size_t Size() const;
    bool StartsWith(std::string_view prefix) const;
    // The body in one string (a copy).
    std::string Join() const;

private:
    std::string_view m_one;
    const std::string_view* m_pieces = nullptr;
    size_t m_count = 0;
};

// A block of a body, mapped apart so that it goes back to the system whole (ReplyBuffers.h).
struct ReplyBlock {
    struct Unmap {
        size_t bytes;
        void operator()(char* block) const;
    };
    std::unique_ptr<char, Unmap> data;
    size_t size = 0; // the bytes of body in it
    size_t Capacity() const { return data.get_deleter().bytes; }
};

// A body and the memory it holds, counted against the reply budget until it ends: its first
// buffer then goes back to the thread for its next reply (ReturnReplyBuffer), its blocks to the
// system.
class ReplyBody {
public:
    ReplyBody() = default;
    // A body in one string (no budget held).
    ReplyBody(std::string whole);
    ReplyBody(std::string first, std::vector<ReplyBlock> blocks, ReplyBudget::Share share);
    ~ReplyBody();
    ReplyBody(ReplyBody&& other) noexcept;
    ReplyBody& operator=(ReplyBody&& other) noexcept;

    BodyPieces Pieces() const { return BodyPieces(m_pieces.data(), m_pieces.size()); }
    size_t Size() const;
    // The body in one string, the blocks given back as they are copied and the budget with them:
    // for a caller that needs it whole.
    std::string Join() &&;
    // Gives everything back; the body is empty.
    void Clear();

private:
    void Index();

    std::string m_first;
    std::vector<ReplyBlock> m_blocks;
    std::vector<std::string_view> m_pieces;
    std::optional<ReplyBudget::Share> m_share;
};
