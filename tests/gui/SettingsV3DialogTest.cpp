// The settings of a protocol 3.0 NAS changed through the real window, as a user (or a screen
// reader) does: the test NAS ends up holding exactly the changes made, Cancel sends nothing, and
// an apply the user stops keeps in the dialog what it never sent.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/gui/RefusedNumberSteps.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

const char kDialog[] = "Settings";

class SettingsV3Dialog : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    SettingsV3Dialog() : NasGuiSession("settings_v3_failure") {}

    void SetUp() override
    {
        trevlo::fakenas::InstallLegacyService(nas);
        trevlo::fakenas::InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyService>().version = "3.0";
            Protocol30Service& s = nas.State<Protocol30Service>();
            // Every setting present, each valid for the pages' checks, so that a change shows
            // against what the NAS held.
            s.settings = {{"scheduleEnable", "1"},
                          {"notifyEmail", "1"},
                          {"notifyIM", "0"},
                          {"notifyDesktop", "1"},
                          {"dlFolder", "Download"},
                          {"dht", "1"},
                          {"dhtPort", "6881"},
                          {"portFrom", "6881"},
                          {"portTo", "6889"},
                          {"encrypt", "1"},
                          {"btMaxNum", "3"},
                          {"btMaxDownRate", "0"},
                          {"btMaxUpRate", "50"},
                          {"btRatio", "1.5"},
                          {"btMaxConn", "500"},
                          {"btTorrentMaxConn", "50"},
                          {"btTorrentMaxUp", "0"},
                          {"btUpnpPortForward", "0"},
                          {"btMaxRunningLimit", "10"},
                          {"btRatioTime", "1440"},
                          {"httpEnable", "1"},
                          {"httpMaxNum", "2"},
                          {"httpMaxDownRate", "0"},
                          {"httpMaxRunningLimit", "10"},
                          {"httpRetry", "3"},
                          {"ftpEnable", "1"},
                          {"ftpMaxNum", "2"},
                          {"ftpMaxDownRate", "0"},
                          {"ftpMaxRunningLimit", "10"},
                          {"ftpRetry", "3"},
                          {"rssEnable", "1"},
                          {"rssCheckUpdateTime", "30"}, // a period the list lacks
                          {"addonEnable", "1"},
                          {"btSearchEnable", "1"}};
            for (int day = 0; day < 7; ++day)
                s.settings["schedule" + std::to_string(day)] = std::string(24, '1');
            if (!withRssPeriod)
                s.settings.erase("rssCheckUpdateTime");
            if (nasOwnSettings)
                s.settings = Protocol30Service().settings;
            for (const auto& [key, value] : changes)
                s.settings[key] = value;
            before = s.settings;
        }
        StartAll({"/DEBUGLOG"});
    }

    // Selects the NAS in the tree and opens its settings from the menu bar.
    void OpenSettings()
    {
        const AtspiQuery nasRow("table cell", "TestNAS3");
        ASSERT_TRUE(driver->WaitFor(AtspiQuery(nasRow).Containing(), 60000))
            << driver->Error() << "\n"
            << driver->Dump();
        ASSERT_TRUE(driver->SelectRow(AtspiQuery("tree table"), NasCellText()))
            << driver->Error() << "\n"
            << driver->Dump();
        // The NAS must be usable before the command is offered.
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->Menu({"NAS", "Set Config"});
            },
            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDialog), 60000))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    std::string NasCellText()
    {
        auto cells = driver->Find(AtspiQuery("table cell", "TestNAS3").Containing());
        return cells.empty() ? "TestNAS3" : cells.front().name;
    }

    std::map<std::string, std::string> Settings()
    {
        auto lock = nas.LockState();
        return nas.State<Protocol30Service>().settings;
    }

    void Click(const std::string& role, const std::string& name)
    {
        ASSERT_TRUE(driver->Click(AtspiQuery(role, name, kDialog))) << driver->Error() << "\n"
                                                                    << driver->Dump();
    }

    // The feeds' period as the RSS group shows it.
    std::string RssPeriodShown()
    {
        Click("push button", "RSS");
        AtspiNode period;
        EXPECT_TRUE(driver->EntryAfterLabel("Check update every (hours) :", period, kDialog))
            << driver->Error();
        return period.name;
    }

    std::map<std::string, std::string> before;
    // The NAS reports how often it checks its feeds.
    bool withRssPeriod = true;
    // The test NAS keeps the settings it starts with (as the demo shows it).
    bool nasOwnSettings = false;
    // Over the settings above.
    std::map<std::string, std::string> changes;
};

