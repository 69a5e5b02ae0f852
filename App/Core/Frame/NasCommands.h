#pragma once
// The frame's commands for NAS devices and for the program itself: add a NAS through the
// wizard, remove it, edit its address, refresh one or all, the help file, the About box and
// exit. Each is a method without arguments, called on the GUI thread by the frame's command
// handler; the dialogs come through INasCommandDialogs, the requests go out through the session's
// direct runs, each with what its reply does.
#include "App/Core/Dialogs/NasDialogs.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class CServer;
class CSvrTreeModel;
class IDialogs;
struct ReplyInput;

// A ModifyServer reply that says the NAS now has its new address (or keeps it while the server
// could not save it): its tree item takes the new address and name. True when it did.
bool RenameEditedNas(CSvrTreeModel& tree, const ReplyInput& in);

// The widget side of the commands.
class INasCommandDialogs {
public:
    virtual ~INasCommandDialogs() = default;
    // The add-NAS wizard over `target` (port 8080, HTTP, empty host); true when it ended with
    // "Finish", the target then holding the address.
    virtual bool RunAddNasWizard(CServer& target, const std::vector<NasAddress>& registered) = 0;
    // The edit-NAS dialog once; true when it ended with OK (the controller holds the new
    // address).
    virtual bool RunEditNas(CEditNasController& controller) = 0;
    // Opens a local HTML file in the desktop's browser; false when no browser could start. A
    // browser that cannot open it after all has `failureText` shown as a warning.
    virtual bool OpenHelpFile(const wxString& path, const wxString& failureText) = 0;
    virtual void RunAboutBox() = 0;
    // Closes the frame, which ends the program (a posted close).
    virtual void CloseFrame() = 0;
};

class CNasCommands {
public:
    // `helpFolder`: the folder of the help pages (GetHelpFolder, HelpPages.h).
    CNasCommands(const FrameParts& parts, IDialogs& dialogs, INasCommandDialogs& nasDialogs,
                 std::function<wxString()> helpFolder);

    void AddNas();       // 32771
    void RemoveNas();    // 32772
    void EditNas();      // 32773
    void Refresh();      // 32787
    void RefreshAll();   // 32786
    void HelpContents(); // 57669
    void About();        // 32791
    void Exit();         // 32789, 32808

    // Runs a command whose row (GuiCommands.h) names these commands its handler, by either of
    // its ids; false for any other id.
    bool Run(int id);

private:
    // The add-NAS wizard, again with what was typed after a command that sent nothing.
    void AskNasToAdd(const std::shared_ptr<CServer>& target);
    // The NAS the edit dialog was opened on and what was typed into it.
    struct NasEdit {
        ChosenNas chosen;
        CEditNasController controller;
    };
    // The edit dialog, again after a change that did not hold.
    void AskNasEdit(const std::shared_ptr<NasEdit>& edit);
    std::vector<NasAddress> Registered() const;
    void Rearm(CServer& server);

    const FrameParts m_Parts;
    IDialogs& m_Dialogs;
    INasCommandDialogs& m_NasDialogs;
    std::function<wxString()> m_HelpFolder;
};
