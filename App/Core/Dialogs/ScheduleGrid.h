#pragma once
// The weekly schedule of a protocol 3.0 NAS as the schedule grid shows and edits it: 7 days
// (Sunday first) by 24 hours, each cell one mode digit, and the mode that a click paints.
#include "Common/TaskRecords.h"

#include <array>

constexpr int kScheduleDays = 7;
constexpr int kScheduleHours = 24;

// The modes a cell can hold.
enum ScheduleMode : int {
    SCHEDULE_OFF = 0,        // no downloading in that hour
    SCHEDULE_FULL_SPEED = 1, // the service's speed limits are ignored
    SCHEDULE_LIMITED = 2,    // the service's speed limits apply
};

class CScheduleGrid {
public:
    // Every cell from the block's rows: each holds the row's character for its hour, or nothing
    // after the row's end.
    void Load(const tagV3SettingInfo& block);
    // The rows back into the block: each cell's character up to the row's last cell holding
    // one; an empty cell before that goes as "Turn off" (a row cannot skip an hour). A row the
    // user did not paint goes back exactly as it was read.
    void Save(tagV3SettingInfo& block) const;

    // The mode a click paints; "Full speed" each time the grid is made.
    int Mode() const { return m_mode; }
    // False when `mode` is already the current one (nothing changes then).
    bool SetMode(int mode);
    // Paints one cell with the current mode.
    void Click(int day, int hour);

    // The cell's character (0 for none).
    char16_t Cell(int day, int hour) const;
    // The mode the cell shows: its digit for "0" to "2", else -1 (no mode of its own: an empty
    // cell or another character, kept as read).
    int CellMode(int day, int hour) const;

    // The cell with the keyboard focus; the arrow keys move it inside the grid.
    int FocusDay() const { return m_focusDay; }
    int FocusHour() const { return m_focusHour; }
    void MoveFocus(int days, int hours);
    void SetFocus(int day, int hour);

private:
    std::array<std::array<char16_t, kScheduleHours>, kScheduleDays> m_cells{};
    int m_mode = SCHEDULE_FULL_SPEED;
    int m_focusDay = 0;
    int m_focusHour = 0;
};
