#include "BrowserMenu/TrevloIEMenuExtApp.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Session/ServerProgram.h"
#include "App/Toolkit/DisplayBackend.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "BrowserMenu/Core/DesktopEntry.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "BrowserMenu/Core/NotAddedLinks.h"
#include "BrowserMenu/Core/TrevloIEMenuExtCore.h"
#include "BrowserMenu/TrevloIEMenuExtDlg.h"
#include "Common/CommandLine.h"
#include "Common/UserDataFolder.h"

#include <wx/log.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(CTrevloIEMenuExtApp);

namespace {

// The links of the command line, as the bytes they were given (UTF-8 from any browser): the
// toolkit's own conversion follows the locale and could lose what a C locale cannot hold.
std::vector<std::string> g_Links;

const CommandLineSyntax& BrowserMenuSyntax()
{
    static const CommandLineSyntax syntax{
        "TrevloIEMenuExt",
        "Adds links as download tasks on a NAS through Trevlo's server program: each link is "
        "shown in turn in the add-link dialog, which asks which NAS to use.",
        {},
        "LINK",
        "a link that begins with http://, ftp:// or magnet:"};
    return syntax;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the toolkit starts, so that no display is needed.
    ParsedCommandLine line = ParseCommandLine(BrowserMenuSyntax(), argc, argv);
    if (line.bEnd)
        return line.nExitCode;
    g_Links = std::move(line.operands);
    PreferX11Display();
    // The toolkit's own debugging reports are for its developers: a user's run writes none.
    wxLog::SetLogLevel(wxLOG_Info);
    // The links are taken from g_Links; the toolkit gets the program's name alone.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}

namespace {

const char kInstanceName[] = "TrevloIEMenuExt";
// A handed-over link travels as this word and the link in UTF-8.
const std::string kAddWord = "ADD ";
// Every link a first start takes crosses the channel to a running copy too.
static_assert(sizeof("ADD ") - 1 + kMaxLinkBytes < CInstanceChannel::kMaxLine);
constexpr int kQuitRetryMs = 100;
// How long a later start keeps trying to reach the running copy, or to follow it when it ends.
constexpr auto kHandOverTime = std::chrono::seconds(10);

enum TimerId { kQuitTimer = 3 };

// wxWidgets runs it from the main loop, not inside the signal.
void OnQuitSignal(int) { wxGetApp().RequestQuit(); }

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace

bool CTrevloIEMenuExtApp::OnInit()
{
    std::deque<std::string> links(g_Links.begin(), g_Links.end());

    const ServerProgramLaunch launch = LaunchServerProgram();
    if (!launch.bStarted)
        std::fprintf(stderr,
                     "TrevloIEMenuExt: the server program could not be found or started: "
                     "looked for it at \"%s\"\n",
                     launch.strPath.c_str());
    // What makes the program available for links, renewed at every start (it may have moved).
    WriteDesktopEntry(SelfPath());

    if (!m_Instance.Acquire(kInstanceName)) {
        // What a later start refuses itself is said in the user's language too.
        SelectProgramLanguage();
        SetGuiStringProvider(&TranslatedIEMenuExtString);
        if (!HandOver(links)) {
            m_bDone = true;
            return true; // OnRun ends at once
        }
    }

    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &OnQuitSignal);

    m_pDlg = new CTrevloIEMenuExtDlg([this] { OnIdleOver(); });
    SetTopWindow(m_pDlg);
    m_pDlg->ApplyLanguage();
    if (!launch.bStarted)
        m_pDlg->Core().SetServerProgramMissing(wxString::FromUTF8(launch.strPath));

    m_QuitRetry.SetOwner(this, kQuitTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
        if (event.GetId() == kQuitTimer)
            RequestQuit();
    });
    // The channel is only opened while holding the lock, so it never replaces a live one.
    if (m_Channel.Listen(CInstanceChannel::PathBeside(m_Instance, kInstanceName)))
        m_Channel.Watch([this](const std::string& line) { OnChannelLine(line); });

    if (links.empty())
        m_pDlg->Core().WaitIdle();
    // Each in turn, in the order given: the core runs one flow after the other.
    for (const std::string& link : links)
        m_pDlg->Core().AddUrl(wxString::FromUTF8(link));
    return true;
}

bool CTrevloIEMenuExtApp::HandOver(std::deque<std::string>& links)
{
    // Without a link there is nothing to hand over: the running copy keeps serving.
    const std::string channel = CInstanceChannel::PathBeside(m_Instance, kInstanceName);
    while (!links.empty()) {
        // Refused here as a first start refuses it: no link, or longer than a dialog holds.
        wxString link = wxString::FromUTF8(links.front());
        const wxString refused = RefuseLink(link);
        if (!refused.empty()) {
            std::fprintf(stderr, "TrevloIEMenuExt: %s\n", refused.utf8_string().c_str());
            ShowModalMessageBox(nullptr, refused, IEMenuExtString(IDS_IE_APP_NAME), wxOK);
            m_nExitCode = 1;
            links.pop_front();
            continue;
        }
        const std::string line = kAddWord + link.utf8_string();
        bool handed = false;
        const auto until = std::chrono::steady_clock::now() + kHandOverTime;
        while (!handed && std::chrono::steady_clock::now() < until) {
            // Confirmed: a copy that is just ending takes no more links, and then this start
            // follows it as the running copy instead, with the links not handed over yet.
            if (CInstanceChannel::Send(channel, line, true))
                handed = true;
            else if (m_Instance.Acquire(kInstanceName))
                return true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!handed) {
            // The running copy does not take links: neither this one nor those after it are
            // added, and all of them are told in one box, with the file that lists them.
            std::vector<wxString> left;
            for (const std::string& given : links)
                left.push_back(wxString::FromUTF8(given));
            const int seconds = static_cast<int>(kHandOverTime.count());
            for (const wxString& said : NotHandedOverLines(left, seconds))
                std::fprintf(stderr, "TrevloIEMenuExt: %s\n", said.utf8_string().c_str());
            ShowModalMessageBox(nullptr, NotHandedOverText(left, seconds, &PrepareUserDataFolder),
                                IEMenuExtString(IDS_IE_APP_NAME), wxOK);
            links.clear();
            m_nExitCode = 1;
            return false;
        }
        links.pop_front();
    }
    return false;
}

void CTrevloIEMenuExtApp::OnChannelLine(const std::string& line)
{
    if (!m_pDlg || line.compare(0, kAddWord.size(), kAddWord) != 0)
        return;
    // Whatever came is told: what is no link is refused as it would be from the command line.
    m_pDlg->Core().AddUrl(wxString::FromUTF8(line.substr(kAddWord.size())));
}

void CTrevloIEMenuExtApp::OnIdleOver()
{
    if (!m_pDlg || m_pDlg->Core().IsBusy())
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
    m_Channel.Close();
    if (m_pDlg) {
        // A link that was not taken is a failure of this run, told on standard error too.
        for (const wxString& text : m_pDlg->Core().NotTaken()) {
            std::fprintf(stderr, "TrevloIEMenuExt: %s\n", text.utf8_string().c_str());
            m_nExitCode = 1;
        }
        CTrevloIEMenuExtDlg* dlg = m_pDlg;
        m_pDlg = nullptr;
        dlg->Shutdown();
    }
    ExitMainLoop();
}

void CTrevloIEMenuExtApp::RequestQuit()
{
    // No link is taken any more: a later start finds nobody to hand its link to and follows this
    // one once it has gone. The links still waiting and the one being added are not added.
    m_Channel.Close();
    if (m_pDlg)
        m_pDlg->Core().EndFlows();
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
    m_QuitRetry.Stop();
    ReleaseProgramLanguage();
    return wxApp::OnExit();
}
