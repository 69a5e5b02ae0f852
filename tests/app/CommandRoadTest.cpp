// Every command on the command road under every fault: the NAS it was asked about leaves while
// its dialog is up, or while the inner dialog after it is (another NAS selected by then), the
// connection goes before its first request, the connection goes once its first request went, the
// user stops the wait with requests still queued, and the background program ends once the first
// was answered. Each time nothing goes to
// another NAS, one box tells each request as what it was (carried out / may have been / not),
// what was not carried out is back in its dialog, and OK again sends only that.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/AccountList.h"
#include "App/Core/Dialogs/ShareTimeDialog.h"
#include "App/Core/Frame/NasCommands.h"
#include "App/Core/Frame/RssCommands.h"
#include "App/Core/Frame/SearchCommands.h"
#include "App/Core/Frame/SettingsCommand.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Frame/TaskPropertyRequests.h"
#include "App/Core/Settings/SettingsLegacy.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the test sources build as one unit, whose unnamed namespaces merge.
namespace commandroad {

using namespace apptest;

enum class Fault {
    NasGone,
    NasGoneInInner,
    LostBeforeFirst,
    LostAfterOneWent,
    StopWithQueued,
    ServerEnds
};
enum class Fate { Done, MayHave, NotSent };

const char* NameOf(Fault fault)
{
    switch (fault) {
    case Fault::NasGone: return "the NAS leaves while the dialog is up";
    case Fault::NasGoneInInner: return "the NAS leaves while an inner dialog is up";
    case Fault::LostBeforeFirst: return "the connection goes before the first request";
    case Fault::LostAfterOneWent: return "the connection goes once the first request went";
    case Fault::StopWithQueued: return "Stop with requests still queued";
    case Fault::ServerEnds: return "the background program ends after the first answer";
    }
    return "";
}

// The NAS the command is asked about, and another one the tree selects once it has left.
struct RoadFixture : AddFixture {
    RoadFixture() : AddFixture({{"MyNas", "2.0"}, {"Other", "2.0"}}) {}
    void NasLeaves()
    {
        SyncTree({{"Other", "2.0"}});
        Select(0);
    }
    // Connected again with the NAS back and selected, the server answering everything; nothing
    // sent or shown yet.
    void BackAgain()
    {
        if (!core->Session().IsConnected())
            Advance(kReconnectIntervalMs);
        Reconnect();
        Select(0);
        Pump();
        link.onRequest = [this](const SentRequest& r) { Answer(r); };
        link.sent.clear();
        dialogs.shown.clear();
    }
};

class NoShare final : public IShareAccess {
public:
    int Stat(const wxString&, const wxString&, const wxString&) override { return kNotFound; }
    bool Open(const wxString&, const wxString&) override { return false; }
};

// One command: how it runs with `asking` called while its dialog (or inner dialog) is up, the
// command of its own requests and what each acts on, as the box names it, in the order sent.
class Road {
public:
    virtual ~Road() = default;
    virtual void Run(RoadFixture& f, const std::function<void()>& asking) = 0;
    virtual uint32_t Command() const = 0;
    virtual std::vector<wxString> Names() const = 0;
    // What is back in the dialog after the command ended; nullopt: no dialog keeps anything.
    virtual std::optional<std::vector<wxString>> Kept() const { return std::nullopt; }
    // OK again, on the dialog as it was left.
    virtual void Again(RoadFixture&) {}
    // A command asked without a dialog takes the NAS as it starts: nothing can leave, nor the
    // connection go, before its first request.
    virtual bool HasDialog() const { return true; }
    // Calls `inner` while the inner dialog (a file chooser, a question) that follows the
    // command's dialog is up; false when the command has none.
    virtual bool SetInner(RoadFixture&, const std::function<void()>&) { return false; }
    // The boxes its dialog shows of its own once the command has ended.
    virtual size_t DialogBoxes() const { return 0; }
};

// Delete on two tasks of a 2.0 NAS, asked in its question.
class DeleteRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        CServer& nas = f.At(0);
        f.core->GetTreeModel().SetSelection(TREE_LEVEL_CATEGORY, &nas, TRVCAT_ALL);
        m_Tasks.SetBTTaskCount(BT_LIST_ALL, 3);
        for (int i = 0; i < 3; ++i) {
            CompactBTTask& t = *m_Tasks.EditBTTask(i, BT_LIST_ALL);
            t.ID = static_cast<uint32_t>(40 + i);
            t.nIndex = static_cast<uint32_t>(i);
            t.type = TASK_TYPE_BT;
            SetRecordText(t.Name, wxString::Format("task%d", i));
        }
        JobListRefresh args;
        args.nCategory = TRVCAT_ALL;
        args.generation = nas.Generation();
        args.pTasks = &m_Tasks;
        m_Host.list.Refresh(args);
        m_Host.list.OnSelectionChanged({0, 2}, 2);
        m_Host.asking = asking;
        CTaskCommands commands(*f.core, f.dialogs, m_Host, std::make_shared<NoShare>());
        commands.Run(ID_TASK_DELETE);
    }
    uint32_t Command() const override { return IPCCMD_DEL_TASK; }
    // The last selected first.
    std::vector<wxString> Names() const override { return {"task2", "task0"}; }

