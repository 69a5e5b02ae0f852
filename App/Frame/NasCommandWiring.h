#pragma once
// Registers the frame's NAS and program commands (add, remove, edit, refresh, refresh all, help
// contents, about, exit) with the frame's command router.
class CMainFrame;

void RegisterNasCommands(CMainFrame& frame);
