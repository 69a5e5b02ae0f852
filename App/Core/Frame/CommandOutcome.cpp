/*
 * Turns request outcomes into messages that name a NAS the way the user knows it. NasNameOf finds
 * that name from the tree, then from the name the tree forgot when the connection was lost, then
 * falls back to the address. The other functions pass that name on to the dialogs' own telling
 * functions. ChooseNas keeps a server by host, port and name, so that FindChosenNas can look it up
 * again once the user answers.
 */
#include "App/Core/Frame/CommandOutcome.h"

#include "App/Core/Base/GuiStrings.h"

wxString NasNameOf(const FrameParts& parts, const wxString& host, int port)
{
    const CServer* server = parts.tree.FindServer(host, port);
    // A listed server with an empty name falls through to the forgotten name and then to the host.
    if (server && !server->m_strName.empty())
        return server->m_strName;
    // Out of the tree with the lost connection: the name it had there.
    const wxString forgotten = parts.tree.ForgottenName(host, port);
    return !forgotten.empty() ? forgotten : host;
}

bool TellNotCarriedOut(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                       const wxString& host, int port)
{
    return TellNotCarriedOut(parts.dialogs, outcome, commandText, NasNameOf(parts, host, port));
}

uint32_t ToldResult(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                    const wxString& host, int port)
{
    // Most of its callers only read (share folders, accounts, settings pages): a wait the user
    // stopped is not told here, only by the commands that call TellNotCarriedOut themselves.
    if (outcome.End() != RequestEnd::Stopped)
        TellNotCarriedOut(parts, outcome, commandText, host, port);
    // The result code is returned whether or not anything was told.
    return outcome.Result();
}

void TellNothingSent(const FrameParts& parts, int commandText, const wxString& nas, RequestEnd why)
{
    // A stopped wait gets its own message naming the command and the NAS. Any other reason is told
    // as a NotSent outcome with IPCRESULT_UNKNOWN.
    if (why == RequestEnd::Stopped) {
        parts.dialogs.ShowMessageBox(nullptr,
                                     wxString::Format(GuiString(IDS_NOT_DONE_STOPPED_UNSENT),
                                                      CommandNameOf(commandText), nas),
                                     GuiString(IDS_ALERT), BoxIcon::Warning, BoxButtons::Ok);
        return;
    }
    TellNotCarriedOut(parts.dialogs, RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN),
                      commandText, nas);
}

ChosenNas ChooseNas(const FrameParts& parts, const CServer& server)
{
    return {server.m_strHost, server.m_nPort, NasNameOf(parts, server.m_strHost, server.m_nPort)};
}

CServer* FindChosenNas(const FrameParts& parts, const ChosenNas& nas, int commandText)
{
    // Without a connection the tree is not searched at all. TellNasNotListed is given the
    // connection state for that case.
    CServer* server =
        parts.session.IsConnected() ? parts.tree.FindServer(nas.host, nas.port) : nullptr;
    if (!server)
        TellNasNotListed(parts.dialogs, parts.session.IsConnected(), commandText, nas.name);
    return server;
}
