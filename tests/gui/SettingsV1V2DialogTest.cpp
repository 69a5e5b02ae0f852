// The settings of NAS devices of protocol 1.0 and 2.0 changed through the real window, as a user
// (or a screen reader) does: the test NAS ends up holding exactly the changes made, an account
// added in the dialog is on the NAS, and Cancel sends nothing.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/gui/RefusedNumberSteps.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacySiteAccounts;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

using Settings = std::map<std::string, std::string>;

// The run list's name of a BT task: only such a row offers the task's BT property dialog.
const char kTorrentTask[] = "movie.iso.torrent";

// One test NAS of a generation before 3.0, the real server and the real GUI.
class OldNasSettingsGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    OldNasSettingsGui() : NasGuiSession("settings_failure") {}

    // Starts everything for a NAS of `version` named `name` whose settings are the NAS's
    // defaults with `changes` over them.
    void StartWith(const std::string& version, const std::string& name, const Settings& changes)
    {
        nasName = name;
        trevlo::fakenas::InstallLegacyRssAndFolders(nas);
        trevlo::fakenas::InstallLegacyTaskLists(nas);
        trevlo::fakenas::InstallLegacyTaskOptions(nas);
        trevlo::fakenas::InstallLegacySiteAccounts(nas);
        {
            auto lock = nas.LockState();
            LegacyService& service = nas.State<LegacyService>();
            service.version = version;
            service.name = name;
            auto& lists = nas.State<trevlo::fakenas::LegacyTaskLists>();
            auto& folders = nas.State<trevlo::fakenas::LegacyRssAndFolders>();
            auto& accounts = nas.State<LegacySiteAccounts>();
            lists.basicToken = folders.basicToken = trevlo::fakenas::LegacyBasicToken(service);
            lists.sessionId = folders.sessionId = accounts.sessionId = service.sessionId;
            if (withAccount)
                accounts.accounts = {{1, "files.example", "fileuser", "filepass", true}};
            accounts.nextId = 2;
            lists.run = runRows;
            for (const auto& [key, value] : changes) {
                ASSERT_TRUE(service.settings.count(key)) << key;
                service.settings[key] = value;
            }
            before = service.settings;
        }
        StartAll({"/DEBUGLOG"});
    }

    // Selects the NAS in the tree and opens its settings from the menu bar; returns once the
    // dialog shows what it read from the NAS (its OK can be used).
    void OpenSettings()
    {
        const AtspiQuery nasRow("table cell", nasName);
        ASSERT_TRUE(driver->WaitFor(AtspiQuery(nasRow).Containing(), 60000))
            << driver->Error() << "\n"
            << driver->Dump();
        auto cells = driver->Find(AtspiQuery(nasRow).Containing());
        ASSERT_FALSE(cells.empty());
        ASSERT_TRUE(driver->SelectRow(AtspiQuery("tree table"), cells.front().name))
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
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", dialog).Enabled(), 60000))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    Settings NasSettings()
    {
        auto lock = nas.LockState();
        return nas.State<LegacyService>().settings;
    }

    int Restarts()
    {
        auto lock = nas.LockState();
        return nas.State<LegacyService>().serviceRestarts;
    }

    std::vector<LegacySiteAccounts::Account> Accounts()
    {
        auto lock = nas.LockState();
        return nas.State<LegacySiteAccounts>().accounts;
    }

    // The requests of a CGI program that change something ("todo" other than a read).
    std::vector<std::string> Writes(const std::string& program)
    {
        std::vector<std::string> out;
        for (const auto& r : nas.Requests()) {
            const std::string todo = r.Param("todo");
            if (r.path.find(program) != std::string::npos && todo != "get" && todo != "get_all")
                out.push_back(r.target);
        }
        return out;
    }

    // What the NAS was asked, for a failing test's message.
    std::string RequestLog()
    {
        std::string out;
        for (const auto& r : nas.Requests())
            out += r.target + "\n";
        return out;
    }

    // The NAS holds `expected` and nothing else.
    void ExpectSettings(const Settings& expected)
    {
        const Settings after = NasSettings();
        for (const auto& [key, value] : expected) {
            ASSERT_TRUE(after.count(key)) << key;
            EXPECT_EQ(after.at(key), value) << key;
        }
        for (const auto& [key, value] : after)
            EXPECT_TRUE(expected.count(key)) << "unexpected setting " << key << "=" << value;
    }

    void Click(const std::string& role, const std::string& name,
               const std::string& window = std::string())
    {
        ASSERT_TRUE(driver->Click(AtspiQuery(role, name, window.empty() ? dialog : window)))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    void Type(const std::string& label, const std::string& text,
              const std::string& window = std::string())
    {
        ASSERT_TRUE(driver->TypeAfterLabel(label, text, window.empty() ? dialog : window))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    // The n-th drop-down list of the dialog (the time lists have no label of their own).
    void ChooseNth(int n, const std::string& item)
    {
        ASSERT_TRUE(driver->Choose(AtspiQuery("combo box", "", dialog).Nth(n), item))
            << driver->Error() << "\n"
            << driver->Dump();
    }

    void CloseWith(const std::string& button)
    {
        Click("push button", button);
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", dialog), 30000)) << driver->Error();
    }

    // Answers each "Set Config" box the dialog shows until none has come for a while, up to
    // `most` boxes; how many came.
    int AnswerNumberMessages(int most)
    {
        const std::string setConfig = "Set Config";
        int shown = 0;
        while (shown < most && driver->WaitFor(AtspiQuery("window", setConfig), 4000)) {
            ++shown;
            if (shown == 1)
                driver->Screenshot("settings_v2_number_message.png");
            if (!driver->Click(AtspiQuery("push button", "OK", setConfig)) ||
                !driver->WaitGone(AtspiQuery("window", setConfig), 30000))
                break;
        }
        return shown;
    }

    // The generation's refused number (RefusedNumberSteps.h), then OK: the correction reaches
    // the NAS.
    void RefuseAndCorrect(const trevlo::test::RefusedNumberCase& c)
    {
        ASSERT_NO_FATAL_FAILURE(OpenSettings());
        ASSERT_NO_FATAL_FAILURE(trevlo::test::RunRefusedNumberCase(*driver, dialog, c));
        ASSERT_NO_FATAL_FAILURE(CloseWith("OK"));
        EXPECT_TRUE(
            trevlo::test::WaitUntil([&] { return NasSettings()[c.setting] == c.correction; },
                                    trevlo::test::kExpectedWithin))
            << RequestLog();
    }

    std::string nasName;
    std::string dialog;
    // The NAS holds one site account when the dialog opens.
    bool withAccount = true;
    std::vector<trevlo::fakenas::LegacyTaskLists::Row> runRows;
    Settings before;
};

// ----- protocol 1.0: "Set Config"

class SettingsV1DialogGui : public OldNasSettingsGui {
protected:
    void SetUp() override
    {
        dialog = "Set Config";
        // A running BT task (a 1.0 NAS lists one under its torrent's name) whose DHT use is
        // off, and whose share time is its own.
        runRows = {trevlo::fakenas::MakeRunRow(kTorrentTask, "1.0")};
        runRows[0][9] = "off";
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyTaskOptions>().shareTimes[kTorrentTask] = "24";
        }
        browserLog = trevlo::test::InstallStandInBrowser(server);
        ASSERT_FALSE(browserLog.empty());
        // Values other than the defaults, among them a second time window that is on while the
        // NAS downloads continuously: its marks must survive a write.
        ASSERT_NO_FATAL_FAILURE(StartWith("1.0", "TestNAS1",
                                          {{"Configuration/Max_Running", "4"},
                                           {"Configuration/Max_Download_Rate", "50"},
                                           {"Configuration/Max_Upload_Rate", "20"},
                                           {"Configuration/Port_Range_From", "6900"},
                                           {"Configuration/Port_Range_To", "6910"},
                                           {"Configuration/UPnP_Port_Forward", "TRUE"},
                                           {"Configuration/Overwrite_List", "TRUE"},
                                           {"Configuration/S2", "TRUE"},
                                           {"Configuration/S2_Start_Hour", "1"},
                                           {"Configuration/S2_Start_Min", "5"},
                                           {"Configuration/S2_End_Hour", "2"},
                                           {"Configuration/S2_End_Min", "10"}}));
    }

    // Selects the running BT task and opens its property dialog; returns once the dialog shows
    // the task's share time.
    void OpenTaskProperty()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree("Run List"));
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->SelectRow(AtspiQuery("table", "Tasks").OnScreen(), kTorrentTask);
            },
            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
        dialog = "BT Download Property";
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->Menu({"Task", "BT Download Property"});
            },
            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
        AtspiNode entry;
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->EntryAfterLabel(kShareTimeLabel, entry, dialog) &&
                       entry.text == "24";
            },
            trevlo::test::kExpectedWithin))
            << "the dialog never showed the task's share time: " << entry.text << "\n"
            << driver->Dump();
    }

    // The dialog's Help button hands the desktop's browser the page beside the program.
    void ExpectHelpOpens(const std::string& page)
    {
        Click("push button", "Help");
        const std::string path = std::string(TREVLO_HELP_DIR) + "/" + page;
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] { return trevlo::test::ReadFileBytes(browserLog).find(path) != std::string::npos; },
            trevlo::test::kExpectedWithin))
            << "the browser was given: " << trevlo::test::ReadFileBytes(browserLog);
        EXPECT_FALSE(driver->Exists(AtspiQuery("", "The help file cannot be found.").Containing()));
    }

    static constexpr const char* kShareTimeLabel = "Sharing time after download task completes:";
    std::string browserLog;
};

