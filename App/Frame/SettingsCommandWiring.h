#pragma once
// Registers the frame's settings command (Set Config, its tool bar button) with the frame's
// command router: the dialog of the selected NAS's generation.
class CMainFrame;

void RegisterSettingsCommands(CMainFrame& frame);
