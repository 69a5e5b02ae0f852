#include "App/Core/Menus/GuiCommands.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"

namespace {

using H = GuiHandler;
using P = ToolPic;
namespace r = command_rule;
constexpr bool kGuarded = true;
constexpr bool kFree = false;

// clang-format off
constexpr GuiCommand kCommands[] = {
    // ----- the NAS list, refreshes, help and exit
    {ID_NAS_ADD, 0, IDS_MENU_ADD, kGuarded, H::Nas, r::AddNas},
    {ID_NAS_REMOVE, 0, IDS_MENU_REMOVE, kGuarded, H::Nas, r::HasNas},
    {ID_NAS_EDIT, 0, IDS_MENU_EDIT_NAS, kGuarded, H::Nas, r::HasNas},
    {ID_NAS_EXIT, ID_APP_EXIT, IDS_MENU_EXIT, kFree, H::Nas, r::Exit,
     {IDS_TB_ACTION, P::Exit, IDS_TB_EXIT, "application-exit"}},
    {ID_REFRESH, 0, IDS_MENU_REFRESH, kFree, H::Nas},
    {ID_REFRESH_ALL, 0, IDS_MENU_REFRESH_ALL, kFree, H::Nas},
    {ID_HELP_CONTENTS, 0, IDS_MENU_CONTENTS, kFree, H::Nas},
    {ID_APP_ABOUT, 0, IDS_MENU_ABOUT, kGuarded, H::Nas},
    // ----- settings
    {ID_NAS_SET_CONFIG, IDC_TB_SETTINGS, IDS_MENU_SET_CONFIG, kGuarded, H::Settings, r::NasUsable,
     {IDS_TB2_SETTINGS, P::Settings, IDS_MENU_SET_CONFIG, "preferences-system"}},
    // ----- adding tasks
    {ID_TASK_ADD, IDC_TB_ADD_TASK, IDS_MENU_ADD, kGuarded, H::AddTask, r::NasUsable,
     {0, P::None, IDS_TB_ADD_DOWNLOAD_TASK, "list-add"}},
    {IDC_TB2_ADD_TASK, 0, IDS_TB2_ADD_TASK, kGuarded, H::AddTask, r::NasUsable,
     {IDS_TB2_ADD_TASK, P::AddTask}},
    {IDC_TB_ADD_URL, 0, IDS_TB_ADD_URL_TASK, kGuarded, H::AddTask, r::AddLinkTask,
     {IDS_TB_ADD_URL_TASK, P::AddLink}},
    // ----- the tasks of the visible list
    {ID_TASK_RESTART, IDC_TB_START, IDS_MENU_RESTART, kGuarded, H::Task, r::RestartTasks,
     {IDS_TB2_START, P::Start, IDS_START, "media-playback-start"}},
    {ID_TASK_PAUSE, IDC_TB_PAUSE, IDS_MENU_PAUSE, kGuarded, H::Task, r::PauseTasks,
     {IDS_TB_PAUSE, P::Pause, IDS_TB_PAUSE, "media-playback-pause"}},
    {ID_TASK_DELETE, IDC_TB_REMOVE, IDS_MENU_DELETE, kGuarded, H::Task, r::DeleteTasks,
     {IDS_TB_REMOVE, P::Remove, IDS_TB_REMOVE, "list-remove"}},
    {ID_TASK_PRIORITY_UP, IDC_TB_UP, IDS_JOB_INCREASE_PRIORITY, kGuarded, H::Task, r::PriorityUp,
     {IDS_TB_UP, P::Up, IDS_TB_UP, "go-up"}},
    {ID_TASK_PRIORITY_DOWN, IDC_TB_DOWN, IDS_JOB_DECREASE_PRIORITY, kGuarded, H::Task,
     r::PriorityDown, {IDS_TB_DOWN, P::Down, IDS_TB_DOWN, "go-down"}},
    {ID_TASK_OPEN_FOLDER, IDC_TB_OPEN_FOLDER, IDS_MENU_OPEN_FOLDER, kFree, H::Task, r::OpenFolder,
     {IDS_JOB_OPEN_FOLDER, P::Folder, IDS_JOB_OPEN_FOLDER, "folder-open"}},
    {ID_TASK_BT_PROPERTY, IDC_TB_BT_PROPERTY, IDS_JOB_BT_PROPERTY, kGuarded, H::Task,
     r::BTProperty, {0, P::None, IDS_TB_BT_PROPERTY, "document-properties"}},
    {ID_TASK_DIAGNOSIS, IDC_TB_DIAGNOSIS, IDS_JOB_DUMP_DIAGNOSIS, kGuarded, H::Task, r::Diagnosis,
     {0, P::None, IDS_TB_DIAGNOSIS, "dialog-information"}},
    {IDC_TB_BT_FILE, 0, IDS_JOB_BT_FILE, kGuarded, H::Task, r::BTFiles, {IDS_TB_BT_FILE, P::Files}},
    {ID_TASK_FIRST_PRIORITY, 0, IDS_JOB_SET_FIRST_PRIORITY, kGuarded, H::Task},
    {IDC_SEARCH_DOWNLOAD, 0, IDS_TB_DOWNLOAD, kGuarded, H::Task, r::DownloadResults,
     {IDS_TB_DOWNLOAD, P::Download}},
    // ----- all tasks of a 3.0 NAS: the Action pop-up and its items
    {IDC_TB_ACTION, 0, IDS_TB_ACTION, kGuarded, H::Task, r::NasAction, {IDS_TB_ACTION, P::Action}},
    {ID_START_ALL, 0, IDS_JOB_START_ALL, kGuarded, H::Task},
    {ID_PAUSE_ALL, 0, IDS_JOB_PAUSE_ALL, kGuarded, H::Task},
    {ID_PAUSE_ALL_10_MINUTES, 0, IDS_JOB_10_MINUTES, kGuarded, H::Task},
    {ID_PAUSE_ALL_30_MINUTES, 0, IDS_JOB_30_MINUTES, kGuarded, H::Task},
    {ID_PAUSE_ALL_1_HOUR, 0, IDS_JOB_1_HOUR, kGuarded, H::Task},
    {ID_PAUSE_ALL_3_HOURS, 0, IDS_JOB_3_HOURS, kGuarded, H::Task},
    {ID_PAUSE_ALL_6_HOURS, 0, IDS_JOB_6_HOURS, kGuarded, H::Task},
    {ID_REMOVE_ALL_COMPLETED, 0, IDS_JOB_REMOVE_COMPLETED, kGuarded, H::Task},
    {ID_REMOVE_ALL_COMPLETED_DATA, 0, IDS_JOB_REMOVE_COMPLETED_AND_DATA, kGuarded, H::Task},
    {ID_CHECK_UPDATES, 0, IDS_TRAY_CHECK_UPDATES, kFree, H::Task},
    // ----- feeds
    {IDC_TB_ADD_RSS, 0, IDS_MENU_ADD_RSS, kGuarded, H::Rss, r::AddFeed,
     {IDS_TB_ADD_RSS, P::AddFeed}},
    {ID_RSS_MANAGER, 0, IDS_MENU_RSS_MANAGER, kGuarded, H::Rss},
    {ID_RSS_UPDATE, IDC_TB_UPDATE_FEED, IDS_MENU_UPDATE_RSS, kGuarded, H::Rss, r::NasAction,
     {IDS_TB_UPDATE, P::UpdateFeed}},
    {ID_RSS_EDIT, 0, IDS_MENU_EDIT_RSS, kGuarded, H::Rss},
    {ID_RSS_DELETE, 0, IDS_MENU_DELETE_RSS, kGuarded, H::Rss},
    {ID_FEED_DOWNLOAD, IDC_TB_DOWNLOAD, IDS_JOB_RSS_DOWNLOAD, kGuarded, H::Rss, r::DownloadItems,
     {IDS_TB_DOWNLOAD, P::Download}},
    // ----- the search bar
    {IDC_SEARCH_CLEAR, 0, IDS_TB_REMOVE, kGuarded, H::Search, r::Always,
     {IDS_TB_REMOVE, P::ClearResults}},
    // ----- the tray's own items
    {ID_TRAY_OPEN, 0, IDS_TRAY_OPEN, kFree, H::Desktop},
    {ID_TRAY_HIDE, 0, IDS_TRAY_HIDE, kFree, H::Desktop},
    {ID_TRAY_DROP_AREA, 0, IDS_TRAY_ENABLE_DROP_AREA, kFree, H::Desktop},
    {ID_TRAY_ADD_TASK, 0, IDS_TRAY_ADD_TASK, kGuarded, H::Desktop, r::TrayAddTask},
};
// clang-format on

// No id names two commands.
constexpr bool IdsAreUnique()
{
    for (const GuiCommand& a : kCommands)
        for (const GuiCommand& b : kCommands) {
            if (&a == &b)
                continue;
            if (a.id == b.id || (a.toolId != 0 && (a.toolId == b.id || a.toolId == b.toolId)))
                return false;
        }
    return true;
}
static_assert(IdsAreUnique(), "an id of one command row is another row's too");

} // namespace

