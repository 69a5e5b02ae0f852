#pragma once
// The server program's start and end: one copy per settings folder, the settings store, the debug
// switches, the libraries, then the owner object's message loop until a signal closes it.
#include "platform/SingleInstance.h"

#include <wx/string.h>

// OpenSSL 3 does its own thread locking: these only initialise and release the library, once.
void InitSslThreadLocks();
void CleanupSslThreadLocks();

class CTrevloServerApp {
public:
    // The whole run; returns the process's exit code: 0, also when another copy runs already,
    // or 1 when the program could not start (the reason on standard error).
    int Run(int argc, char** argv);

private:
    bool InitInstance(const wxString& commandLine);
    int ExitInstance();

    trevlo::SingleInstanceLock m_hSemaphore;
    bool m_bLibraries = false;
    int m_nExitCode = 0;
};
