#include "TrevloServer/Transport/HttpReplyRead.h"

#include "TrevloServer/Transport/VkHttpTran.h"

#include <array>

namespace {

constexpr int kReadBlock = 16 * 1024;

} // namespace

HttpReadResult ReadHttpStatusLine(VkHttpTran& tran, HttpReplyReader& reader,
                                  const HttpReplyBudgets& budgets)
{
    // On the stack: a block on the heap between two replies costs more than its size.
    std::array<char, kReadBlock> block;
    int budget = budgets.statusLineMs;
    while (!reader.HasStatus()) {
        if (reader.HasFailed())
            return HttpReadResult::NoStatus;
        const int n = tran.ReadSome(block.data(), kReadBlock, &budget);
        if (n <= 0) {
            switch (tran.LastReadEnd()) {
            case TranReadEnd::Stopped: return HttpReadResult::Stopped;
            case TranReadEnd::DeadlinePassed: return HttpReadResult::TimedOut;
            default: return HttpReadResult::NoStatus;
            }
        }
        reader.Feed(block.data(), static_cast<size_t>(n));
    }
    return HttpReadResult::Ok;
}

HttpReadResult ReadHttpRest(VkHttpTran& tran, HttpReplyReader& reader,
                            const HttpReplyBudgets& budgets)
{
    // On the stack: a block on the heap between two replies costs more than its size.
    std::array<char, kReadBlock> block;
    while (true) {
        if (reader.IsComplete())
            return HttpReadResult::Ok;
        if (reader.HasFailed())
            return reader.GetError() == HttpReplyReader::Error::BodyTooLarge
                       ? HttpReadResult::TooLarge
                       : HttpReadResult::Failed;
        // Each read starts afresh: a line read in pieces waits for its next piece as long as
        // for its first, and only a NAS that falls silent spends a budget.
        int budget = reader.IsHeadComplete() ? budgets.bodyReadMs : budgets.headerLineMs;
        const int n = tran.ReadSome(block.data(), kReadBlock, &budget);
        if (n > 0) {
            reader.Feed(block.data(), static_cast<size_t>(n));
            continue;
        }
        switch (tran.LastReadEnd()) {
        case TranReadEnd::Stopped: return HttpReadResult::Stopped;
        case TranReadEnd::Closed: reader.FeedClose(); break;
        case TranReadEnd::DeadlinePassed: return HttpReadResult::TimedOut;
        case TranReadEnd::BudgetSpent:
            // A NAS that neither closes nor frames its body has said all it will.
            if (reader.IsHeadComplete() &&
                reader.GetFraming() == HttpReplyReader::Framing::UntilClose) {
                reader.FeedClose();
                break;
            }
            return HttpReadResult::Failed;
        default: return HttpReadResult::Failed;
        }
    }
}
