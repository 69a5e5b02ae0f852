// The server tree's items and rules: categories per generation, the rebuild after merges (adds,
// removals, renames, state changes, feeds, the BT search item), what a selection asks of the
// frame and the task lists, and the context menus.
#include "App/Core/Tree/SvrTreeController.h"
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Tree/TreePaneWidth.h"
#include "Common/TaskRecords.h"
#include "tests/support/NasGenerationText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FeedDef {
    std::string name;
    uint32_t items;
};

struct NasDef {
    std::string host = "10.0.0.2";
    int port = 8080;
    std::string name; // empty: the host
    std::string version = "3.0";
    int state = 1;
    uint32_t count = 0; // every counter, to tell the texts apart: count + a small offset
    std::vector<FeedDef> feeds;
    bool btSearch = false;
};

void Fill(CServer& s, const NasDef& d)
{
    s.m_strHost = d.host;
    // Unnamed test NAS are called by their host.
    s.m_nPort = d.port;
    s.m_strName = d.name.empty() ? d.host : d.name;
    s.m_strVersion = d.version;
    s.m_nState = d.state;
    s.m_dwRunCount = d.count + 1;
    s.m_dwPauseCount = d.count + 2;
    s.m_dwFinishCount = d.count + 3;
    s.m_dwBTAllCount = d.count + 10;
    s.m_dwDownloadingCount = d.count + 11;
    s.m_dwCompletedCount = d.count + 12;
    s.m_dwActiveCount = d.count + 13;
    s.m_dwInactiveCount = d.count + 14;
    s.m_dwPausedCount = d.count + 15;
    s.m_TaskInfoArray.SetRSSUserTitleCount(static_cast<int>(d.feeds.size()));
    for (size_t i = 0; i < d.feeds.size(); ++i) {
        tagRSSUser_Title* feed = s.m_TaskInfoArray.GetRSSUserTitle(static_cast<int>(i));
        SetRecordText(feed->User_Title, wxString::FromUTF8(d.feeds[i].name));
        feed->nItemCount = d.feeds[i].items;
    }
    const int32_t flag = d.btSearch ? 1 : 0;
    std::memcpy(s.m_V3Addon + 4, &flag, sizeof flag);
}

class RecordingList final : public IJobListView {
public:
    void RefreshList(int category, NasGeneration generation, CTaskInfoArray&, int, int,
                     int feedIndex, const wxString&) override
    {
        calls.push_back("refresh " + std::to_string(category) + " " + GenerationText(generation) +
                        " " + std::to_string(feedIndex));
    }
    void ClearList() override { calls.push_back("clear"); }
    TaskListSelection GetSelection() const override { return {}; }
    int GetFocusedTaskId() const override { return -1; }
    int32_t GetFocusedTaskType() const override { return TASK_TYPE_BT; }
    std::vector<std::string> calls;
};

class Host final : public ISvrTreeHost {
public:
    void SwitchListFrame(int oldFrame, int detail) override
    {
        calls.push_back("switch " + std::to_string(oldFrame) + " " + std::to_string(detail));
    }
    void CategorySelected(int generation, int category) override
    {
        calls.push_back("category " + std::to_string(generation) + " " + std::to_string(category));
    }
    IJobListView* GetJobList(ListFrameKind frame) override
    {
        return frame == ListFrameKind::PreV2 ? &oldList : &newList;
    }
    void Reset()
    {
        calls.clear();
        oldList.calls.clear();
        newList.calls.clear();
    }
    std::vector<std::string> calls;
    RecordingList oldList, newList;
};

// Keeps its own copy of the texts as a widget would, to show that every change was told.
class MirrorWidget final : public ISvrTreeWidget {
public:
    void ItemAdded(CTreeItem& item) override
    {
        if (item.pParent) {
            EXPECT_TRUE(known.count(item.pParent)) << "child before its parent";
        }
        known[&item] = item.strText;
    }
    void ItemDeleting(CTreeItem& item) override
    {
        std::vector<const CTreeItem*> branch{&item};
        for (size_t i = 0; i < branch.size(); ++i)
            for (const auto& child : branch[i]->children)
                branch.push_back(child.get());
        for (const CTreeItem* gone : branch)
            known.erase(gone);
    }
    void ItemChanged(CTreeItem& item) override
    {
        known[&item] = item.strText;
        ++changes;
    }
    void ExpandItem(CTreeItem&) override {}
    void SelectItem(CTreeItem& item) override { selected = &item; }
    std::map<const CTreeItem*, wxString> known;
    const CTreeItem* selected = nullptr;
    int changes = 0;
};

