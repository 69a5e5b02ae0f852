#pragma once
// The small dialogs of the frame's commands: the About box (dialog 100).
class wxWindow;

void RunAboutDlg(wxWindow* parent);