TEST_F(SettingsV3Dialog, EachPageGroupsChangeReachesTheNasAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    driver->Screenshot("settings_v3_schedule.png");

    // Global: one schedule hour turned off (the grid takes the keyboard: the focus goes from
    // the last mode button to the grid's first cell, Sunday 0:00), and another folder.
    Click("toggle button", "Turn off");
    ASSERT_TRUE(driver->Focus(AtspiQuery("toggle button", "Limited", kDialog))) << driver->Error();
    ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
    // Keys travel through the display server, the tab switch below through the accessibility
    // bus, and the bus can overtake them: a space that arrives after the page has changed paints
    // nothing. So each key's effect is seen before the next step: the grid (the one focused
    // panel) takes the keyboard, and after the space a second Tab takes it off again, which the
    // program can only do once it has handled the space before it.
    const auto gridHasKeyboard = [&] {
        for (const AtspiNode& panel : driver->Find(AtspiQuery("panel", "", kDialog)))
            if (panel.Has("focused"))
                return true;
        return false;
    };
    ASSERT_TRUE(trevlo::test::WaitUntil(gridHasKeyboard, trevlo::test::kExpectedWithin))
        << "the schedule grid never took the keyboard\n"
        << driver->Dump();
    ASSERT_TRUE(driver->Key("space")) << driver->Error();
    ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return !gridHasKeyboard(); }, trevlo::test::kExpectedWithin))
        << "the schedule grid kept the keyboard\n"
        << driver->Dump();
    ASSERT_TRUE(driver->SelectChild(AtspiQuery("page tab", "Directories", kDialog).OnScreen()))
        << driver->Error();
    ASSERT_TRUE(
        driver->ChooseAfterLabel("Default directory for download files:", "Public", kDialog))
        << driver->Error() << "\n"
        << driver->Dump();

    // BT: a port, an upload limit, and the second engine switched on.
    Click("push button", "BT");
    ASSERT_TRUE(driver->TypeAfterLabel("Port used for incoming connection:", "7000", kDialog))
        << driver->Error();
    ASSERT_TRUE(driver->SelectChild(AtspiQuery("page tab", "Bandwidth", kDialog).OnScreen()))
        << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel(
        "Global maximum upload rate (KB/s):          [0 means unlimited]", "80", kDialog))
        << driver->Error();
    ASSERT_TRUE(driver->SelectChild(AtspiQuery("page tab", "BT Search", kDialog).OnScreen()))
        << driver->Error();
    ASSERT_TRUE(driver->SelectRow(AtspiQuery("table", "", kDialog), "piratebay"))
        << driver->Error();
    ASSERT_TRUE(driver->CellAction(AtspiQuery("table", "", kDialog), "piratebay", 0, "mouse"))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot("settings_v3_engines.png");

    // RSS: the NAS's own period shows although the list does not offer it; then once a week.
    Click("push button", "RSS");
    AtspiNode period;
    ASSERT_TRUE(driver->EntryAfterLabel("Check update every (hours) :", period, kDialog))
        << driver->Error();
    EXPECT_EQ(period.name, "30 hours");
    driver->Screenshot("settings_v3_rss_nas_period.png");
    ASSERT_TRUE(driver->ChooseAfterLabel("Check update every (hours) :", "1 week", kDialog))
        << driver->Error();
    driver->Screenshot("settings_v3_rss.png");

    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();

    std::map<std::string, std::string> expected = before;
    expected["schedule0"] = "0" + std::string(23, '1');
    expected["dlFolder"] = "Public";
    expected["portFrom"] = "7000";
    expected["btMaxUpRate"] = "80";
    expected["rssCheckUpdateTime"] = "168";
    expected["btRatio"] = "1.50"; // the same ratio, written in the form the NAS is sent
    // The settings and the engine choice reach the NAS as requests of their own: the test waits
    // until the NAS holds the whole end state, not one setting of it.
    const auto enginesChecked = [&] {
        auto lock = nas.LockState();
        std::vector<bool> checked;
        for (const auto& engine : nas.State<Protocol30Service>().engines)
            checked.push_back(engine.checked);
        return checked;
    };
    const std::vector<bool> expectedEngines = {true, true};
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] { return Settings() == expected && enginesChecked() == expectedEngines; },
        trevlo::test::kExpectedWithin))
        << "the changes never all reached the NAS";
    const auto after = Settings();
    for (const auto& [key, value] : expected)
        EXPECT_EQ(after.at(key), value) << key;
    for (const auto& [key, value] : after)
        EXPECT_TRUE(expected.count(key)) << "unexpected setting " << key << "=" << value;
    EXPECT_EQ(enginesChecked(), expectedEngines) << "the engine choice did not reach the NAS";
}

