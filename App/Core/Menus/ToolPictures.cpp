/*
 * Draws the 32 by 32 pictures of the 2.0/3.0 tool bar and the search bar straight into RGBA bytes.
 * A button's row names its picture. GlyphAndTile turns that name into a glyph test and a tile
 * colour. The glyph is a predicate built from the geometric tests here: rounded rectangles,
 * rectangles, rings, thick segments and even-odd polygons. DrawToolPicture samples each pixel 4 by
 * 4 times, counts the samples that fall on the rounded tile and on the glyph, and turns those
 * counts into the pixel's alpha and its blend from the tile colour towards white.
 */
#include "App/Core/Menus/ToolPictures.h"

#include "App/Core/Menus/GuiCommands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

struct Pt {
    double x, y;
};

// Whether a point lies in the glyph drawn on the tile, in the 32 x 32 picture's coordinates.
using Shape = std::function<bool(double x, double y)>;

constexpr double kTileRadius = 6;
constexpr Rgb kV2TaskTile{30, 90, 160};
constexpr Rgb kV3TaskTile{0, 128, 112};
constexpr int kSubsamples = 4;

bool InRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    // Clamping the point into the rectangle shrunk by r finds the nearest centre of a corner
    // circle. Inside the straight edges this is the point itself, so its distance is 0. Near a
    // corner the distance to that circle's centre decides, which rounds the corner off.
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 &&
           (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InRect(double x, double y, double x0, double y0, double x1, double y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool InRing(double x, double y, double cx, double cy, double r0, double r1)
{
    const double d = std::hypot(x - cx, y - cy);
    return d >= r0 && d <= r1;
}

bool NearSegment(double x, double y, Pt a, Pt b, double halfWidth)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // t is the projection of the point onto the segment, clamped to 0..1, so points beyond either
    // end are measured to that end. This gives the thick stroke rounded caps.
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)) <= halfWidth;
}

bool InPolygon(double x, double y, std::initializer_list<Pt> points)
{
    bool inside = false;
    const Pt* p = points.begin();
    const size_t n = points.size();
    // Even-odd ray casting: each polygon edge that straddles the point's y and crosses to the
    // right of x flips the result. An odd number of crossings means the point is inside.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

bool PlusSign(double x, double y)
{
    return NearSegment(x, y, {16, 8}, {16, 24}, 2.5) || NearSegment(x, y, {8, 16}, {24, 16}, 2.5);
}

bool Cross(double x, double y)
{
    return NearSegment(x, y, {10, 10}, {22, 22}, 2.4) || NearSegment(x, y, {22, 10}, {10, 22}, 2.4);
}

bool PlayTriangle(double x, double y) { return InPolygon(x, y, {{11, 8}, {25, 16}, {11, 24}}); }

bool PauseBars(double x, double y)
{
    return InRect(x, y, 10, 8, 14, 24) || InRect(x, y, 18, 8, 22, 24);
}

bool Gear(double x, double y)
{
    const double d = std::hypot(x - 16, y - 16);
    // cos(8θ) goes through eight peaks around the centre. The ring between radius 7.5 and 10.5 is
    // kept only where it exceeds -0.1, which leaves eight teeth outside the solid band from 3.5 to
    // 7.5 and a hole inside 3.5.
    const double teeth = std::cos(8 * std::atan2(y - 16, x - 16));
    return d >= 3.5 && (d <= 7.5 || (d <= 10.5 && teeth > -0.1));
}

bool ArrowUp(double x, double y)
{
    return InPolygon(x, y, {{16, 7}, {25, 17}, {19, 17}, {19, 25}, {13, 25}, {13, 17}, {7, 17}});
}

bool ArrowDownIntoTray(double x, double y)
{
    return InPolygon(x, y, {{13, 5}, {19, 5}, {19, 13}, {24, 13}, {16, 21}, {8, 13}, {13, 13}}) ||
           NearSegment(x, y, {7, 19}, {7, 25}, 1.6) || NearSegment(x, y, {7, 25}, {25, 25}, 1.6) ||
           NearSegment(x, y, {25, 25}, {25, 19}, 1.6);
}

// The glyph and the tile's colour of each button; the buttons that the 3.0 bar shows in a
// look of its own get 3.0's colour there.
bool GlyphAndTile(ToolPic picture, int generation, Shape& glyph, Rgb& tile)
{
    // Only generation 30 gets 3.0's task colour; every other value gets 2.0's.
    const Rgb taskTile = generation == 30 ? kV3TaskTile : kV2TaskTile;
    const Rgb plainTile{70, 88, 110};
    switch (picture) {
    case ToolPic::AddTask:
        glyph = PlusSign;
        tile = taskTile;
        return true;
    case ToolPic::Start:
        glyph = PlayTriangle;
        tile = taskTile;
        return true;
    case ToolPic::Pause:
        glyph = PauseBars;
        tile = taskTile;
        return true;
    case ToolPic::Remove:
        glyph = Cross;
        tile = taskTile;
        return true;
    case ToolPic::Settings:
        glyph = Gear;
        tile = taskTile;
        return true;
    case ToolPic::ClearResults:
        // The search results are removed with 3.0's remove picture.
        glyph = Cross;
        tile = kV3TaskTile;
        return true;
    case ToolPic::AddFeed:
        glyph = [](double x, double y) {
            // A dot at (11, 21) plus two ring bands around (8, 24), cut to the quarter with x ≥ 8
            // and y ≤ 24, so that they draw arcs that open towards the top right.
            const bool quadrant = x >= 8 && y <= 24;
            return std::hypot(x - 11, y - 21) <= 2.6 ||
                   (quadrant && (InRing(x, y, 8, 24, 9, 12) || InRing(x, y, 8, 24, 15, 18)));
        };
        tile = Rgb{220, 110, 20};
        return true;
    case ToolPic::AddLink:
        glyph = [](double x, double y) {
            return InRing(x, y, 12, 16, 4.5, 7) || InRing(x, y, 20, 16, 4.5, 7);
        };
        tile = plainTile;
        return true;
    case ToolPic::Up:
        glyph = ArrowUp;
        tile = plainTile;
        return true;
    case ToolPic::Down:
        // Mirrors the up arrow about y = 16 by sampling it at 32 − y.
        glyph = [](double x, double y) { return ArrowUp(x, 32 - y); };
        tile = plainTile;
        return true;
    case ToolPic::Files:
        // A page with a folded corner.
        glyph = [](double x, double y) {
            return InPolygon(x, y, {{9, 6}, {19, 6}, {24, 11}, {24, 26}, {9, 26}}) &&
                   !InPolygon(x, y, {{18, 5}, {18, 12}, {25, 12}});
        };
        tile = plainTile;
        return true;
    case ToolPic::Folder:
        glyph = [](double x, double y) {
            return InPolygon(x, y, {{6, 9}, {13, 9}, {15, 11}, {26, 11}, {26, 24}, {6, 24}});
        };
        tile = Rgb{190, 140, 30};
        return true;
    case ToolPic::Action:
        // A bolt: everything at once.
        glyph = [](double x, double y) {
            return InPolygon(x, y,
                             {{19, 4}, {9, 18}, {15, 18}, {13, 28}, {23, 13}, {17, 13}, {20, 4}});
        };
        tile = Rgb{120, 60, 160};
        return true;
    case ToolPic::UpdateFeed:
        // A ring that turns back on itself.
        glyph = [](double x, double y) {
            // The ring loses its upper right quarter (x > 16, y < 15), and a triangle set at the
            // top forms the arrowhead at the gap.
            return (InRing(x, y, 16, 17, 6.5, 9.5) && !(x > 16 && y < 15)) ||
                   InPolygon(x, y, {{14, 3.5}, {21.5, 8}, {14, 12.5}});
        };
        tile = Rgb{220, 110, 20};
        return true;
    case ToolPic::Download:
        glyph = ArrowDownIntoTray;
        tile = Rgb{40, 140, 60};
        return true;
    case ToolPic::Exit:
        // The power sign.
        glyph = [](double x, double y) {
            // The ring's gap is the band |x − 16| < 4 above y = 17, and the vertical stroke from y
            // = 5 to 15 stands in that gap.
            return (InRing(x, y, 16, 17, 6.5, 9.5) && !(std::abs(x - 16) < 4 && y < 17)) ||
                   NearSegment(x, y, {16, 5}, {16, 15}, 1.8);
        };
        tile = Rgb{180, 40, 40};
        return true;
    case ToolPic::None: break;
    }
    return false;
}

} // namespace

