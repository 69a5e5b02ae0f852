// The commands the task list model offers for its rows: pause and resume as the task's state says
// whatever the catalogue calls them, a language change, the right button's selection and the
// context menus of each generation and category.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/UiLanguageManager.h"
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Menus/ToolBarLayout.h"
#include "App/Core/TaskList/JobListModel.h"
#include "tests/app/JobListModelTestSupport.h"

#include <gtest/gtest.h>
#include <wx/translation.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::job_list;

// One selected task and the Pause and Start states expected for it. For generations before 2.0,
// status and paused stay 0 and the category's list alone decides.
struct ActivityCase {
    const char* what;
    NasGeneration generation;
    int category;
    int status;   // BT or HTTP status of the record
    bool paused;  // its paused flag
    bool pause;   // Pause offered
    bool restart; // Start offered
};

// In every row Pause is offered exactly when Start is not. The paused flag, not the status,
// decides where they differ: "3.0 downloading" and "3.0 paused" share status 4 and differ only in
// the flag.
constexpr ActivityCase kActivityCases[] = {
    {"3.0 downloading", NasGeneration::V30, TRVCAT_ALL, 4, false, true, false},
    {"3.0 paused", NasGeneration::V30, TRVCAT_ALL, 4, true, false, true},
    {"3.0 waiting", NasGeneration::V30, TRVCAT_ALL, 8, false, true, false},
    {"3.0 queued for checking", NasGeneration::V30, TRVCAT_ALL, 1, false, true, false},
    {"2.0 downloading", NasGeneration::V20, TRVCAT_ALL, 4, false, true, false},
    {"2.0 paused", NasGeneration::V20, TRVCAT_ALL, 2, true, false, true},
    {"2.0 seeding", NasGeneration::V20, TRVCAT_ACTIVE, 6, false, true, false},
    {"2.0 HTTP paused", NasGeneration::V20, TRVCAT_HTTP, 2, true, false, true},
    {"2.0 HTTP stopped", NasGeneration::V20, TRVCAT_HTTP, 4, false, true, false},
    {"2.0 HTTP waiting", NasGeneration::V20, TRVCAT_HTTP, 1, false, true, false},
    {"1.0 run list", NasGeneration::V10, TRVCAT_RUN, 0, false, true, false},
    {"1.0 pause list", NasGeneration::V10, TRVCAT_PAUSED, 0, false, false, true},
    {"0.5 run list", NasGeneration::V05, TRVCAT_RUN, 0, false, true, false},
    {"0.0 pause list", NasGeneration::V00, TRVCAT_PAUSED, 0, false, false, true},
};

// Builds a one-task NAS for each case and refreshes a fresh model with it, then selects row 0. It
// checks Pause and Start on the menu bar and the tool bar, and for 2.0 also in the context menu.
// The catalogue argument only labels failure messages, so the same table must pass whatever
// language the strings are in.
void ExpectPauseAndResumeFollowTheTaskState(const char* catalogue)
{
    for (const ActivityCase& c : kActivityCases) {
        const std::string what = std::string(catalogue) + ", " + c.what;
        // The task is written where the category's list reads it: the HTTP list, a BT list, or the
        // legacy run or pause list.
        V3Nas nas;
        const bool newGen = c.generation.IsModern();
        if (c.category == TRVCAT_HTTP) {
            nas.tasks.SetHttpCount(1);
            tagHttpTaskInfo& t = *nas.tasks.GetHttpTask(0);
            t.ID = 5;
            t.Status = c.status;
            t.Is_Paused = c.paused;
        } else if (newGen) {
            // TRVCAT_ACTIVE reads the active list; every other modern BT case goes into the all
            // list.
            const int list = c.category == TRVCAT_ACTIVE ? BT_LIST_ACTIVE : BT_LIST_ALL;
            tagBTTaskInfo& t = nas.Add(5, "t", TASK_TYPE_BT, list);
            t.Status = c.status;
            t.Is_Paused = c.paused;
        } else if (c.category == TRVCAT_RUN) {
            nas.tasks.SetRunCount(1);
        } else {
            nas.tasks.SetPauseCount(1);
        }
        CJobListModel model;
        model.Refresh(nas.Args(c.category, c.generation));
        model.OnSelectionChanged({0}, 0);

        // Every case shares a connected, one-server context. Generation, category and the model's
        // own selection state are the only inputs that vary.
        CommandContext context;
        context.bConnected = true;
        context.nServerCount = 1;
        context.bServer = true;
        context.nState = 1;
        context.generation = c.generation;
        context.nSupportedVersion = 1;
        context.nCategory = c.category;
        context.visible = context.own = model.GetSelectionState();
        // Without exactly one selected row the enable checks below would be judging an empty
        // selection and could pass for the wrong reason.
        ASSERT_EQ(context.visible.nSelected, 1) << what;

        EXPECT_EQ(IsMenuCommandEnabled(ID_TASK_PAUSE, context), c.pause) << what;
        EXPECT_EQ(IsMenuCommandEnabled(ID_TASK_RESTART, context), c.restart) << what;
        // Tool buttons are looked up in the frame layout of the task's generation: one layout for
        // modern generations, another for those before 2.0.
        const ListFrameKind frame = newGen ? ListFrameKind::V2V3 : ListFrameKind::PreV2;
        EXPECT_EQ(IsToolButtonEnabled(frame, IDC_TB_PAUSE, context), c.pause) << what;
        EXPECT_EQ(IsToolButtonEnabled(frame, IDC_TB_START, context), c.restart) << what;
        if (c.generation.Is20()) {
            bool pause = false, restart = false;
            // Only top-level items are scanned, so a Pause or Start inside a sub-menu would not
            // count.
            for (const MenuItem& item : TaskListMenu(model.ContextMenuFacts())) {
                pause |= item.nCommand == ID_TASK_PAUSE;
                restart |= item.nCommand == ID_TASK_RESTART;
            }
            EXPECT_EQ(pause, c.pause) << what << ", context menu";
            EXPECT_EQ(restart, c.restart) << what << ", context menu";
        }
    }
}

