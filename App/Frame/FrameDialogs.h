#pragma once
// The main frame's own small modal dialogs: the login password dialog, the no-NAS prompt and the
// "Add Download Task" chooser.
#include "App/Core/Base/FrameInterfaces.h"

class CMorvaneRegistry;
class CServer;
class wxWindow;

// Dialog 1046 "Login Password" for `server`; true on OK with the entry filled in.
bool RunConfirmPasswdDlg(wxWindow* owner, const CServer& server, PasswordEntry& entry);

// Dialog 387 "No NAS Found!"; a ticked "Do not show this message again." writes
// "NoServerPrompt" = 0 first. True on OK.
bool RunNoServerDlg(wxWindow* owner, CMorvaneRegistry& settings);

// The chooser (dialog 1054): true on "Next" with the chosen radio's id (NEWJOB_LINK for links,
// NEWJOB_BT for torrents).
bool RunNewJobDlg(wxWindow* parent, int& choice);
