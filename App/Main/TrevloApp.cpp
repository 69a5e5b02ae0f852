#include "App/Main/TrevloApp.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Base/ProgramVersion.h"
#include "App/Core/Desktop/BrowserMenuEntry.h"
#include "App/Core/Session/ServerProgram.h"
#include "App/Frame/MainFrame.h"
#include "App/Toolkit/DisplayBackend.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/IPCCmd.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TextHelpers.h"
#include "platform/Process.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <random>

wxIMPLEMENT_APP_NO_MAIN(CTrevloApp);

namespace {
bool g_bGdkGlOffByUs = false;
} // namespace

int main(int argc, char** argv)
{
    // Nothing here draws with OpenGL, yet GDK opens the GL stack when it opens the display,
    // which keeps tens of MB of driver libraries resident for the program's whole life. A value
    // the user set stands; ours is taken back once GDK has read it (see OnInit).
    if (!getenv("GDK_GL"))
        g_bGdkGlOffByUs = setenv("GDK_GL", "disable", 1) == 0;
    PreferX11Display();
    // The state reply of a busy NAS is many megabytes and comes every poll. Its buffer is given
    // back once the reply is read instead of being kept for the next, and every block of a
    // megabyte or more is a mapping of its own, which goes back to the system when freed: the
    // allocator would otherwise raise that bound to the size of the first such reply freed and
    // keep the next ones in its heap for good.
    KeepLargeIpcBuffers(false);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // GTK's accessibility layer fails a check of its own each time a notebook loses a page
    // (every tabbed dialog that closes): wx knows that report and drops just that one, once it
    // may filter what GTK writes.
    wxApp::GTKAllowDiagnosticsControl();
    return wxEntry(argc, argv);
}

namespace {

const char kInstanceName[] = "Trevlo";
const char kFrameSection[] = "FrameWndState";
// How long a restarted copy waits for the copy that restarted it to end: that copy is ending by
// itself, but closing its window may wait for a dialog or the server.
constexpr auto kRestartWait = std::chrono::minutes(3);
constexpr size_t kMaxHandOverPath = 2048;

wxString BuildTitle()
{
    return wxString::Format("Morvane Trevlo %s - Utility for Halvex NAS Gathermill",
                            TitleVersionText(ProgramFileVersion()));
}

std::string ChannelPath(const trevlo::SingleInstanceLock& lock)
{
    return CInstanceChannel::PathBeside(lock, kInstanceName);
}

void OnQuitSignal(int) { wxGetApp().RequestQuit(); }

} // namespace

bool IsStartMinimized(const wxString& commandLine)
{
    wxStringTokenizer tokens(commandLine.Lower(), " ", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens()) {
        const wxString token = tokens.GetNextToken();
        if (token.length() == 4 && token.Mid(1) == "min")
            return true;
    }
    return false;
}

