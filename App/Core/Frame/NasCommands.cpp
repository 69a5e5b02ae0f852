#include "App/Core/Frame/NasCommands.h"

#include "App/Core/Frame/CommandOutcome.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/HelpPages.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Menus/GuiCommands.h"
#include "App/Core/Session/ReplyTable.h"
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"

namespace {

using Busy = CFrameBusy;

constexpr int kNewNasPort = 8080;

} // namespace

bool RenameEditedNas(CSvrTreeModel& tree, const ReplyInput& in)
{
    const uint32_t result = in.result;
    const CIPCCmd& reply = in.reply;
    // A change the server could not save still holds for now.
    if (!in.hasResult || (result != 0 && result != IPCRESULT_AUTH_FAILED &&
                          result != IPCRESULT_GMILL_DISABLE && !IsNasListNotSaved(reply)))
        return false;
    wxString oldHost, newHost, name;
    uint32_t oldPort = 0, newPort = 0;
    if (!reply.GetParamString(IPCKEY_HOST, oldHost) || !reply.GetParamUInt(IPCKEY_PORT, oldPort) ||
        !reply.GetParamString(IPCKEY_NEW_HOST, newHost) ||
        !reply.GetParamUInt(IPCKEY_NEW_PORT, newPort) ||
        !reply.GetParamString(IPCKEY_SERVER_NAME, name))
        return false;
    tree.RenameServerItem(oldHost, static_cast<int>(oldPort), newHost, static_cast<int>(newPort),
                          name);
    return true;
}

CNasCommands::CNasCommands(const FrameParts& parts, IDialogs& dialogs,
                           INasCommandDialogs& nasDialogs, std::function<wxString()> helpFolder)
    : m_Parts(parts), m_Dialogs(dialogs), m_NasDialogs(nasDialogs),
      m_HelpFolder(std::move(helpFolder))
{
}

std::vector<NasAddress> CNasCommands::Registered() const
{
    std::vector<NasAddress> out;
    CSvrTreeModel& tree = m_Parts.tree;
    for (int i = 0; i < tree.GetCount(); ++i)
        if (const CServer* s = tree.GetAt(i))
            out.push_back({s->m_strHost, s->m_nPort});
    return out;
}

void CNasCommands::AddNas()
{
    auto target = std::make_shared<CServer>();
    target->m_bSecure = 0;
    target->m_nPort = kNewNasPort;
    AskNasToAdd(target);
}

void CNasCommands::AskNasToAdd(const std::shared_ptr<CServer>& target)
{
    if (!m_NasDialogs.RunAddNasWizard(*target, Registered()))
        return;
    auto busy = std::make_shared<Busy>(m_Parts.state);
    const wxString host = target->m_strHost;
    const uint32_t port = static_cast<uint32_t>(target->m_nPort);
    const uint32_t secure = target->m_bSecure ? 1 : 0;
    // A new NAS never carries credentials: the login prompt asks for them after its first
    // failed login.
    m_Parts.session.StartDirect(
        IPCCMD_ADD_SERVER, WaitParent::Frame, nullptr,
        [&](CTrevloIpcClient& ipc) {
            return ipc.AddServer(host, port, secure, wxString(), wxString());
        },
        {},
        [this, target, busy, host](RunOutcome outcome, int waitEnd) {
            // The time limit, not the user, ended the wait: its own message follows.
            const bool timedOut = waitEnd == WAIT_END_ADD_NAS_TIMEOUT;
            // What the connection failed comes back in the wizard, as typed.
            if (!timedOut && TellNotCarriedOut(m_Dialogs, outcome, IDS_MENU_ADD_NAS, host)) {
                AskNasToAdd(target);
                return;
            }
            if (timedOut &&
                m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_INTERNAL_ERROR_RESTART), wxString(),
                                         BoxIcon::Warning, BoxButtons::OkCancel) == kDialogOk)
                Exit();
        },
        true);
}

