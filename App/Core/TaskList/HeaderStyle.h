#pragma once
// How the task list's header looks: bands of 2 pixels, white over the top 40 % and a colour that
// darkens by a step per band below, a light grey separator before each heading and a grey bottom
// row; the heading under the mouse gets a blue frame and bands of its own. The look is written
// as GTK CSS for the native header, so the headings stay real buttons that can be clicked,
// focused and read by a screen reader.
#include <wx/string.h>

#include <cstdint>
#include <vector>

struct HeaderRgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const HeaderRgb&) const = default;
};

struct HeaderGradient {
    HeaderRgb start;
    // How much each band lowers the three values (never below 0).
    int step = 0;
};

// The task list's gradient.
constexpr HeaderGradient kTaskListHeaderGradient = {{250, 251, 253}, 1};

// The CSS class the task list's tree view carries; the style applies to its headings only.
inline constexpr const char* kTaskListHeaderClass = "trevlo-task-list";

// The colour of each 2-pixel band from the top of a header `height` pixels high (the last band
// may be cut by the bottom). A band starting at y is `light` while 0.4 x height > y, otherwise
// the gradient's colour; every band, light or not, lowers the colour by the step.
std::vector<HeaderRgb> HeaderBands(const HeaderGradient& gradient, const HeaderRgb& light,
                                   int height);

// The style sheet of the task list's headings for a header `height` pixels high: the plain
// headings, the hot one (under the mouse) and the heading text's colour.
wxString TaskListHeaderCss(const HeaderGradient& gradient, int height);
