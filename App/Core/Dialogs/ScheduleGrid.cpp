/*
 * Holds a NAS's weekly schedule as a grid of UTF-16 characters, 7 days by 24 hours, copied in from
 * a settings block by Load and back by Save. Click writes the current mode's digit into one cell
 * and moves the focus there. Focus moves stay inside the grid.
 */
#include "App/Core/Dialogs/ScheduleGrid.h"

#include <algorithm>

namespace {

bool ValidCell(int day, int hour)
{
    return day >= 0 && day < kScheduleDays && hour >= 0 && hour < kScheduleHours;
}

} // namespace

void CScheduleGrid::Load(const tagV3SettingInfo& block)
{
    for (int day = 0; day < kScheduleDays; ++day) {
        const char16_t* row = block.ScheduleRow(day);
        bool ended = false;
        for (int hour = 0; hour < kScheduleHours; ++hour) {
            // Once a zero is met, every later cell of the row reads as empty. For example, "1",
            // "2", zero, "1" loads as "1", "2" and then all zeros.
            ended = ended || row[hour] == 0;
            m_cells[day][hour] = ended ? 0 : row[hour];
        }
    }
}

void CScheduleGrid::Save(tagV3SettingInfo& block) const
{
    for (int day = 0; day < kScheduleDays; ++day) {
        char16_t* row = block.ScheduleRow(day);
        // The row runs to its last cell holding something: a cell painted after the end of a
        // short row is kept, and the empty hours before it, which a row cannot leave out, go
        // as "Turn off".
        int end = kScheduleHours;
        // For example, cells "1", empty, "2" and then empties give end 3, so the row is saved as
        // "1", the off digit, "2" and then zeros.
        while (end > 0 && m_cells[day][end - 1] == 0)
            --end;
        for (int hour = 0; hour < kScheduleHours; ++hour) {
            const char16_t c = m_cells[day][hour];
            row[hour] = hour >= end ? 0 : c != 0 ? c : static_cast<char16_t>(u'0' + SCHEDULE_OFF);
        }
    }
}

bool CScheduleGrid::SetMode(int mode)
{
    // Values outside the enum's range are refused like the current mode, and leave the mode as it
    // was.
    if (mode < SCHEDULE_OFF || mode > SCHEDULE_LIMITED || mode == m_mode)
        return false;
    m_mode = mode;
    return true;
}

void CScheduleGrid::Click(int day, int hour)
{
    if (!ValidCell(day, hour))
        return;
    // The digit of the mode, so mode 2 paints u'2'.
    m_cells[day][hour] = static_cast<char16_t>(u'0' + m_mode);
    SetFocus(day, hour);
}

char16_t CScheduleGrid::Cell(int day, int hour) const
{
    return ValidCell(day, hour) ? m_cells[day][hour] : 0;
}

int CScheduleGrid::CellMode(int day, int hour) const
{
    const char16_t c = Cell(day, hour);
    return c >= u'0' && c <= u'2' ? c - u'0' : -1;
}

void CScheduleGrid::MoveFocus(int days, int hours)
{
    // Clamped, not wrapped: from day 6, a move of +1 day stays on day 6.
    SetFocus(std::clamp(m_focusDay + days, 0, kScheduleDays - 1),
             std::clamp(m_focusHour + hours, 0, kScheduleHours - 1));
}

void CScheduleGrid::SetFocus(int day, int hour)
{
    if (!ValidCell(day, hour))
        return;
    m_focusDay = day;
    m_focusHour = hour;
}
