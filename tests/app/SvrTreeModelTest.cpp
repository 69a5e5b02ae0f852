// The server tree's copy of the NAS list: merges, prompt flags, selection, and the prompts the
// frame runs from them.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IpcCommands.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

void Fill(CServerArray& list, const std::vector<NasRecord>& nas)
{
    list.SetCount(static_cast<int>(nas.size()));
    for (size_t i = 0; i < nas.size(); ++i) {
        std::vector<uint8_t> record = StateRecord(nas[i]);
        ASSERT_EQ(list.GetAt(static_cast<int>(i))
                      ->ReadServerRecord(record.data(), static_cast<uint32_t>(record.size())),
                  1);
    }
}

NasRecord Nas(const char* host, uint32_t state = 1)
{
    NasRecord n;
    n.host = host;
    n.name = wxString("n-") + host;
    n.state = state;
    return n;
}

std::vector<wxString> Hosts(CSvrTreeModel& model)
{
    std::vector<wxString> hosts;
    for (int i = 0; i < model.GetCount(); ++i)
        hosts.push_back(model.GetAt(i)->m_strHost);
    return hosts;
}

class Observer final : public ISvrTreeObserver {
public:
    void OnServerRemoving(CServer& copy) override { removed.push_back(copy.m_strHost); }
    void OnServersMerged() override { ++merges; }
    void OnServerRenamed(CServer& copy) override { renamed.push_back(copy.m_strHost); }
    std::vector<wxString> removed, renamed;
    int merges = 0;
};

TEST(SvrTreeModel, MergeByIdentityBothWays)
{
    FakeLoop loop;
    CSvrTreeModel model(&loop);
    Observer observer;
    model.SetObserver(&observer);
    CServerArray list;

    Fill(list, {Nas("a"), Nas("b")});
    model.SyncServers(list);
    EXPECT_EQ(Hosts(model), (std::vector<wxString>{"a", "b"}));

    // Same NAS in another order and another letter case: updated in place, nothing added.
    Fill(list, {Nas("B", 4), Nas("a")});
    model.SyncServers(list);
    EXPECT_EQ(Hosts(model), (std::vector<wxString>{"a", "B"}));
    EXPECT_EQ(model.GetAt(1)->m_nState.load(), 4);

    // One removed and another added between two lists of the same length: both at once.
    Fill(list, {Nas("a"), Nas("c", 5)});
    model.SyncServers(list);
    EXPECT_EQ(Hosts(model), (std::vector<wxString>{"a", "c"}));
    EXPECT_EQ(observer.removed, (std::vector<wxString>{"B"}));
    EXPECT_EQ(model.GetAt(1)->m_nState.load(), 5);

    // A longer list that also lacks one: the removal, the update and the additions together.
    Fill(list, {Nas("d"), Nas("c", 4), Nas("e")});
    model.SyncServers(list);
    EXPECT_EQ(Hosts(model), (std::vector<wxString>{"c", "d", "e"}));
    EXPECT_EQ(observer.removed, (std::vector<wxString>{"B", "a"}));
    EXPECT_EQ(model.GetAt(0)->m_nState.load(), 4);

    // A shorter list removes what it lacks.
    Fill(list, {Nas("e")});
    model.SyncServers(list);
    EXPECT_EQ(Hosts(model), (std::vector<wxString>{"e"}));
    EXPECT_EQ(observer.removed, (std::vector<wxString>{"B", "a", "d", "c"}));
    EXPECT_EQ(observer.merges, 5);

    CServerArray none;
    model.SyncServers(none);
    EXPECT_EQ(model.GetCount(), 0);
}

