#include "App/Core/Menus/FrameCommandRouter.h"

#include "App/Core/Base/CommandIds.h"

bool IsGuardedCommand(int id)
{
    if (IsLanguageCommand(id))
        return false;
    switch (id) {
    case ID_REFRESH:
    case ID_REFRESH_ALL:
    case ID_APP_EXIT:
    case ID_NAS_EXIT:
    case ID_HELP_CONTENTS:
    case ID_TASK_OPEN_FOLDER:
    case IDC_TB_OPEN_FOLDER:
    case IDC_TB_ACTION:
    case ID_CHECK_UPDATES:
    case ID_TRAY_OPEN:
    case ID_TRAY_HIDE:
    case ID_TRAY_DROP_AREA:
    case ID_SYS_ABOUT: return false;
    default: return true;
    }
}

void CFrameCommandRouter::SetHandler(int id, Handler handler)
{
    if (handler)
        m_Handlers[id] = std::move(handler);
    else
        m_Handlers.erase(id);
}

void CFrameCommandRouter::SetHandler(std::initializer_list<int> ids, const Handler& handler)
{
    for (int id : ids)
        SetHandler(id, handler);
}

void CFrameCommandRouter::SetRangeHandler(int first, int last, RangeHandler handler)
{
    m_Ranges.push_back({first, last, std::move(handler)});
}

void CFrameCommandRouter::SetEnabler(int id, Rule rule)
{
    if (rule)
        m_Rules[id] = std::move(rule);
    else
        m_Rules.erase(id);
}

void CFrameCommandRouter::SetEnabler(std::initializer_list<int> ids, const Rule& rule)
{
    for (int id : ids)
        SetEnabler(id, rule);
}

void CFrameCommandRouter::SetChecker(int id, Rule rule)
{
    if (rule)
        m_Checks[id] = std::move(rule);
    else
        m_Checks.erase(id);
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
    const Range* range = found == m_Handlers.end() ? FindRange(id) : nullptr;
    if (found == m_Handlers.end() && !range)
        return false;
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

bool CFrameCommandRouter::RuleHolds(int id) const
{
    auto rule = m_Rules.find(id);
    return rule == m_Rules.end() || rule->second();
}

bool CFrameCommandRouter::IsEnabled(int id) const { return HasHandler(id) && RuleHolds(id); }

std::optional<bool> CFrameCommandRouter::IsChecked(int id) const
{
    auto check = m_Checks.find(id);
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
    result = 0;
    auto found = m_Messages.find(message);
    if (found == m_Messages.end())
        return false;
    MessageHandler handler = found->second;
    result = handler(wParam, lParam);
    return true;
}