private:
    struct Host final : ITaskCommandHost {
        CJobListModel* VisibleTaskList() override { return &list; }
        bool ConfirmDelete(int& removeFiles, bool) override
        {
            removeFiles = 0;
            if (asking)
                asking();
            return true;
        }
        int TrackActionMenu(const std::vector<MenuItem>&) override { return 0; }
        bool RunBTFileDialog(CBTFileChoice&) override { return false; }
        void RunShareTimeDialog(const ShareTimeTarget&, IShareTimeRequests&) override {}
        CJobListModel list;
        std::function<void()> asking;
    };
    CTaskInfoArray m_Tasks;
    Host m_Host;
};

// Add BT task through the file chooser, with two torrents; or first through the chooser of a
// task's kind, during which the fault comes.
class TorrentsRoad final : public Road {
public:
    explicit TorrentsRoad(bool kindFirst) : m_bKindFirst(kindFirst) {}
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        f.ui.torrents = {"/tmp/one.torrent", "/tmp/two.torrent"};
        f.ui.whileChoosing = asking;
        if (m_bKindFirst) {
            f.ui.choices = {NEWJOB_BT};
            f.commands.OnAddDownloadTask();
        } else {
            f.commands.AddTorrentTasks(0);
        }
    }
    uint32_t Command() const override { return IPCCMD_ADD_BT_TASK; }
    std::vector<wxString> Names() const override { return {"one.torrent", "two.torrent"}; }
    // After the chooser of a task's kind, the open-file dialog.
    bool SetInner(RoadFixture& f, const std::function<void()>& inner) override
    {
        f.ui.whileChoosingFiles = inner;
        return m_bKindFirst;
    }

private:
    bool m_bKindFirst;
};

// The BT search of the selected NAS: its engine list first.
class SearchRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        asking();
        static_cast<void>(f.core->Search().Start("ubuntu"));
    }
    uint32_t Command() const override { return IPCCMD_GET_SEARCH_ENGINES_V3; }
    std::vector<wxString> Names() const override { return {"BT Search"}; }
    bool HasDialog() const override { return false; }
};

// A 1.0 settings dialog's OK: its set command, then ResetBSD.
class LegacySettingsRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        asking();
        CSettingsCommand command(*f.core);
        command.ApplyLegacy(NasGeneration::V10, "MyNas.lan", 8080, LegacyValues(), nullptr,
                            nullptr);
    }
    uint32_t Command() const override { return IPCCMD_SET_V1_SETTINGS; }
    std::vector<wxString> Names() const override { return {"Set Config"}; }
};

// A 1.0 settings dialog opening: the read of the NAS's settings, and what the dialog says of it
// when it closes for want of them.
class LegacySettingsReadRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        asking();
        CSettingsCommand::QuerySettings(*f.core, {"MyNas.lan", 8080}, nullptr,
                                        [this](uint32_t result) { m_Result = result; });
    }
    uint32_t Command() const override { return IPCCMD_QUERY_SETTINGS; }
    std::vector<wxString> Names() const override { return {"Set Config"}; }
    size_t DialogBoxes() const override
    {
        return m_Result && !LegacyQueryFailedMessage(*m_Result, "MyNas").empty() ? 1 : 0;
    }

