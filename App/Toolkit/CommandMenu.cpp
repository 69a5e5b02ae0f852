#include "App/Toolkit/CommandMenu.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"

namespace {

// A menu text without the tool tip part that some texts carry after "\n".
wxString MenuText(int id)
{
    wxString text = GuiString(id);
    const int newline = text.Find(wxUniChar('\n'));
    if (newline != wxNOT_FOUND) {
        text = text.Left(static_cast<size_t>(newline)).Trim();
        if (text.EndsWith(wxS("-")))
            text = text.Left(text.length() - 1).Trim();
    }
    return text;
}

} // namespace

void FillCommandMenu(wxMenu& menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            if (menu.GetMenuItemCount() > 0)
                menu.AppendSeparator();
        } else if (item.IsSubMenu()) {
            menu.AppendSubMenu(NewCommandMenu(item.sub), MenuText(item.nTextId));
        } else {
            // The frame shows an item's help text in its status bar while it is highlighted.
            const wxString help = PromptString(item.nHelpId);
            wxMenuItem* added =
                item.bCheckable
                    ? menu.AppendCheckItem(ToWxId(item.nCommand), MenuText(item.nTextId), help)
                    : menu.Append(ToWxId(item.nCommand), MenuText(item.nTextId), help);
            if (item.bCheckable)
                added->Check(item.bChecked);
            if (!item.bEnabled)
                added->Enable(false);
        }
    }
}

wxMenu* NewCommandMenu(const std::vector<MenuItem>& items)
{
    auto* menu = new wxMenu;
    FillCommandMenu(*menu, items);
    return menu;
}