TEST_F(SettingsV1DialogGui, OneChangeOfEachKindReachesTheNasAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    AtspiNode entry;
    ASSERT_TRUE(driver->EntryAfterLabel("Bit Torrent port range : ", entry, dialog))
        << driver->Error();
    EXPECT_EQ(entry.text, "6900") << "the dialog shows what the NAS holds";
    auto overwrite = driver->Find(
        AtspiQuery("check box", "overwrite the oldest records on the \u201cFinish List\u201d",
                   dialog)
            .Containing());
    ASSERT_EQ(overwrite.size(), 1u) << "the list overwrite check must say what it does";
    EXPECT_TRUE(overwrite.front().Has("checked"));
    driver->Screenshot("settings_v1_read.png");

    // A number, a check, and the schedule: daily, with the first window from 3:00 to 0:30.
    Type("Maximum download rate (KB/s): (default value is 0, which means unlimited)", "120");
    // The range's end goes by the range's label.
    ASSERT_TRUE(driver->SetText(AtspiQuery("text", "Bit Torrent port range : ", dialog), "6920"))
        << driver->Error() << "\n"
        << driver->Dump();
    Click("check box", "Protocol Encryption");
    Click("radio button", "Daily download time:");
    Click("check box", "Start Time");
    ASSERT_NO_FATAL_FAILURE(ChooseNth(0, "3"));
    ASSERT_NO_FATAL_FAILURE(ChooseNth(3, "30"));
    driver->Screenshot("settings_v1_changed.png");
    ASSERT_NO_FATAL_FAILURE(CloseWith("OK"));

    // The write is followed by the service's restart, which keeps what was written.
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return Restarts() == 1; }, trevlo::test::kExpectedWithin))
        << "the NAS's service was never restarted";
    Settings expected = before;
    expected["Configuration/Max_Download_Rate"] = "120";
    expected["Configuration/Port_Range_To"] = "6920";
    expected["Configuration/Protocol_Encryption"] = "TRUE";
    expected["Configuration/Download_Type"] = "2";
    expected["Configuration/S1"] = "TRUE";
    expected["Configuration/S1_Start_Hour"] = "3";
    expected["Configuration/S1_End_Min"] = "30";
    ExpectSettings(expected);
    const auto writes = Writes("DL_Config_bt.cgi");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NE(writes[0].find("todo=set"), std::string::npos) << writes[0];
    EXPECT_NE(writes[1].find("todo=reset"), std::string::npos) << writes[1];
}

