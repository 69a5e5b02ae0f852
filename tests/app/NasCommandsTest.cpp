// The frame's NAS and program commands as transcripts: which requests each sends, with which
// arguments, what it asks first, and that cancelling anywhere sends nothing.
#include "App/Core/Frame/NasCommands.h"
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Desktop/HelpPages.h"
#include "Common/IpcCommands.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace apptest;

namespace {

using Commands = std::vector<uint32_t>;

constexpr uint32_t KEY_USER = 3;
constexpr uint32_t KEY_PASSWORD = 4;
constexpr uint32_t KEY_NEW_HOST = 7;
constexpr uint32_t KEY_NEW_PORT = 8;
constexpr uint32_t KEY_SECURE = 49;

// The widget side: scripted wizard and edit answers, and what was opened.
class FakeNasDialogs final : public INasCommandDialogs {
public:
    bool RunAddNasWizard(CServer& target, const std::vector<NasAddress>& registered) override
    {
        ++wizards;
        wizardRegistered = registered;
        wizardPort = target.m_nPort;
        if (!wizardAddress)
            return false;
        target.SetHost(wizardAddress->strHost.wc_str());
        target.m_nPort = wizardAddress->nPort;
        target.m_bSecure = wizardSecure ? 1 : 0;
        return true;
    }
    bool RunEditNas(CEditNasController& controller) override
    {
        shownEdits.push_back(controller.OnShow());
        if (whileEditing)
            std::exchange(whileEditing, nullptr)();
        if (editAnswers.empty())
            return false;
        NasAddressFields typed = editAnswers.front();
        editAnswers.pop_front();
        return controller.OnOK(typed) == NasPageEnd::Ok;
    }
    bool OpenHelpFile(const wxString& path, const wxString& failureText) override
    {
        opened.push_back(path);
        toldIfNotOpened.push_back(failureText);
        return browser;
    }
    std::vector<wxString> toldIfNotOpened; // for a browser that fails after it started
    bool browser = true;                   // a browser takes the page
    void RunAboutBox() override { ++abouts; }
    void CloseFrame() override { ++closes; }

    int wizards = 0;
    int wizardPort = 0;
    std::vector<NasAddress> wizardRegistered;
    std::optional<NasAddress> wizardAddress;
    bool wizardSecure = false;
    std::deque<NasAddressFields> editAnswers;
    // What happens while the next edit dialog is up (polls and other clients go on).
    std::function<void()> whileEditing;
    std::vector<NasAddressFields> shownEdits;
    std::vector<wxString> opened;
    int abouts = 0;
    int closes = 0;
};

struct NasCommandsTest : ::testing::Test {
    NasCommandsTest()
    {
        h.Create();
        NasRecord a;
        a.name = "first";
        a.host = "127.0.0.1";
        a.port = 8080;
        NasRecord b;
        b.name = "second";
        b.host = "127.0.0.1";
        b.port = 9000;
        h.ServerListReply({a, b});
        h.link.TakeCommands();
        h.dialogs.shown.clear();
    }
    void Select(int index)
    {
        h.core->GetTreeModel().SetSelection(TREE_LEVEL_SERVER, h.core->GetTreeModel().GetAt(index),
                                            0);
    }
    // The server answers each request of `command` with `result`.
    void Answer(uint32_t command, uint32_t result)
    {
        h.link.onRequest = [this, command, result](const SentRequest& r) {
            if (r.command != command)
                return;
            if (command == IPCCMD_MODIFY_SERVER)
                h.link.Reply(command,
                             {IpcArg::U(IPCKEY_RESULT, result), IpcArg::U(IPCKEY_DETAIL, 0),
                              IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                              IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)),
                              IpcArg::S(KEY_NEW_HOST, r.Text(KEY_NEW_HOST)),
                              IpcArg::U(KEY_NEW_PORT, r.UInt(KEY_NEW_PORT)),
                              IpcArg::S(6, "renamed"), IpcArg::U(KEY_SECURE, r.UInt(KEY_SECURE))});
            else
                h.link.Reply(command, {IpcArg::U(IPCKEY_RESULT, result),
                                       IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                                       IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT))});
        };
    }
    // The requests sent, without the poll and the re-poll after a successful reply.
    std::vector<SentRequest> Sent()
    {
        std::vector<SentRequest> out;
        for (const SentRequest& r : h.link.sent)
            if (r.command != IPCCMD_QUERY_SERVER)
                out.push_back(r);
        return out;
    }

    Harness h;
    FakeNasDialogs nasDialogs;
    wxString helpFolder = "/nonexistent-help-folder";
    CNasCommands commands{*h.core, h.dialogs, nasDialogs, [this] { return helpFolder; }};
};

