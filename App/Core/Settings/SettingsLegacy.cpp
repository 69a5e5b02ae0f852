/*
 * Converts between the legacy settings record and the dialog's LegacyValues, and back into set
 * requests. LegacyValuesOf formats the record's numbers as texts and snaps schedule times to list
 * items, while keeping the times as read. ScheduleTypeToSave and TimesToSave return a value as
 * read whenever its control still shows what it showed for it, so untouched values go back
 * unchanged. CheckLegacyValues runs the generation's fields through CheckNumberEdit in a fixed
 * order. LegacySettingsCommands builds the generation's set request followed by ResetBSD.
 */
#include "App/Core/Settings/SettingsLegacy.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/IpcCommands.h"
#include "Common/SettingsBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Copying into a local means the bytes need no alignment; the caller must supply at least
// sizeof(tagV1SettingInfo) bytes.
tagV1SettingInfo RecordOf(const uint8_t* bytes)
{
    tagV1SettingInfo record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

wxString NumberText(int32_t value) { return wxString::Format("%d", value); }

} // namespace

std::vector<int> LegacyHourItems()
{
    std::vector<int> items;
    for (int hour = 0; hour < 24; ++hour)
        items.push_back(hour);
    return items;
}

std::vector<int> LegacyMinuteItems()
{
    std::vector<int> items;
    for (int minute = 0; minute < 60; minute += 5)
        items.push_back(minute);
    return items;
}

// Example: minute 7 is not a list item, so index 0 is returned and the list shows 0.
int TimeItemIndex(const std::vector<int>& items, int value)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == value)
            return static_cast<int>(i);
    return 0;
}

LegacyValues LegacyValuesOf(const uint8_t* bytes)
{
    const tagV1SettingInfo r = RecordOf(bytes);
    LegacyValues v;
    v.maxRunning = NumberText(r.Max_Running);
    v.downRate = NumberText(r.Max_Download_Rate);
    v.upRate = NumberText(r.Max_Upload_Rate);
    v.portFrom = NumberText(r.Port_Range_From);
    v.portTo = NumberText(r.Port_Range_To);
    v.shareTime = NumberText(r.SHARETIME);
    v.upnp = r.UPnP_Port_Forward != 0;
    v.overwrite = r.Overwrite_List != 0;
    v.encrypt = r.Protocol_Encryption != 0;
    // Any type other than 2 shows as continuous; the type as read is kept for ScheduleTypeToSave.
    v.scheduleMode = r.Download_Type == 2 ? 2 : 1;
    v.scheduleTypeAsRead = r.Download_Type;
    v.window1 = r.S1 != 0;
    v.window2 = r.S2 != 0;
    ReadTimes(r, v.timesAsRead);
    ShownTimes(v.timesAsRead, v.times);
    return v;
}

// Examples: a type of 3 read while continuous is still shown gives 3. Switching it to daily gives
// 2, and a 2 switched to continuous gives 1.
int32_t ScheduleTypeToSave(int32_t typeAsRead, int shownMode)
{
    // Any type other than 2 means continuous: one the NAS gave stays as it was.
    if ((shownMode == 2) == (typeAsRead == 2))
        return typeAsRead;
    return shownMode == 2 ? 2 : 1;
}

void ShownTimes(const int32_t (&record)[8], int (&shown)[8])
{
    const std::vector<int> hours = LegacyHourItems(), minutes = LegacyMinuteItems();
    for (size_t i = 0; i < 8; ++i) {
        // Even indexes are hour lists. TimeItemIndex returns either a match or 0, and both lists
        // are non-empty, so the index is always in range.
        const std::vector<int>& items = IsHourList(static_cast<int>(i)) ? hours : minutes;
        shown[i] = items[static_cast<size_t>(TimeItemIndex(items, record[i]))];
    }
}

// Example: a minute of 7 as read shows as 0. While the list still shows 0, 7 is sent; if the user
// picks 5, 5 is sent.
void TimesToSave(const int32_t (&asRead)[8], const int (&shown)[8], int32_t (&out)[8])
{
    int shownAsRead[8];
    ShownTimes(asRead, shownAsRead);
    for (size_t i = 0; i < 8; ++i)
        out[i] = shown[i] == shownAsRead[i] ? asRead[i] : shown[i];
}

ScheduleSetting ScheduleToSave(int32_t type, bool window1, bool window2,
                               const int32_t (&timesAsRead)[8], const int (&times)[8])
{
    int32_t t[8];
    TimesToSave(timesAsRead, times, t);
    // A negative value goes out as its 32-bit pattern.
    const auto u = [](int32_t value) { return static_cast<uint32_t>(value); };
    ScheduleSetting s;
    s.schedule = u(type);
    s.s1 = window1 ? 1 : 0;
    s.s1StartHour = u(t[0]);
    s.s1StartMin = u(t[1]);
    s.s1EndHour = u(t[2]);
    s.s1EndMin = u(t[3]);
    s.s2 = window2 ? 1 : 0;
    s.s2StartHour = u(t[4]);
    s.s2StartMin = u(t[5]);
    s.s2EndHour = u(t[6]);
    s.s2EndMin = u(t[7]);
    return s;
}

// Only the daily type (2) enables the window checks; each window's lists follow its check.
ScheduleEnabling ScheduleEnablingOf(int scheduleType, bool window1, bool window2)
{
    ScheduleEnabling e;
    if (scheduleType != 2)
        return e;
    e.checks = true;
    e.window1Lists = window1;
    e.window2Lists = window2;
    return e;
}