// The items below `item`, one line each: indentation, text, icon and category id.
void DumpInto(const CTreeItem& item, int depth, std::vector<std::string>& out)
{
    for (const auto& child : item.children) {
        out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                      child->strText.ToStdString() + " #" + std::to_string(child->nIcon) + " =" +
                      std::to_string(child->nData));
        DumpInto(*child, depth + 1, out);
    }
}

std::vector<std::string> Dump(const CTreeItem& item)
{
    std::vector<std::string> out;
    DumpInto(item, 0, out);
    return out;
}

class SvrTreeControllerTest : public ::testing::Test {
protected:
    SvrTreeControllerTest()
    {
        controller.SetWidget(&widget);
        controller.SetRebuildArm([this] { ++armed; });
        controller.SetConnectionQuery([this] { return connected; });
        controller.Create();
    }

    // A server list reply, then the rebuild its merge armed.
    void Reply(const std::vector<NasDef>& nas)
    {
        CServerArray list;
        list.SetCount(static_cast<int>(nas.size()));
        for (size_t i = 0; i < nas.size(); ++i)
            Fill(*list.GetAt(static_cast<int>(i)), nas[i]);
        const int before = armed;
        model.SyncServers(list);
        EXPECT_EQ(armed, before + 1) << "every merge arms the rebuild";
        controller.Rebuild();
        // The mirror shows what the items hold.
        std::vector<const CTreeItem*> all{controller.GetRoot()};
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(widget.known[all[i]], all[i]->strText);
            for (const auto& child : all[i]->children)
                all.push_back(child.get());
        }
        EXPECT_EQ(widget.known.size(), all.size());
    }

    CTreeItem* Server(size_t index) { return controller.GetRoot()->children.at(index).get(); }
    CTreeItem* Find(const std::string& text)
    {
        std::vector<CTreeItem*> all{controller.GetRoot()};
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->strText == text)
                return all[i];
            for (const auto& child : all[i]->children)
                all.push_back(child.get());
        }
        return nullptr;
    }
    void Select(CTreeItem* item)
    {
        ASSERT_NE(item, nullptr);
        host.Reset();
        controller.OnSelectionChanged(item);
    }

    CSvrTreeModel model;
    Host host;
    CSvrTreeController controller{model, host};
    MirrorWidget widget;
    int armed = 0;
    bool connected = true;
};

TEST_F(SvrTreeControllerTest, CategoriesPerGeneration)
{
    struct Case {
        NasDef nas;
        std::vector<std::string> items;
    };
    NasDef old;
    old.version = "1.0";
    NasDef half = old;
    half.version = "0.5";
    NasDef v2;
    v2.version = "2.0";
    v2.feeds = {{"News", 3}, {"Linux", 4}};
    NasDef v3 = v2;
    v3.version = "3.0";
    v3.btSearch = true;
    NasDef v3NoSearch = v3;
    v3NoSearch.btSearch = false;
    v3NoSearch.feeds.clear();
    NasDef unknown;
    unknown.version = "9.9";
    const Case cases[] = {
        {old,
         {"10.0.0.2[10.0.0.2:8080] #141 =0", "  Run List (1) #215 =9", "  Pause List (2) #216 =10",
          "  Finish List (3) #217 =11"}},
        {half,
         {"10.0.0.2[10.0.0.2:8080] #141 =0", "  Run List (1) #215 =9", "  Pause List (2) #216 =10",
          "  Finish List (3) #217 =11"}},
        {v2,
         {"10.0.0.2[10.0.0.2:8080] #141 =0", "  BT #253 =1", "    All (10) #155 =1",
          "    Downloading (11) #152 =3", "    Completed (12) #151 =5", "    Active (13) #150 =2",
          "    Inactive (14) #153 =4", "  RSS #154 =6", "    All Feeds (7) #154 =6",
          "    News (3) #154 =6", "    Linux (4) #154 =6", "  HTTP/FTP/RapidShare #254 =8"}},
        {v3,
         {"10.0.0.2[10.0.0.2:8080] #141 =0", "  Tasks #253 =1", "    All (10) #344 =1",
          "    Downloading (11) #346 =3", "    Paused (15) #371 =10", "    Completed (12) #340 =5",
          "    Active (13) #375 =2", "    Inactive (14) #347 =4", "  RSS #357 =6",
          "    All Feeds (7) #357 =6", "    News (3) #357 =6", "    Linux (4) #357 =6",
          "  BT Search #286 =12"}},
        {v3NoSearch,
         {"10.0.0.2[10.0.0.2:8080] #141 =0", "  Tasks #253 =1", "    All (10) #344 =1",
          "    Downloading (11) #346 =3", "    Paused (15) #371 =10", "    Completed (12) #340 =5",
          "    Active (13) #375 =2", "    Inactive (14) #347 =4", "  RSS #357 =6",
          "    All Feeds (0) #357 =6"}},
        {unknown, {"10.0.0.2[10.0.0.2:8080] #141 =0"}},
    };
    for (const Case& c : cases) {
        Reply({});
        Reply({c.nas});
        EXPECT_EQ(Dump(*controller.GetRoot()), c.items) << c.nas.version;
    }
}