TEST_F(NasCommandsTest, AddSendsTheWizardsAddressWithoutCredentials)
{
    nasDialogs.wizardAddress = NasAddress{"10.0.0.9", 8443};
    nasDialogs.wizardSecure = true;
    Answer(IPCCMD_ADD_SERVER, 0);
    commands.AddNas();
    EXPECT_EQ(nasDialogs.wizardPort, 8080) << "a new record starts on 8080";
    ASSERT_EQ(nasDialogs.wizardRegistered.size(), 2u);
    EXPECT_EQ(nasDialogs.wizardRegistered[1].nPort, 9000);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, IPCCMD_ADD_SERVER);
    EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "10.0.0.9");
    EXPECT_EQ(sent[0].UInt(IPCKEY_PORT), 8443u);
    EXPECT_EQ(sent[0].UInt(KEY_SECURE), 1u);
    EXPECT_TRUE(sent[0].Has(KEY_USER));
    EXPECT_EQ(sent[0].Text(KEY_USER), "");
    EXPECT_EQ(sent[0].Text(KEY_PASSWORD), "");
    EXPECT_EQ(h.dialogs.waitEnds, (std::vector<int>{WAIT_END_OK}));
    EXPECT_FALSE(h.core->IsBusy());
    EXPECT_TRUE(h.dialogs.shown.empty());
}

TEST_F(NasCommandsTest, AddWithoutAReplyIn15sOffersToExitAndAsksAgain)
{
    nasDialogs.wizardAddress = NasAddress{"10.0.0.9", 8080};
    commands.AddNas(); // nobody answers
    ASSERT_EQ(h.dialogs.waitEnds, (std::vector<int>{WAIT_END_ADD_NAS_TIMEOUT}));
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[0].text, "Internal error occured. Please restart Trevlo.");
    EXPECT_EQ(h.dialogs.shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(h.dialogs.shown[1].text, "Are you sure you want to exit this program?");
    EXPECT_EQ(nasDialogs.closes, 1);
    EXPECT_FALSE(h.core->IsBusy());

    // Cancel on the exit question leaves the program running.
    h.dialogs.shown.clear();
    h.dialogs.boxAnswer = kDialogCancel;
    commands.AddNas();
    EXPECT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(nasDialogs.closes, 1);
}

TEST_F(NasCommandsTest, ARefusedAddEndsItsWaitWhenItsBoxIsAnsweredHoweverLate)
{
    // The NAS's refusal is shown over the wait, and the user answers it only after the wait's
    // 15 s: the reply came in time, so its box ends the wait as answered, and the frame is free.
    nasDialogs.wizardAddress = NasAddress{"127.0.0.1", 9};
    Answer(IPCCMD_ADD_SERVER, IPCRESULT_OPERATION_FAILED);
    h.dialogs.boxesOutlastTimeLimits = true;
    commands.AddNas();
    EXPECT_EQ(h.dialogs.waitEnds, (std::vector<int>{WAIT_END_OK}));
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text,
              "Connecting to 127.0.0.1:9 failed. Please check the settings.");
    EXPECT_TRUE(h.dialogs.shown[0].ownedByWait);
    EXPECT_EQ(nasDialogs.closes, 0);
    EXPECT_FALSE(h.core->IsBusy());
    EXPECT_FALSE(h.core->IsModalDialogOpen());
    commands.About();
    EXPECT_EQ(nasDialogs.abouts, 1);
}