NumberEditRule LegacyMaxRunningRule(NasGeneration generation)
{
    // 0.5 allows 1 to 3 with a message that carries no numbers. The others allow 1 to 10 with the
    // range in the message. Both read the text as the firmware does, and both refuse 0.
    if (generation == NasGeneration::V05)
        return {1, 3, "1", IDS_VALID_RANGE_1_3, false, false, true};
    return {1, 10, "1", IDS_VALID_RANGE, true, false, true};
}

// The down rate allows 10 to 65535, or 0 through zeroAllowed.
const NumberEditRule kLegacyDownRateRule{10, 65535, "0", IDS_VALID_DOWN_RATE_V1, false, true, true};
const NumberEditRule kLegacyUpRateRule{0, 65535, "0", IDS_VALID_UP_RATE_V1, false, false, true};
const NumberEditRule kLegacyPortRule{0, 65535, "0", IDS_VALID_RANGE, true, false, true};
// Only its length is limited: any text passes.
const NumberEditRule kLegacyShareTimeRule{
    0, std::numeric_limits<uint32_t>::max(), "0", IDS_VALID_RANGE, false, false, true};

// Compared unsigned: a "from" of "-1" reads as 4294967295, so it counts as after any "to". Only
// 1.0 checks the order.
bool LegacyPortsOutOfOrder(NasGeneration generation, const LegacyValues& values)
{
    return generation == NasGeneration::V10 && static_cast<uint32_t>(WtolNumber(values.portFrom)) >
                                                   static_cast<uint32_t>(WtolNumber(values.portTo));
}

wxString CheckLegacyValues(NasGeneration generation, LegacyValues& values)
{
    // 0.0 and 1.0 check the port fields; 0.5 checks the share time instead. The order is
    // downloads, ports, down rate, up rate, then share time.
    const bool ports = generation != NasGeneration::V05;
    struct Field {
        wxString* text;
        NumberEditRule rule;
    };
    std::vector<Field> fields = {{&values.maxRunning, LegacyMaxRunningRule(generation)}};
    if (ports) {
        fields.push_back({&values.portFrom, kLegacyPortRule});
        fields.push_back({&values.portTo, kLegacyPortRule});
    }
    fields.push_back({&values.downRate, kLegacyDownRateRule});
    fields.push_back({&values.upRate, kLegacyUpRateRule});
    if (!ports)
        fields.push_back({&values.shareTime, kLegacyShareTimeRule});

    // Every empty field shows its default afterwards, whichever field fails.
    wxString message;
    for (const Field& field : fields) {
        // Each field is checked as typed and written back with check.text, so a failing text stays
        // and an empty one takes its default.
        const NumberEditCheck check = CheckNumberEdit(*field.text, field.rule);
        *field.text = check.text;
        if (check.failed && message.empty())
            message = check.message;
        // The range's order is checked once both its ends are, before the rates.
        if (field.text == &values.portTo && message.empty() &&
            LegacyPortsOutOfOrder(generation, values))
            message = GuiString(IDS_PORT_ORDER);
    }
    return message;
}

std::vector<SendCmd_Info> LegacySettingsCommands(NasGeneration generation, const wxString& host,
                                                 int port, const LegacyValues& v)
{
    std::vector<SendCmd_Info> commands;
    const uint32_t upnp = v.upnp ? 1 : 0;
    switch (generation.Value()) {
    case NasGeneration::V00: {
        SendCmd_Info info = QueuedRequest<IPCCMD_SET_V0_SETTINGS>(
            host, port, v.maxRunning, v.downRate, v.upRate, v.portFrom, v.portTo, upnp);
        commands.push_back(std::move(info));
        break;
    }
    case NasGeneration::V05: {
        SendCmd_Info info = QueuedRequest<IPCCMD_SET_V2_SETTINGS>(
            host, port, v.maxRunning, v.downRate, v.upRate, v.shareTime, upnp);
        commands.push_back(std::move(info));
        break;
    }
    case NasGeneration::V10: {
        const ScheduleSetting s =
            ScheduleToSave(ScheduleTypeToSave(v.scheduleTypeAsRead, v.scheduleMode), v.window1,
                           v.window2, v.timesAsRead, v.times);
        commands.push_back(QueuedRequest<IPCCMD_SET_V1_SETTINGS>(
            host, port, v.maxRunning, v.downRate, v.upRate, v.portFrom, v.portTo, upnp,
            v.overwrite ? 1u : 0u, v.encrypt ? 1u : 0u, s.schedule, s.s1, s.s1StartHour,
            s.s1StartMin, s.s1EndHour, s.s1EndMin, s.s2, s.s2StartHour, s.s2StartMin, s.s2EndHour,
            s.s2EndMin));
        break;
    }
    // Other generations return an empty list, with no ResetBSD either.
    default: return commands; // no legacy settings block to write
    }
    // ResetBSD always follows the set command of the three legacy generations.
    commands.emplace_back(host, port, IPCCMD_RESET_BSD);
    return commands;
}

wxString LegacyQueryFailedMessage(uint32_t result, const wxString& nasName)
{
    // A request not carried out gives no message. IPCRESULT_OPERATION_FAILED gives the
    // query-failed text, and any other result gives the connect-failed text; both name the NAS.
    if (result == kRequestNotCarriedOut)
        return wxString();
    return wxString::Format(GuiString(result == IPCRESULT_OPERATION_FAILED
                                          ? IDS_QUERY_SETTINGS_FAILED
                                          : IDS_CONNECT_NAS_FAILED),
                            nasName);
}