TEST_F(SettingsV3Dialog, CancelSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    // Every button is named as it reads, with no blank at either end.
    const std::vector<AtspiNode> buttons =
        driver->Find(AtspiQuery("push button", "", kDialog).Containing());
    ASSERT_FALSE(buttons.empty()) << driver->Dump();
    for (const AtspiNode& button : buttons)
        EXPECT_TRUE(button.name.empty() ||
                    (button.name.front() != ' ' && button.name.back() != ' '))
            << '"' << button.name << '"';
    Click("push button", "FTP");
    Click("push button", "BT");
    ASSERT_TRUE(driver->TypeAfterLabel("Port used for incoming connection:", "7000", kDialog))
        << driver->Error();
    Click("push button", "Cancel");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    // Opening the dialog again reads its lists through the same queue, after anything the
    // first one might have sent: once it is open, such a request would have arrived.
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    EXPECT_EQ(Settings(), before);
    Click("push button", "Cancel");
}

// The NAS takes the settings write and holds its answer; the user stops the wait. One box tells
// the write as one that may still be carried out and the typed account as never sent; the
// dialog stays with the account in its list, and OK, once the NAS has answered, sends the
// account once.
TEST_F(SettingsV3Dialog, AStoppedApplyKeepsTheAccountItNeverSentAndOkSendsItOnce)
{
    const char kCgi[] = "/cgi-bin/Pelnor/gmReq.cgi";
    int writes = 0, accountAdds = 0; // under the NAS's state lock
    const trevlo::fakenas::Handler serve = nas.RouteOf(kCgi);
    ASSERT_TRUE(serve);
    nas.Route(kCgi, [serve, &writes, &accountAdds](const trevlo::fakenas::RecordedRequest& r) {
        trevlo::fakenas::FakeReply reply = serve(r);
        accountAdds += r.Param("operation") == "addAcc";
        reply.held = r.Param("operation") == "setConf" && ++writes == 1;
        return reply;
    });
    const auto counted = [&](const int& count) {
        auto lock = nas.LockState();
        return count;
    };
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kDialog).Enabled(), 90000))
        << driver->Dump();
    Click("push button", "BT");
    ASSERT_TRUE(driver->TypeAfterLabel("Port used for incoming connection:", "7000", kDialog))
        << driver->Error();
    Click("push button", "Account List");
    Click("push button", "Add Account");
    const char kAdd[] = "Add a New Account";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAdd), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Name:", "alice", kAdd)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Password:", "pw one", kAdd)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAdd))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kAdd), 90000)) << driver->Dump();
    const AtspiQuery alice("table cell", "alice", kDialog);
    ASSERT_TRUE(driver->WaitFor(alice, 90000)) << driver->Dump();

    Click("push button", "OK");
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return counted(writes) == 1; },
                                        trevlo::test::kExpectedWithin));
    const AtspiQuery stop("push button", "Stop", "Please wait...");
    ASSERT_TRUE(driver->WaitFor(stop, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(stop)) << driver->Error();
    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "\"Set Config\" on the NAS TestNAS3").Containing(), 90000, &box))
        << driver->Dump();
    driver->Screenshot("settings_v3_apply_stopped.png");
    EXPECT_NE(box.name.find("May still be carried out, or may not have been, as its request had "
                            "gone out: \"Set Config\"."),
              std::string::npos)
        << box.name;
    EXPECT_NE(box.name.find("Not carried out, as its request was never sent: \"alice@"),
              std::string::npos)
        << box.name;
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", box.name))) << driver->Dump();
    // The dialog stays, its account page holding what was typed.
    ASSERT_TRUE(driver->Exists(AtspiQuery("window", kDialog))) << driver->Dump();
    EXPECT_TRUE(driver->WaitFor(alice, 90000)) << driver->Dump();
    EXPECT_EQ(counted(accountAdds), 0);

    nas.ReleaseHeld();
    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 90000)) << driver->Dump();
    const auto aliceOnNas = [&] {
        auto lock = nas.LockState();
        int n = 0;
        for (const auto& account : nas.State<Protocol30Service>().accounts)
            n += account.user == "alice" && account.pass == "pw one";
        return n;
    };
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return aliceOnNas() == 1; }, trevlo::test::kExpectedWithin));
    EXPECT_EQ(counted(accountAdds), 1);
    EXPECT_EQ(Settings()["portFrom"], "7000");
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out").Containing())) << driver->Dump();
}