TEST_F(NasCommandsTest, RemoveAsksWithTheNasAsTheTreeShowsItAndSendsOnlyOnOk)
{
    Select(1);
    h.dialogs.boxAnswer = kDialogCancel;
    commands.RemoveNas();
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    // Both NAS are on one host: the question names the one chosen.
    EXPECT_EQ(h.dialogs.shown[0].text,
              "Trevlo will remove second[127.0.0.1:9000]. Do you want to continue?");
    EXPECT_EQ(h.dialogs.shown[0].icon, BoxIcon::Question);
    EXPECT_TRUE(Sent().empty());

    h.dialogs.boxAnswer = kDialogOk;
    Answer(IPCCMD_DEL_SERVER, 0);
    commands.RemoveNas();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, IPCCMD_DEL_SERVER);
    EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "127.0.0.1");
    EXPECT_EQ(sent[0].UInt(IPCKEY_PORT), 9000u);
    EXPECT_FALSE(h.core->IsBusy());
}

TEST_F(NasCommandsTest, EditSendsTheNewAddressAndRepeatsAfterAFailedChange)
{
    Select(0);
    // First the server refuses (another NAS took the address meanwhile), then accepts.
    int replies = 0;
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command != IPCCMD_MODIFY_SERVER)
            return;
        const uint32_t result = replies++ == 0 ? uint32_t{IPCRESULT_SERVER_EXIST} : 0u;
        h.link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, result), IpcArg::U(IPCKEY_DETAIL, 0),
                                 IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                                 IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)),
                                 IpcArg::S(KEY_NEW_HOST, r.Text(KEY_NEW_HOST)),
                                 IpcArg::U(KEY_NEW_PORT, r.UInt(KEY_NEW_PORT)),
                                 IpcArg::S(6, "first"), IpcArg::U(KEY_SECURE, 0)});
    };
    nasDialogs.editAnswers = {{"127.0.0.1", "8090", "443", false},
                              {"127.0.0.1", "8091", "443", false}};
    commands.EditNas();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const SentRequest& r : sent) {
        EXPECT_EQ(r.command, IPCCMD_MODIFY_SERVER);
        EXPECT_EQ(r.Text(IPCKEY_HOST), "127.0.0.1");
        EXPECT_EQ(r.UInt(IPCKEY_PORT), 8080u);
        EXPECT_EQ(r.Text(KEY_NEW_HOST), "127.0.0.1");
    }
    EXPECT_EQ(sent[0].UInt(KEY_NEW_PORT), 8090u);
    EXPECT_EQ(sent[1].UInt(KEY_NEW_PORT), 8091u);
    // The failure was shown, and the dialog came back with what had been typed.
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text, "The NAS 127.0.0.1:8090 has already existed in Trevlo.");
    ASSERT_EQ(nasDialogs.shownEdits.size(), 2u);
    EXPECT_EQ(nasDialogs.shownEdits[0].strHttpPort, "8080");
    EXPECT_EQ(nasDialogs.shownEdits[1].strHttpPort, "8090");
    EXPECT_TRUE(h.core->GetTreeModel().FindServer("127.0.0.1", 8091)) << "the NAS was renamed";
    EXPECT_FALSE(h.core->IsBusy());
}

// Another client removes the NAS while its edit dialog is up: OK sends nothing to the address no
// NAS has any more, says so once by the name the tree gave it, and the dialog does not come back.
TEST_F(NasCommandsTest, EditOfANasRemovedMeanwhileSendsNothingAndSaysSo)
{
    Select(0);
    Answer(IPCCMD_MODIFY_SERVER, IPCRESULT_SERVER_NOT_EXIST);
    nasDialogs.editAnswers = {{"127.0.0.1", "8090", "443", false},
                              {"127.0.0.1", "8091", "443", false}};
    nasDialogs.whileEditing = [this] {
        NasRecord b;
        b.name = "second";
        b.host = "127.0.0.1";
        b.port = 9000;
        h.ServerListReply({b});
        h.link.TakeCommands();
        h.link.sent.clear();
    };
    commands.EditNas();
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text.utf8_string(),
              "The NAS first is no longer in Trevlo. \"Edit NAS Settings\" was not carried out.");
    EXPECT_EQ(nasDialogs.shownEdits.size(), 1u);
    EXPECT_FALSE(h.core->IsBusy());
}

