/*
 * Holds the drop area's drawing state apart from its window. Each Tick samples the selected server
 * once and pushes one KB/s sample into a fixed 20-slot history. A legacy NAS has its running tasks
 * visited in turn, one per call; otherwise the totals of all tasks are used. LayoutGraph turns the
 * state into rectangles scaled against FullScale, and PlaceDropArea keeps a saved window position
 * on a screen.
 */
#include "App/Core/Desktop/DropAreaCore.h"

#include "Common/Server.h"
#include "Common/TaskRecords.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kDefaultRightMargin = 170;

int ClampToInt(long double value)
{
    // Values are clamped to the range 0 to INT_MAX and cut toward zero, so 2.9 gives 2.
    if (value >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (value <= 0)
        return 0;
    return static_cast<int>(value);
}

wxString RecordText(const char16_t* field, size_t size)
{
    wxString text;
    // Reading stops at the first zero or at the field size, so a field that fills its array needs
    // no terminator.
    for (size_t i = 0; i < size && field[i] != 0; ++i)
        text << static_cast<wxUniChar>(field[i]);
    return text;
}

bool Overlaps(const AreaRect& a, const AreaRect& b)
{
    // The rectangles are half-open, so rectangles that only touch at an edge do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

int ParseRateText(const wxString& text)
{
    // The number is read by hand: the process's locale may use "," as its decimal point.
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long double number = 0;
    bool digits = false;
    while (i < text.length() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i].GetValue() - '0');
        digits = true;
        ++i;
    }
    if (i < text.length() && text[i] == '.') {
        long double scale = 0.1L;
        for (++i; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
            number += scale * (text[i].GetValue() - '0');
            scale /= 10;
            digits = true;
        }
    }
    if (!digits)
        number = 0;
    const wxString upper = text.Upper();
    // The units are tested before "B/S" because every one of them contains "B/S". For example,
    // "1.5 MB/s" reads 1.5 and gives 1536.
    if (upper.Contains("KB/S"))
        return ClampToInt(number);
    if (upper.Contains("MB/S"))
        return ClampToInt(number * 1024);
    if (upper.Contains("GB/S"))
        return ClampToInt(number * 1024 * 1024);
    // Plain bytes are divided down, so "800 B/s" gives 800/1024, which is cut to 0.
    if (upper.Contains("B/S"))
        return ClampToInt(number / 1024);
    return 0;
}

CDropAreaCore::CDropAreaCore(int alpha, int rateScale)
    : m_nAlpha(std::clamp(alpha, 0, 255)), m_nRateScale(std::max(rateScale, 0))
{
}

void CDropAreaCore::PushRate(int rate)
{
    // Rotating left moves the oldest sample, at index 0, to the back, where it is overwritten by
    // the newest.
    std::rotate(m_History.begin(), m_History.begin() + 1, m_History.end());
    m_History.back() = std::max(rate, 0);
}

int CDropAreaCore::FullScale() const
{
    const int largest = *std::max_element(m_History.begin(), m_History.end());
    // With a rate scale of 0 and an all-zero history this gives 1, the floor that keeps the
    // division in LayoutGraph valid.
    return std::max({m_nRateScale, largest, 1});
}

DropAreaGraph CDropAreaCore::LayoutGraph(const AreaRect& r) const
{
    DropAreaGraph graph;
    // Four 2-pixel strips inset one pixel from the client edges, in the order top, bottom, left,
    // right.
    graph.frame = {AreaRect{r.left + 1, r.top + 1, r.right - 1, r.top + 3},
                   AreaRect{r.left + 1, r.bottom - 3, r.right - 1, r.bottom - 1},
                   AreaRect{r.left + 1, r.top + 1, r.left + 3, r.bottom - 1},
                   AreaRect{r.right - 3, r.top + 1, r.right - 1, r.bottom - 1}};
    graph.strText = m_strProgress + "%";
    graph.textX = r.left + 5;
    graph.textY = r.top + 4;
    const int64_t full = FullScale();
    for (int k = 0; k < kRateHistorySize; ++k) {
        // k = 0 reads the newest sample, so bars run from newest on the left to oldest on the
        // right.
        const int64_t entry = m_History[kRateHistorySize - 1 - k];
        // Height is the sample over the full scale times 20, capped at 20: a sample of 50 with a
        // full scale of 100 gives 10. int64 keeps the product from overflowing.
        const int h =
            static_cast<int>(std::min<int64_t>(entry * kGraphBarHeight / full, kGraphBarHeight));
        if (h != 0)
            graph.bars.push_back(
                AreaRect{r.left + 4 + 2 * k, r.bottom - 3 - h, r.left + 6 + 2 * k, r.bottom - 4});
    }
    return graph;
}

