/*
 * Dispatches frame commands and window messages to registered callbacks. A single-id handler or
 * checker is stored under the given id and also under its GuiCommands row's menu and tool ids, so
 * menus and tool bars reach it alike. Handlers for a range of ids back up the single-id map.
 * Execute runs a command now, while Post may queue it through the poster. Send routes a message id
 * to its handler and returns the handler's result.
 */
#include "App/Core/Menus/FrameCommandRouter.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Menus/GuiCommands.h"

namespace {

// Sets or (for an empty value) removes the entry of the command under both ids of its row.
template <class Value> void SetForCommand(std::map<int, Value>& entries, int id, const Value& value)
{
    const GuiCommand* row = FindGuiCommand(id);
    // The given id, the row's menu id and the row's tool id. A zero means no row or no tool id,
    // and is skipped. When ids repeat, the same entry is simply written twice.
    for (int each : {id, row ? row->id : 0, row ? row->toolId : 0}) {
        if (each == 0)
            continue;
        // An empty std::function counts as false, so passing an empty value removes the entry from
        // every id.
        if (value)
            entries[each] = value;
        else
            entries.erase(each);
    }
}

} // namespace

void CFrameCommandRouter::SetHandler(int id, const Handler& handler)
{
    SetForCommand(m_Handlers, id, handler);
}

// Gives every row that names this handler kind a callback that calls run with that row's own menu
// id.
void CFrameCommandRouter::SetRowHandlers(GuiHandler handler, const RangeHandler& run)
{
    for (const GuiCommand& row : GuiCommands())
        if (row.handler == handler)
            SetHandler(row.id, [run, id = row.id] { run(id); });
}

void CFrameCommandRouter::SetRangeHandler(int first, int last, RangeHandler handler)
{
    // Ranges are only ever appended. An overlapping later range hides an earlier one in FindRange,
    // but only while its handler is non-empty.
    m_Ranges.push_back({first, last, std::move(handler)});
}

void CFrameCommandRouter::SetChecker(int id, const Check& check)
{
    SetForCommand(m_Checks, id, check);
}

const CFrameCommandRouter::Range* CFrameCommandRouter::FindRange(int id) const
{
    // The latest registration wins, as for single ids.
    for (auto it = m_Ranges.rbegin(); it != m_Ranges.rend(); ++it)
        if (id >= it->first && id <= it->last && it->handler)
            return &*it;
    return nullptr;
}

bool CFrameCommandRouter::HasHandler(int id) const
{
    return m_Handlers.count(id) != 0 || FindRange(id) != nullptr;
}

bool CFrameCommandRouter::Execute(int id)
{
    auto found = m_Handlers.find(id);
    // A single-id handler wins over any range that covers the same id.
    const Range* range = found == m_Handlers.end() ? FindRange(id) : nullptr;
    if (found == m_Handlers.end() && !range)
        return false;
    // While the modal query says a dialog is up, a guarded command is reported as handled but its
    // handler does not run.
    if (IsGuardedCommand(id) && m_ModalQuery && m_ModalQuery())
        return true;
    // A copy: the handler may register commands again while it runs (a dialog it opens).
    if (range) {
        RangeHandler handler = range->handler;
        handler(id);
    } else {
        Handler handler = found->second;
        handler();
    }
    return true;
}

void CFrameCommandRouter::Post(int id)
{
    // The queued call captures this, so the router must outlive every posted command.
    if (m_Poster)
        m_Poster([this, id] { Execute(id); });
    else
        Execute(id);
}

std::optional<bool> CFrameCommandRouter::IsChecked(int id) const
{
    auto check = m_Checks.find(id);
    // No checker gives nullopt, which callers can tell apart from a checker that returns false.
    if (check == m_Checks.end())
        return std::nullopt;
    return check->second();
}

void CFrameCommandRouter::SetMessageHandler(uint32_t message, MessageHandler handler)
{
    if (handler)
        m_Messages[message] = std::move(handler);
    else
        m_Messages.erase(message);
}

bool CFrameCommandRouter::Send(uint32_t message, uintptr_t wParam, intptr_t lParam,
                               intptr_t& result)
{
    // Zeroed first, so an unhandled message leaves result at 0.
    result = 0;
    auto found = m_Messages.find(message);
    if (found == m_Messages.end())
        return false;
    // A copy, for the same reason as in Execute: the handler may register again while it runs.
    MessageHandler handler = found->second;
    result = handler(wParam, lParam);
    return true;
}