// A number out of range is refused as on every generation (RefusedNumberSteps.h): named, with
// the keyboard back in its field; the correction reaches the NAS.
TEST_F(SettingsV1DialogGui, ARefusedNumberNamesItsFieldAndTakesTheKeyboardBack)
{
    RefuseAndCorrect(trevlo::test::RefusedNumberCaseOf("1.0"));
}

TEST_F(SettingsV1DialogGui, CancelSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    Type("Maximum download rate (KB/s): (default value is 0, which means unlimited)", "120");
    Click("check box", "Protocol Encryption");
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    // Opening again reads the settings through the same server after anything the first dialog
    // might have sent: once it shows them, such a request would have arrived.
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    AtspiNode entry;
    ASSERT_TRUE(driver->EntryAfterLabel(
        "Maximum download rate (KB/s): (default value is 0, which means unlimited)", entry, dialog))
        << driver->Error();
    EXPECT_EQ(entry.text, "50");
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_EQ(NasSettings(), before);
    EXPECT_TRUE(Writes("DL_Config_bt.cgi").empty());
}

// The Help buttons of the settings and the task-property dialogs open their pages from the
// build's help folder.
TEST_F(SettingsV1DialogGui, HelpButtonsOpenTheirPages)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(ExpectHelpOpens("BTConfigHelp_ENG.htm"));
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    ASSERT_NO_FATAL_FAILURE(OpenTaskProperty());
    ASSERT_NO_FATAL_FAILURE(ExpectHelpOpens("BTTask-setting_ENG.htm"));
    driver->Screenshot("task_property_help.png");
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_TRUE(Writes("DL_Config_bt.cgi").empty());
}

