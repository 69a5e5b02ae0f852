#pragma once
// The logic of the "Set Config" dialogs of protocol 0.0, 0.5 and 1.0: the 96-byte record's
// fields as the controls show them, the record built back from the controls, the check OK runs
// and the set request with its ResetBSD that the frame queues afterwards.
#include "App/Core/Session/SendCmdInfo.h"
#include "App/Core/Settings/NumberEdit.h"
#include "Common/NasGeneration.h"
#include "Common/ScheduleSetting.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <vector>

constexpr size_t kLegacyRecordSize = 96;

// What the controls show: edits as texts, checks as flags, the time lists as their values.
struct LegacyValues {
    wxString maxRunning, downRate, upRate, portFrom, portTo, shareTime;
    bool upnp = false;
    bool overwrite = false, encrypt = false;
    int scheduleMode = 1;           // 1 continuous, 2 daily
    int32_t scheduleTypeAsRead = 1; // any type but 2 is continuous; it goes back as it came
    bool window1 = false, window2 = false;
    // First window start hour, start minute, end hour, end minute; then the second window.
    int times[8] = {};
    // The times as the NAS gave them (the lists show only whole five minutes).
    int32_t timesAsRead[8] = {};
};

// The values the controls start with; a time the lists do not offer shows as the list's first
// item, as the list shows it.
LegacyValues LegacyValuesOf(const uint8_t* record);

// The items of the hour lists (0 to 23) and minute lists (0 to 55 in steps of 5).
std::vector<int> LegacyHourItems();
std::vector<int> LegacyMinuteItems();
// The item a list selects for a value: the first whose number equals it, else the first item.
int TimeItemIndex(const std::vector<int>& items, int value);
// Whether the list of `times[index]` is an hour list.
inline bool IsHourList(int index) { return index % 2 == 0; }

// The schedule type to store for the mode a dialog shows: the type as read while the mode is
// the same (any type but 2 is continuous), else 1 or 2.
int32_t ScheduleTypeToSave(int32_t typeAsRead, int shownMode);
// The times as the lists show them (a value no list offers shows as the list's first item).
void ShownTimes(const int32_t (&record)[8], int (&shown)[8]);
// The times to send or store for what the lists show: a list still showing what it showed for
// the time as read leaves that time as it came, so a time no list offers (0:07) is not replaced
// by the item shown in its place unless the user chooses one.
void TimesToSave(const int32_t (&asRead)[8], const int (&shown)[8], int32_t (&out)[8]);
// The schedule to send for a type to store, the two window checks and the times the lists show
// (S1_Start_Hour to S2_End_Min), each time as TimesToSave leaves it; a negative value goes as its
// 32-bit pattern.
ScheduleSetting ScheduleToSave(int32_t type, bool window1, bool window2,
                               const int32_t (&timesAsRead)[8], const int (&times)[8]);

// The eight times of a schedule record (S1_Start_Hour to S2_End_Min), in that order.
template <class Record> void ReadTimes(const Record& r, int32_t (&times)[8])
{
    const int32_t values[8] = {r.S1_Start_Hour, r.S1_Start_Min, r.S1_End_Hour, r.S1_End_Min,
                               r.S2_Start_Hour, r.S2_Start_Min, r.S2_End_Hour, r.S2_End_Min};
    std::copy(values, values + 8, times);
}

// Which schedule controls can be used (1.0 and 2.0): the two window checks, and each window's
// four lists.
struct ScheduleEnabling {
    bool checks = false;
    bool window1Lists = false;
    bool window2Lists = false;
};
ScheduleEnabling ScheduleEnablingOf(int scheduleType, bool window1, bool window2);

// The rules of the number fields, each checked as the user leaves it and again by OK. An empty
// field stands for its default: "1" for the number of downloads (which the user is told is out
// of range), else "0".
NumberEditRule LegacyMaxRunningRule(NasGeneration generation);
extern const NumberEditRule kLegacyDownRateRule, kLegacyUpRateRule, kLegacyPortRule,
    kLegacyShareTimeRule;

// "1.0" only: the port range begins after it ends.
bool LegacyPortsOutOfOrder(NasGeneration generation, const LegacyValues& values);

// OK's check: empty fields get their defaults in `values`; the check itself looks at the texts
// as they were before. The message of the first failing field (the fields' rules, then the order
// of the port range), or an empty text when all pass.
wxString CheckLegacyValues(NasGeneration generation, LegacyValues& values);

// The requests the frame queues after OK: the generation's set command, then ResetBSD. Each
// value goes as the dialog shows it; one still shown as it was read goes back as it came.
std::vector<SendCmd_Info> LegacySettingsCommands(NasGeneration generation, const wxString& host,
                                                 int port, const LegacyValues& values);

// The message when reading the settings failed (result 9: the NAS answered with a failure);
// empty for a read that was not answered, or whose NAS had gone, which the read's command has
// told already.
wxString LegacyQueryFailedMessage(uint32_t result, const wxString& nasName);