bool CDropAreaCore::SetMode(DropAreaMode mode)
{
    if (mode == m_Mode)
        return false;
    m_Mode = mode;
    return true;
}

bool CDropAreaCore::Tick(const CServer* server)
{
    // Copies of the drawn state are compared after the update. In picture mode only a mode change
    // counts, since history and text are not drawn.
    const auto history = m_History;
    const wxString progress = m_strProgress;
    const DropAreaMode mode = m_Mode;
    const auto changed = [&] {
        return m_Mode != mode || (m_Mode == DropAreaMode::Graph &&
                                  (m_History != history || m_strProgress != progress));
    };
    auto idle = [this] {
        PushRate(0);
        SetMode(DropAreaMode::Picture);
    };
    if (!server) {
        idle();
        return changed();
    }
    const NasGeneration version = server->Generation();
    const CTaskInfoArray& tasks = server->m_TaskInfoArray;
    if (version.IsLegacy()) {
        const int running = tasks.GetRunCount();
        const tagTaskInfo_Run* task =
            running > 0 ? tasks.GetRunTask(static_cast<int>(m_nRotation % running)) : nullptr;
        if (!task) {
            idle();
            return changed();
        }
        ++m_nRotation;
        m_strProgress = RecordText(task->szProgress, std::size(task->szProgress));
        PushRate(ParseRateText(RecordText(task->szDownloadRate, std::size(task->szDownloadRate))));
        SetMode(DropAreaMode::Graph);
        return changed();
    }

    const TaskTotals sums = tasks.Totals();
    if (!sums.underWay) {
        idle();
        return changed();
    }
    // The percentage is done over total, or 0 when the total is 0: 250 of 1000 gives 25.
    const int percent =
        sums.underWayTotal == 0
            ? 0
            : ClampToInt(static_cast<long double>(sums.underWayDone) * 100 / sums.underWayTotal);
    m_strProgress = wxString::Format("%d", percent);
    // Bytes per second are converted to KB/s.
    PushRate(ClampToInt(static_cast<long double>(sums.underWayRate) / 1024));
    SetMode(DropAreaMode::Graph);
    return changed();
}

void DefaultDropAreaPosition(const AreaRect& mainScreen, int& x, int& y)
{
    x = mainScreen.right - kDefaultRightMargin;
    y = mainScreen.top;
}

void PlaceDropArea(int savedX, int savedY, int width, int height,
                   const std::vector<AreaRect>& screens, int& x, int& y)
{
    // Sizes below 1 are raised to 1 so that the window rectangle has area and can overlap a
    // screen.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const AreaRect window{savedX, savedY, savedX + width, savedY + height};
    // The first screen in the list that the window touches decides where it goes.
    for (const AreaRect& screen : screens) {
        if (!Overlaps(window, screen))
            continue;
        // Partly on a screen: moved just far enough to show whole there.
        x = std::max(screen.left, std::min(savedX, screen.right - width));
        y = std::max(screen.top, std::min(savedY, screen.bottom - height));
        return;
    }
    // With no screens, the default is worked out on an empty rectangle, which gives x -170 and y
    // 0.
    DefaultDropAreaPosition(screens.empty() ? AreaRect{} : screens.front(), x, y);
}