TEST_F(NasCommandsTest, CancelEverywhereSendsNothing)
{
    // Each command runs by its row's id.
    Select(0);
    EXPECT_TRUE(commands.Run(ID_NAS_ADD)); // the wizard is cancelled
    EXPECT_EQ(nasDialogs.wizards, 1);
    EXPECT_TRUE(commands.Run(ID_NAS_EDIT)); // the edit dialog is cancelled
    EXPECT_EQ(nasDialogs.shownEdits.size(), 1u);
    nasDialogs.editAnswers = {{"127.0.0.1", "8080", "443", false}}; // OK without a change
    commands.EditNas();
    h.dialogs.boxAnswer = kDialogCancel;
    EXPECT_TRUE(commands.Run(ID_NAS_REMOVE));
    commands.Exit();
    // The ids of other handlers' rows and of no row are not these commands'.
    for (int id : {int(ID_TASK_PAUSE), int(IDC_TB_ADD_RSS), 0, 12345})
        EXPECT_FALSE(commands.Run(id)) << id;
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(h.dialogs.waitEnds.empty());
    EXPECT_EQ(nasDialogs.closes, 0);
    EXPECT_FALSE(h.core->IsBusy());
}

TEST_F(NasCommandsTest, CommandsDoNothingWhileADialogIsOpen)
{
    Select(0);
    h.view.modalOpen = true;
    nasDialogs.wizardAddress = NasAddress{"10.0.0.9", 8080};
    CFrameCommandRouter& router = h.Route(GuiHandler::Nas, commands);
    for (int id : {ID_NAS_ADD, ID_NAS_EDIT, ID_NAS_REMOVE, ID_APP_ABOUT})
        EXPECT_TRUE(router.Execute(id)) << id;
    EXPECT_EQ(nasDialogs.wizards, 0);
    EXPECT_TRUE(nasDialogs.shownEdits.empty());
    EXPECT_TRUE(h.dialogs.shown.empty());
    EXPECT_EQ(nasDialogs.abouts, 0);
    // Refresh needs no free frame.
    router.Execute(ID_REFRESH);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(NasCommandsTest, RefreshRearmsTheSelectedNasAndRefreshAllEveryNas)
{
    auto& tree = h.core->GetTreeModel();
    for (int i = 0; i < tree.GetCount(); ++i) {
        CServer* s = tree.GetAt(i);
        s->m_nPassPrompt = s->m_nServicePrompt = s->m_nPromptsAllowed = s->m_nCheckWanted = 0;
    }
    Select(1);
    EXPECT_TRUE(commands.Run(ID_REFRESH));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, IPCCMD_REFRESH_SERVER);
    EXPECT_EQ(sent[0].UInt(IPCKEY_PORT), 9000u);
    EXPECT_TRUE(h.dialogs.waitEnds.empty()) << "no wait dialog";
    const CServer* second = tree.GetAt(1);
    EXPECT_EQ(second->m_nPassPrompt + second->m_nServicePrompt + second->m_nPromptsAllowed +
                  second->m_nCheckWanted,
              4);
    EXPECT_EQ(tree.GetAt(0)->m_nCheckWanted, 0);

    h.link.sent.clear();
    EXPECT_TRUE(commands.Run(ID_REFRESH_ALL));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, IPCCMD_REFRESH_ALL_SERVERS);
    for (int i = 0; i < tree.GetCount(); ++i) {
        const CServer* s = tree.GetAt(i);
        EXPECT_EQ(s->m_nPassPrompt + s->m_nServicePrompt + s->m_nPromptsAllowed + s->m_nCheckWanted,
                  4);
    }

    // Without the connection both do nothing.
    h.link.Drop();
    h.Pump();
    h.link.sent.clear();
    commands.Refresh();
    commands.RefreshAll();
    EXPECT_TRUE(h.link.sent.empty());
}

