#pragma once
// What the readers of NAS replies may hold: the largest body one reply may have, and the budget
// every reply of the program is read in.
#include <atomic>
#include <cstddef>

// The largest reply body a NAS request takes. The largest replies a NAS sends are its task lists:
// the 3.0 list of 10,000 tasks (twenty times the 500 a category of this program takes) is about
// 6 MiB of JSON, a BitTorrent file list of a torrent with 50,000 files about as much; the older
// generations' XML lists are smaller. 64 MiB leaves ten times that room, and keeps what a device
// that never ends its reply can take from the program's memory to one such buffer per request.
constexpr size_t kMaxNasReplyBytes = size_t{64} << 20;

// What the readers of NAS replies hold at once, counted over all threads. Each reply keeps to its
// own limit, but every worker polls its NAS at the same time, so ten devices that never end their
// replies would otherwise hold ten limits; a reply whose next buffer would pass the budget fails as
// one above its own limit does. Twice the limit of one reply: a reply of the largest size still
// fits while others are read beside it.
constexpr size_t kSharedReplyBudgetBytes = 2 * kMaxNasReplyBytes;

class ReplyBudget {
public:
    explicit ReplyBudget(size_t limit) : m_limit(limit) {}
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;
    size_t Limit() const { return m_limit; }
    size_t Held() const { return m_held.load(); }
    // The most the budget held at once since the last TakePeak (or since it was made); the next
    // span starts at what it holds now.
    size_t TakePeak() { return m_peak.exchange(m_held.load()); }

    // One reader's part of the budget, given back when it ends.
    class Share {
    public:
        explicit Share(ReplyBudget& budget) : m_budget(&budget) {}
        ~Share() { Release(); }
        Share(Share&& other) noexcept;
        Share& operator=(Share&&) = delete;
        // Holds `bytes` in all; false, holding what it held, when the budget has no room for them.
        bool GrowTo(size_t bytes);
        void Release();
        const ReplyBudget& Budget() const { return *m_budget; }

    private:
        ReplyBudget* m_budget;
        size_t m_bytes = 0;
    };

private:
    const size_t m_limit;
    std::atomic<size_t> m_held{0};
    std::atomic<size_t> m_peak{0};
};

// The budget every NAS reply of the program is read in.
ReplyBudget& SharedReplyBudget();
