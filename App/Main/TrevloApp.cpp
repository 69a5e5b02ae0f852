#include "App/Main/TrevloApp.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Base/ProgramVersion.h"
#include "App/Core/Desktop/BrowserMenuEntry.h"
#include "App/Frame/MainFrame.h"
#include "App/Toolkit/DisplayBackend.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/CommandLine.h"
#include "Common/IPCCmd.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TextHelpers.h"
#include "platform/Process.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <random>
#include <strings.h>

wxIMPLEMENT_APP_NO_MAIN(CTrevloApp);

namespace {

bool g_bGdkGlOffByUs = false;
ParsedCommandLine g_CommandLine;
// The command line begins with "/min" (in any case): a second start so made does nothing,
// whatever follows ("/minimal" is no file to hand over, nor a reason to raise the window).
bool g_bBeginsWithMin = false;

// "--Restart=<the restarting copy's process id>": what a copy that restarts the program passes.
bool IsRestartSwitch(const std::string& argument)
{
    return argument == "--Restart" || argument.rfind("--Restart=", 0) == 0;
}

const CommandLineSyntax& GuiSyntax()
{
    static const CommandLineSyntax syntax{
        "Trevlo",
        "Trevlo, the remote control of the download service of Halvex NAS devices. A second start "
        "hands its torrent files to the running copy, or brings its window to the front.",
        {{"/min", "start hidden (in the tray, or iconified where there is none)",
          IsMinimizedSwitch},
         {"--Restart", "", IsRestartSwitch}},
        "FILE",
        "a torrent file to add, each in turn"};
    return syntax;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the toolkit opens a display, so that none is needed.
    g_CommandLine = ParseCommandLine(GuiSyntax(), argc, argv);
    g_bBeginsWithMin = argc > 1 && strncasecmp(argv[1], "/min", 4) == 0;
    if (g_CommandLine.bEnd)
        return g_CommandLine.nExitCode;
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
    // The toolkit's own debugging reports (a focus it lost without having it, a notification
    // no service showed) are for its developers: a user's run writes none of them.
    wxLog::SetLogLevel(wxLOG_Info);
    // The arguments are read from g_CommandLine; the toolkit gets the program's name alone.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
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
    return wxString::Format(_("Morvane Trevlo %s - Utility for Halvex NAS Gathermill"),
                            TitleVersionText(ProgramFileVersion()));
}

std::string ChannelPath(const trevlo::SingleInstanceLock& lock)
{
    return CInstanceChannel::PathBeside(lock, kInstanceName);
}

void OnQuitSignal(int) { wxGetApp().RequestQuit(); }

} // namespace

bool IsMinimizedSwitch(const std::string& argument)
{
    return argument.size() == 4 && wxString(argument.substr(1)).Lower() == "min";
}

bool CTrevloApp::OnInit()
{
    // GDK has read it by now; the programs started from here (the server, a file manager) get
    // the environment the user gave.
    if (g_bGdkGlOffByUs)
        unsetenv("GDK_GL");
    bool restart = false;
    bool minimized = false;
    pid_t previous = 0;
    for (const std::string& option : g_CommandLine.switches) {
        // The restart switch is for this start only: it is never handed over.
        if (IsRestartSwitch(option)) {
            restart = true;
            long pid = 0;
            if (option.size() > 10 && wxString(option.substr(10)).ToLong(&pid) && pid > 0)
                previous = static_cast<pid_t>(pid);
        } else {
            minimized = true;
        }
    }
    std::vector<wxString> paths;
    for (const std::string& operand : g_CommandLine.operands)
        paths.emplace_back(operand);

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
        HandOver(paths, minimized);
        return true; // OnRun ends at once with 0
    }

    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &OnQuitSignal);

    // The texts of this run come in the chosen language.
    SelectProgramLanguage();
    // The desktop offers the browser program under a name in that language too; an entry the
    // browser program has not written yet is not made here.
    RenameBrowserMenuEntry(GuiString(IDS_BROWSER_MENU_NAME).utf8_string());

    m_pFrame = new CMainFrame(BuildTitle(), trevlo::AppRegistry(), paths);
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

    if (minimized) {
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

void CTrevloApp::HandOver(const std::vector<wxString>& paths, bool minimized)
{
    if (g_bBeginsWithMin)
        return;
    const std::string channel = ChannelPath(m_Instance);
    if (paths.empty()) {
        if (!minimized)
            CInstanceChannel::Send(channel, "RAISE");
        return;
    }
    for (const wxString& path : paths)
        HandOverTorrent(channel, path);
}

void CTrevloApp::HandOverTorrent(const std::string& channel, const wxString& given)
{
    wxFileName name(given);
    name.MakeAbsolute();
    const wxString path = name.GetFullPath().Left(kMaxHandOverPath);
    if (IsTorrentFile(path) != 1) {
        ShowModalMessageBox(nullptr, wxString::Format(_("%s is not found."), path), "Trevlo",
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
