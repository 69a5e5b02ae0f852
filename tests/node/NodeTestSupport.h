#pragma once
// What the node tests share: a node log that collects its lines, and waiting for a condition.
#include <wx/string.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace trevlo::test {

struct LogSink {
    std::mutex m;
    std::vector<wxString> lines;

    static void Write(void* ctx, const wxString& line)
    {
        auto* self = static_cast<LogSink*>(ctx);
        std::lock_guard lock(self->m);
        self->lines.push_back(line);
    }
    // Lines that end with the text.
    bool Has(const wxString& tail)
    {
        std::lock_guard lock(m);
        for (const auto& l : lines)
            if (l.EndsWith(tail))
                return true;
        return false;
    }
    // Lines that contain the text.
    size_t Count(const wxString& part)
    {
        std::lock_guard lock(m);
        size_t n = 0;
        for (const auto& l : lines)
            n += l.Find(part) != wxNOT_FOUND;
        return n;
    }
};

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

} // namespace trevlo::test
