#pragma once
// How a feature of the frame puts its commands under the frame's command router: its command
// class and the widgets that class opens live together for as long as the router keeps their
// handlers, and every row of the command table (GuiCommands.h) that names the feature's handler
// runs through the command class's Run.
#include "App/Core/Menus/GuiCommands.h"
#include "App/Frame/MainFrame.h"

#include <memory>
#include <utility>

// The widgets are made over the frame; the commands get the frame's parts, its dialogs, the
// widgets and what else their constructor takes.
template <class Widgets, class Commands> struct FrameCommandSet {
    template <class... More>
    explicit FrameCommandSet(CMainFrame& frame, More&&... more)
        : widgets(frame), commands(frame.Core(), frame, widgets, std::forward<More>(more)...)
    {
    }
    Widgets widgets;
    Commands commands;
};

// Makes the set and hands the router every row of `handler` to run through it.
template <class Widgets, class Commands, class... More>
void RegisterCommandRows(CMainFrame& frame, GuiHandler handler, More&&... more)
{
    auto set =
        std::make_shared<FrameCommandSet<Widgets, Commands>>(frame, std::forward<More>(more)...);
    frame.Router().SetRowHandlers(handler, [set](int id) { set->commands.Run(id); });
}