// The same window on a desktop whose opener finds no browser: the stand-in opener says so on
// standard error and fails as the real one does, after trying for as long as the real one takes
// on a busy machine, where it tries one browser after another.
class SettingsV1DialogNoBrowserGui : public SettingsV1DialogGui {
protected:
    void SetUp() override
    {
        const std::string bin = server.TempFolder() + "/opener";
        openerLog = server.TempFolder() + "/opener.txt";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/xdg-open", std::ios::binary)
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openerLog
            << "'\nsleep 12\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        gui.SetExtraEnvironment({"PATH=" + bin + ":/usr/bin:/bin"});
        SettingsV1DialogGui::SetUp();
    }

    // The opener was handed the page, and a box says no browser could open it and where it is;
    // answered with OK.
    void ExpectToldWhereThePageIs(const std::string& page, const std::string& picture)
    {
        const std::string path = std::string(TREVLO_HELP_DIR) + "/" + page;
        // The box's text is one label: the sentence, and the page on a line of its own.
        const AtspiQuery told("label",
                              "No web browser could open the help page. The page is at:\n" + path);
        AtspiNode box;
        ASSERT_TRUE(driver->WaitFor(told, 30000, &box))
            << "the opener was given: " << trevlo::test::ReadFileBytes(openerLog) << "\n"
            << driver->Dump();
        EXPECT_NE(trevlo::test::ReadFileBytes(openerLog).find(path), std::string::npos);
        driver->Screenshot(picture);
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(told, 30000)) << driver->Dump();
    }

    std::string openerLog;
};

// Help, Contents and a dialog's Help button, where no browser opens the page: the user is told,
// and where the page is, in the box alone: what the opener says reaches no terminal.
TEST_F(SettingsV1DialogNoBrowserGui, HelpSaysWhereThePageIs)
{
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", nasName).Containing(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Menu({"Help", "Contents"})) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(
        ExpectToldWhereThePageIs("TrevloOnlineHelp_ENG.htm", "help_no_browser.png"));
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    Click("push button", "Help");
    ASSERT_NO_FATAL_FAILURE(
        ExpectToldWhereThePageIs("BTConfigHelp_ENG.htm", "help_no_browser_dialog.png"));
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_EQ(gui.Stop(), 0);
    EXPECT_EQ(gui.Output().find("no method available"), std::string::npos) << gui.Output();
}