// A refused number says which field it is about and brings that field forward, its group and its
// tab in front and its text selected, however the user left it: with the mouse on another group,
// or with the keyboard moving on from a page's last field to the dialog's buttons (the keyboard
// arriving on Cancel is no press of Cancel). What the user types next replaces the refused text,
// and the corrections reach the NAS.
TEST_F(SettingsV3Dialog, ARefusedNumberNamesItsFieldAndBringsItsPageForward)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    const std::string setConfig = "Set Config";
    const struct {
        const char* group;
        const char* tab;
        const char* label;
        const char* typed; // over the whole text; "" empties the field
        const char* leave; // "Tab", or the group button the mouse clicks
        const char* message;
        const char* shown; // the field's text under the message
        const char* correction;
        const char* setting;
    } cases[] = {
        {"HTTP", "Connection", "Global maximum concurrent downloads:", "", "Tab",
         "Global maximum concurrent downloads: The valid range is between 1 and 10.", "1", "4",
         "httpMaxNum"},
        {"BT", "Connection", "Port used for incoming connection:", "70000", "RSS",
         "Port used for incoming connection: The valid range is between 0 and 65535.", "70000",
         "7000", "portFrom"},
        {"BT", "Bandwidth", "Global maximum upload rate (KB/s):          [0 means unlimited]",
         "100000000", "Global",
         "Global maximum upload rate (KB/s): The valid value is 0 to 99,999,999.", "100000000",
         "80", "btMaxUpRate"},
    };
    std::map<std::string, std::string> expected = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Click("push button", c.group);
        const AtspiQuery tab = AtspiQuery("page tab", c.tab, kDialog).OnScreen();
        ASSERT_TRUE(driver->WaitFor(tab, 60000)) << driver->Error() << "\n" << driver->Dump();
        ASSERT_TRUE(driver->SelectChild(tab)) << driver->Error();
        ASSERT_TRUE(driver->FocusAfterLabel(c.label, kDialog)) << driver->Error();
        ASSERT_TRUE(driver->Key("End")) << driver->Error();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(driver->Key("BackSpace")) << driver->Error();
        ASSERT_TRUE(driver->Keys(c.typed)) << driver->Error();
        if (std::string(c.leave) == "Tab")
            ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
        else
            ASSERT_TRUE(driver->MouseClick(AtspiQuery("push button", c.leave, kDialog)))
                << driver->Error();

        ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", c.message, setConfig), 30000))
            << "the refusal never named its field\n"
            << driver->Dump();
        // Under the message, the field is in front with what it refused.
        EXPECT_TRUE(driver->WaitFor(AtspiQuery(tab), 60000)) << driver->Dump();
        const auto tabs = driver->Find(tab);
        EXPECT_TRUE(!tabs.empty() && tabs.front().Has("selected")) << driver->Dump();
        AtspiNode entry;
        ASSERT_TRUE(driver->EntryAfterLabel(c.label, entry, kDialog)) << driver->Error();
        EXPECT_TRUE(entry.Has("showing")) << "the field's page stayed behind";
        EXPECT_EQ(entry.text, c.shown);
        driver->Screenshot(std::string("settings_v3_refused_") + c.setting + ".png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", setConfig))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", setConfig), 30000)) << driver->Error();
        ASSERT_TRUE(driver->Exists(AtspiQuery("window", kDialog))) << "the dialog closed";

        // The keyboard is back in the field with its text selected: the correction replaces it.
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->EntryAfterLabel(c.label, entry, kDialog) && entry.Has("focused");
            },
            trevlo::test::kExpectedWithin))
            << "the field never got the keyboard back\n"
            << driver->Dump();
        ASSERT_TRUE(driver->Keys(c.correction)) << driver->Error();
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->EntryAfterLabel(c.label, entry, kDialog) &&
                       entry.text == c.correction;
            },
            trevlo::test::kExpectedWithin))
            << entry.text;
        expected[c.setting] = c.correction;
    }

    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    expected["btRatio"] = "1.50"; // the same ratio, written in the form the NAS is sent
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return Settings() == expected; },
                                        trevlo::test::kExpectedWithin))
        << "the corrections never all reached the NAS";
    for (const auto& c : cases)
        EXPECT_EQ(Settings()[c.setting], c.correction) << c.setting;
}

// A number out of range is refused as on every generation (RefusedNumberSteps.h): named, its
// page in front and the keyboard back in it however another group came to the front; the
// correction reaches the NAS.
TEST_F(SettingsV3Dialog, ARefusedNumberIsRefusedAsOnEveryGeneration)
{
    const trevlo::test::RefusedNumberCase& c = trevlo::test::RefusedNumberCaseOf("3.0");
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(trevlo::test::RunRefusedNumberCase(*driver, kDialog, c));
    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return Settings()[c.setting] == c.correction; },
                                        trevlo::test::kExpectedWithin))
        << "the correction never reached the NAS";
}