TEST(SvrTreeModel, PromptFlagsByState)
{
    struct Case {
        uint32_t state;
        bool due;
        int shownState;
        int passPrompt, servicePrompt, pending;
    };
    const Case cases[] = {
        {1, false, 1, 0, 0, 0},
        {3, true, 2, 1, 1, 1}, // authentication failed: the password prompt, shown connecting
        {7, true, 2, 0, 1, 1}, // service not enabled: the enable prompt
        {4, false, 4, 0, 0, 0},
        {2, false, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        FakeLoop loop;
        CSvrTreeModel model(&loop);
        CServerArray list;
        Fill(list, {Nas("a", c.state)});
        model.SyncServers(list);
        CServer& s = *model.GetAt(0);
        EXPECT_EQ(loop.CountPosted(WM_TRV_SERVERS_SYNCED), c.due ? 1u : 0u) << c.state;
        EXPECT_EQ(s.m_nState.load(), c.shownState) << c.state;
        EXPECT_EQ(s.m_nPassPrompt, c.passPrompt) << c.state;
        EXPECT_EQ(s.m_nServicePrompt, c.servicePrompt) << c.state;
        EXPECT_EQ(s.m_nPromptsAllowed, c.pending) << c.state;
    }
}

TEST(SvrTreeModel, SelectionAndLookups)
{
    CSvrTreeModel model;
    EXPECT_EQ(model.GetSelectedServer(), nullptr);
    model.SetSelection(TREE_LEVEL_ROOT, nullptr, 0);
    EXPECT_EQ(model.GetSelectedServer(), nullptr) << "root without servers";

    CServerArray list;
    NasRecord v3 = Nas("b");
    v3.version = "9.9";
    Fill(list, {Nas("a"), v3});
    model.SyncServers(list);
    EXPECT_EQ(model.GetSelectedServer(), model.GetAt(0));
    EXPECT_EQ(model.GetSelectedCategory(), TRVCAT_RUN) << "an old generation's first list";

    model.SetSelection(TREE_LEVEL_CATEGORY, model.GetAt(0), TRVCAT_FINISHED);
    EXPECT_EQ(model.GetSelectedCategory(), TRVCAT_FINISHED);
    model.SetSelection(TREE_LEVEL_SERVER, model.GetAt(1), 0);
    EXPECT_EQ(model.GetSelectedCategory(), 0) << "an unknown generation shows no categories";

    EXPECT_EQ(model.FindServer("a", 8080), model.GetAt(0));
    EXPECT_EQ(model.FindServer("A", 8080), model.GetAt(0)) << "the same NAS in another case";
    EXPECT_EQ(model.FindServer("a", 8081), nullptr);
    EXPECT_EQ(model.CountOnlineServers(), 2);

    // The selected NAS goes away: so does the selection.
    CServerArray one;
    Fill(one, {Nas("a")});
    model.SyncServers(one);
    EXPECT_EQ(model.GetSelectedServer(), nullptr);

    model.RenameServerItem("a", 8080, "a2", 81, "renamed");
    EXPECT_EQ(model.GetAt(0)->m_strHost, "a2");
    EXPECT_EQ(model.GetAt(0)->m_nPort, 81);
}

// A lost connection empties the tree; what a command it failed tells still names each NAS as
// the tree showed it, found from an address the reply or the command holds in a text of its own,
// two NAS on one host apart.
TEST(SvrTreeModel, ForgottenNamesAreFoundByAddress)
{
    CSvrTreeModel model;
    CServerArray list;
    NasRecord vault = Nas("127.0.0.1");
    vault.name = "Vault Lost";
    NasRecord attic = Nas("127.0.0.1");
    attic.name = "Attic";
    attic.port = 8081;
    Fill(list, {vault, attic});
    model.SyncServers(list);
    model.ForgetServers();
    ASSERT_EQ(model.GetCount(), 0);

    struct Case {
        const char* host;
        int port;
        const char* name;
    };
    const Case cases[] = {
        {"127.0.0.1", 8080, "Vault Lost"}, {"127.0.0.1", 8081, "Attic"}, {"127.0.0.1", 8082, ""}};
    for (const Case& c : cases) {
        const wxString host = wxString::FromUTF8(c.host); // a buffer of its own
        EXPECT_EQ(model.ForgottenName(host, c.port), wxString::FromUTF8(c.name))
            << c.host << ":" << c.port;
    }
}

// Both client programs keep their NAS this way: the tree in the order each NAS first came, the
// browser menu program in the reply's order; a NAS keeps its record as long as it is listed.
TEST(NasList, EachNasKeepsItsRecordInEitherOrder)
{
    struct Step {
        std::vector<const char*> listed;
        std::vector<wxString> reply, firstSeen;
        int added;
    };
    const Step steps[] = {
        {{"a", "b"}, {"a", "b"}, {"a", "b"}, 2},
        {{"B", "a"}, {"B", "a"}, {"a", "B"}, 0}, // another letter case is the same NAS
        {{"a", "c"}, {"a", "c"}, {"a", "c"}, 1},
        {{"d", "c", "e", "D"}, {"d", "c", "e"}, {"c", "d", "e"}, 2}, // a NAS listed twice: once
        {{}, {}, {}, 0},
    };
    for (NasListOrder order : {NasListOrder::Reply, NasListOrder::FirstSeen}) {
        CNasList nas;
        std::vector<wxString> removed;
        for (const Step& step : steps) {
            CServer* a = nas.Find("A", 8080);
            CServerArray list;
            std::vector<NasRecord> records;
            for (const char* host : step.listed)
                records.push_back(Nas(host));
            Fill(list, records);
            int added = 0;
            nas.Merge(list, order,
                      {[&](CServer& gone) { removed.push_back(gone.m_strHost); },
                       [&](CServer&) { ++added; }});
            std::vector<wxString> hosts;
            for (const auto& record : nas)
                hosts.push_back(record->m_strHost);
            EXPECT_EQ(hosts, order == NasListOrder::Reply ? step.reply : step.firstSeen);
            EXPECT_EQ(added, step.added);
            if (a && nas.Find("a", 8080)) {
                EXPECT_EQ(nas.Find("a", 8080), a) << "a listed NAS keeps its record";
            }
        }
        // The last first: a merge removes from the end of the records.
        EXPECT_EQ(removed, order == NasListOrder::Reply
                               ? (std::vector<wxString>{"B", "a", "e", "c", "d"})
                               : (std::vector<wxString>{"B", "a", "e", "d", "c"}));
    }
}

TEST(ServerPrompts, OnePasswordPromptAfterAnotherAndCancelStopsThem)
{
    Harness h;
    h.Create();
    h.link.TakeCommands();
    h.dialogs.passwordAnswers.push_back(PasswordEntry{"admin", "pw", true});
    h.dialogs.passwordAnswers.push_back(std::nullopt);
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_CONFIRM_PASS)
            h.link.ReplyResult(r.command, 0);
    };
    h.ServerListReply({Nas("a", 3), Nas("b", 3)});

    EXPECT_EQ(h.dialogs.passwordAsked, (std::vector<wxString>{"a", "b"}));
    ASSERT_FALSE(h.link.sent.empty());
    const SentRequest& confirm = h.link.sent.front();
    EXPECT_EQ(confirm.command, IPCCMD_CONFIRM_PASS);
    EXPECT_EQ(confirm.Text(IPCKEY_HOST), "a");
    EXPECT_EQ(confirm.Text(3), "admin");
    EXPECT_EQ(confirm.UInt(5), 1u);
    EXPECT_EQ(h.core->GetTreeModel().FindServer("a", 8080)->m_strUserName, "admin");
    EXPECT_EQ(h.dialogs.waitParents, (std::vector<WaitParent>{WaitParent::Frame}));

    // b was cancelled: later lists with b still failing do not ask again.
    h.link.TakeCommands();
    h.ServerListReply({Nas("a", 1), Nas("b", 3)});
    EXPECT_EQ(h.dialogs.passwordAsked.size(), 2u);
    // The "Refresh" commands ask again: they rearm each NAS's prompts.
    CSvrTreeModel& tree = h.core->GetTreeModel();
    for (int i = 0; i < tree.GetCount(); ++i)
        tree.RearmPrompts(*tree.GetAt(i));
    h.ServerListReply({Nas("a", 1), Nas("b", 3)});
    EXPECT_EQ(h.dialogs.passwordAsked.size(), 3u);
}