TEST_F(SvrTreeControllerTest, RebuildUpdatesItemsInPlace)
{
    NasDef nas;
    nas.feeds = {{"News", 3}, {"Linux", 4}};
    nas.btSearch = true;
    Reply({nas});
    CTreeItem* all = Find("All (10)");
    CTreeItem* news = Find("News (3)");
    ASSERT_TRUE(all && news);

    // New counts rewrite the texts of the same items; a feed that went loses its item, a new
    // one is appended, "All Feeds" sums them; the NAS no longer offers BT search.
    nas.count = 100;
    nas.feeds = {{"News", 5}, {"Video", 1}};
    nas.btSearch = false;
    Reply({nas});
    EXPECT_EQ(Find("All (110)"), all);
    EXPECT_EQ(Find("News (5)"), news);
    const std::vector<std::string> expected = {"10.0.0.2[10.0.0.2:8080] #141 =0",
                                               "  Tasks #253 =1",
                                               "    All (110) #344 =1",
                                               "    Downloading (111) #346 =3",
                                               "    Paused (115) #371 =10",
                                               "    Completed (112) #340 =5",
                                               "    Active (113) #375 =2",
                                               "    Inactive (114) #347 =4",
                                               "  RSS #357 =6",
                                               "    All Feeds (6) #357 =6",
                                               "    News (5) #357 =6",
                                               "    Video (1) #357 =6"};
    EXPECT_EQ(Dump(*controller.GetRoot()), expected);

    // The switch back on appends the search item at the end.
    nas.btSearch = true;
    Reply({nas});
    EXPECT_EQ(Server(0)->children.back()->strText, "BT Search");

    // Nothing changed: nothing is rewritten.
    const int changes = widget.changes;
    Reply({nas});
    EXPECT_EQ(widget.changes, changes);

    // A feed whose name holds "(" keeps its item like any other.
    nas.feeds = {{"A (b)", 2}, {"News", 5}};
    Reply({nas});
    CTreeItem* odd = Find("A (b) (2)");
    ASSERT_NE(odd, nullptr);
    const int before = widget.changes;
    Reply({nas});
    EXPECT_EQ(Find("A (b) (2)"), odd);
    EXPECT_EQ(widget.changes, before);
    CTreeItem* rss = Find("RSS");
    ASSERT_NE(rss, nullptr);
    std::vector<std::string> feeds;
    for (const auto& child : rss->children)
        feeds.push_back(child->strText.ToStdString());
    EXPECT_EQ(feeds, (std::vector<std::string>{"All Feeds (7)", "News (5)", "A (b) (2)"}));
}

