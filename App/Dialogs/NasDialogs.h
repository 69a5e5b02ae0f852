#pragma once
// The NAS dialogs on wxGTK: the add-NAS wizard (dialogs 262 and 264 as the two pages of one
// wxWizard), the edit-NAS dialog (1160), and the delete-task dialog (1150).
// Their logic is in App/Core/Dialogs/NasDialogs.h; these only move values between it and the
// controls.
#include "App/Core/Dialogs/NasDialogs.h"

#include <memory>
#include <vector>

class CServer;
class wxWindow;

// Where the wizard's search looks: the network and the port (the machine's interfaces and 8097
// unless a caller says otherwise).
struct NasSearchSetup {
    std::shared_ptr<IDiscoveryNetwork> network;
    uint16_t nPort = DISCOVERY_PORT;
};

// Runs the wizard over `target`; true when it ended with "Finish" (the target holds the new
// address).
bool RunAddNasWizard(wxWindow* parent, CServer& target, const std::vector<NasAddress>& registered,
                     const NasSearchSetup& search);

// Runs the edit dialog once with the controller's pending values; true on an accepted OK.
bool RunEditNasDlg(wxWindow* parent, CEditNasController& controller);

// Dialog 1150 "Delete Download Task", asking about the selected tasks or (`allCompleted`) every
// completed one: true on OK, with `removeFiles` 1 when the tasks' files go too.
bool RunCancelJobDlg(wxWindow* parent, int& removeFiles, bool allCompleted);

// A message box over a dialog of these (the application's name as its title).
void ShowNasMessage(wxWindow* parent, const wxString& text, BoxIcon icon);
