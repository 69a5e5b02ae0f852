/*
 * Works out what the list frames' tool bars hold: the button texts, tool tips as markup, the order
 * of buttons in each bar and each button's definition, all read from the command rows that
 * GuiCommands.h provides. Arranged walks the placed commands in place order and adds separators
 * where the place group changes. The pre-2.0 arrangement is built once and kept; the 2.0/3.0
 * arrangement is built again for each generation and RSS choice. CToolBar2State remembers the last
 * pair, so that the widgets rebuild the bar only when that pair changes.
 */
#include "App/Core/Menus/ToolBarLayout.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/GuiCommands.h"

// For example, the tip "Start - \nStarts the task" is cut to "Start - " at the line break, trimmed
// on the right to "Start -", loses the dash to give "Start ", and is trimmed again to give
// "Start".
wxString ToolLabelOf(const wxString& tip)
{
    wxString label = tip.BeforeFirst('\n');
    label.Trim();
    if (label.EndsWith("-")) {
        label.RemoveLast();
        label.Trim();
    }
    return label;
}

wxString ToolTextOf(const ToolDef& tool)
{
    switch (tool.tipString) {
    case IDS_TB_ADD_URL_TASK: return GuiString(IDS_TB_ADD_URL_TASK_SHORT);
    case IDS_TB_BT_PROPERTY: return GuiString(IDS_TB_BT_PROPERTY_SHORT);
    case IDS_TB_DIAGNOSIS: return GuiString(IDS_TB_DIAGNOSIS_SHORT);
    default: return ToolLabelOf(GuiString(tool.tipString));
    }
}

// The five markup characters become entities. Any other character below 0x20 except newline and
// tab, and also 0x7F, becomes a hex character reference, so 0x01 is written as "&#x1;".
wxString MarkupEscaped(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        switch (c.GetValue()) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // The markup parser refuses a bare control character; as a reference it is taken.
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                out += wxString::Format("&#x%X;", static_cast<unsigned>(c.GetValue()));
            else
                out += c;
        }
    }
    return out;
}

// For example, "Add  \nAdds a task" becomes "<b>Add</b>\nAdds a task". Only the title is trimmed;
// the body after the first break is escaped as it stands, and any further breaks stay in it.
wxString ToolTipMarkupOf(const wxString& tip)
{
    const int lineBreak = tip.Find('\n');
    if (lineBreak == wxNOT_FOUND)
        return MarkupEscaped(tip);
    wxString title = tip.Left(static_cast<size_t>(lineBreak));
    title.Trim();
    return "<b>" + MarkupEscaped(title) + "</b>\n" + MarkupEscaped(tip.Mid(lineBreak + 1));
}

namespace {

enum class Gaps { None, BetweenGroups, AfterEachGroup };

// The buttons of one bar's layout in the order of their places.
std::vector<int> Arranged(const std::function<int(const GuiCommand&)>& placeOf, Gaps gaps)
{
    std::vector<int> tools;
    int group = 0;
    for (const PlacedCommand& placed : PlacedCommands(placeOf)) {
        // A separator goes in only when the group changes after at least one button, so the bar
        // never starts with one. With groups 1, 1, 2, BetweenGroups gives A B | C, and
        // AfterEachGroup gives A B | C |.
        if (gaps != Gaps::None && !tools.empty() && PlaceGroup(placed.place) != group)
            tools.push_back(kToolSeparator);
        group = PlaceGroup(placed.place);
        tools.push_back(placed.row->ButtonId());
    }
    if (gaps == Gaps::AfterEachGroup && !tools.empty())
        tools.push_back(kToolSeparator);
    return tools;
}

} // namespace

const std::vector<int>& PreV2ToolArrangement()
{
    static const std::vector<int> tools =
        Arranged([](const GuiCommand& row) { return row.at.oldBar; }, Gaps::BetweenGroups);
    return tools;
}

std::vector<int> V2ToolArrangement(int generation, bool rss)
{
    uint8_t layout = bar_on::Both;
    if (generation == 20)
        layout = bar_on::V20;
    else if (generation == 30)
        layout = rss ? bar_on::V30Feeds : bar_on::V30;
    // Only 2.0's bar sets its groups apart.
    return Arranged(
        [layout](const GuiCommand& row) {
            // A row takes its bar place only when its bar bits hold every bit of the chosen
            // layout; otherwise it is given place 0.
            return (row.at.barOn & layout) == layout ? row.at.bar : 0;
        },
        generation == 20 ? Gaps::AfterEachGroup : Gaps::None);
}

std::optional<ToolDef> FindToolDef(int id, bool v2Bar, int generation)
{
    const GuiCommand* row = FindToolButton(id);
    if (!row)
        return std::nullopt;
    const ToolButton& tool = row->tool;
    if (!v2Bar) {
        if (tool.oldTip == 0)
            return std::nullopt;
        return ToolDef{id, tool.oldTip, tool.oldIcon, row->prompt};
    }
    if (tool.tip == 0)
        return std::nullopt;
    // The 2.0 bar's add-task button is "Add BT Task".
    if (id == IDC_TB2_ADD_TASK && generation == 20)
        return ToolDef{id, IDS_TB_ADD_BT_TASK, nullptr, row->prompt};
    return ToolDef{id, tool.tip, nullptr, row->prompt};
}

bool CToolBar2State::SetGeneration(int generation, bool rss)
{
    // The RSS choice counts only for generation 30, so (20, true) compares equal to (20, false).
    // Only 20 or 30 is stored as the generation; any other value keeps the one stored before.
    const bool rssLayout = generation == 30 && rss;
    if (m_bArranged && generation == m_nGeneration && rssLayout == m_bRss)
        return false;
    m_bArranged = true;
    if (generation == 20 || generation == 30)
        m_nGeneration = generation;
    m_bRss = rssLayout;
    return true;
}
