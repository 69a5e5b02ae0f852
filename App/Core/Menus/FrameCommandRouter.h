#pragma once
// Where every frame command goes: one handler per command. Each feature registers its own
// commands from its own files, by the id of its row in the command table (GuiCommands.h), which
// gives the command's tool bar button the same handler; the frame only routes what arrives (menu
// bar, tool bars, context menus, tray menu) here. A command nobody registered a handler for does
// nothing and shows disabled; where it is enabled otherwise, and whether an open dialog holds it
// back, is its row's word.
#include "App/Core/Menus/GuiCommands.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class CFrameCommandRouter {
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using Check = std::function<bool()>;

    // The open-dialog guard's question (CMainFrame::IsModalDialogOpen).
    void SetModalQuery(std::function<bool()> query) { m_ModalQuery = std::move(query); }
    // How a call is run after the event being handled (the frame's CallAfter).
    using Poster = std::function<void(std::function<void()>)>;
    void SetPoster(Poster poster) { m_Poster = std::move(poster); }

    // The command's handler, replacing an earlier one, under both ids of its row.
    void SetHandler(int id, const Handler& handler);
    // Every row (GuiCommands.h) of `handler` runs through `run`, which gets the row's id.
    void SetRowHandlers(GuiHandler handler, const RangeHandler& run);
    // One handler for a range of ids (the language items); it gets the id.
    void SetRangeHandler(int first, int last, RangeHandler handler);
    // A check mark (the drop area item); commands without one show none.
    void SetChecker(int id, const Check& check);

    bool HasHandler(int id) const;
    // Runs the command: false when nothing handles it. A guarded command while a dialog is open
    // is handled by doing nothing (true).
    bool Execute(int id);
    // Runs the command once the event that chose it is handled (a menu's click, a button's): most
    // commands open a modal dialog, and one run inside the click would hold up whoever clicked
    // (an accessibility client waits for its click to return). At once without a poster.
    void Post(int id);
    // Something handles it (its row's rule says the rest, CommandEnabling.h).
    bool IsEnabled(int id) const { return HasHandler(id); }
    std::optional<bool> IsChecked(int id) const;

    // Sent messages that return a value (WM_TRV_BT_SEARCH, WM_TRV_CATEGORY_SELECTED, ...): the
    // feature that answers one registers it here; Send runs it at once on the GUI thread.
    using MessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;
    void SetMessageHandler(uint32_t message, MessageHandler handler);
    // False when nothing answers the message (result then 0).
    bool Send(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

private:
    struct Range {
        int first;
        int last;
        RangeHandler handler;
    };
    const Range* FindRange(int id) const;

    std::function<bool()> m_ModalQuery;
    Poster m_Poster;
    std::map<int, Handler> m_Handlers;
    std::vector<Range> m_Ranges;
    std::map<int, Check> m_Checks;
    std::map<uint32_t, MessageHandler> m_Messages;
};
