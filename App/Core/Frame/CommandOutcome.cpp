#include "App/Core/Frame/CommandOutcome.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"

wxString NasNameOf(const FrameParts& parts, const wxString& host, int port)
{
    const CServer* server = parts.tree.FindServer(host, port);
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
    return outcome.Result();
}

uint32_t WriteResult(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                     const wxString& host, int port)
{
    if (outcome.Answered())
        return outcome.Result();
    TellNotCarriedOut(parts, outcome, commandText, host, port);
    return kRequestNotCarriedOut;
}

void TellNothingSent(const FrameParts& parts, int commandText, const wxString& nas, RequestEnd why)
{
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
    CServer* server =
        parts.session.IsConnected() ? parts.tree.FindServer(nas.host, nas.port) : nullptr;
    if (!server)
        TellNasNotListed(parts.dialogs, parts.session.IsConnected(), commandText, nas.name);
    return server;
}

std::optional<std::vector<wxString>> TellLinksNotAdded(const FrameParts& parts,
                                                       const std::vector<wxString>& links,
                                                       const std::vector<RunOutcome>& ends,
                                                       const wxString& nas)
{
    // A wait the user stopped ends the add as a lost connection does: what went may have been
    // added, what did not comes back.
    bool failed = false, anyWent = false, stopped = false;
    for (const RunOutcome& end : ends) {
        stopped = stopped || end.End() == RequestEnd::Stopped;
        failed = failed || end.ConnectionFailed() || end.End() == RequestEnd::Stopped;
        anyWent = anyWent || end.End() != RequestEnd::NotSent;
    }
    if (!failed)
        return std::nullopt;
    std::vector<wxString> notSent;
    long long added = 0;
    wxString inFlight;
    for (size_t i = 0; i < links.size(); ++i) {
        // A link the run never reached counts as not sent.
        const RunOutcome end = i < ends.size() ? ends[i] : RunOutcome(RequestEnd::NotSent, 0);
        if (end.Succeeded())
            ++added;
        else if (end.End() == RequestEnd::NotSent)
            notSent.push_back(links[i]);
        else if ((end.End() == RequestEnd::Lost || end.End() == RequestEnd::Stopped) &&
                 inFlight.empty())
            inFlight = links[i];
    }
    if (links.size() <= 1 || !anyWent) {
        if (stopped && !anyWent)
            TellNothingSent(parts, IDS_MENU_ADD, nas, RequestEnd::Stopped);
        else
            TellNotCarriedOut(parts.dialogs,
                              RunOutcome(!anyWent  ? RequestEnd::NotSent
                                         : stopped ? RequestEnd::Stopped
                                                   : RequestEnd::Lost,
                                         IPCRESULT_UNKNOWN),
                              IDS_MENU_ADD, nas);
        return notSent;
    }
    wxString text = wxString::Format(
        GuiString(stopped ? IDS_LINKS_ADDED_BEFORE_STOPPED : IDS_LINKS_ADDED_BEFORE_LOST), nas,
        added, static_cast<long long>(links.size()));
    if (!inFlight.empty())
        text << "\n\n"
             << wxString::Format(GuiString(IDS_LINK_MAY_BE_ADDED), ShownLinkText(inFlight));
    if (!notSent.empty())
        text << "\n\n"
             << wxString::Format(GuiString(IDS_LINKS_COME_BACK),
                                 static_cast<long long>(notSent.size()));
    parts.dialogs.ShowMessageBox(nullptr, text, GuiString(IDS_ALERT), BoxIcon::Warning,
                                 BoxButtons::Ok);
    return notSent;
}

std::optional<std::vector<wxString>> TellLinksNotAdded(const FrameParts& parts,
                                                       const std::vector<wxString>& links,
                                                       const CQueueRun& run, const wxString& nas)
{
    std::vector<RunOutcome> ends;
    // A link a stopped run dropped before its turn was never sent.
    for (size_t i = 0; i < links.size() && i < run.GetCount(); ++i)
        ends.push_back(run.SlotAt(i).state == SlotState::Dropped
                           ? RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN)
                           : RunOutcome::Of(run.SlotAt(i)));
    // The requests after the links (a refresh) count too: the connection may have failed only
    // them, and then every link was answered.
    bool failed = false;
    for (size_t i = links.size(); i < run.GetCount(); ++i)
        failed = failed || RunOutcome::Of(run.SlotAt(i)).ConnectionFailed();
    if (failed && ends.size() == links.size()) {
        bool linksFailed = false;
        for (const RunOutcome& end : ends)
            linksFailed = linksFailed || !end.Answered();
        if (!linksFailed)
            return std::vector<wxString>{};
    }
    return TellLinksNotAdded(parts, links, ends, nas);
}
