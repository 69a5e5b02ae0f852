#pragma once
// The drop area's state without its window: the download-rate history of the last 20 seconds,
// the mode (picture while nothing downloads, the live graph while the selected NAS downloads),
// the progress text, the graph's geometry and where the window may be placed.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

class CServer;

// The KB/s of a rate text such as "1.5 MB/s", "300 KB/s" or "800 B/s": the number at its start
// (0 when there is none; a "." is always the decimal point) scaled by the unit it names, cut to
// an integer; 0 for a text without a unit.
int ParseRateText(const wxString& text);

// A rectangle as the drawing code uses it: right and bottom lie just outside.
struct AreaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const AreaRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

inline constexpr int kRateHistorySize = 20;
// The progress text has a band of its own above the highest bar, tall enough for a text a user
// can read on the small area; the bars take the rest.
inline constexpr int kGraphTextHeight = 17;
inline constexpr int kGraphBarHeight = 20;

// What the graph mode draws on a client rectangle: a black background, a white frame of four
// 2-pixel strips, the progress text with "%" in the band `textY` to `textY + textHeight` from
// `textX`, and one green bar per non-zero sample, the newest on the left, below that band.
struct DropAreaGraph {
    std::array<AreaRect, 4> frame;
    wxString strText;
    int textX = 0, textY = 0, textHeight = kGraphTextHeight;
    std::vector<AreaRect> bars;
};

enum class DropAreaMode { Graph = 0, Picture = 1 };

class CDropAreaCore {
public:
    // `alpha` 0 to 255 (values outside are brought inside); `rateScale` the smallest full scale
    // of the graph in KB/s.
    CDropAreaCore(int alpha, int rateScale);

    // Drops the oldest sample and appends `rate` (KB/s).
    void PushRate(int rate);
    const std::array<int, kRateHistorySize>& History() const { return m_History; }
    // The graph's full scale: the rate scale or the largest sample, whichever is larger, and
    // never 0 (a "MaxDownloadRate" of 0 with an idle history would otherwise divide by zero).
    int FullScale() const;
    DropAreaGraph LayoutGraph(const AreaRect& client) const;

    // One second of the drop area: what the selected NAS downloads now. `server` is null when
    // no tree is set, the frame is not connected or nothing is selected.
    // True when what the area draws changed (the mode, the progress text or the rate history).
    bool Tick(const CServer* server);
    DropAreaMode Mode() const { return m_Mode; }
    // True when the last Tick or SetMode changed the mode.
    bool SetMode(DropAreaMode mode);
    const wxString& ProgressText() const { return m_strProgress; }
    int Alpha() const { return m_nAlpha; }
    // The picture is shown again from the first running task on (a repaint in picture mode).
    void ResetRotation() { m_nRotation = 0; }

private:
    std::array<int, kRateHistorySize> m_History{};
    wxString m_strProgress;
    int m_nAlpha;
    int m_nRateScale;
    DropAreaMode m_Mode = DropAreaMode::Graph;
    unsigned m_nRotation = 0;
};

// Where the drop area goes: the saved position when the window placed there shows whole on a
// screen; a window partly on a screen is moved just inside it; one on no screen at all goes to
// the default place (170 pixels left of the first screen's right edge, at its top). `screens` are
// the screens' areas, the first one the main screen.
void PlaceDropArea(int savedX, int savedY, int width, int height,
                   const std::vector<AreaRect>& screens, int& x, int& y);
// The default place on the main screen.
void DefaultDropAreaPosition(const AreaRect& mainScreen, int& x, int& y);