private:
    std::optional<uint32_t> m_Result;
};

// The 3.0 add dialog's OK with two links.
class AddDialogRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        asking();
        Submit(f, {"http://a/1.iso", "http://a/2.iso"});
    }
    uint32_t Command() const override { return IPCCMD_ADD_V2_HTTP_TASK; }
    std::vector<wxString> Names() const override { return {"http://a/1.iso", "http://a/2.iso"}; }
    std::optional<std::vector<wxString>> Kept() const override
    {
        return m_End.result == kAddTasksNotCarriedOut ? m_End.back : std::vector<wxString>();
    }
    void Again(RoadFixture& f) override { Submit(f, m_End.back); }

private:
    void Submit(RoadFixture& f, const std::vector<wxString>& links)
    {
        AddTasksRequest request;
        request.strHost = "MyNas.lan";
        request.nPort = 8080;
        request.strNasName = "MyNas";
        request.links = links;
        m_End = AddEnd();
        f.host->SubmitAddTasks(request, m_End.Done());
    }
    AddEnd m_End;
};

// A 2.0 settings dialog's OK: a schedule change and two added accounts.
class SettingsRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        m_Page.Load(nullptr);
        m_Page.Add("h1", "u1", "p", true);
        m_Page.Add("h2", "u2", "p", true);
        asking();
        Apply(f, true);
    }
    uint32_t Command() const override { return IPCCMD_ADD_ACCOUNT; }
    // The schedule is named by the command, as the settings dialog's pages are.
    std::vector<wxString> Names() const override { return {"Set Config", "u1@h1", "u2@h2"}; }
    std::optional<std::vector<wxString>> Kept() const override
    {
        std::vector<wxString> kept;
        for (const Account_Info& a : m_Page.Entries())
            if (a.nOperation == ACCOUNT_OP_ADD)
                kept.push_back(a.strUser + "@" + a.strHost);
        return kept;
    }
    void Again(RoadFixture& f) override { Apply(f, false); }
    // Its first request is the schedule's.
    static constexpr uint32_t kFirst = IPCCMD_SET_GLOBAL_SETTINGS;

private:
    void Apply(RoadFixture& f, bool schedule)
    {
        V2SettingsRequest request;
        request.strHost = "MyNas.lan";
        request.nPort = 8080;
        request.bGlobalChanged = schedule;
        request.bAccountsChanged = m_Page.Modified();
        request.accounts = m_Page.Entries();
        request.bReloadAccounts = m_Page.NeedsReload();
        request.onApplied = [this](CServer* server, const std::vector<Account_Info>& unsent) {
            m_Page.AfterApply(server ? &server->m_AccountInfoArray : nullptr, unsent);
        };
        CSettingsCommand::ApplyV2(*f.core, request, nullptr);
    }
    CAccountListModel m_Page;
};

// The RSS manager's Apply with two new filters.
class FiltersRoad final : public Road {
public:
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        for (const char* name : {"f1", "f2"}) {
            RSS_Job_Info filter;
            filter.strHost = "MyNas.lan";
            filter.nPort = 8080;
            filter.nState = RSS_FILTER_ADDED;
            filter.strName = name;
            filter.strFeedUrl = "http://feeds.example/a.rss";
            m_Pending.push_back(filter);
        }
        asking();
        Apply(f);
    }
    uint32_t Command() const override { return IPCCMD_ADD_RSS_FILTER; }
    std::vector<wxString> Names() const override { return {"f1", "f2"}; }
    std::optional<std::vector<wxString>> Kept() const override
    {
        std::vector<wxString> kept;
        for (const RSS_Job_Info& filter : m_Pending)
            kept.push_back(filter.strName);
        return kept;
    }
    void Again(RoadFixture& f) override { Apply(f); }

private:
    void Apply(RoadFixture& f)
    {
        RssFiltersRequest request;
        request.strHost = "MyNas.lan";
        request.nPort = 8080;
        request.changed = m_Pending;
        request.nReload = 1;
        m_Pending = ApplyFiltersNow(*f.core, request, f.loop).failed;
    }
    std::vector<RSS_Job_Info> m_Pending;
};