// The task-property dialog of a 1.0 NAS: the share time and DHT use of the selected running
// task as the NAS has them, written back as the user left them.
TEST_F(SettingsV1DialogGui, TaskPropertyWritesTheShareTimeAndDhtUse)
{
    ASSERT_NO_FATAL_FAILURE(OpenTaskProperty());
    const std::string label = kShareTimeLabel;
    auto dht = driver->Find(AtspiQuery("check box", "Use public DHT network", dialog).Containing());
    ASSERT_EQ(dht.size(), 1u);
    EXPECT_FALSE(dht.front().Has("checked"));
    driver->Screenshot("task_property_v1.png");

    Type(label, "48");
    ASSERT_TRUE(
        driver->Click(AtspiQuery("check box", "Use public DHT network", dialog).Containing()))
        << driver->Error();
    ASSERT_NO_FATAL_FAILURE(CloseWith("OK"));
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            auto lock = nas.LockState();
            return nas.State<trevlo::fakenas::LegacyTaskLists>().run.at(0).at(9) == "on";
        },
        trevlo::test::kExpectedWithin))
        << "the DHT use never reached the NAS\n"
        << RequestLog();
    auto lock = nas.LockState();
    EXPECT_EQ(nas.State<trevlo::fakenas::LegacyTaskOptions>().shareTimes[kTorrentTask], "48");
}

// ----- protocol 2.0: "Settings"

class SettingsV2DialogGui : public OldNasSettingsGui {
protected:
    void SetUp() override
    {
        dialog = "Settings";
        ASSERT_NO_FATAL_FAILURE(StartWith("2.0", "TestNAS2",
                                          {{"BT/Max_Download_Rate", "40"},
                                           {"BT/Desired_Ratio", "1.50"},
                                           {"BT/Max_Connections", "500"},
                                           {"BT/UPnP_Port_Forward", "1"},
                                           {"BT/Move_Completed_Task_Folder", "Multimedia"},
                                           {"HTTP_FTP/Max_Download_Rate", "30"},
                                           {"HTTP_FTP/Move_Completed_Task", "TRUE"},
                                           {"HTTP_FTP/Move_Completed_Task_Folder", "Public"},
                                           {"Global/S2", "TRUE"},
                                           {"Global/S2_Start_Hour", "22"},
                                           {"Global/S2_End_Hour", "6"}}));
    }

    // The tab of the group on screen: the groups' tabs share names ("Bandwidth").
    void Page(const std::string& group, const std::string& tab)
    {
        Click("push button", group);
        const AtspiQuery shown = AtspiQuery("page tab", tab, dialog).OnScreen();
        ASSERT_TRUE(driver->WaitFor(shown, 60000)) << driver->Error() << "\n" << driver->Dump();
        ASSERT_TRUE(driver->SelectChild(shown)) << driver->Error() << "\n" << driver->Dump();
    }

    // Adds an account for the preset host on the account page, which must be showing.
    void AddAccount(const std::string& user, const std::string& password,
                    const std::string& screenshot = std::string())
    {
        Click("push button", "Add Account");
        const std::string add = "Add a New Account";
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", add), 30000)) << driver->Error() << "\n"
                                                                       << driver->Dump();
        Type("Name:", user, add);
        Type("Password:", password, add);
        if (!screenshot.empty())
            driver->Screenshot(screenshot);
        Click("push button", "OK", add);
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", add), 30000)) << driver->Error();
    }
};

