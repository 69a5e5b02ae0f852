#include "BrowserMenu/TrevloIEMenuExtApp.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Session/ServerProgram.h"
#include "App/Toolkit/DisplayBackend.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "BrowserMenu/Core/DesktopEntry.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "BrowserMenu/TrevloIEMenuExtDlg.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

wxIMPLEMENT_APP_NO_MAIN(CTrevloIEMenuExtApp);

int main(int argc, char** argv)
{
    PreferX11Display();
    return wxEntry(argc, argv);
}

namespace {

const char kInstanceName[] = "TrevloIEMenuExt";
// A handed-over link travels as this word and the link in UTF-8.
const std::string kAddWord = "ADD ";
// With nothing left to do, the running copy waits this long for another link before it ends.
constexpr int kIdleExitMs = 3000;
constexpr int kQuitRetryMs = 100;
// How long a later start keeps trying to reach the running copy, or to follow it when it ends.
constexpr auto kHandOverTime = std::chrono::seconds(10);

enum TimerId { kIdleTimerId = 2, kQuitTimer = 3 };

// wxWidgets runs it from the main loop, not inside the signal.
void OnQuitSignal(int) { wxGetApp().RequestQuit(); }

// The first argument as the bytes it was given (UTF-8 from any browser): the toolkit's own
// conversion follows the locale and could lose what a C locale cannot hold.
std::string FirstArgument()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string program, argument;
    if (std::getline(in, program, '\0') && std::getline(in, argument, '\0'))
        return argument;
    return std::string();
}

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace

bool CTrevloIEMenuExtApp::OnInit()
{
    // Only the link counts: a browser's further arguments are ignored.
    std::string link = FirstArgument();
    if (wxString::FromUTF8(link).empty())
        link = argc > 1 ? std::string(argv[1].utf8_str()) : std::string();

    LaunchServerProgram();
    // What makes the program available for links, renewed at every start (it may have moved).
    WriteDesktopEntry(SelfPath());

    if (!m_Instance.Acquire(kInstanceName) && !HandOver(link)) {
        m_bDone = true;
        return true; // OnRun ends at once
    }

    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &OnQuitSignal);

    m_pDlg = new CTrevloIEMenuExtDlg([this] {
        // Nothing left to do: another link may still come for a moment.
        m_IdleTimer.StartOnce(kIdleExitMs);
    });
    SetTopWindow(m_pDlg);
    m_pDlg->ApplyLanguage();

    m_IdleTimer.SetOwner(this, kIdleTimerId);
    m_QuitRetry.SetOwner(this, kQuitTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
        switch (event.GetId()) {
        case kIdleTimerId: OnIdleTimer(); break;
        case kQuitTimer: RequestQuit(); break;
        default: break;
        }
    });
    // The channel is only opened while holding the lock, so it never replaces a live one.
    if (m_Channel.Listen(CInstanceChannel::PathBeside(m_Instance, kInstanceName)))
        m_Channel.Watch([this](const std::string& line) { OnChannelLine(line); });

    if (link.empty())
        m_IdleTimer.StartOnce(kIdleExitMs);
    else
        m_pDlg->Core().AddUrl(wxString::FromUTF8(link));
    return true;
}

bool CTrevloIEMenuExtApp::HandOver(const std::string& link)
{
    // Without a link there is nothing to hand over: the running copy keeps serving.
    if (link.empty())
        return false;
    const std::string line = kAddWord + link;
    if (line.size() >= CInstanceChannel::kMaxLine || line.find('\n') != std::string::npos) {
        // No link breaks across lines or runs that long; it cannot be one.
        fprintf(stderr, "TrevloIEMenuExt: the link cannot be handed to the running copy\n");
        m_nExitCode = 1;
        return false;
    }
    const std::string channel = CInstanceChannel::PathBeside(m_Instance, kInstanceName);
    const auto until = std::chrono::steady_clock::now() + kHandOverTime;
    while (std::chrono::steady_clock::now() < until) {
        // Confirmed: a copy that is just ending takes no more links, and then this start
        // follows it as the running copy instead.
        if (CInstanceChannel::Send(channel, line, true))
            return false;
        if (m_Instance.Acquire(kInstanceName))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_nExitCode = 1;
    return false;
}

void CTrevloIEMenuExtApp::OnChannelLine(const std::string& line)
{
    if (!m_pDlg || line.compare(0, kAddWord.size(), kAddWord) != 0)
        return;
    const wxString link = wxString::FromUTF8(line.substr(kAddWord.size()));
    if (link.empty())
        return;
    m_IdleTimer.Stop();
    m_pDlg->Core().AddUrl(link);
}

void CTrevloIEMenuExtApp::OnIdleTimer()
{
    if (!m_pDlg || m_pDlg->Core().IsBusy() || AnyModalRunning())
        return;
    // Links that came meanwhile are still taken; after the channel closes, a later start finds
    // nobody and runs on its own once this process has gone.
    m_Channel.Poll([this](const std::string& line) { OnChannelLine(line); });
    if (m_pDlg->Core().IsBusy())
        return;
    EndProgram();
}

void CTrevloIEMenuExtApp::EndProgram()
{
    m_IdleTimer.Stop();
    m_Channel.Close();
    if (m_pDlg) {
        CTrevloIEMenuExtDlg* dlg = m_pDlg;
        m_pDlg = nullptr;
        dlg->Shutdown();
    }
    ExitMainLoop();
}

void CTrevloIEMenuExtApp::RequestQuit()
{
    SetClosingModalDialogs(true);
    if (EndModalDialogs()) {
        // Asked again once the toolkit has left that dialog's loop.
        m_QuitRetry.StartOnce(kQuitRetryMs);
        return;
    }
    EndProgram();
}

int CTrevloIEMenuExtApp::OnRun()
{
    if (m_bDone)
        return m_nExitCode;
    wxApp::OnRun();
    return m_nExitCode;
}

int CTrevloIEMenuExtApp::OnExit()
{
    m_Channel.StopWatching();
    m_IdleTimer.Stop();
    m_QuitRetry.Stop();
    if (!m_bDone)
        ReleaseProgramLanguage();
    return wxApp::OnExit();
}