// The NAS commands of one request each: Edit NAS, asked in its dialog, and Remove NAS, asked in
// its question.
class NasRoad final : public Road {
public:
    explicit NasRoad(bool edit) : m_bEdit(edit) {}
    void Run(RoadFixture& f, const std::function<void()>& asking) override
    {
        m_Dialogs.asking = asking;
        if (!m_bEdit)
            f.dialogs.whileBoxUp = asking;
        CNasCommands commands(*f.core, f.dialogs, m_Dialogs, [] { return wxString(); });
        if (m_bEdit)
            commands.EditNas();
        else
            commands.RemoveNas();
    }
    uint32_t Command() const override { return m_bEdit ? IPCCMD_MODIFY_SERVER : IPCCMD_DEL_SERVER; }
    std::vector<wxString> Names() const override { return {"MyNas"}; }

private:
    struct Dialogs final : INasCommandDialogs {
        bool RunAddNasWizard(CServer&, const std::vector<NasAddress>&) override { return false; }
        bool RunEditNas(CEditNasController& controller) override
        {
            controller.OnShow();
            if (!asking)
                return false;
            std::exchange(asking, nullptr)();
            return controller.OnOK({"10.0.0.7", "8090", "443", false}) == NasPageEnd::Ok;
        }
        bool OpenHelpFile(const wxString&, const wxString&) override { return false; }
        void RunAboutBox() override {}
        void CloseFrame() override {}
        std::function<void()> asking;
    };
    bool m_bEdit;
    Dialogs m_Dialogs;
};

struct Row {
    const char* name;
    std::function<std::unique_ptr<Road>()> make;
    uint32_t first; // the command of the first request
};

// The fates the fault leaves the command's requests in.
std::vector<Fate> FatesOf(Fault fault, size_t count)
{
    std::vector<Fate> fates(count, Fate::NotSent);
    switch (fault) {
    case Fault::NasGone:
    case Fault::NasGoneInInner:
    case Fault::LostBeforeFirst: break;
    case Fault::LostAfterOneWent:
    case Fault::StopWithQueued: fates[0] = Fate::MayHave; break;
    case Fault::ServerEnds:
        fates[0] = Fate::Done;
        if (count > 1)
            fates[1] = Fate::MayHave;
        break;
    }
    return fates;
}

// The paragraph of the box that begins with `start`; empty when none does.
wxString Paragraph(const wxString& box, const wxString& start)
{
    wxString rest = box;
    while (!rest.empty()) {
        const wxString paragraph = rest.BeforeFirst('\n');
        if (paragraph.StartsWith(start))
            return paragraph;
        rest = rest.AfterFirst('\n');
    }
    return wxString();
}