// Another client removes a NAS while its password prompt is up: OK sends the credentials nowhere
// and the user hears that the NAS has gone; a prompt whose credentials the connection failed
// says so too.
TEST(ServerPrompts, APromptOfANasGoneOrUnansweredSaysWhatBecameOfIt)
{
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "lost");
        Harness h;
        h.Create();
        h.link.TakeCommands();
        h.dialogs.passwordAnswers.push_back(PasswordEntry{"admin", "pw", true});
        h.link.onRequest = [&](const SentRequest& r) {
            if (r.command == IPCCMD_CONFIRM_PASS)
                h.link.Drop();
        };
        if (removed)
            h.dialogs.whilePasswordUp = [&] {
                h.ServerListReply({Nas("b", 1)});
                h.link.sent.clear();
            };
        h.ServerListReply({Nas("a", 3)});
        std::vector<uint32_t> sent;
        for (const SentRequest& r : h.link.sent)
            if (r.command == IPCCMD_CONFIRM_PASS)
                sent.push_back(r.command);
        EXPECT_EQ(sent.size(), removed ? 0u : 1u);
        ASSERT_EQ(h.dialogs.shown.size(), 1u);
        EXPECT_EQ(h.dialogs.shown[0].text,
                  removed ? "The NAS n-a is no longer in Trevlo. \"Log In\" was not carried out."
                          : "\"Log In\" may not have been carried out on the NAS n-a: the "
                            "connection to the background program TrevloServer was lost before "
                            "the NAS answered.");
    }
}

