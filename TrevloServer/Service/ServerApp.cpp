#include "TrevloServer/Service/ServerApp.h"

#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Service/DebugLog.h"
#include "TrevloServer/Service/IpcHandlers.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/MessageLoop.h"
#include "platform/SettingsFile.h"
#include "platform/Socket.h"

#include <openssl/ssl.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/socket.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace {

std::atomic<bool> g_sslReady{false};

// Under the leak checker the program still tears down what it holds before it ends, so that
// anything a part of it fails to free shows there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTeardownAtEnd = true;
#else
constexpr bool kTeardownAtEnd = false;
#endif

// The signals that close the program, as closing its window would.
sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Waits for a closing signal on a thread of its own; every other thread has them blocked.
class SignalWatcher {
public:
    explicit SignalWatcher(CTrevloServerDlg& dlg)
        : m_thread([this, &dlg] {
              sigset_t set = CloseSignals();
              timespec slice{0, 200 * 1000 * 1000};
              while (!m_stop) {
                  if (sigtimedwait(&set, nullptr, &slice) > 0) {
                      dlg.RequestClose();
                      return;
                  }
              }
          })
    {
    }
    ~SignalWatcher()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

void InitSslThreadLocks()
{
    if (!g_sslReady.exchange(true))
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

void CleanupSslThreadLocks()
{
    // OpenSSL 3 releases its global state at process exit by itself.
    g_sslReady = false;
}

int CTrevloServerApp::Run(int argc, char** argv)
{
    wxString commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += wxString::FromUTF8(argv[i]);
    }
    if (InitInstance(commandLine)) {
        trevlo::MessageLoop loop;
        CTrevloServerDlg dlg(loop, trevlo::AppRegistry());
        SignalWatcher watcher(dlg);
        dlg.SetCommandRunner(&DispatchIpcCommand);
        dlg.OnInitDialog();
        dlg.RunModal();
        if (dlg.WorkerLeftRunning() || !kTeardownAtEnd) {
            // The list is saved and every connection closed: all that is left is to give the
            // memory back, and the system does that with the process at once. Freeing the
            // nodes' lists and records piece by piece (hundreds of megabytes at ten NAS at
            // their caps) held the end a quarter of a second and more on a loaded machine; and
            // a worker that had not ended within the wait may still reach them.
            std::fflush(nullptr);
            std::_Exit(m_nExitCode);
        }
    }
    return ExitInstance();
}

bool CTrevloServerApp::InitInstance(const wxString& commandLine)
{
    // Blocked before any thread starts, so every thread inherits it and only the watcher
    // takes these signals.
    sigset_t set = CloseSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    trevlo::IgnoreSigpipe();

    // One copy per settings folder, whatever runtime folder each was given: two copies on the
    // same settings would each record their own port there, and a client would find the one
    // that wrote last, even after it ended.
    std::string why;
    switch (m_hSemaphore.AcquireIn(trevlo::SettingsFile::ConfigFolder(), "TrevloServer", &why)) {
    case trevlo::SingleInstanceLock::Take::Acquired: break;
    case trevlo::SingleInstanceLock::Take::HeldByAnother: return false; // end silently
    case trevlo::SingleInstanceLock::Take::Unusable:
        std::fprintf(stderr, "TrevloServer: cannot start: %s\n", why.c_str());
        m_nExitCode = 1;
        return false;
    }

    trevlo::AppRegistry().Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    DebugMode = ParseDebugSwitches(commandLine);

    if (!m_bLibraries) {
        if (!wxInitialize())
            return false;
        wxSocketBase::Initialize();
        m_bLibraries = true;
        InitSslThreadLocks();
    }
    return true;
}

int CTrevloServerApp::ExitInstance()
{
    if (m_bLibraries) {
        CleanupSslThreadLocks();
        wxSocketBase::Shutdown();
        wxUninitialize();
        m_bLibraries = false;
    }
    m_hSemaphore.Release();
    return m_nExitCode;
}