TEST_F(SettingsV2DialogGui, EachPageKindsChangeAndAnAddedAccountReachTheNas)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    driver->Screenshot("settings_v2_schedule.png");

    // Schedule: daily, the first window starting at 4:00.
    Click("radio button", "Daily download time:");
    Click("check box", "Start Time");
    ASSERT_NO_FATAL_FAILURE(ChooseNth(0, "4"));

    // BT: a folder, a port, a check, a rate and the encryption list.
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Directories"));
    ASSERT_TRUE(driver->ChooseAfterLabel("Default directory for download files:", "Public", dialog))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot("settings_v2_bt_folders.png");
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Connection"));
    Type("Port used for incoming connection:", "6800");
    Click("check box", "Enable DHT network");
    driver->Screenshot("settings_v2_bt_connection.png");
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Bandwidth"));
    Type("Global maximum download rate (KB/s):     [0 means unlimited]", "300");
    driver->Screenshot("settings_v2_bt_bandwidth.png");
    ASSERT_NO_FATAL_FAILURE(Page("BT", "BT"));
    ASSERT_TRUE(driver->ChooseAfterLabel("Outgoing traffic:", "Enable", dialog))
        << driver->Error() << "\n"
        << driver->Dump();

    // HTTP: the folder completed downloads move to (the list goes by its check box's text), a
    // rate, and a new account.
    ASSERT_NO_FATAL_FAILURE(Page("HTTP / FTP / RapidShare", "Directories"));
    ASSERT_TRUE(driver->Choose(
        AtspiQuery("combo box", "Move the completed downloads to:", dialog).Nth(1), "Download"))
        << driver->Error() << "\n"
        << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(Page("HTTP / FTP / RapidShare", "Bandwidth"));
    Type("Global maximum download rate (KB/s):  [0 means unlimited]", "500");
    ASSERT_NO_FATAL_FAILURE(Page("HTTP / FTP / RapidShare", "Account"));
    ASSERT_NO_FATAL_FAILURE(AddAccount("alice", "pw one", "settings_v2_add_account.png"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "alice", dialog), 60000))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot("settings_v2_accounts.png");
    // The account list sorts by a heading's accessible action (a screen reader, the keyboard)
    // as by a click: by user name, then the other way round.
    const auto users = [&] {
        trevlo::test::AtspiTable table;
        std::vector<std::string> out;
        if (driver->ReadTable(AtspiQuery("table", "", dialog), table))
            for (const auto& row : table.rows)
                out.push_back(row.size() > 1 ? row[1] : std::string());
        return out;
    };
    for (const bool byAction : {true, false}) {
        const AtspiQuery heading =
            AtspiQuery("table column header", "User Name", dialog).Containing().OnScreen();
        ASSERT_TRUE(byAction ? driver->Click(heading, "click") : driver->MouseClick(heading))
            << driver->Error() << "\n"
            << driver->Dump();
        const std::vector<std::string> order = byAction
                                                   ? std::vector<std::string>{"alice", "fileuser"}
                                                   : std::vector<std::string>{"fileuser", "alice"};
        EXPECT_TRUE(trevlo::test::WaitUntil([&] { return users() == order; },
                                            trevlo::test::kExpectedWithin))
            << ::testing::PrintToString(users()) << "\n"
            << driver->Dump();
    }

    ASSERT_NO_FATAL_FAILURE(CloseWith("OK"));

    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return Accounts().size() == 2; },
                                        trevlo::test::kExpectedWithin))
        << "the account never reached the NAS; it got:\n"
        << RequestLog();
    const auto accounts = Accounts();
    EXPECT_EQ(accounts[0].user, "fileuser");
    EXPECT_EQ(accounts[1].user, "alice");
    EXPECT_EQ(accounts[1].pass, "pw one");
    EXPECT_FALSE(accounts[1].host.empty());
    EXPECT_TRUE(accounts[1].enable);

    Settings expected = before;
    expected["Global/Type"] = "2";
    expected["Global/S1"] = "TRUE";
    expected["Global/S1_Start_Hour"] = "4";
    expected["BT/Download_Folder"] = "Public";
    expected["BT/Port_Range_From"] = "6800";
    expected["BT/DHT"] = "FALSE";
    expected["BT/Max_Download_Rate"] = "300";
    expected["BT/Protocol_Encryption"] = "TRUE";
    expected["HTTP_FTP/Max_Download_Rate"] = "500";
    expected["HTTP_FTP/Move_Completed_Task_Folder"] = "Download";
    ExpectSettings(expected);
    // One write of each section.
    EXPECT_EQ(Writes("GM_Config_bt.cgi").size(), 3u);
}

