#pragma once
// Registers the frame's RSS feed commands (add, manager, update, edit, delete, download items)
// with the frame's command router.
class CMainFrame;

void RegisterRssCommands(CMainFrame& frame);