// Runs the same table three times: English strings, the German catalogue, and a wording that
// merges two states into one word. Identical expectations each time show the enabling does not
// read the status texts.
TEST(JobListModel, PauseAndResumeFollowTheTaskStateWhateverTheCatalogueCallsIt)
{
    ExpectPauseAndResumeFollowTheTaskState("English");

    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    ASSERT_TRUE(catalogues.Load("de_DE"));
    InstallTranslatedGuiStrings();
    // Confirms the catalogue really took effect before the German run, so that run is not English
    // in disguise.
    EXPECT_EQ(GuiString(IDS_JOB_PAUSED), "Angehalten");
    ExpectPauseAndResumeFollowTheTaskState("German");

    // A wording that gives two states one word (German often says "angehalten" for both a
    // paused and a stopped task, and "wartet" for both kinds of waiting).
    SetGuiStringProvider([](int id) -> wxString {
        // The merged wording is keyed on the English default text of each string id.
        const wxString english = DefaultGuiString(id);
        if (english == "Stopped" || english == "Paused")
            return "Angehalten";
        if (english == "Queued for checking" || english == "Waiting")
            return "Wartet";
        // An id with no English text stays empty; the rest go through the loaded catalogue.
        return english.empty() ? english : wxGetTranslation(english);
    });
    ExpectPauseAndResumeFollowTheTaskState("German, one word for two states");

    // Unloads the catalogue and clears the provider so later tests get the default strings again.
    catalogues.Unload();
    SetGuiStringProvider({});
}

// The rows make their status texts when drawn: a refresh after the language changed shows and
// sorts the new words, though no task changed.
TEST(JobListModel, ALanguageChangeRedrawsAndResortsEveryRow)
{
    ModelFixture f;
    f.nas.Add(1, "a").Status = 4; // downloading
    f.nas.Add(2, "b").Status = 6; // seeding
    f.model.Refresh(f.nas.Args());
    // Ascending by status puts "Downloading" before "Seeding", so a comes first.
    f.model.OnColumnClick(3); // the status column, ascending
    EXPECT_EQ(f.Names(), "a;b;");
    // Drains earlier events so only the second refresh's events are searched for "reordered".
    f.rec.TakeEvents();

    SetGuiStringProvider([](int id) -> wxString {
        return id == IDS_JOB_DOWNLOADING ? wxString("Zzz") : wxString();
    });
    f.model.Refresh(f.nas.Args());
    // The provider is cleared before the cell is read, so the "Zzz" expected below must be the
    // text the refresh made. Row 1 now holds a, because "Zzz 0%" sorts after b's text.
    SetGuiStringProvider({});
    EXPECT_EQ(f.model.GetCellText(1, 3), "Zzz 0%");
    EXPECT_EQ(f.Names(), "b;a;");
    const Strings events = f.rec.TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "reordered"), events.end());
}

TEST(JobListModel, RightButtonMovesASingleSelectionOnly)
{
    ModelFixture f;
    for (uint32_t i = 0; i < 4; ++i)
        f.nas.Add(i + 1, "t");
    f.model.Refresh(f.nas.Args());
    // With nothing selected, the clicked row becomes the selection and the call reports a change.
    EXPECT_TRUE(f.model.OnRightButtonDown(2)) << "nothing selected: the row gets it";
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({2}));
    EXPECT_TRUE(f.model.OnRightButtonDown(1));
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({1}));
    // Clicking the row already selected alone changes nothing and returns false.
    EXPECT_FALSE(f.model.OnRightButtonDown(1));
    f.Select({0, 1, 2}, 2);
    // A multiple selection is kept as it is, whichever row is clicked.
    EXPECT_FALSE(f.model.OnRightButtonDown(3));
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({0, 1, 2}));
    EXPECT_FALSE(f.model.OnRightButtonDown(-1)) << "below the rows";
}