void CNasCommands::RemoveNas()
{
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server)
        return;
    const ChosenNas chosen = ChooseNas(m_Parts, *server);
    const wxString host = chosen.host;
    const int port = chosen.port;
    // Named as the tree shows it: several NAS may share one host.
    const wxString question =
        wxString::Format(GuiString(IDS_ASK_REMOVE_NAS), DisplayNameOf(*server));
    if (m_Dialogs.ShowMessageBox(nullptr, question, wxString(), BoxIcon::Question,
                                 BoxButtons::OkCancel) != kDialogOk ||
        host.empty())
        return;
    // The NAS asked about, whatever the tree selects by now; gone meanwhile, it is said.
    if (!FindChosenNas(m_Parts, chosen, IDS_MENU_REMOVE_NAS))
        return;
    auto busy = std::make_shared<Busy>(m_Parts.state);
    m_Parts.session.StartDirect(
        IPCCMD_DEL_SERVER, WaitParent::Frame, nullptr,
        [&](CTrevloIpcClient& ipc) { return ipc.DelServer(host, static_cast<uint32_t>(port)); }, {},
        [&dialogs = m_Dialogs, busy, nas = chosen.name](RunOutcome outcome, int) {
            TellNotCarriedOut(dialogs, outcome, IDS_MENU_REMOVE_NAS, nas);
        });
}

void CNasCommands::EditNas()
{
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server)
        return;
    // The dialogs below run message loops in which a server list may replace the copy: keep the
    // address, not the pointer.
    auto edit = std::make_shared<NasEdit>(
        NasEdit{ChooseNas(m_Parts, *server),
                CEditNasController(Registered(), [this](const wxString& text, BoxIcon icon) {
                    m_Dialogs.ShowMessageBox(nullptr, text, wxString(), icon, BoxButtons::Ok);
                })});
    edit->controller.SetAddress(server->m_strHost, server->m_nPort, server->m_bSecure != 0);
    AskNasEdit(edit);
}

void CNasCommands::AskNasEdit(const std::shared_ptr<NasEdit>& edit)
{
    // Until the NAS was changed: a failed change was shown by its reply's message (or the
    // connection's failure told), and the dialog opens again with what was typed.
    while (m_NasDialogs.RunEditNas(edit->controller)) {
        // The NAS asked about, as the tree holds it now: another client may have removed it
        // while the dialog was up, and nothing goes to an address no NAS has any more. Without a
        // connection it is out of reach, not gone: the dialog comes back with what was typed.
        if (!FindChosenNas(m_Parts, edit->chosen, IDS_MENU_EDIT_NAS)) {
            if (m_Parts.session.IsConnected())
                return;
            continue;
        }
        auto busy = std::make_shared<Busy>(m_Parts.state);
        auto finished = std::make_shared<bool>(false);
        ReplyCompletion renamed;
        renamed.data = [tree = &m_Parts.tree, finished](const ReplyInput& in) {
            *finished = RenameEditedNas(*tree, in);
        };
        const wxString& host = edit->chosen.host;
        const int port = edit->chosen.port;
        const CEditNasController& typed = edit->controller;
        m_Parts.session.StartDirect(
            IPCCMD_MODIFY_SERVER, WaitParent::Frame, nullptr,
            [&](CTrevloIpcClient& ipc) {
                return ipc.ModifyServer(host, static_cast<uint32_t>(port), typed.GetHost(),
                                        static_cast<uint32_t>(typed.GetPort()),
                                        typed.IsSecure() ? 1 : 0);
            },
            renamed,
            [this, edit, busy, finished](RunOutcome outcome, int) {
                TellNotCarriedOut(m_Dialogs, outcome, IDS_MENU_EDIT_NAS, edit->chosen.name);
                if (!*finished)
                    AskNasEdit(edit);
            });
        return;
    }
}

