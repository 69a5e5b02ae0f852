#pragma once
// The browser menu program's application object: `TrevloIEMenuExt LINK` starts the server
// program, writes the desktop entry, and either becomes the user's one running copy (which
// asks which NAS to use and adds the link) or hands its link to the copy that runs and ends.
#include "App/Toolkit/InstanceChannel.h"
#include "platform/SingleInstance.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <deque>
#include <string>

class CTrevloIEMenuExtDlg;

class CTrevloIEMenuExtApp final : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // A signal asking the program to end: the open dialogs end, then the window goes.
    void RequestQuit();

private:
    // A later start: hands the links over to the running copy one by one, or becomes the
    // running copy when that one has just ended, with the links not handed over yet left in
    // `links`. True when this process is now the running copy.
    bool HandOver(std::deque<std::string>& links);
    void OnChannelLine(const std::string& line);
    // Nothing was left to do for a while and no box is up: links that came meanwhile are taken,
    // else the program ends.
    void OnIdleOver();
    void EndProgram();

    trevlo::SingleInstanceLock m_Instance;
    CInstanceChannel m_Channel;
    wxTimer m_QuitRetry;
    CTrevloIEMenuExtDlg* m_pDlg = nullptr;
    int m_nExitCode = 0;
    bool m_bDone = false;
};

wxDECLARE_APP(CTrevloIEMenuExtApp);
