// The "Set Config" dialogs of protocol 0.0, 0.5 and 1.0 without their widgets: the record as
// the controls show it, OK's check, and the requests sent afterwards.
#include "App/Core/Settings/SettingsLegacy.h"

#include "Common/IpcCommands.h"
#include "tests/app/QueuedFieldsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Record = std::array<uint8_t, kLegacyRecordSize>;

// Writes value into four bytes of the record, least significant byte first, as the bit pattern of
// its 32-bit unsigned form; for example 6881 (0x1AE1) becomes E1 1A 00 00, and -1 becomes four
// bytes of 0xFF.
void PutI32(Record& r, size_t offset, int32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        r[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// A record with a distinct value in every field, padding included.
Record SampleRecord()
{
    Record r;
    // Each byte first gets 0xA0 plus its offset, so a byte the fields below leave alone, padding
    // included, differs from the small values written into the fields.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(0xA0 + i);
    r[0] = 1;
    PutI32(r, 4, 3); // Max_Running
    PutI32(r, 8, 17), PutI32(r, 12, 5), PutI32(r, 16, 6), PutI32(r, 20, 6);
    r[24] = 1;          // overwrite
    PutI32(r, 28, 250); // down
    PutI32(r, 32, 40);  // up
    PutI32(r, 36, 12);  // share time
    // The port range; the V00 and V10 requests send these two at positions 3 and 4, and the V05
    // request sends neither.
    PutI32(r, 40, 6881), PutI32(r, 44, 6889);
    r[48] = 1, r[49] = 0;
    // Schedule type 2 is the type under which ScheduleEnabling turns the window checks on; several
    // tests overwrite this offset with other types.
    PutI32(r, 52, 2);
    r[56] = 1, r[57] = 0;
    // Eight times from offset 60 in steps of four: window 1's start hour, start minute, end hour
    // and end minute, then the same for window 2, giving 1:30-7:45 and 22:00-23:55. Each minute is
    // a multiple of 5 and so an item of the minute list.
    const int times[8] = {1, 30, 7, 45, 22, 0, 23, 55};
    for (size_t i = 0; i < 8; ++i)
        PutI32(r, 60 + 4 * i, times[i]);
    PutI32(r, 92, -1);
    return r;
}

// The set request's values as texts, in order (numbers in decimal).
std::vector<std::string> SentValues(NasGeneration generation, const LegacyValues& values)
{
    // Host and port are fixed because only the first command's parameters are compared here.
    const std::vector<SendCmd_Info> commands =
        LegacySettingsCommands(generation, "10.0.0.2", 8080, values);
    std::vector<std::string> out;
    // An empty command list or an empty first request gives an empty list, so a wrong result fails
    // the comparison instead of reading past the end.
    if (commands.empty() || commands[0].params.Count() == 0)
        return out;
    return apptest::FieldTexts(commands[0].params);
}

using Texts = std::vector<std::string>;

TEST(SettingsLegacy, AnUnchangedDialogSendsWhatItRead)
{
    // Types 0, 1, 2 and 7 all go back unchanged at V10's position 8, which t holds.
    for (int32_t type : {0, 1, 2, 7}) {
        Record read = SampleRecord();
        PutI32(read, 52, type);
        PutI32(read, 28, -5); // a negative value the NAS sent goes back as it was
        const LegacyValues values = LegacyValuesOf(read.data());
        const std::string t = std::to_string(type);
        // V00 sends max running, down rate, up rate, the port range and one flag.
        EXPECT_EQ(SentValues(NasGeneration::V00, values),
                  (Texts{"3", "-5", "40", "6881", "6889", "1"}));
        // V05 sends the share time 12 where the other generations send ports; position 4 is the
        // upnp flag, as the next test's "upnp" case shows.
        EXPECT_EQ(SentValues(NasGeneration::V05, values), (Texts{"3", "-5", "40", "12", "1"}));
        // V10 adds overwrite at 6, encrypt at 7 and the schedule type at 8. Window 1's check and
        // four times follow at 9 to 13, and window 2's check and four times at 14 to 18.
        EXPECT_EQ(SentValues(NasGeneration::V10, values),
                  (Texts{"3", "-5", "40", "6881", "6889", "1", "1", "0", t, "1", "1", "30", "7",
                         "45", "0", "22", "0", "23", "55"}))
            << "schedule type " << type;
    }
}

TEST(SettingsLegacy, EachControlGoesInItsValueAndNothingElseChanges)
{
    struct Case {
        const char* name;
        NasGeneration generation;
        void (*change)(LegacyValues&);
        size_t index;
        const char* expected;
    };
    // Positions depend on the generation: share time is 3 in V05 but port from is 3 in V00.
    // times[3] lands at 13 (10 + 3) and times[6] at 17, because window 2's check at 14 shifts the
    // second window's times by one.
    const Case cases[] = {
        {"max running", NasGeneration::V00, [](LegacyValues& v) { v.maxRunning = "9"; }, 0, "9"},
        {"down rate", NasGeneration::V05, [](LegacyValues& v) { v.downRate = "100"; }, 1, "100"},
        {"up rate", NasGeneration::V10, [](LegacyValues& v) { v.upRate = "77"; }, 2, "77"},
        {"share time", NasGeneration::V05, [](LegacyValues& v) { v.shareTime = "48"; }, 3, "48"},
        {"port from", NasGeneration::V00, [](LegacyValues& v) { v.portFrom = "7000"; }, 3, "7000"},
        {"port to", NasGeneration::V10, [](LegacyValues& v) { v.portTo = "7010"; }, 4, "7010"},
        {"upnp", NasGeneration::V05, [](LegacyValues& v) { v.upnp = false; }, 4, "0"},
        {"overwrite", NasGeneration::V10, [](LegacyValues& v) { v.overwrite = false; }, 6, "0"},
        {"encrypt", NasGeneration::V10, [](LegacyValues& v) { v.encrypt = true; }, 7, "1"},
        {"continuous", NasGeneration::V10, [](LegacyValues& v) { v.scheduleMode = 1; }, 8, "1"},
        {"window 1", NasGeneration::V10, [](LegacyValues& v) { v.window1 = false; }, 9, "0"},
        {"window 2", NasGeneration::V10, [](LegacyValues& v) { v.window2 = true; }, 14, "1"},
        {"w1 end min", NasGeneration::V10, [](LegacyValues& v) { v.times[3] = 5; }, 13, "5"},
        {"w2 end hour", NasGeneration::V10, [](LegacyValues& v) { v.times[6] = 3; }, 17, "3"},
    };
    // Each case starts from a fresh record, so a change from an earlier case cannot leak into the
    // next.
    for (const Case& c : cases) {
        const Record read = SampleRecord();
        LegacyValues values = LegacyValuesOf(read.data());
        // The expected list is the unchanged request with one text replaced, so any other field
        // that moves with the change fails the comparison.
        Texts expected = SentValues(c.generation, values);
        // Stops a case whose position lies past the request's end before it writes out of range.
        ASSERT_LT(c.index, expected.size()) << c.name;
        expected[c.index] = c.expected;
        c.change(values);
        EXPECT_EQ(SentValues(c.generation, values), expected) << c.name;
    }
}

TEST(SettingsLegacy, ValuesAnotherGenerationShowsAreNotSent)
{
    const LegacyValues asRead = LegacyValuesOf(SampleRecord().data());
    LegacyValues values = asRead;
    // Changes only fields that another generation's dialog shows: port from is absent from V05,
    // share time from V00, and neither sends encrypt or the times.
    values.portFrom = "1", values.shareTime = "99", values.encrypt = true, values.times[0] = 9;
    // V05 takes the new share time 99 and ignores the new port from.
    EXPECT_EQ(SentValues(NasGeneration::V05, values), (Texts{"3", "250", "40", "99", "1"}));
    // V00 takes the new port from 1 and ignores the share time.
    EXPECT_EQ(SentValues(NasGeneration::V00, values), (Texts{"3", "250", "40", "1", "6889", "1"}));
}

TEST(SettingsLegacy, ValuesShowTheRecordAsTheControlsDo)
{
    Record r = SampleRecord();
    // Minute 31 is no multiple of 5, so the minute control falls back to its first item and
    // times[1] reads 0.
    PutI32(r, 64, 31); // a minute the list does not offer: the list's first item
    // Type 0 shows as schedule mode 1 below, yet the first test shows that the request still
    // carries 0.
    PutI32(r, 52, 0);
    const LegacyValues v = LegacyValuesOf(r.data());
    EXPECT_EQ("3", v.maxRunning);
    EXPECT_EQ("250", v.downRate);
    EXPECT_EQ("6889", v.portTo);
    EXPECT_EQ("12", v.shareTime);
    EXPECT_EQ(1, v.scheduleMode);
    EXPECT_EQ(0, v.times[1]);
    EXPECT_EQ(23, v.times[6]);
    EXPECT_TRUE(v.upnp && v.overwrite && v.window1);
    EXPECT_FALSE(v.encrypt || v.window2);
    // The lists hold 24 hours and 12 minutes in steps of 5, the last being 55.
    EXPECT_EQ(24u, LegacyHourItems().size());
    EXPECT_EQ(12u, LegacyMinuteItems().size());
    EXPECT_EQ(55, LegacyMinuteItems().back());
}

TEST(SettingsLegacy, ScheduleEnabling)
{
    // For types 0, 1 and 7 the window checks and both windows' lists stay disabled, even with both
    // checks set.
    for (int type : {0, 1, 7}) {
        const ScheduleEnabling e = ScheduleEnablingOf(type, true, true);
        EXPECT_FALSE(e.checks || e.window1Lists || e.window2Lists) << type;
    }
    // Type 2 enables the checks, and each window's lists follow its own check: window 1 on, window
    // 2 off.
    const ScheduleEnabling e = ScheduleEnablingOf(2, true, false);
    EXPECT_TRUE(e.checks && e.window1Lists);
    EXPECT_FALSE(e.window2Lists);
}

TEST(SettingsLegacy, OkCheckMessagesAndDefaults)
{
    using G = NasGeneration;
    struct Case {
        G generation;
        const char* maxRunning;
        const char* down;
        const char* up;
        const char* from;
        const char* to;
        const char* message; // "" passes
    };
    // Ranges the cases pin: max running 1 to 10 in V00 and 1 to 3 in V05; ports 0 to 65535, V05
    // checking neither port and V00 not their order; down rate 0 or 10 to 65535 and up rate 0 to
    // 65535. "12abc" passes as 12 and " 7" as 7, while an empty up rate and empty ports count as
    // 0, an ordered 0-0 range.
    const Case cases[] = {
        {G::V00, "5", "0", "0", "6881", "6889", ""},
        {G::V00, "", "0", "0", "6881", "6889", "The valid range is between 1 and 10."},
        {G::V00, "11", "0", "0", "6881", "6889", "The valid range is between 1 and 10."},
        {G::V00, "-1", "0", "0", "6881", "6889", "The valid range is between 1 and 10."},
        {G::V05, "4", "0", "0", "", "", "The valid range is between 1 and 3."},
        {G::V05, "3", "0", "0", "99999", "1", ""},
        {G::V00, "5", "0", "0", "65536", "6889", "The valid range is between 0 and 65535."},
        {G::V00, "5", "0", "0", "7000", "6881", ""},
        {G::V10, "5", "0", "0", "7000", "6881",
         "The beginning port must be smaller then the end port."},
        {G::V10, "5", "0", "0", "6881", "6881", ""},
        // The range's order is told before the rates.
        {G::V10, "5", "5", "0", "7000", "6881",
         "The beginning port must be smaller then the end port."},
        {G::V00, "5", "5", "0", "6881", "6889",
         "The valid value for this setting is 0 or 10~65535."},
        {G::V00, "5", "10", "0", "6881", "6889", ""},
        {G::V00, "5", "65536", "0", "6881", "6889",
         "The valid value for this setting is 0 or 10~65535."},
        {G::V10, "5", "0", "65536", "6881", "6889", "The valid value for this setting is 0~65535."},
        {G::V10, "5", "12abc", "", "", "", ""},
        {G::V10, " 7", "0", "0", "6881", "6889", ""},
    };
    for (const Case& c : cases) {
        // Every case sets the same five texts; all other values keep their defaults.
        LegacyValues v;
        v.maxRunning = c.maxRunning, v.downRate = c.down, v.upRate = c.up, v.portFrom = c.from,
        v.portTo = c.to;
        EXPECT_EQ(wxString(c.message), CheckLegacyValues(c.generation, v))
            << c.maxRunning << " " << c.down << " " << c.up << " " << c.from << "-" << c.to;
    }
    // Empty fields show their defaults afterwards; the texts typed stay as typed.
    LegacyValues v;
    v.downRate = "12abc";
    // The message is ignored here; the call matters for what it writes back into v.
    CheckLegacyValues(G::V10, v);
    // The empty max running now shows its default 1, and the up rate and both ports show 0; share
    // time, which the V10 check leaves alone, stays empty.
    EXPECT_EQ("1", v.maxRunning);
    EXPECT_EQ("12abc", v.downRate);
    EXPECT_EQ("0", v.upRate);
    EXPECT_EQ("0", v.portFrom);
    EXPECT_EQ("0", v.portTo);
    EXPECT_EQ("", v.shareTime);
    // A second OK passes.
    EXPECT_EQ("", CheckLegacyValues(G::V10, v));
}

TEST(SettingsLegacy, RequestsAfterOk)
{
    LegacyValues v = LegacyValuesOf(SampleRecord().data());
    // An up rate of 0 makes position 2 differ from the sample's 40, so the request is seen to use
    // the edited values.
    v.upRate = "0";
    struct Case {
        NasGeneration generation;
        uint32_t type;
        const char* shape;
    };
    // ShapeOf gives one letter per field; fields marked 't' are read below with TextAt and those
    // marked 'u' with UIntAt. V05 goes out as IPCCMD_SET_V2_SETTINGS and V10 as
    // IPCCMD_SET_V1_SETTINGS.
    const Case cases[] = {{NasGeneration::V00, IPCCMD_SET_V0_SETTINGS, "tttttu"},
                          {NasGeneration::V05, IPCCMD_SET_V2_SETTINGS, "ttttu"},
                          {NasGeneration::V10, IPCCMD_SET_V1_SETTINGS, "tttttuuuuuuuuuuuuuu"}};
    for (const Case& c : cases) {
        const std::vector<SendCmd_Info> commands =
            LegacySettingsCommands(c.generation, "10.0.0.2", 8080, v);
        // Each OK gives exactly two commands: the set request, then IPCCMD_RESET_BSD.
        ASSERT_EQ(2u, commands.size());
        EXPECT_EQ(c.type, commands[0].nCommand);
        EXPECT_EQ("10.0.0.2", commands[0].strHost);
        EXPECT_EQ(8080, commands[0].nPort);
        ASSERT_NE(0u, commands[0].params.Count());
        EXPECT_EQ(c.shape, apptest::ShapeOf(commands[0].params));
        EXPECT_EQ("3", apptest::TextAt(commands[0].params, 0));
        EXPECT_EQ("250", apptest::TextAt(commands[0].params, 1));
        EXPECT_EQ("0", apptest::TextAt(commands[0].params, 2));
        EXPECT_EQ(IPCCMD_RESET_BSD, commands[1].nCommand);
    }
    const std::vector<SendCmd_Info> v05 = LegacySettingsCommands(NasGeneration::V05, "h", 1, v);
    // In V05 field 3 is the share time as text and field 4 the upnp flag as a number.
    EXPECT_EQ("12", apptest::TextAt(v05[0].params, 3));
    EXPECT_EQ(1u, apptest::UIntAt(v05[0].params, 4));
    const std::vector<SendCmd_Info> v10 = LegacySettingsCommands(NasGeneration::V10, "h", 1, v);
    const IpcRequestParams& p = v10[0].params;
    EXPECT_EQ("6881", apptest::TextAt(p, 3));
    EXPECT_EQ("6889", apptest::TextAt(p, 4));
    // V10's fourteen numbers from field 5: the flag at 5, overwrite 1, encrypt 0, type 2, window 1
    // on, 1:30-7:45, window 2 off, 22:00-23:55.
    const uint32_t expected[] = {1, 1, 0, 2, 1, 1, 30, 7, 45, 0, 22, 0, 23, 55};
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(expected[i], apptest::UIntAt(p, 5 + i)) << "field " << 5 + i;
}

// A time the lists cannot show (0:07 shows as 0:00) goes back as it came while its list still
// shows what it showed; a time the user chose goes as chosen.
TEST(SettingsLegacy, TimesNoListOffersGoBackAsTheyCame)
{
    Record read = SampleRecord();
    // Minute 7 here and 58 on the next line are no multiples of 5, so both lists show 0, as the
    // two expectations below confirm.
    PutI32(read, 64, 7);  // first window start minute
    PutI32(read, 80, 58); // second window start minute
    LegacyValues v = LegacyValuesOf(read.data());
    EXPECT_EQ(0, v.times[1]);
    EXPECT_EQ(0, v.times[5]);
    v.times[5] = 15; // chosen by the user
    // The list for times[1] still shows 0, untouched by the user.
    v.times[0] = 4;
    const std::vector<SendCmd_Info> commands =
        LegacySettingsCommands(NasGeneration::V10, "h", 1, v);
    const IpcRequestParams& p = commands[0].params;
    // Sent: start hour 4 and minute 15 as chosen, the untouched minute 7 as read rather than the 0
    // its list shows, and every other time as read.
    const uint32_t times[] = {4, 7, 7, 45, 22, 15, 23, 55};
    // The first window's times sit at fields 10 to 13 and the second's at 15 to 18, with window
    // 2's check at 14 between them.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(times[i], apptest::UIntAt(p, 10 + i)) << i;
        EXPECT_EQ(times[4 + i], apptest::UIntAt(p, 15 + i)) << 4 + i;
    }
}

TEST(SettingsLegacy, QueryFailureMessages)
{
    // IPCRESULT_OPERATION_FAILED gives the request message and result 3 gives the connect message;
    // both name the NAS passed in.
    EXPECT_EQ("Requesting information from nas1 failed.",
              LegacyQueryFailedMessage(IPCRESULT_OPERATION_FAILED, "nas1"));
    EXPECT_EQ("Connecting to nas1 failed.", LegacyQueryFailedMessage(3, "nas1"));
}

TEST(SettingsLegacy, NumbersReadLikeTheFirmware)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"", 0},   {"abc", 0},   {"12", 12},         {"  12x", 12},      {"-3", -3},
                 {"+4", 4}, {"12.5", 12}, {"4294967295", -1}, {"99999999999", -1}};
    // Leading blanks and one sign are read, then digits up to the first other character, so "12.5"
    // is 12 and text without digits is 0; both "4294967295" and the larger "99999999999" come back
    // as -1.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, WtolNumber(c.text)) << c.text;
}

} // namespace