TEST_F(SvrTreeControllerTest, AFeedItemNamesItsOwnFeedWhateverTheNameHolds)
{
    // Names that read like another feed's item text: "News (old) (3)" is not "News"'s item,
    // "All Feeds" is a feed of its own, and a feed of one "(" is a name like any other.
    NasDef nas;
    nas.feeds = {{"News", 2}, {"News (old)", 3}, {"All Feeds", 1}, {"(", 4}, {"x (1)", 5}};
    Reply({nas});
    struct Case {
        std::string item;
        std::optional<std::string> feed; // none: the item names no feed
        int feedIndex;
    };
    const Case cases[] = {
        {"News (2)", "News", 0},           {"News (old) (3)", "News (old)", 1},
        {"All Feeds (1)", "All Feeds", 2}, {"( (4)", "(", 3},
        {"x (1) (5)", "x (1)", 4},         {"All Feeds (15)", std::nullopt, -1},
    };
    for (const Case& c : cases) {
        Select(Find(c.item));
        EXPECT_EQ(host.newList.calls, (std::vector<std::string>{
                                          "clear", "refresh 6 3.0 " + std::to_string(c.feedIndex)}))
            << c.item;
        wxString name;
        EXPECT_EQ(model.GetSelectedFeedName(name), c.feed.has_value()) << c.item;
        if (c.feed) {
            EXPECT_EQ(name, wxString::FromUTF8(*c.feed)) << c.item;
        }
    }

    // A rebuild refreshes the selected feed's own list, and its item stays.
    CTreeItem* old = Find("News (old) (3)");
    Select(old);
    host.Reset();
    Reply({nas});
    EXPECT_EQ(controller.GetSelectedItem(), old);
    EXPECT_EQ(host.newList.calls, (std::vector<std::string>{"refresh 6 3.0 1"}));
}

TEST_F(SvrTreeControllerTest, StateChangesIconsAndCategories)
{
    NasDef nas;
    nas.version = "1.0";
    Reply({nas});
    EXPECT_EQ(Server(0)->children.size(), 3u);

    // Connecting: no categories, the animation advances one frame per list.
    nas.state = 2;
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        Reply({nas});
        frames.push_back(Server(0)->nIcon);
    }
    EXPECT_EQ(frames, (std::vector<int>{146, 147, 148, 149, 146}));
    EXPECT_TRUE(Server(0)->children.empty());

    struct Case {
        int state;
        int icon;
        size_t categories;
    };
    const Case cases[] = {{3, 144, 0}, {4, 145, 0}, {5, 135, 3}, {6, 136, 0},
                          {7, 138, 0}, {0, 138, 0}, {1, 141, 3}};
    for (const Case& c : cases) {
        nas.state = c.state;
        Reply({nas});
        EXPECT_EQ(Server(0)->nIcon, c.icon) << c.state;
        EXPECT_EQ(Server(0)->children.size(), c.categories) << c.state;
    }
}

TEST_F(SvrTreeControllerTest, MergesAddAndRemoveServerItemsTogether)
{
    NasDef a, b, c;
    a.host = "a";
    a.name = "A";
    b.host = "b";
    b.name = "B";
    b.version = "1.0";
    c.host = "c";
    c.name = "C";
    Reply({a, b});
    // Each new server item is selected as it comes: the last one holds the selection.
    EXPECT_EQ(controller.GetSelectedItem(), Server(1));
    EXPECT_EQ(widget.selected, Server(1));
    EXPECT_TRUE(controller.IsPreV2());

    // B goes and C comes in the same reply: both at once. B held the selection, so both lists
    // are emptied and the next item (C) is selected... which is not there yet when B goes: the
    // previous one (A) takes it.
    host.Reset();
    Reply({a, c});
    ASSERT_EQ(controller.GetRoot()->children.size(), 2u);
    EXPECT_EQ(Server(0)->strText, "A[a:8080]");
    EXPECT_EQ(Server(1)->strText, "C[c:8080]");
    EXPECT_EQ(host.oldList.calls.front(), "clear");
    // C was selected when it came.
    EXPECT_EQ(controller.GetSelectedItem(), Server(1));
    EXPECT_FALSE(controller.IsPreV2());

    // A rename shows at the next rebuild; the item stays.
    CTreeItem* first = Server(0);
    a.name = "Alpha";
    Reply({a, c});
    EXPECT_EQ(Server(0), first);
    EXPECT_EQ(first->strText, "Alpha[a:8080]");

    // The connection is lost: every item but the root goes, both lists are emptied.
    host.Reset();
    Reply({});
    EXPECT_TRUE(controller.GetRoot()->children.empty());
    EXPECT_EQ(controller.GetSelectedItem(), controller.GetRoot());
    EXPECT_EQ(host.newList.calls.back(), "clear");
    EXPECT_EQ(host.oldList.calls.back(), "clear");
}