std::span<const GuiCommand> GuiCommands() { return kCommands; }

const GuiCommand* FindGuiCommand(int id)
{
    if (id == 0)
        return nullptr;
    for (const GuiCommand& row : kCommands)
        if (row.id == id || row.toolId == id)
            return &row;
    return nullptr;
}

int HandledCommand(int id, GuiHandler handler)
{
    const GuiCommand* row = FindGuiCommand(id);
    return row && row->handler == handler ? row->id : 0;
}

const GuiCommand* FindToolButton(int id)
{
    const GuiCommand* row = FindGuiCommand(id);
    return row && row->ButtonId() == id ? row : nullptr;
}

bool IsGuardedCommand(int id)
{
    if (IsLanguageCommand(id))
        return false;
    const GuiCommand* row = FindGuiCommand(id);
    return !row || row->guarded;
}

bool IsMenuCommandEnabled(int id, const CommandContext& context)
{
    const GuiCommand* row = FindGuiCommand(id);
    return !row || !row->enabled || row->enabled(context, kInMenus);
}

bool IsToolButtonEnabled(ListFrameKind frame, int id, const CommandContext& context)
{
    // The search bar's own controls, which give no command.
    if (id == IDC_SEARCH_START)
        return true;
    if (id == IDC_SEARCH_TEXT)
        return context.bConnected && context.bServer && !context.bSearchRunning;
    const GuiCommand* row = FindToolButton(id);
    return row && row->enabled && row->enabled(context, OnToolBar(frame));
}

MenuItem CommandMenuItem(int id, int text)
{
    const GuiCommand* row = FindGuiCommand(id);
    return MenuCommand(id, text != 0 ? text : row ? row->text : 0);
}