bool CTrevloApp::OnInit()
{
    // GDK has read it by now; the programs started from here (the server, a file manager) get
    // the environment the user gave.
    if (g_bGdkGlOffByUs)
        unsetenv("GDK_GL");
    // The command line holds Windows-style switches ("/min"), so wxWidgets' own parser, which
    // would refuse them, is not run.
    wxString commandLine;
    bool restart = false;
    pid_t previous = 0;
    for (int i = 1; i < argc; ++i) {
        const wxString arg = argv[i];
        // The restart switch ("--Restart=<the restarting copy's process id>") is for this start
        // only: it is never handed over or read as a path.
        if (arg.Contains("--Restart")) {
            restart = true;
            long pid = 0;
            if (arg.StartsWith("--Restart=") && arg.Mid(10).ToLong(&pid) && pid > 0)
                previous = static_cast<pid_t>(pid);
            continue;
        }
        if (!commandLine.empty())
            commandLine << ' ';
        commandLine << arg;
    }

    LaunchServerProgram();

    trevlo::AppRegistry().Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "Trevlo");

    bool first = m_Instance.Acquire(kInstanceName);
    if (!first && restart) {
        // The copy that restarted us holds the lock until it has ended; it is not the instance
        // to hand over to.
        using Restart = trevlo::SingleInstanceLock::Restart;
        switch (m_Instance.AcquireAfter(kInstanceName, previous, kRestartWait)) {
        case Restart::Acquired: first = true; break;
        case Restart::HeldByAnother: break;
        case Restart::PreviousStillRunning:
            std::fprintf(stderr, "Trevlo: the copy to restart did not end; not started.\n");
            m_bSecondInstance = true;
            return true;
        }
    }
    if (!first) {
        m_bSecondInstance = true;
        HandOver(commandLine);
        return true; // OnRun ends at once with 0
    }

    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &OnQuitSignal);

    // The texts of this run come in the chosen language.
    SelectProgramLanguage();
    // The desktop offers the browser program under a name in that language too; an entry the
    // browser program has not written yet is not made here.
    RenameBrowserMenuEntry(GuiString(IDS_BROWSER_MENU_NAME).utf8_string());

    m_pFrame = new CMainFrame(BuildTitle(), trevlo::AppRegistry(),
                              IsStartMinimized(commandLine) ? wxString() : commandLine);
    SetTopWindow(m_pFrame);
    m_pFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_pFrame) {
            m_pFrame = nullptr;
            m_Channel.StopWatching();
        }
        event.Skip();
    });

    // The channel is only opened while holding the lock, so it never replaces a live one.
    if (m_Channel.Listen(ChannelPath(m_Instance)))
        m_Channel.Watch([this](const std::string& line) { OnInstanceLine(line); });

    if (IsStartMinimized(commandLine)) {
        // Hidden only where a tray icon can bring it back; elsewhere it starts iconified.
        if (m_pFrame->HasTrayIcon()) {
            m_pFrame->ShowMainFrame(false);
        } else {
            m_pFrame->ShowMainFrame(false);
            m_pFrame->Iconize(true);
            m_pFrame->Show(true);
        }
    } else {
        m_pFrame->ShowMainFrame(true);
    }
    return true;
}

int CTrevloApp::OnRun()
{
    if (m_bSecondInstance)
        return 0;
    return wxApp::OnRun();
}

int CTrevloApp::OnExit()
{
    m_Channel.StopWatching();
    ReleaseProgramLanguage();
    return wxApp::OnExit();
}

void CTrevloApp::RequestQuit()
{
    if (m_pFrame)
        m_pFrame->RequestQuit();
    else
        ExitMainLoop();
}

void CTrevloApp::HandOver(const wxString& commandLine)
{
    const std::string channel = ChannelPath(m_Instance);
    if (commandLine.empty()) {
        CInstanceChannel::Send(channel, "RAISE");
        return;
    }
    if (commandLine.Left(4).Lower() == "/min")
        return;

    wxFileName name(commandLine);
    name.MakeAbsolute();
    const wxString path = name.GetFullPath().Left(kMaxHandOverPath);
    if (IsTorrentFile(path) != 1) {
        ShowModalMessageBox(nullptr, wxString::Format("%s is not found.", path), "Trevlo",
                            wxOK | wxICON_WARNING);
        return;
    }
    // The path waits under a free number of the frame's section; the number goes over the
    // channel, so only a short, checked line crosses it.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> numbers(0, 0x7fff);
    CMorvaneRegistry& settings = trevlo::AppRegistry();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int n = numbers(random);
        const wxString value = wxString::Format("%d", n);
        if (!settings.GetString(kFrameSection, value, wxString()).empty())
            continue;
        if (!settings.WriteString(kFrameSection, value, path))
            return;
        if (!CInstanceChannel::Send(channel, "OPEN " + std::to_string(n)))
            trevlo::DeleteFrameWndStateValue(value);
        return;
    }
}

void CTrevloApp::OnInstanceLine(const std::string& line)
{
    if (!m_pFrame)
        return;
    if (line == "RAISE") {
        m_pFrame->RestoreFromTray();
        return;
    }
    const std::string open = "OPEN ";
    if (line.compare(0, open.size(), open) == 0) {
        const std::string number = line.substr(open.size());
        if (number.empty() || number.size() > 5 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return;
        m_pFrame->OnOpenTorrent(static_cast<uint32_t>(std::stoul(number)));
    }
}