// The DHT port, the last field of its page before a drop-down list, is checked when Tab leaves it
// as every other field is, not only at OK.
TEST_F(SettingsV3Dialog, TheDhtPortIsRefusedOnLeavingAsEveryField)
{
    const trevlo::test::RefusedNumberCase c = {
        "3.0",        "BT",
        "Connection", "UDP port to use for DHT:",
        "70000",      "UDP port to use for DHT: The valid range is between 0 and 65535.",
        "RSS",        "",
        "6882",       "dhtPort"};
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(trevlo::test::RunRefusedNumberCase(*driver, kDialog, c));
    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return Settings()[c.setting] == c.correction; }, 30s))
        << "the correction never reached the NAS";
}

// Values from the NAS that several fields refuse are said in one box at the opening, each field
// named, with the first such field's page in front; each field shows its default instead.
class SettingsV3DialogWithRefusedValues : public SettingsV3Dialog {
protected:
    void SetUp() override
    {
        changes = {{"portFrom", "70000"}, {"btMaxUpRate", "100000000"}};
        SettingsV3Dialog::SetUp();
    }
};

TEST_F(SettingsV3DialogWithRefusedValues, OneBoxNamesEveryRefusedValue)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    const std::string setConfig = "Set Config";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", setConfig), 30000)) << driver->Dump();
    for (const char* part :
         {"Port used for incoming connection: The valid range is between 0 and 65535.",
          "Global maximum upload rate (KB/s): The valid value is 0 to 99,999,999."})
        EXPECT_TRUE(driver->Exists(AtspiQuery("label", part, setConfig).Containing()))
            << part << "\n"
            << driver->Dump();
    const auto tabs = driver->Find(AtspiQuery("page tab", "Connection", kDialog).OnScreen());
    EXPECT_TRUE(!tabs.empty() && tabs.front().Has("selected")) << driver->Dump();
    AtspiNode entry;
    ASSERT_TRUE(driver->EntryAfterLabel("Port used for incoming connection:", entry, kDialog))
        << driver->Error();
    EXPECT_TRUE(entry.Has("showing")) << "the first field's page stayed behind";
    EXPECT_EQ(entry.text, "6881");
    driver->Screenshot("settings_v3_refused_values.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", setConfig))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", setConfig), 30000)) << driver->Error();
    Click("push button", "Cancel");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    // No box followed it: the Cancel pressed after it has been carried out, so the OK's own
    // handling is over.
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", setConfig))) << driver->Dump();
    EXPECT_EQ(Settings(), before);
}

// The test NAS as it starts (the demo's): the feeds' period shows as one of the list's items.
class SettingsV3DialogWithNasOwnSettings : public SettingsV3Dialog {
protected:
    void SetUp() override
    {
        nasOwnSettings = true;
        SettingsV3Dialog::SetUp();
    }
};

TEST_F(SettingsV3DialogWithNasOwnSettings, TheRssPeriodShowsWhatTheNasHolds)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    EXPECT_EQ(RssPeriodShown(), "1 day");
    driver->Screenshot("settings_v3_rss_own_period.png");
    Click("push button", "Cancel");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
}

// A NAS that reports no period for its feeds: the page shows none chosen rather than a period
// of 0 hours, and saving the other pages leaves the NAS without one.
class SettingsV3DialogWithoutRssPeriod : public SettingsV3Dialog {
protected:
    void SetUp() override
    {
        withRssPeriod = false;
        SettingsV3Dialog::SetUp();
    }
};

TEST_F(SettingsV3DialogWithoutRssPeriod, APeriodTheNasDidNotGiveIsNeitherShownNorSent)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    EXPECT_EQ(RssPeriodShown(), "");
    driver->Screenshot("settings_v3_rss_no_period.png");
    Click("push button", "BT");
    ASSERT_TRUE(driver->TypeAfterLabel("Port used for incoming connection:", "7000", kDialog))
        << driver->Error();
    Click("push button", "OK");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 30000)) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return Settings()["portFrom"] == "7000"; },
                                        trevlo::test::kExpectedWithin))
        << "the change never reached the NAS";
    EXPECT_EQ(Settings().count("rssCheckUpdateTime"), 0u)
        << "sent a period of " << Settings()["rssCheckUpdateTime"];
}

} // namespace