// A number typed key by key reads as typed: emptied, the field stays empty while the user types
// on, and the whole number is what the NAS gets.
TEST_F(SettingsV2DialogGui, ANumberTypedKeyByKeyIsTakenAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(Page("BT", "General"));
    const std::string ratio = "Share ratio:";
    AtspiNode entry;
    const auto shows = [&](const std::string& text) {
        return trevlo::test::WaitUntil(
            [&] { return driver->EntryAfterLabel(ratio, entry, dialog) && entry.text == text; },
            trevlo::test::kExpectedWithin);
    };
    ASSERT_TRUE(shows("150")) << entry.text;
    ASSERT_TRUE(driver->FocusAfterLabel(ratio, dialog)) << driver->Error();
    ASSERT_TRUE(driver->Key("End")) << driver->Error();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(driver->Key("BackSpace")) << driver->Error();
    EXPECT_TRUE(shows("")) << entry.text;
    ASSERT_TRUE(driver->Keys("200")) << driver->Error();
    EXPECT_TRUE(shows("200")) << entry.text;
    // Left for the next field: a whole number in range, so nothing is said.
    ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
    driver->Screenshot("settings_v2_ratio_typed.png");
    ASSERT_NO_FATAL_FAILURE(CloseWith("OK"));
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", "Set Config")));
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return NasSettings()["BT/Desired_Ratio"] == "2.00"; },
                                        trevlo::test::kExpectedWithin))
        << "the NAS holds the ratio " << NasSettings()["BT/Desired_Ratio"];
}

// Two fields that both hold a refused number each say so once as the user moves between them:
// the keyboard one field's message gives back is not the user leaving the other, so the
// messages never take turns for ever, and Cancel closes the dialog. An emptied count of
// downloads says its range before its limit comes back.
TEST_F(SettingsV2DialogGui, RefusedNumbersEachSaySoOnceAndCancelCloses)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Bandwidth"));
    const std::string up = "Global maximum upload rate (KB/s):          [0 means unlimited]";
    const std::string down = "Global maximum download rate (KB/s):     [0 means unlimited]";
    int messages = 0;
    Type(up, "100000000");
    // Another tab and back, as a user looks something up meanwhile.
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Connection"));
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Bandwidth"));
    messages += AnswerNumberMessages(6);
    // On to the second field, which gets a refused number too: the first one is left.
    Type(down, "100000000");
    messages += AnswerNumberMessages(6);
    // From one to the other and back.
    for (const std::string& label : {down, up}) {
        ASSERT_TRUE(driver->FocusAfterLabel(label, dialog)) << driver->Error();
        messages += AnswerNumberMessages(6);
    }
    EXPECT_GE(messages, 1) << "the refused numbers said nothing";
    EXPECT_LE(messages, 2) << "the fields' messages took turns";
    driver->Screenshot("settings_v2_refused_numbers.png");
    // Each field still holds what was typed, for the user to correct.
    for (const std::string& label : {up, down}) {
        AtspiNode entry;
        ASSERT_TRUE(driver->EntryAfterLabel(label, entry, dialog)) << driver->Error();
        EXPECT_EQ(entry.text, "100000000") << label;
    }

    // Emptied, the count of downloads says its range, and its limit comes back.
    ASSERT_NO_FATAL_FAILURE(Page("BT", "General"));
    const std::string concurrent = "Global maximum concurrent downloads:";
    ASSERT_TRUE(driver->FocusAfterLabel(concurrent, dialog)) << driver->Error();
    ASSERT_TRUE(driver->Key("End")) << driver->Error();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(driver->Key("BackSpace")) << driver->Error();
    ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label",
                                           "Global maximum concurrent downloads: The valid value "
                                           "of the concurrent download for this model is 1 - 10.",
                                           "Set Config"),
                                30000))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot("settings_v2_emptied_count.png");
    EXPECT_EQ(AnswerNumberMessages(6), 1);
    AtspiNode count;
    ASSERT_TRUE(driver->EntryAfterLabel(concurrent, count, dialog)) << driver->Error();
    EXPECT_EQ(count.text, "10");

    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_EQ(NasSettings(), before);
}

// A number out of range is refused as on every generation (RefusedNumberSteps.h): named, its
// page in front and the keyboard back in it however another group came to the front; the
// correction reaches the NAS.
TEST_F(SettingsV2DialogGui, ARefusedNumberNamesItsFieldAndBringsItsPageForward)
{
    RefuseAndCorrect(trevlo::test::RefusedNumberCaseOf("2.0"));
}