TEST(ServerPrompts, WaitWhileADialogIsOpen)
{
    Harness h;
    h.Create();
    h.view.modalOpen = true;
    h.ServerListReply({Nas("a", 7)});
    EXPECT_TRUE(h.dialogs.shown.empty());
    EXPECT_EQ(h.timers.IntervalOf(TIMER_PROMPTS), 200u);
    h.Advance(1000);
    EXPECT_TRUE(h.dialogs.shown.empty());

    h.view.modalOpen = false;
    h.dialogs.boxAnswer = kDialogCancel;
    h.Advance(200);
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text,
              "n-a has not enabled Gathermill. Do you want to enable Gathermill now?");
    EXPECT_FALSE(h.timers.IsRunning(TIMER_PROMPTS));
    EXPECT_EQ(h.core->GetTreeModel().GetAt(0)->m_nServicePrompt, 0);
}

TEST(ServerList, FirstEmptyListOffersToAddANas)
{
    Harness h;
    h.Create();
    h.dialogs.noServerAnswer = true;
    h.ServerListReply({});
    h.ServerListReply({});
    EXPECT_EQ(h.dialogs.noServerDialogs, 1);
    EXPECT_EQ(h.view.addServerRuns, 1);
    // A list the user asked for is told as the first one, as the setting allows.
    auto askAll = [&] {
        h.core->Session().Send(
            IPCCMD_REFRESH_ALL_SERVERS,
            [](CLinkRequestEncoder& requests) { return requests.RefreshAllServers(); },
            ReplyCompletion::Asked());
        h.link.Reply(IPCCMD_REFRESH_ALL_SERVERS,
                     ServerListArgs(std::vector<std::vector<uint8_t>>{}));
        h.Pump();
    };
    askAll();
    EXPECT_EQ(h.dialogs.noServerDialogs, 2);
    EXPECT_EQ(h.view.addServerRuns, 2);
    h.settings.WriteInt("", "NoServerPrompt", 0);
    askAll();
    EXPECT_EQ(h.dialogs.noServerDialogs, 2);
}

// A box already up when the first empty list comes (the notice that the saved list could not be
// read, which the greeting brings) is answered before the prompt opens: one after the other.
TEST(ServerList, TheOfferToAddANasWaitsForTheBoxAlreadyUp)
{
    Harness h;
    h.Create();
    h.dialogs.noServerAnswer = true;
    h.view.modalOpen = true;
    h.ServerListReply({});
    EXPECT_EQ(h.dialogs.noServerDialogs, 0);
    h.Advance(1000);
    EXPECT_EQ(h.dialogs.noServerDialogs, 0);

    h.view.modalOpen = false;
    h.Advance(200);
    EXPECT_EQ(h.dialogs.noServerDialogs, 1);
    EXPECT_EQ(h.view.addServerRuns, 1);
    h.Advance(1000);
    EXPECT_EQ(h.dialogs.noServerDialogs, 1);
}

TEST(ServerList, AFailedListLeavesTheTreeAlone)
{
    Harness h;
    h.Create();
    h.ServerListReply({Nas("a")});
    std::vector<std::vector<uint8_t>> none;
    h.core->Session().QueryServerList();
    h.link.Reply(IPCCMD_QUERY_SERVER, ServerListArgs(none, IPCRESULT_OPERATION_FAILED));
    h.Pump();
    EXPECT_EQ(h.core->GetTreeModel().GetCount(), 1);
}

} // namespace
