#pragma once
// The enabling rules of the frame's commands, as pure functions of what the frame knows: the
// connection, the selected NAS, the selected category and the selected task rows. The menu bar
// and the menus the frame owns follow one table; the tool bar buttons of each list frame follow
// that frame's own table.
#include "App/Core/Base/JobListInterfaces.h"
#include "Common/NasGeneration.h"

#include <wx/string.h>

// Everything the rules read. The frame fills it from the tree and the task list views.
struct CommandContext {
    bool bConnected = false;
    bool bTreeExists = true;
    // NAS records in the server tree.
    int nServerCount = 0;
    // The selected NAS, if any, and what the rules read of it.
    bool bServer = false;
    int nState = 0;
    NasGeneration generation;
    int nSupportedVersion = 0;
    int nCredentialResult = -1;
    bool bSearchRunning = false;
    // The engine the running search asks now.
    wxString strSearchEngine;
    // The selected category id (0 when none).
    int nCategory = 0;
    // The selection of the task list in use (the one the tree shows).
    TaskListSelection visible;
    // The selection of the list frame's own task list (tool bars only).
    TaskListSelection own;
    // The frame's answer to WM_TRV_QUERY_SELECTED_JOB: 0 when the selected task has files.
    int nSelectedJobQuery = -1;
};

// Menu bar and frame menus: false when the rule of the command's row (GuiCommands.h) does not
// hold; commands without a rule are enabled.
bool IsMenuCommandEnabled(int id, const CommandContext& context);

// The menus' rules, which the command rows name.
namespace menu_rule {
bool AddNas(const CommandContext& c);
bool HasNas(const CommandContext& c);
bool NasUsable(const CommandContext& c);
bool AddLinkTask(const CommandContext& c);
bool AddFeed(const CommandContext& c);
bool DeleteTasks(const CommandContext& c);
bool RestartTasks(const CommandContext& c);
bool PauseTasks(const CommandContext& c);
bool PriorityUp(const CommandContext& c);
bool PriorityDown(const CommandContext& c);
bool BTProperty(const CommandContext& c);
bool BTFiles(const CommandContext& c);
bool OpenFolder(const CommandContext& c);
bool Diagnosis(const CommandContext& c);
} // namespace menu_rule

// A tool bar or search bar control of a list frame.
bool IsToolButtonEnabled(ListFrameKind frame, int id, const CommandContext& context);

// The Search button's caption: "Stop" while the selected NAS searches, "Start" otherwise; empty
// when it keeps its caption (not connected or no NAS selected).
wxString SearchButtonCaption(const CommandContext& context);
// The search bar's status text: "Searching: %s" of the engine while searching, else empty.
wxString SearchStatusText(const CommandContext& context);