TEST(CommandRoad, EveryCommandTellsEachRequestAsWhatItWasAndKeepsOnlyWhatWasNotSent)
{
    const Row rows[] = {
        {"Delete", [] { return std::make_unique<DeleteRoad>(); }, IPCCMD_DEL_TASK},
        {"Add BT task", [] { return std::make_unique<TorrentsRoad>(false); }, IPCCMD_ADD_BT_TASK},
        {"Add Download Task, BT", [] { return std::make_unique<TorrentsRoad>(true); },
         IPCCMD_ADD_BT_TASK},
        {"Set Config", [] { return std::make_unique<SettingsRoad>(); }, SettingsRoad::kFirst},
        {"RSS Manager", [] { return std::make_unique<FiltersRoad>(); }, IPCCMD_ADD_RSS_FILTER},
        {"Edit NAS Settings", [] { return std::make_unique<NasRoad>(true); }, IPCCMD_MODIFY_SERVER},
        {"Remove NAS", [] { return std::make_unique<NasRoad>(false); }, IPCCMD_DEL_SERVER},
        {"BT Search", [] { return std::make_unique<SearchRoad>(); }, IPCCMD_GET_SEARCH_ENGINES_V3},
        {"Set Config, 1.0", [] { return std::make_unique<LegacySettingsRoad>(); },
         IPCCMD_SET_V1_SETTINGS},
        {"Set Config, 1.0, its read", [] { return std::make_unique<LegacySettingsReadRoad>(); },
         IPCCMD_QUERY_SETTINGS},
        {"Add Download Task, 3.0 links", [] { return std::make_unique<AddDialogRoad>(); },
         IPCCMD_ADD_V2_HTTP_TASK},
    };
    const Fault faults[] = {Fault::NasGone,          Fault::NasGoneInInner, Fault::LostBeforeFirst,
                            Fault::LostAfterOneWent, Fault::StopWithQueued, Fault::ServerEnds};
    for (const Row& row : rows) {
        for (const Fault fault : faults) {
            SCOPED_TRACE(std::string(row.name) + ", " + NameOf(fault));
            RoadFixture f;
            std::unique_ptr<Road> road = row.make();
            const std::vector<wxString> names = road->Names();
            // A command of one request has no request after its first.
            if (names.size() == 1 && fault == Fault::ServerEnds)
                continue;
            const auto leaves = [&f] { f.NasLeaves(); };
            if (((fault == Fault::NasGone || fault == Fault::LostBeforeFirst) &&
                 !road->HasDialog()) ||
                (fault == Fault::NasGoneInInner && !road->SetInner(f, leaves)))
                continue;
            const std::vector<Fate> fates = FatesOf(fault, names.size());
            // The server: answers all but what the fault holds back.
            int own = 0;
            uint32_t held = 0;
            f.link.onRequest = [&](const SentRequest& r) {
                const bool ours = r.command == row.first || r.command == road->Command();
                const int index = ours ? own++ : -1;
                if ((fault == Fault::LostAfterOneWent && index == 0) ||
                    (fault == Fault::ServerEnds && index == 1)) {
                    f.link.Drop();
                    return;
                }
                if (fault == Fault::StopWithQueued && index == 0) {
                    held = r.command; // no answer: the user stops the wait
                    return;
                }
                f.Answer(r);
            };
            f.link.sent.clear();
            road->Run(f, [&] {
                if (fault == Fault::NasGone)
                    f.NasLeaves();
                if (fault == Fault::LostBeforeFirst) {
                    f.link.Drop();
                    f.Pump();
                }
            });
            f.Pump();

            // Nothing to anything else.
            for (const SentRequest& r : f.link.sent) {
                if (r.Has(IPCKEY_HOST)) {
                    EXPECT_EQ(r.Text(IPCKEY_HOST), "MyNas.lan") << r.command;
                }
            }
            // One box, telling each request as what it was.
            std::vector<wxString> boxes;
            for (const ShownMessage& m : f.dialogs.shown)
                if (m.title == GuiString(IDS_ALERT))
                    boxes.push_back(m.text);
            EXPECT_EQ(boxes.size() + road->DialogBoxes(), 1u);
            const wxString box = boxes.empty() ? wxString() : boxes[0];
            if (fault == Fault::NasGone || fault == Fault::NasGoneInInner) {
                EXPECT_TRUE(box.StartsWith("The NAS MyNas is no longer in Trevlo.")) << box;
            } else if (fault == Fault::LostBeforeFirst) {
                EXPECT_TRUE(box.Contains("was not carried out on the NAS MyNas: Trevlo is not "
                                         "connected"))
                    << box;
            } else if (names.size() == 1) {
                // The command as one: its request went, and was not answered.
                EXPECT_TRUE(box.Contains(fault == Fault::StopWithQueued
                                             ? "may still be carried out on the NAS MyNas"
                                             : "may not have been carried out on the NAS MyNas"))
                    << box;
            } else {
                EXPECT_TRUE(box.Contains(" on the NAS MyNas: ")) << box;
                for (size_t i = 0; i < names.size(); ++i) {
                    const wxString start = fates[i] == Fate::Done      ? "Carried out:"
                                           : fates[i] == Fate::MayHave ? "May still be carried"
                                                                       : "Not carried out";
                    EXPECT_TRUE(Paragraph(box, start).Contains("\"" + names[i] + "\""))
                        << names[i] << " in: " << box;
                }
            }
            // What was not carried out is back in its dialog; OK again sends only that.
            const std::optional<std::vector<wxString>> kept = road->Kept();
            if (!kept)
                continue;
            std::vector<wxString> notSent;
            size_t owned = 0; // requests of the road's own command among them
            for (size_t i = 0; i < names.size(); ++i) {
                if (fates[i] == Fate::NotSent && (row.first == road->Command() || i != 0)) {
                    notSent.push_back(names[i]);
                    ++owned;
                }
            }
            EXPECT_EQ(*kept, notSent);
            if (held != 0)
                f.link.ReplyResult(held, 0);
            f.BackAgain();
            road->Again(f);
            EXPECT_EQ(f.Sent({road->Command()}).size(), owned) << "nothing twice";
            EXPECT_TRUE(road->Kept()->empty());
        }
    }
}