// The menu as "text>command" entries, "-" for separators, sub-menus in brackets.
std::string MenuText(const std::vector<MenuItem>& menu)
{
    // Leaves are written by command number and sub-menus by their label text. For example, a
    // Priority sub-menu holding 32780 and 32781 gives "Priority[32780;32781;];".
    std::string out;
    for (const MenuItem& item : menu) {
        if (item.IsSeparator()) {
            out += "-;";
        } else if (!item.sub.empty()) {
            out += GuiString(item.nTextId).utf8_string() + "[" + MenuText(item.sub) + "];";
        } else {
            out += std::to_string(item.nCommand) + ";";
        }
    }
    return out;
}

// The words a menu shows, separators and submenus as MenuText has them.
std::string MenuWords(const std::vector<MenuItem>& menu)
{
    std::string out;
    // Unlike MenuText, every item is written as words, and a sub-menu's label comes before its
    // bracketed items.
    for (const MenuItem& item : menu) {
        // A menu shows a text up to its tool tip part.
        out += item.IsSeparator() ? "-" : ToolLabelOf(GuiString(item.nTextId)).utf8_string();
        if (!item.sub.empty())
            out += "[" + MenuWords(item.sub) + "]";
        out += ";";
    }
    return out;
}

TEST(JobListModel, ContextMenusByGenerationAndCategory)
{
    // Generation 3.0: priority items depend on the queue position.
    {
        // Three 3.0 tasks in queue order, the third one finished with progress 100.
        ModelFixture f;
        for (uint32_t i = 0; i < 3; ++i)
            f.nas.Add(i + 1, "t");
        f.nas.At(2).Progress = 100;
        f.model.Refresh(f.nas.Args());
        // At queue position 1 only Decrease (32781) is offered under Priority. The words check
        // below maps 32776 to Start, 32778 to Pause, 32779 to Delete, 32805 to first priority and
        // 32782 to Explore Folder.
        f.Select({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32776;32778;-;Priority[32781;];32805;-;32779;32782;")
            << "queue position 1 cannot go up";
        f.Select({1}, 1);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32776;32778;-;Priority[32780;32781;];32805;-;32779;32782;");
        EXPECT_EQ(
            MenuWords(TaskListMenu(f.model.ContextMenuFacts())),
            "Start;Pause Download Task;-;Priority[Increase Download Priority;Decrease Download "
            "Priority;];Set As First Priority;-;Delete Download Task;Explore Folder;");
        f.Select({2}, 2);
        // The finished last task loses Start (32776) and Decrease (32781).
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;-;Priority[32780;];32805;-;32779;32782;")
            << "finished: no Start; last position: no Decrease";
        f.model.Refresh([&] {
            JobListRefresh a = f.nas.Args();
            // Share access 53 removes Explore Folder (32782), the menu's last item.
            a.nShareAccess = 53; // the credential check failed
            return a;
        }());
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;-;Priority[32780;];32805;-;32779;");
        f.Select({}, -1);
        // Without a selected row the context menu is empty.
        EXPECT_TRUE(TaskListMenu(f.model.ContextMenuFacts()).empty());
    }
    // Generation 2.0: restart and pause by the rows' states.
    {
        ModelFixture f;
        // Row a is downloading and row b is paused.
        f.nas.Add(1, "a").Status = 4;
        f.nas.Add(2, "b").Is_Paused = 1;
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, NasGeneration::V20));
        // With both selected the menu offers Start, Pause and Delete only; with a alone, the next
        // menu has no Start.
        f.Select({0, 1}, 1);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())), "32776;32778;32779;");
        f.Select({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;32779;-;32781;-;261;32782;");
    }
    // Before 2.0: the property item only for torrents, by generation.
    struct Case {
        NasGeneration generation;
        const char* menu;
        const char* words;
    } cases[] = {
        {NasGeneration::V00, "32778;32783;32784;32782;32779;-;32781;",
         "Pause Download Task;Set Share Time;Dump Diagnostic Information;Open Folder;Delete "
         "Download Task;-;Decrease Download Priority;"},
        {NasGeneration::V10, "32778;32783;32784;32782;32779;-;32781;",
         "Pause Download Task;BT Download Property;Dump Diagnostic Information;Open Folder;"
         "Delete Download Task;-;Decrease Download Priority;"},
        {NasGeneration::V05, "32778;32784;32782;32779;-;32781;",
         "Pause Download Task;Dump Diagnostic Information;Open Folder;Delete Download Task;-;"
         "Decrease Download Priority;"},
    };
    for (const Case& c : cases) {
        V3Nas legacy;
        // Two running tasks; the selected row 0 is the one named "a.torrent".
        legacy.tasks.SetRunCount(2);
        SetRecordText(legacy.tasks.GetRunTask(0)->szName, "a.torrent");
        legacy.tasks.GetRunTask(1)->nId = 1;
        CJobListModel m;
        m.Refresh(legacy.Args(TRVCAT_RUN, c.generation));
        m.OnSelectionChanged({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(m.ContextMenuFacts())), c.menu)
            << GenerationText(c.generation);
        EXPECT_EQ(MenuWords(TaskListMenu(m.ContextMenuFacts())), c.words)
            << GenerationText(c.generation);
    }
}

} // namespace
