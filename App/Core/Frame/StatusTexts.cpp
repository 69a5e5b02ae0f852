/*
 * Turns raw values into status bar pane texts: pause seconds into a rounded minutes-or-hours
 * phrase set in the pause-remaining format, two byte totals into sizes, a lock state into its
 * indicator, and a task count pair into the list-cut notice. Each returns an empty string when its
 * pane should be blank: zero seconds, a negative total, a lock that is off, or a list that was not
 * cut.
 */
#include "App/Core/Frame/StatusTexts.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/TextHelpers.h"

wxString FormatPauseTime(uint32_t seconds)
{
    if (seconds == 0)
        return wxString();
    wxString time;
    // Integer division truncates: 45 s or 60 s give "< 1", 61 s gives 1 minute, 3600 s gives 60
    // minutes, 3661 s gives 1 hour 1 minute.
    if (seconds <= 60) {
        time = "< 1";
    } else if (seconds <= 3600) {
        time.Printf("%d %s", static_cast<int>(seconds / 60), GuiString(IDS_MINUTES));
    } else {
        const int hours = static_cast<int>(seconds / 3600);
        const int minutes = static_cast<int>((seconds % 3600) / 60);
        wxString hourText =
            wxString::Format("%d %s", hours, GuiString(hours < 2 ? IDS_HOUR : IDS_HOURS));
        if (minutes == 0)
            time = hourText;
        else
            time.Printf("%s %d %s", hourText, minutes,
                        GuiString(minutes == 1 ? IDS_MINUTE : IDS_MINUTES));
    }
    return wxString::Format(GuiString(IDS_PAUSE_REMAINING), time);
}

wxString FormatTransferTotals(int64_t first, int64_t second)
{
    if (first < 0 || second < 0)
        return wxString();
    wxString down, up;
    // The second total is placed before the first in the format.
    FormatByteSize(static_cast<uint64_t>(second), 0, 1, down);
    FormatByteSize(static_cast<uint64_t>(first), 0, 1, up);
    return wxString::Format(wxString::FromUTF8("\xE2\x96\xBC %s  \xE2\x96\xB2 %s"), down, up);
}

wxString LockIndicatorText(KeyLock lock, bool on)
{
    if (!on)
        return wxString();
    switch (lock) {
    case KeyLock::Caps: return GuiString(IDS_INDICATOR_CAPS);
    case KeyLock::Num: return GuiString(IDS_INDICATOR_NUM);
    case KeyLock::Scroll: return GuiString(IDS_INDICATOR_SCRL);
    }
    return wxString();
}

wxString FormatTaskListCut(uint32_t held, uint32_t shown)
{
    if (held <= shown)
        return wxString();
    return wxString::Format(GuiString(IDS_TASK_LIST_CUT), held, shown);
}
