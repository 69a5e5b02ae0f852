#pragma once
// What the list frames' tool bars hold: which buttons each bar shows (for the 2.0/3.0 bar, by
// generation), and each button's tip and picture as its command's row gives them. The widgets lay
// these out.
#include <wx/string.h>

#include <optional>
#include <vector>

// A separator in an arrangement.
constexpr int kToolSeparator = -1;

struct ToolDef {
    int id;
    // The tool tip's string number; the button's text is ToolTextOf's.
    int tipString;
    // The pre-2.0 bar's picture: a name of the desktop's icon theme. The 2.0/3.0 bar and the
    // search bar draw their own (ToolPictures.h) and leave it null.
    const char* icon;
    // The status bar's prompt while the pointer is over the button (PromptString); 0 when none.
    int promptString = 0;
};

// The button's text: the tool tip up to its line break, without a trailing " -".
wxString ToolLabelOf(const wxString& tip);
// The text a tool shows on its bar: its tip's first part, or a short text of its own where that
// part would not let a bar of the window's usual width show every tool.
wxString ToolTextOf(const ToolDef& tool);
// The tool tip as markup for the desktop's tip window: the part before the first line break is
// the title, in bold on a line of its own, and the rest follows below it in the normal weight; a
// tip without a line break is all body.
wxString ToolTipMarkupOf(const wxString& tip);
// Text made safe to stand in markup as itself.
wxString MarkupEscaped(const wxString& text);

// The pre-2.0 frame's tool bar, in order, separators included (the hidden exit button is not
// part of it).
const std::vector<int>& PreV2ToolArrangement();
// The 2.0/3.0 tool bar for generation 20 or 30 (any other value: the controls both share) and
// whether an RSS category of a "3.0" NAS is selected.
std::vector<int> V2ToolArrangement(int generation, bool rss);
// The definition of a button of either tool bar or of the search bar, from its command's row;
// none for other ids. `generation` 20 or 30 picks the 2.0/3.0 bar's tool tip of the add-task
// button.
std::optional<ToolDef> FindToolDef(int id, bool v2Bar, int generation);

// The 2.0/3.0 tool bar's remembered arrangement: re-arranged only when the pair changes.
class CToolBar2State {
public:
    // True when the bar must be arranged anew for (generation, rss); remembers the pair.
    bool SetGeneration(int generation, bool rss);
    int GetGeneration() const { return m_nGeneration; }
    bool IsRss() const { return m_bRss; }

private:
    int m_nGeneration = 0;
    bool m_bRss = false;
    bool m_bArranged = false;
};