// A command returns while its wait shows: the wait runs no loop of its own, its requests go and
// end from the program's one loop, and Stop on the wait ends them, each as what it was, in one
// box: the one the NAS holds may still be carried out, the one queued behind it was not sent.
TEST(CommandRoad, ACommandsWaitRunsNoLoopAndItsStopEndsTheRequestsInOneBox)
{
    RoadFixture f;
    f.dialogs.waitsRunTheLoop = false;
    bool holding = false;
    f.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_DEL_TASK && !std::exchange(holding, true))
            return; // the NAS holds the first
        f.Answer(r);
    };
    f.link.sent.clear();
    DeleteRoad road;
    road.Run(f, [] {});
    ASSERT_EQ(f.dialogs.shownWaits.size(), 1u) << "the command returned with its wait up";
    EXPECT_TRUE(f.Sent({IPCCMD_DEL_TASK}).empty()) << "nothing went inside the command's call";
    f.Pump();
    EXPECT_EQ(f.Sent({IPCCMD_DEL_TASK}).size(), 1u);
    ASSERT_EQ(f.dialogs.shownWaits.size(), 1u) << "still waiting for the NAS";
    EXPECT_TRUE(f.dialogs.shown.empty());

    f.dialogs.shownWaits[0]->Stop();
    f.Pump();
    EXPECT_TRUE(f.dialogs.shownWaits.empty());
    EXPECT_EQ(f.loop.maxDepth, 1) << "no loop ran inside another";
    EXPECT_EQ(f.Sent({IPCCMD_DEL_TASK}).size(), 1u) << "the second never went";
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    const wxString box = f.dialogs.shown[0].text;
    EXPECT_TRUE(Paragraph(box, "May still be carried").Contains("\"task2\"")) << box;
    EXPECT_TRUE(Paragraph(box, "Not carried out").Contains("\"task0\"")) << box;
}

// The 1.0 dialog's OK on the command road: the share time and the DHT use written as one command
// of the task's NAS, under every fault. Nothing goes to another NAS, one box tells each write as
// what it was, the dialog stays with what was typed, and OK again writes only what never went.
struct ShareTimeCase {
    const char* name;
    Fault fault;
    const char* box;             // what the one box says
    const char* carriedOut;      // the paragraph naming the write carried out, if any
    const char* mayHave;         // the one naming the write that may have been
    const char* notSent;         // the one naming the write never sent
    std::vector<uint32_t> again; // what OK again sends
};

// The dialog's OK with the share time typed and the DHT box clicked; `end` hears how it ended.
void OkWithTyped(CShareTimeDialogCore& core, std::optional<CShareTimeDialogCore::WriteEnd>& end)
{
    end.reset();
    core.Write("12", true, true, true, [&end](CShareTimeDialogCore::WriteEnd e) { end = e; });
}

struct ShareTimeRequests final : IShareTimeRequests {
    explicit ShareTimeRequests(const FrameParts& p) : parts(p) {}
    void AccessProperties(const ShareTimeRequest& r, const ShareTimeAsk& ask,
                          ShareTimeDone done) override
    {
        AccessTaskProperties(parts, r, ask, std::move(done));
    }
    FrameParts parts;
};