// With no NAS to refresh, Refresh still tells the next list as the program's first: an empty one
// offers again to add a NAS.
TEST_F(NasCommandsTest, RefreshWithoutANasOffersToAddOneAgain)
{
    h.dialogs.noServerAnswer = false;
    h.ServerListReply({});
    ASSERT_EQ(h.core->GetTreeModel().GetCount(), 0);
    h.ServerListReply({});
    EXPECT_EQ(h.dialogs.noServerDialogs, 0) << "not the program's first list";
    EXPECT_TRUE(commands.Run(ID_REFRESH));
    EXPECT_TRUE(Sent().empty()) << "nothing to refresh";
    h.ServerListReply({});
    EXPECT_EQ(h.dialogs.noServerDialogs, 1);
    h.ServerListReply({});
    EXPECT_EQ(h.dialogs.noServerDialogs, 1) << "once";
}

TEST_F(NasCommandsTest, HelpOpensTheHelpFileOrSaysItIsMissing)
{
    EXPECT_TRUE(commands.Run(ID_HELP_CONTENTS));
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text,
              "The help file cannot be found. It is recommended to reinstall Trevlo.");
    EXPECT_EQ(h.dialogs.shown[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(nasDialogs.opened.empty());

    trevlo::test::TempDir dir;
    helpFolder = wxString::FromUTF8(dir.Path().c_str());
    std::ofstream(dir.Path() + "/TrevloOnlineHelp_ENG.htm") << "<html></html>";
    commands.HelpContents();
    ASSERT_EQ(nasDialogs.opened.size(), 1u);
    EXPECT_EQ(nasDialogs.opened[0], helpFolder + "/TrevloOnlineHelp_ENG.htm");
    EXPECT_EQ(h.dialogs.shown.size(), 1u);

    // Where no browser opens it, at once or after it started, the user learns that and where the
    // page is.
    const wxString noBrowser = "No web browser could open the help page. The page is at:\n" +
                               helpFolder + "/TrevloOnlineHelp_ENG.htm";
    EXPECT_EQ(nasDialogs.toldIfNotOpened, std::vector<wxString>{noBrowser});
    nasDialogs.browser = false;
    commands.HelpContents();
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[1].text, noBrowser);
    EXPECT_EQ(h.dialogs.shown[1].icon, BoxIcon::Warning);
}

// The frame's help command in the folder the program works out: the page the build put there.
TEST_F(NasCommandsTest, HelpOpensThePageBesideTheBuiltProgram)
{
    helpFolder = GetHelpFolder();
    EXPECT_TRUE(commands.Run(ID_HELP_CONTENTS));
    EXPECT_TRUE(h.dialogs.shown.empty());
    ASSERT_EQ(nasDialogs.opened.size(), 1u);
    EXPECT_EQ(nasDialogs.opened[0], GetHelpFolder() + "/TrevloOnlineHelp_ENG.htm");
    EXPECT_TRUE(std::filesystem::is_regular_file(nasDialogs.opened[0].utf8_string()));
}

TEST_F(NasCommandsTest, ExitAsksFirstAndAboutShowsTheBox)
{
    h.dialogs.boxAnswer = kDialogCancel;
    commands.Exit();
    EXPECT_EQ(nasDialogs.closes, 0);
    // The tray's exit item is the same command.
    h.dialogs.boxAnswer = kDialogOk;
    EXPECT_TRUE(commands.Run(ID_APP_EXIT));
    EXPECT_EQ(nasDialogs.closes, 1);
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[1].text, "Are you sure you want to exit this program?");
    EXPECT_TRUE(commands.Run(ID_APP_ABOUT));
    EXPECT_EQ(nasDialogs.abouts, 1);
}

} // namespace
