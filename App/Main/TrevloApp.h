#pragma once
// The GUI program's application object: start-up (the server program, one instance per user,
// the settings, the main frame) and the hand-over from a second start.
#include "App/Toolkit/InstanceChannel.h"
#include "platform/SingleInstance.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <string>
#include <vector>

class CMainFrame;

// True when an argument asks for a hidden start: 4 characters long with "min" from its second
// character on, in any case ("/min", "-MIN"; not "/minimal").
bool IsMinimizedSwitch(const std::string& argument);

class CTrevloApp final : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // A signal asking the program to end: closes the main frame as the user would.
    void RequestQuit();

private:
    // A second start: hands each torrent file to the running instance, in turn; without one it
    // brings the running instance to the front, unless asked to start hidden.
    void HandOver(const std::vector<wxString>& paths, bool minimized);
    void HandOverTorrent(const std::string& channel, const wxString& path);
    void OnInstanceLine(const std::string& line);

    trevlo::SingleInstanceLock m_Instance;
    CInstanceChannel m_Channel;
    CMainFrame* m_pFrame = nullptr;
    bool m_bSecondInstance = false;
};

wxDECLARE_APP(CTrevloApp);