// A lost connection empties the tree; the next connection's lists bring the items back, and the
// item the user had selected is selected again once it is there (its NAS's item meanwhile), not
// the NAS that came last.
TEST_F(SvrTreeControllerTest, TheSelectionOutlivesALostConnectionWhereItsItemComesBack)
{
    const NasDef a{
        .host = "a", .name = "A", .version = "2.0", .feeds = {{"News", 3}, {"Linux", 4}}};
    const NasDef old{.host = "c", .name = "C", .version = "1.0", .feeds = {}};
    const NasDef b{.host = "b", .name = "B", .count = 100, .feeds = {}};
    auto connecting = [](std::vector<NasDef> list) {
        for (NasDef& nas : list)
            nas.state = SVR_STATE_CONNECTING;
        return list;
    };
    // The user's click: the tree widget shows it, the controller is told.
    auto choose = [this](const char* text) {
        CTreeItem* item = Find(text);
        ASSERT_NE(item, nullptr) << text;
        widget.SelectItem(*item);
        controller.OnUserSelected(item);
    };
    auto lose = [this] {
        model.ForgetServers();
        controller.Rebuild();
        ASSERT_EQ(controller.GetSelectedItem(), controller.GetRoot());
    };
    const struct {
        const char* item;    // the item chosen before the connection goes
        const char* waiting; // selected while its NAS is back without its categories
    } cases[] = {
        {"Trevlo", "Trevlo"},       {"A[a:8080]", "A[a:8080]"},
        {"BT", "A[a:8080]"},        {"All (10)", "A[a:8080]"},
        {"RSS", "A[a:8080]"},       {"All Feeds (7)", "A[a:8080]"},
        {"Linux (4)", "A[a:8080]"}, {"Pause List (2)", "C[c:8080]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Reply({a, old, b});
        ASSERT_NO_FATAL_FAILURE(choose(c.item));
        ASSERT_NO_FATAL_FAILURE(lose());
        Reply(connecting({a, old, b}));
        EXPECT_EQ(controller.GetSelectedItem(), Find(c.waiting));
        Reply({a, old, b});
        ASSERT_NE(Find(c.item), nullptr);
        EXPECT_EQ(controller.GetSelectedItem(), Find(c.item));
        EXPECT_EQ(widget.selected, Find(c.item));
        // Taken back once: later lists leave the user's next choice alone.
        ASSERT_NO_FATAL_FAILURE(choose("B[b:8080]"));
        Reply({a, old, b});
        EXPECT_EQ(controller.GetSelectedItem(), Find("B[b:8080]"));
        ASSERT_NO_FATAL_FAILURE(lose());
        model.DropKeptSelection();
    }

    // What the user chooses while the NAS are on their way back stands; a NAS not listed by the
    // next connection gives its selection up, and coming later it is selected as any new NAS.
    for (bool userChose : {true, false}) {
        SCOPED_TRACE(userChose);
        Reply({a, b});
        ASSERT_NO_FATAL_FAILURE(choose("All (10)"));
        ASSERT_NO_FATAL_FAILURE(lose());
        if (userChose) {
            Reply(connecting({a, b}));
            ASSERT_NO_FATAL_FAILURE(choose("B[b:8080]"));
        } else {
            Reply({b});
        }
        Reply({a, b});
        EXPECT_EQ(controller.GetSelectedItem(), Find(userChose ? "B[b:8080]" : "A[a:8080]"));
        ASSERT_NO_FATAL_FAILURE(lose());
        model.DropKeptSelection();
    }
}

TEST_F(SvrTreeControllerTest, SelectionSwitchesListFrameAndCategory)
{
    // With no NAS the root asks for the 2.0/3.0 frame without the detail pane.
    Select(controller.GetRoot());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"switch 0 0"}));
    EXPECT_EQ(host.oldList.calls, (std::vector<std::string>{"clear"}));

    NasDef old, v2, v3, offline, unknown;
    old.host = "old";
    old.version = "1.0";
    v2.host = "v2";
    v2.version = "2.0";
    v2.feeds = {{"News", 3}, {"Linux", 4}};
    v3.host = "v3";
    v3.btSearch = true;
    offline.host = "off";
    offline.version = "2.0";
    offline.state = 4;
    unknown.host = "unk";
    unknown.version = "9.9";
    Reply({old, v2, v3, offline, unknown});

    struct Case {
        std::string item;
        std::vector<std::string> host;
        std::vector<std::string> oldList;
        std::vector<std::string> newList;
        int category;
    };
    const Case cases[] = {
        {"Pause List (2)", {"switch 1 0"}, {"clear", "refresh 10 1.0 -1"}, {}, 10},
        {"old[old:8080]", {"switch 1 0"}, {"clear", "refresh 9 1.0 -1"}, {}, 9},
        {"Completed (12)", {"category 20 5", "switch 0 1"}, {}, {"clear", "refresh 5 2.0 -1"}, 5},
        {"Linux (4)", {"category 20 6", "switch 0 0"}, {}, {"clear", "refresh 6 2.0 1"}, 6},
        {"All Feeds (7)", {"category 20 6", "switch 0 0"}, {}, {"clear", "refresh 6 2.0 -1"}, 6},
        {"HTTP/FTP/RapidShare",
         {"category 20 8", "switch 0 0"},
         {},
         {"clear", "refresh 8 2.0 -1"},
         8},
        {"Paused (15)", {"category 30 10", "switch 0 1"}, {}, {"clear", "refresh 10 3.0 -1"}, 10},
        {"BT Search", {"category 30 12", "switch 0 0"}, {}, {"clear", "refresh 12 3.0 -1"}, 12},
        {"v3[v3:8080]", {"category 30 1", "switch 0 1"}, {}, {"clear", "refresh 1 3.0 -1"}, 1},
        // A NAS that cannot be used shows an empty list.
        {"off[off:8080]", {"category 20 0", "switch 0 1"}, {}, {"clear"}, 0},
        {"unk[unk:8080]", {"switch 0 0"}, {"clear"}, {"clear"}, 0},
        // The root stands for the first NAS and its first category.
        {"Trevlo", {"switch 1 0"}, {"clear", "refresh 9 1.0 -1"}, {}, 9},
    };
    for (const Case& c : cases) {
        Select(Find(c.item));
        EXPECT_EQ(host.calls, c.host) << c.item;
        EXPECT_EQ(host.oldList.calls, c.oldList) << c.item;
        EXPECT_EQ(host.newList.calls, c.newList) << c.item;
        EXPECT_EQ(controller.GetCurrentCategory(), c.category) << c.item;
        EXPECT_EQ(model.GetSelectedCategory(), c.category) << c.item;
    }
}

