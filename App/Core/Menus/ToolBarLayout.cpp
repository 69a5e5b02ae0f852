#include "App/Core/Menus/ToolBarLayout.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/GuiCommands.h"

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

wxString ToolTipMarkupOf(const wxString& tip)
{
    const int lineBreak = tip.Find('\n');
    if (lineBreak == wxNOT_FOUND)
        return MarkupEscaped(tip);
    wxString title = tip.Left(static_cast<size_t>(lineBreak));
    title.Trim();
    return "<b>" + MarkupEscaped(title) + "</b>\n" + MarkupEscaped(tip.Mid(lineBreak + 1));
}

const std::vector<int>& PreV2ToolArrangement()
{
    static const std::vector<int> tools = {
        IDC_TB_ADD_TASK,    IDC_TB_SETTINGS,  kToolSeparator,     IDC_TB_START,   IDC_TB_PAUSE,
        IDC_TB_BT_PROPERTY, IDC_TB_DIAGNOSIS, IDC_TB_OPEN_FOLDER, kToolSeparator, IDC_TB_REMOVE,
        kToolSeparator,     IDC_TB_UP,        IDC_TB_DOWN};
    return tools;
}

std::vector<int> V2ToolArrangement(int generation, bool rss)
{
    if (generation == 30 && rss)
        return {IDC_TB_DOWNLOAD, IDC_TB_UPDATE_FEED};
    const bool v3 = generation == 30;
    std::vector<int> tools;
    auto add = [&tools](bool shown, int id) {
        if (shown)
            tools.push_back(id);
    };
    add(true, IDC_TB2_ADD_TASK);
    add(generation == 20, IDC_TB_ADD_RSS);
    add(generation == 20, IDC_TB_ADD_URL);
    add(generation == 20, kToolSeparator);
    add(true, IDC_TB_START);
    add(true, IDC_TB_PAUSE);
    add(true, IDC_TB_REMOVE);
    add(generation == 20, kToolSeparator);
    add(generation == 20, IDC_TB_UP);
    add(generation == 20, IDC_TB_DOWN);
    add(generation == 20, kToolSeparator);
    add(v3, IDC_TB_ACTION);
    add(true, IDC_TB_SETTINGS);
    add(generation == 20, IDC_TB_BT_FILE);
    add(true, IDC_TB_OPEN_FOLDER);
    add(generation == 20, kToolSeparator);
    return tools;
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
        return ToolDef{id, tool.oldTip, tool.oldIcon};
    }
    if (tool.tip == 0)
        return std::nullopt;
    // The 2.0 bar's add-task button is "Add BT Task".
    if (id == IDC_TB2_ADD_TASK && generation == 20)
        return ToolDef{id, IDS_TB_ADD_BT_TASK, nullptr};
    return ToolDef{id, tool.tip, nullptr};
}

bool CToolBar2State::SetGeneration(int generation, bool rss)
{
    const bool rssLayout = generation == 30 && rss;
    if (m_bArranged && generation == m_nGeneration && rssLayout == m_bRss)
        return false;
    m_bArranged = true;
    if (generation == 20 || generation == 30)
        m_nGeneration = generation;
    m_bRss = rssLayout;
    return true;
}