// A refused OK and a Cancel send nothing, accounts added meanwhile included.
TEST_F(SettingsV2DialogGui, RefusedOkAndCancelSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(Page("HTTP / FTP / RapidShare", "Account"));
    ASSERT_NO_FATAL_FAILURE(AddAccount("alice", "pw"));
    // A number out of range is refused once the user leaves the field, and again by OK; it
    // stays as typed for the user to correct.
    ASSERT_NO_FATAL_FAILURE(Page("BT", "General"));
    const std::string concurrent = "Global maximum concurrent downloads:";
    Type(concurrent, "0");
    const std::string setConfig = "Set Config";
    const AtspiQuery refusal("label",
                             "Global maximum concurrent downloads: The valid value of the "
                             "concurrent download for this model is 1 - 10.",
                             setConfig);
    for (const bool byOk : {false, true}) {
        if (byOk) {
            Click("push button", "OK");
        } else {
            ASSERT_TRUE(driver->FocusAfterLabel(concurrent, dialog)) << driver->Error();
            ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
        }
        ASSERT_TRUE(driver->WaitFor(refusal, 30000)) << driver->Error() << "\n" << driver->Dump();
        if (!byOk)
            driver->Screenshot("settings_v2_number_refused.png");
        Click("push button", "OK", setConfig);
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", setConfig), 30000)) << driver->Error();
        AtspiNode entry;
        ASSERT_TRUE(driver->EntryAfterLabel(concurrent, entry, dialog)) << driver->Error();
        EXPECT_EQ(entry.text, "0");
        ASSERT_TRUE(driver->Exists(AtspiQuery("window", dialog))) << "a refused OK closed it";
    }
    Type(concurrent, "3");

    // A range that ends before it begins: OK says so and the dialog stays.
    ASSERT_NO_FATAL_FAILURE(Page("BT", "Connection"));
    Type("Port used for incoming connection:", "7000");
    Click("push button", "OK");
    // Under the dialog's one title for its boxes.
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "The beginning port must be smaller then the end port.", setConfig),
        30000))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot("settings_v2_port_order.png");
    Click("push button", "OK", setConfig);
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", setConfig), 30000)) << driver->Error();
    ASSERT_TRUE(driver->Exists(AtspiQuery("window", dialog))) << "a refused OK closed the dialog";
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    // The next opening reads the folders and accounts through the same queue, after anything
    // the first dialog might have sent.
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_EQ(NasSettings(), before);
    EXPECT_EQ(Accounts().size(), 1u);
    EXPECT_TRUE(Writes("GM_Config_bt.cgi").empty());
    EXPECT_TRUE(Writes("GM_Account_Option.cgi").empty());
}

// An account just added is the current row: Edit and Delete can be used on it at once.
class SettingsV2WithoutAccountsGui : public SettingsV2DialogGui {
protected:
    void SetUp() override
    {
        withAccount = false;
        SettingsV2DialogGui::SetUp();
    }
};

TEST_F(SettingsV2WithoutAccountsGui, AnAccountJustAddedCanBeEditedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    ASSERT_NO_FATAL_FAILURE(Page("HTTP / FTP / RapidShare", "Account"));
    for (const char* button : {"Edit Account", "Delete Account"})
        EXPECT_FALSE(driver->Exists(AtspiQuery("push button", button, dialog).Enabled()))
            << button << " is usable without an account";
    ASSERT_NO_FATAL_FAILURE(AddAccount("alice", "pw"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "alice", dialog), 60000))
        << driver->Error() << "\n"
        << driver->Dump();
    for (const char* button : {"Edit Account", "Delete Account"})
        EXPECT_TRUE(driver->WaitFor(AtspiQuery("push button", button, dialog).Enabled(), 60000))
            << button << " stays grey for the account just added\n"
            << driver->Dump();
    driver->Screenshot("settings_v2_account_added.png");
    Click("push button", "Delete Account");
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("table cell", "alice", dialog), 60000))
        << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("push button", "Edit Account", dialog).Enabled()));
    ASSERT_NO_FATAL_FAILURE(CloseWith("Cancel"));
    EXPECT_TRUE(Accounts().empty());
}

} // namespace
