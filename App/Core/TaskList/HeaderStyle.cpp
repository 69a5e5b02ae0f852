/*
 * Writes the task list header's GTK style sheet. HeaderBands picks a colour for every 2-pixel
 * band, and BandImage turns that list into a linear-gradient of hard stops. TaskListHeaderCss
 * emits one rule for the plain headings and one :hover rule, each with bands built from its own
 * gradient and light colour.
 */
#include "App/Core/TaskList/HeaderStyle.h"

#include <algorithm>

namespace {

// HeaderBands and BandImage both step by this, so band i covers pixels 2i up to 2i+2.
constexpr int kBandHeight = 2;
constexpr HeaderRgb kWhite = {255, 255, 255};
constexpr HeaderRgb kSeparator = {200, 200, 200};
constexpr HeaderRgb kText = {50, 50, 50};
constexpr HeaderRgb kHotFrame = {105, 187, 227};
constexpr HeaderRgb kHotBottom = {147, 201, 176};
constexpr HeaderRgb kHotLight = {227, 247, 255};

wxString Css(const HeaderRgb& c)
{
    return wxString::Format("rgb(%d,%d,%d)", c.red, c.green, c.blue);
}

// Hard colour stops, one pair per band, measured from the top of the heading's border box.
wxString BandImage(const std::vector<HeaderRgb>& bands, int height)
{
    // Example: bands A and B with height 3 give "linear-gradient(to bottom, A 0px, A 2px, B 2px, B
    // 3px)". Equal stops that meet at 2px make a hard edge instead of a blend.
    wxString image = "linear-gradient(to bottom";
    for (size_t i = 0; i < bands.size(); ++i) {
        const int top = static_cast<int>(i) * kBandHeight;
        const int bottom = std::min(top + kBandHeight, height);
        image += wxString::Format(", %s %dpx, %s %dpx", Css(bands[i]), top, Css(bands[i]), bottom);
    }
    return image + ")";
}

} // namespace

std::vector<HeaderRgb> HeaderBands(const HeaderGradient& gradient, const HeaderRgb& light,
                                   int height)
{
    std::vector<HeaderRgb> bands;
    HeaderRgb colour = gradient.start;
    // Example, height 10: bands start at y 0, 2, 4, 6 and 8. 20 > 5y holds only for y 0 and 2, so
    // there are two light bands, then the start colour lowered by 2, 3 and 4 steps.
    for (int y = 0; y < height; y += kBandHeight) {
        // 0.4 x height > y, in whole numbers.
        bands.push_back(2 * height > 5 * y ? light : colour);
        colour.red = std::max(colour.red - gradient.step, 0);
        colour.green = std::max(colour.green - gradient.step, 0);
        colour.blue = std::max(colour.blue - gradient.step, 0);
    }
    return bands;
}

wxString TaskListHeaderCss(const HeaderGradient& gradient, int height)
{
    // A height of 0 or less is treated as 1, so the header still gets one band.
    height = std::max(height, 1);
    HeaderGradient hot = gradient;
    // The hot gradient is darker in red and green only: for kTaskListHeaderGradient, {250, 251,
    // 253} becomes {222, 243, 253}.
    hot.start.red = std::max(gradient.start.red - 28, 0);
    hot.start.green = std::max(gradient.start.green - 8, 0);
    const wxString heading = wxString::Format("treeview.%s header button", kTaskListHeaderClass);
    // Every heading keeps the same border widths, so the hot one neither grows nor moves its
    // text: a plain heading's right border is clear and shows the bands under it.
    wxString css;
    css += heading + " {\n";
    css += "  background-color: " + Css(kWhite) + ";\n";
    css +=
        "  background-image: " + BandImage(HeaderBands(gradient, kWhite, height), height) + ";\n";
    // The bands paint under the borders too, matching BandImage's stops measured from the border
    // box's top.
    css += "  background-origin: border-box;\n";
    css += "  background-clip: border-box;\n";
    css += "  border-style: none solid solid solid;\n";
    css += "  border-width: 0 1px 1px 1px;\n";
    css += "  border-radius: 0;\n";
    css += "  border-color: " + Css(kSeparator) + " transparent " + Css(kSeparator) + " " +
           Css(kSeparator) + ";\n";
    css += "  box-shadow: none;\n";
    css += "  text-shadow: none;\n";
    css += "  padding: 0 3px 0 4px;\n";
    css += "  color: " + Css(kText) + ";\n";
    css += "  font-weight: normal;\n";
    css += "}\n";
    css += heading + ":hover {\n";
    css += "  background-color: " + Css(kHotFrame) + ";\n";
    css += "  background-image: " + BandImage(HeaderBands(hot, kHotLight, height), height) + ";\n";
    css += "  border-color: " + Css(kHotFrame) + " " + Css(kHotFrame) + " " + Css(kHotBottom) +
           " " + Css(kHotFrame) + ";\n";
    css += "  color: " + Css(kText) + ";\n";
    css += "}\n";
    return css;
}