TEST_F(SvrTreeControllerTest, RebuildRefreshesTheListOfTheSelection)
{
    NasDef v3;
    v3.host = "v3";
    NasDef old;
    old.host = "old";
    old.version = "1.0";
    Reply({v3, old});
    Select(Find("Paused (15)"));
    host.Reset();
    Reply({v3, old});
    // Only the selected server's list is refreshed, with its category, then the frame hears
    // the category again.
    EXPECT_EQ(host.newList.calls, (std::vector<std::string>{"refresh 10 3.0 -1"}));
    EXPECT_EQ(host.oldList.calls, (std::vector<std::string>{}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"switch 0 1", "category 30 10"}));

    // The selected server goes offline: its categories go, the selection moves to the server
    // item, and the list is emptied.
    v3.state = 4;
    host.Reset();
    Reply({v3, old});
    EXPECT_EQ(controller.GetSelectedItem(), Server(0));
    EXPECT_EQ(host.newList.calls.back(), "clear");
}

TEST_F(SvrTreeControllerTest, ContextMenus)
{
    NasDef v2, old, offline;
    v2.host = "v2";
    v2.version = "2.0";
    v2.feeds = {{"News", 3}};
    old.host = "old";
    old.version = "1.0";
    offline.host = "off";
    offline.state = 4;
    Reply({v2, old, offline});
    using E = MenuItem;
    const E sep{};
    // An item with its prompt for the status bar.
    const auto prompted = [](int command, int text, bool enabled, int prompt) {
        E item{command, text, enabled};
        item.nHelpId = prompt;
        return item;
    };
    struct Case {
        std::string item; // empty: nowhere
        bool connected;
        std::vector<E> menu;
    };
    const Case cases[] = {
        {"",
         true,
         {{ID_REFRESH_ALL, 3020, true}, sep, prompted(ID_NAS_ADD, 3021, true, IDS_PROMPT_ADD_NAS)}},
        {"",
         false,
         {{ID_REFRESH_ALL, 3020, false},
          sep,
          prompted(ID_NAS_ADD, 3021, false, IDS_PROMPT_ADD_NAS)}},
        {"Trevlo",
         true,
         {{ID_REFRESH_ALL, 3020, true}, sep, prompted(ID_NAS_ADD, 3021, true, IDS_PROMPT_ADD_NAS)}},
        {"v2[v2:8080]",
         true,
         {{ID_REFRESH, 3025, true},
          sep,
          {ID_NAS_REMOVE, 3022, true},
          {ID_NAS_EDIT, 3023, true},
          prompted(ID_NAS_SET_CONFIG, 3024, true, IDS_PROMPT_SET_CONFIG),
          {ID_RSS_MANAGER, 3065, true}}},
        {"old[old:8080]",
         true,
         {{ID_REFRESH, 3025, true},
          sep,
          {ID_NAS_REMOVE, 3022, true},
          {ID_NAS_EDIT, 3023, true},
          prompted(ID_NAS_SET_CONFIG, 3024, true, IDS_PROMPT_SET_CONFIG)}},
        // Set Config only for a usable NAS.
        {"off[off:8080]",
         true,
         {{ID_REFRESH, 3025, true}, sep, {ID_NAS_REMOVE, 3022, true}, {ID_NAS_EDIT, 3023, true}}},
        {"RSS", true, {{ID_RSS_MANAGER, 3065, true}, sep, {IDC_TB_ADD_RSS, 3066, true}}},
        {"All Feeds (3)", true, {{ID_RSS_MANAGER, 3065, true}, sep, {IDC_TB_ADD_RSS, 3066, true}}},
        {"News (3)",
         true,
         {{ID_RSS_MANAGER, 3065, true},
          sep,
          {IDC_TB_ADD_RSS, 3066, true},
          {ID_RSS_UPDATE, 3067, true},
          {ID_RSS_EDIT, 3068, true},
          {ID_RSS_DELETE, 3069, true}}},
        {"Completed (12)",
         true,
         {prompted(ID_NAS_SET_CONFIG, 3024, true, IDS_PROMPT_SET_CONFIG),
          sep,
          {ID_REFRESH, 3025, true}}},
        {"Run List (1)",
         true,
         {prompted(ID_NAS_SET_CONFIG, 3024, true, IDS_PROMPT_SET_CONFIG),
          sep,
          {ID_REFRESH, 3025, true}}},
    };
    for (const Case& c : cases) {
        connected = c.connected;
        CTreeItem* hit = c.item.empty() ? nullptr : Find(c.item);
        if (hit)
            Select(hit); // a right click on a label selects it first
        EXPECT_EQ(ServerTreeMenu(controller.ContextMenuFacts(hit)), c.menu) << c.item;
    }
}

} // namespace

TEST(TreePaneWidth, FitsTheWidestTypicalRowAtItsLevel)
{
    const TextWidth tenEach = [](const wxString& text) {
        return static_cast<int>(text.length()) * 10;
    };
    const TreeRowMetrics metrics{60, 20, 10};
    // The NAS row "NAS-0000[192.168.1.10:8080]" (27 characters) on level 1 is the widest.
    EXPECT_EQ(FitTreePaneWidth(tenEach, metrics, 200), 60 + 20 + 270 + 10);
    // Deep levels count their indent: "Downloading (999)" on level 3 wins once levels are wide.
    const TreeRowMetrics deep{60, 100, 10};
    EXPECT_EQ(FitTreePaneWidth(tenEach, deep, 200), 60 + 300 + 170 + 10);
    // A small font keeps the pane's usual width.
    EXPECT_EQ(FitTreePaneWidth([](const wxString&) { return 1; }, metrics, 200), 200);
    EXPECT_EQ(FitTreePaneWidth(nullptr, metrics, 200), 200);
}