TEST(CommandRoad, AShareTimeWriteNotCarriedOutIsToldOnceAndTheDialogKeepsWhatWasTyped)
{
    const ShareTimeCase cases[] = {
        {"the NAS leaves while the dialog is up",
         Fault::NasGone,
         "The NAS MyNas is no longer in Trevlo.",
         nullptr,
         nullptr,
         nullptr,
         {IPCCMD_ACCESS_SHARE, IPCCMD_ACCESS_DHT}},
        {"the connection goes before the first write",
         Fault::LostBeforeFirst,
         "was not carried out on the NAS MyNas: Trevlo is not connected",
         nullptr,
         nullptr,
         nullptr,
         {IPCCMD_ACCESS_SHARE, IPCCMD_ACCESS_DHT}},
        {"the connection goes once the share time went",
         Fault::LostAfterOneWent,
         " on the NAS MyNas: ",
         nullptr,
         "Share Time",
         "DHT",
         {IPCCMD_ACCESS_DHT}},
        {"Stop while the NAS holds the share time",
         Fault::StopWithQueued,
         " on the NAS MyNas: ",
         nullptr,
         "Share Time",
         "DHT",
         {IPCCMD_ACCESS_DHT}},
        {"the background program ends after the share time",
         Fault::ServerEnds,
         " on the NAS MyNas: ",
         "Share Time",
         "DHT",
         nullptr,
         {}},
    };
    for (const ShareTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFixture f;
        ShareTimeRequests requests(*f.core);
        CShareTimeDialogCore core(true, "MyNas.lan", 8080, TRVCAT_RUN, 7, &requests,
                                  [&f](const wxString& host, int port) {
                                      return f.core->GetTreeModel().FindServer(host, port);
                                  });
        // The dialog is up with what the user typed.
        switch (c.fault) {
        case Fault::NasGone: f.NasLeaves(); break;
        case Fault::LostBeforeFirst:
            f.link.Drop();
            f.Pump();
            break;
        default: break;
        }
        f.link.onRequest = [&](const SentRequest& r) {
            if (r.command == IPCCMD_ACCESS_SHARE && c.fault == Fault::LostAfterOneWent)
                f.link.Drop();
            else if (r.command == IPCCMD_ACCESS_DHT && c.fault == Fault::ServerEnds)
                f.link.Drop();
            else if (r.command != IPCCMD_ACCESS_SHARE || c.fault != Fault::StopWithQueued)
                f.Answer(r);
        };
        f.link.sent.clear();
        f.dialogs.shown.clear();
        std::optional<CShareTimeDialogCore::WriteEnd> end;
        OkWithTyped(core, end);
        f.Pump();
        EXPECT_EQ(end, CShareTimeDialogCore::WriteEnd::Kept) << "the dialog stays";
        for (const SentRequest& r : f.link.sent) {
            if (r.Has(IPCKEY_HOST)) {
                EXPECT_EQ(r.Text(IPCKEY_HOST), "MyNas.lan") << r.command;
            }
        }
        ASSERT_EQ(f.dialogs.shown.size(), 1u) << "one box";
        const wxString box = f.dialogs.shown[0].text;
        EXPECT_TRUE(box.Contains(c.box)) << box;
        if (c.carriedOut) {
            EXPECT_TRUE(Paragraph(box, "Carried out:").Contains(c.carriedOut)) << box;
        }
        if (c.mayHave) {
            EXPECT_TRUE(Paragraph(box, "May still be carried").Contains(c.mayHave)) << box;
        }
        if (c.notSent) {
            EXPECT_TRUE(Paragraph(box, "Not carried out").Contains(c.notSent)) << box;
        }

        // Connected again, with the NAS back (the write the NAS held answered): OK again writes
        // only what never went.
        if (c.fault == Fault::StopWithQueued)
            f.link.ReplyResult(IPCCMD_ACCESS_SHARE, 0);
        f.BackAgain();
        OkWithTyped(core, end);
        f.Pump();
        EXPECT_EQ(end, CShareTimeDialogCore::WriteEnd::Written);
        for (const SentRequest& r : f.Sent({IPCCMD_ACCESS_SHARE, IPCCMD_ACCESS_DHT}))
            EXPECT_EQ(r.Text(IPCKEY_HOST), "MyNas.lan");
        EXPECT_EQ(f.link.TakeCommands(), c.again);
        EXPECT_TRUE(f.dialogs.shown.empty());
    }
}

} // namespace commandroad
