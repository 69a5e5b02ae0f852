#include "TrevloServer/Transport/ReplyBody.h"

#include "TrevloServer/Transport/ReplyBuffers.h"
#include "platform/Memory.h"

#include <utility>

size_t BodyPieces::Size() const
{
    size_t size = 0;
    for (size_t i = 0; i < Count(); ++i)
        size += Piece(i).size();
    return size;
}

bool BodyPieces::StartsWith(std::string_view prefix) const
{
    for (size_t i = 0; i < Count() && !prefix.empty(); ++i) {
        const std::string_view piece = Piece(i).substr(0, prefix.size());
        if (prefix.substr(0, piece.size()) != piece)
            return false;
        prefix.remove_prefix(piece.size());
    }
    return prefix.empty();
}

std::string BodyPieces::Join() const
{
    std::string whole;
    whole.reserve(Size());
    for (size_t i = 0; i < Count(); ++i)
        whole.append(Piece(i));
    return whole;
}

void ReplyBlock::Unmap::operator()(char* block) const { UnmapReplyBlock(block, bytes); }

ReplyBody::ReplyBody(std::string whole) : m_first(std::move(whole)) { Index(); }

ReplyBody::ReplyBody(std::string first, std::vector<ReplyBlock> blocks, ReplyBudget::Share share)
    : m_first(std::move(first)), m_blocks(std::move(blocks))
{
    m_share.emplace(std::move(share));
    Index();
}

ReplyBody::~ReplyBody() { Clear(); }

ReplyBody::ReplyBody(ReplyBody&& other) noexcept { *this = std::move(other); }

ReplyBody& ReplyBody::operator=(ReplyBody&& other) noexcept
{
    if (this == &other)
        return *this;
    Clear();
    m_first = std::move(other.m_first);
    m_blocks = std::move(other.m_blocks);
    if (other.m_share)
        m_share.emplace(std::move(*other.m_share));
    other.Clear();
    // A short first part lives inside its string, which has moved.
    Index();
    return *this;
}

void ReplyBody::Index()
{
    m_pieces.clear();
    m_pieces.reserve(1 + m_blocks.size());
    m_pieces.emplace_back(m_first);
    for (const ReplyBlock& block : m_blocks)
        m_pieces.emplace_back(block.data.get(), block.size);
}

size_t ReplyBody::Size() const
{
    size_t size = m_first.size();
    for (const ReplyBlock& block : m_blocks)
        size += block.size;
    return size;
}

std::string ReplyBody::Join() &&
{
    std::string whole;
    if (m_blocks.empty()) {
        whole = std::move(m_first);
    } else {
        // Pages of the joined body are only touched as each block is copied and unmapped, so
        // the body is never held twice.
        whole.reserve(Size());
        whole.append(m_first);
        for (ReplyBlock& block : m_blocks) {
            whole.append(block.data.get(), block.size);
            block.data.reset();
        }
        // The joined body goes back to the thread as a large buffer (ReturnReplyBuffer) once it
        // has been read, and the heap with it.
        m_blocks.clear();
    }
    Clear();
    return whole;
}

void ReplyBody::Clear()
{
    const bool large = !m_blocks.empty();
    m_pieces.clear();
    m_blocks.clear();
    ReturnReplyBuffer(std::move(m_first));
    m_first = std::string();
    m_share.reset();
    // The heap a large reply's reading took goes back to the system with the reply, as it did
    // when the reply was joined into one large buffer (ReturnReplyBuffer); not once the program
    // ends, when the trim would walk the whole heap first.
    if (large && !ReplyMemoryKeptToExit())
        trevlo::ReturnFreeHeapMemory();
}