void CNasCommands::Rearm(CServer& server)
{
    m_Parts.tree.RearmPrompts(server);
    server.m_nCheckWanted = 1;
}

namespace {
// A refresh the user asked for: told when the connection fails it.
ReplyCompletion AskedRefresh(IDialogs& dialogs, int commandText, const wxString& nas)
{
    ReplyCompletion completion = ReplyCompletion::Asked();
    completion.unanswered = [&dialogs, commandText, nas](RequestEnd end) {
        TellNotCarriedOut(dialogs, RunOutcome(end, IPCRESULT_UNKNOWN), commandText, nas);
    };
    return completion;
}
} // namespace

void CNasCommands::Refresh()
{
    // Without a connection the status bar says so, and the tree has no NAS to refresh.
    if (!m_Parts.session.IsConnected())
        return;
    // The list the refresh brings is told as the program's first one; without a NAS to refresh,
    // the next list the poll brings is.
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server) {
        m_Parts.state.ExpectFirstList();
        return;
    }
    Rearm(*server);
    const wxString host = server->m_strHost;
    const uint32_t port = static_cast<uint32_t>(server->m_nPort);
    m_Parts.session.Send(
        IPCCMD_REFRESH_SERVER,
        [&](CLinkRequestEncoder& requests) { return requests.RefreshServer(host, port); },
        AskedRefresh(m_Dialogs, IDS_MENU_REFRESH, NasNameOf(m_Parts, host, server->m_nPort)));
}

void CNasCommands::RefreshAll()
{
    if (!m_Parts.session.IsConnected())
        return;
    CSvrTreeModel& tree = m_Parts.tree;
    for (int i = 0; i < tree.GetCount(); ++i)
        if (CServer* server = tree.GetAt(i))
            Rearm(*server);
    m_Parts.session.Send(
        IPCCMD_REFRESH_ALL_SERVERS,
        [](CLinkRequestEncoder& requests) { return requests.RefreshAllServers(); },
        ReplyCompletion::Asked());
}

void CNasCommands::HelpContents()
{
    // The frame's own message box, and the browser through the widgets.
    class View final : public IHelpPageView {
    public:
        View(IDialogs& dialogs, INasCommandDialogs& widgets)
            : m_Dialogs(dialogs), m_Widgets(widgets)
        {
        }
        bool OpenInBrowser(const wxString& path, const wxString& failureText) override
        {
            return m_Widgets.OpenHelpFile(path, failureText);
        }
        void ShowHelpWarning(const wxString& text) override
        {
            m_Dialogs.ShowMessageBox(nullptr, text, wxString(), BoxIcon::Warning, BoxButtons::Ok);
        }

    private:
        IDialogs& m_Dialogs;
        INasCommandDialogs& m_Widgets;
    };
    View view(m_Dialogs, m_NasDialogs);
    OpenHelpPage(m_HelpFolder ? m_HelpFolder() : wxString(), HelpPage::Contents, view);
}

void CNasCommands::About() { m_NasDialogs.RunAboutBox(); }

void CNasCommands::Exit()
{
    if (m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_ASK_EXIT), wxString(), BoxIcon::Question,
                                 BoxButtons::OkCancel) == kDialogOk)
        m_NasDialogs.CloseFrame();
}

bool CNasCommands::Run(int id)
{
    using C = CNasCommands;
    static constexpr CommandMethod<C> kMethods[] = {
        {ID_NAS_ADD, &C::AddNas},         {ID_NAS_REMOVE, &C::RemoveNas},
        {ID_NAS_EDIT, &C::EditNas},       {ID_REFRESH, &C::Refresh},
        {ID_REFRESH_ALL, &C::RefreshAll}, {ID_HELP_CONTENTS, &C::HelpContents},
        {ID_APP_ABOUT, &C::About},        {ID_NAS_EXIT, &C::Exit}};
    return RunCommandMethod(*this, GuiHandler::Nas, id, kMethods);
}