ToolPicture DrawToolPicture(int id, int generation)
{
    const GuiCommand* row = FindToolButton(id);
    Shape glyph;
    Rgb tile{};
    // Both an unknown id and a row whose picture is None give a picture with no bytes, which
    // IsNull reports as null.
    if (!row || !GlyphAndTile(row->tool.picture, generation, glyph, tile))
        return {};
    constexpr int size = kToolPictureSize;
    ToolPicture picture;
    picture.width = size;
    picture.height = size;
    picture.rgba.resize(size_t(size) * size * 4);
    // Each pixel is the share of its sample points that fall on the tile and on the glyph, so
    // the edges come out smooth at this small size.
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int onTile = 0, onGlyph = 0;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    // The sample points sit at 0.125, 0.375, 0.625 and 0.875 inside each pixel.
                    // The tile spans 1..31, so the outermost ring of pixels stays almost or fully
                    // transparent.
                    const double x = px + (sx + 0.5) / kSubsamples;
                    const double y = py + (sy + 0.5) / kSubsamples;
                    if (!InRoundedRect(x, y, 1, 1, size - 1, size - 1, kTileRadius))
                        continue;
                    ++onTile;
                    if (glyph(x, y))
                        ++onGlyph;
                }
            }
            std::uint8_t* out = &picture.rgba[(size_t(py) * size + px) * 4];
            // The glyph's share of the tile's samples blends the tile colour towards white. For
            // example, a red of 30 at half coverage gives 30 + 225 × 0.5 = 142.5, which lround
            // makes 143.
            const double white = onTile ? double(onGlyph) / onTile : 0;
            out[0] = std::uint8_t(std::lround(tile.r + (255 - tile.r) * white));
            out[1] = std::uint8_t(std::lround(tile.g + (255 - tile.g) * white));
            out[2] = std::uint8_t(std::lround(tile.b + (255 - tile.b) * white));
            // Alpha is the tile's share of the 16 samples, using integer division: 8 samples give
            // 8 × 255 / 16 = 127, and 16 give 255.
            out[3] = std::uint8_t(onTile * 255 / (kSubsamples * kSubsamples));
        }
    }
    return picture;
}
