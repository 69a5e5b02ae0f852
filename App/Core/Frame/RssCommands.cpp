/*
 * Carries out the frame's RSS feed commands against the NAS selected in the tree, and only when
 * that NAS is of a modern generation. The dialogs and the question box keep the chosen NAS and
 * feed as plain text. After they close, the NAS and the feed are looked up again, because the tree
 * may have changed while they were open. Requests are queued on a shared CCommand, usually with a
 * refresh of the NAS after them. When nothing went out, the add and edit dialogs reopen with what
 * was typed. ApplyFilters is static: it turns the manager's changed filter rows into requests and
 * sorts each request's fate into failed or may-have-been-taken. It can also queue a reload of the
 * filters.
 */
#include "App/Core/Frame/RssCommands.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Menus/GuiCommands.h"
#include "Common/Server.h"

CServer* CRssCommands::SelectedNewServer()
{
    // Returns null when nothing is selected or the selected NAS is not of a modern generation, so
    // every caller can bail out on null alone.
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server || (!server->Generation().IsModern()))
        return nullptr;
    return server;
}

tagRSSUser_Title* CRssCommands::SelectedFeed(CServer& server)
{
    // Feeds are matched by label text only, and the first feed with that label wins. If the tree
    // has no feed selected, there is nothing to match.
    wxString name;
    if (!m_Parts.tree.GetSelectedFeedName(name))
        return nullptr;
    CTaskInfoArray& tasks = server.m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        if (feed && GetRecordText(feed->User_Title) == name)
            return feed;
    }
    return nullptr;
}

std::optional<CRssCommands::ChosenFeed> CRssCommands::ChooseFeed()
{
    CServer* server = SelectedNewServer();
    // With no modern NAS selected the feed lookup is skipped, so `*server` below is only reached
    // when both pointers are set.
    const tagRSSUser_Title* feed = server ? SelectedFeed(*server) : nullptr;
    if (!feed)
        return std::nullopt;
    // The label and URL are copied as text, so no pointer into the task array outlives a dialog or
    // question box.
    return ChosenFeed{ChooseNas(m_Parts, *server), GetRecordText(feed->User_Title),
                      GetRecordText(feed->URL)};
}

const tagRSSUser_Title* CRssCommands::FindChosenFeed(const ChosenFeed& chosen, int commandText,
                                                     CServer*& server)
{
    // `server` is set even when the feed is then missing. A caller can tell "NAS gone" (null
    // server) from "feed gone on a NAS still shown" (server set, null result).
    server = FindChosenNas(m_Parts, chosen.nas, commandText);
    if (!server)
        return nullptr;
    const CTaskInfoArray& tasks = server->m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        // Both label and URL must match, so a feed renamed or pointed elsewhere in the meantime
        // counts as gone.
        if (feed && GetRecordText(feed->User_Title) == chosen.label &&
            GetRecordText(feed->URL) == chosen.url)
            return feed;
    }
    // Reached only when the NAS was found but none of its feeds matched. The NAS-gone case is left
    // to FindChosenNas.
    TellChoiceGone(m_Dialogs, chosen.label, chosen.nas.name, commandText);
    return nullptr;
}

void CRssCommands::StartQueued(const CServer& server, std::vector<SendCmd_Info> requests,
                               bool refresh, int commandText, std::function<void(bool)> then)
{
    auto command = std::make_shared<CCommand>(m_Parts, commandText, server);
    const wxString host = server.m_strHost;
    const int port = server.m_nPort;
    for (SendCmd_Info& info : requests) {
        // The task name is copied before `info` is moved into the command, which then names the
        // request by it.
        const wxString what = info.strTaskName;
        command->Add(std::move(info), what);
    }
    if (refresh)
        command->AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port));
    // The busy guard is captured by the end callback, so the frame stays busy at least until the
    // command has ended.
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    command->Start([busy, then = std::move(then)](CCommand& ended) {
        // Only what never went comes back: what went may have been carried out.
        ended.End();
        if (then)
            then(ended.NotSent().empty());
    });
}

void CRssCommands::StartWithRefresh(const CServer& server, SendCmd_Info request, int commandText,
                                    std::function<void(bool)> then)
{
    std::vector<SendCmd_Info> requests;
    requests.push_back(std::move(request));
    StartQueued(server, std::move(requests), true, commandText, std::move(then));
}

bool CRssCommands::LabelIsFree(const wxString& label, const CServer* server,
                               const tagRSSUser_Title* skip)
{
    // Every false from IsFeedNameUnique shows the same warning, including the one for an empty
    // label or a null server.
    if (IsFeedNameUnique(label, server, skip))
        return true;
    m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_ENTRY_EXISTS), GuiString(IDS_ERROR),
                             BoxIcon::Warning, BoxButtons::Ok);
    return false;
}

bool CRssCommands::IsFeedNameUnique(const wxString& name, const CServer* server,
                                    const tagRSSUser_Title* skip)
{
    if (name.empty() || !server)
        return false;
    const CTaskInfoArray& tasks = server->m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        // `skip` is compared by pointer, so it only excuses that exact record of the task array.
        if (feed && feed != skip && GetRecordText(feed->User_Title) == name)
            return false;
    }
    return true;
}

wxArrayString CRssCommands::FeedNamesOf(const CServer& server)
{
    wxArrayString names;
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i)
        if (const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i))
            names.Add(wxString::Format("%s - %s", GetRecordText(feed->User_Title),
                                       GetRecordText(feed->URL)));
    return names;
}

void CRssCommands::AddFeed()
{
    CServer* server = SelectedNewServer();
    if (!server)
        return;
    // The typed values live in a shared_ptr so that the end callback, which runs after this call
    // has returned, can reopen the dialog with them.
    auto typed = std::make_shared<TypedFeed>();
    typed->chosen = ChooseNas(m_Parts, *server);
    AskFeedToAdd(typed);
}

void CRssCommands::AskFeedToAdd(const std::shared_ptr<TypedFeed>& typed)
{
    const wxString host = typed->chosen.host;
    const int port = typed->chosen.port;
    // Asked while the dialog is open, so that a taken label leaves what was typed there.
    const auto labelFree = [this, host, port](const wxString& label) {
        const CServer* shown = m_Parts.tree.FindServer(host, port);
        // A NAS no longer in the tree lets the label pass, so the dialog can close; the lookup
        // after the dialog then decides what happens.
        return !shown || LabelIsFree(label, shown, nullptr);
    };
    for (;;) {
        if (!m_RssDialogs.RunAddFeed(typed->url, typed->label, labelFree))
            return;
        // The dialog ran the loop.
        CServer* server = FindChosenNas(m_Parts, typed->chosen, IDS_MENU_ADD_RSS);
        // NAS not found: while still connected the command gives up, and after a disconnect the
        // dialog reopens with what was typed.
        if (!server) {
            if (m_Parts.session.IsConnected())
                return;
            continue;
        }
        // The label is checked again against the NAS as found now, since its feeds may have
        // changed while the dialog was open.
        if (!LabelIsFree(typed->label, server, nullptr))
            continue;
        SendCmd_Info add =
            QueuedRequest<IPCCMD_ADD_RSS_FEED>(host, port, typed->url, typed->label, wxString());
        // A feed the connection failed comes back in the dialog, as typed.
        StartWithRefresh(*server, std::move(add), IDS_MENU_ADD_RSS, [this, typed](bool sent) {
            if (!sent)
                AskFeedToAdd(typed);
        });
        return;
    }
}

void CRssCommands::Manager()
{
    CServer* server = SelectedNewServer();
    if (!server)
        return;
    const wxString host = server->m_strHost;
    const int port = server->m_nPort;
    std::vector<SendCmd_Info> query;
    // The manager query has no refresh follow-up, unlike the feed changes.
    query.emplace_back(host, port, IPCCMD_QUERY_RSS_MANAGER);
    StartQueued(*server, std::move(query), false, IDS_MENU_RSS_MANAGER,
                [this, host, port](bool sent) {
                    // The manager opens only when the query went out and the NAS is still in the
                    // tree.
                    CServer* shown = sent ? m_Parts.tree.FindServer(host, port) : nullptr;
                    if (shown)
                        m_RssDialogs.RunManager(host, port, FeedNamesOf(*shown), *shown, *this);
                });
}

void CRssCommands::UpdateFeed()
{
    CServer* server = SelectedNewServer();
    if (!server)
        return;
    const tagRSSUser_Title* feed = SelectedFeed(*server);
    if (!feed)
        return;
    // The request carries the selected feed's URL and label as the tree holds them now.
    SendCmd_Info update = QueuedRequest<IPCCMD_UPDATE_RSS_FEED>(server->m_strHost, server->m_nPort,
                                                                GetRecordText(feed->URL),
                                                                GetRecordText(feed->User_Title));
    // Told when the connection failed it; nothing was typed to keep.
    StartWithRefresh(*server, std::move(update), IDS_MENU_UPDATE_RSS, nullptr);
}

void CRssCommands::EditFeed()
{
    const std::optional<ChosenFeed> chosen = ChooseFeed();
    if (!chosen)
        return;
    // The edit dialog starts from the feed's current URL and label.
    auto typed = std::make_shared<TypedFeed>();
    typed->chosen = chosen->nas;
    typed->url = chosen->url;
    typed->label = chosen->label;
    AskFeedEdit(*chosen, typed);
}

void CRssCommands::AskFeedEdit(const ChosenFeed& chosen, const std::shared_ptr<TypedFeed>& typed)
{
    const wxString host = chosen.nas.host;
    const int port = chosen.nas.port;
    const wxString oldLabel = chosen.label;
    // The feed itself does not count as a clash: it may keep its own label.
    const auto self = [oldLabel](const CServer& shown) {
        const tagRSSUser_Title* found = nullptr;
        for (int i = 0; i < shown.m_TaskInfoArray.GetRSSUserTitleCount(); ++i) {
            const tagRSSUser_Title* f = shown.m_TaskInfoArray.GetRSSUserTitle(i);
            if (f && GetRecordText(f->User_Title) == oldLabel)
                found = f;
        }
        return found;
    };
    const auto labelFree = [this, host, port, self](const wxString& label) {
        const CServer* shown = m_Parts.tree.FindServer(host, port);
        // If the NAS has left the tree, the label counts as free here, as in the add dialog.
        return !shown || LabelIsFree(label, shown, self(*shown));
    };
    for (;;) {
        if (!m_RssDialogs.RunEditFeed(typed->url, typed->label, labelFree))
            return;
        // The feed the dialog was opened on, as the NAS holds it now.
        CServer* server = nullptr;
        const tagRSSUser_Title* feed = FindChosenFeed(chosen, IDS_MENU_EDIT_RSS, server);
        // NAS gone while disconnected reopens the dialog. NAS gone while connected, or the feed
        // gone from a NAS still shown, ends the command; FindChosenFeed has already told the user
        // about a missing feed.
        if (!feed) {
            if (!server && !m_Parts.session.IsConnected())
                continue;
            return;
        }
        // The feed itself is skipped, so keeping its own label passes.
        if (!LabelIsFree(typed->label, server, feed))
            continue;
        std::vector<uint32_t> ids;
        // Only the first FilledItemCount entries of Items are read. The request sends the new
        // label and these item ids, not the URL.
        for (uint32_t i = 0; i < feed->FilledItemCount(); ++i)
            ids.push_back(feed->Items[i].ID);
        SendCmd_Info edit = QueuedRequest<IPCCMD_EDIT_RSS_FEED>(host, port, typed->label, ids);
        // A label the connection failed comes back in the dialog, as typed.
        StartWithRefresh(*server, std::move(edit), IDS_MENU_EDIT_RSS,
                         [this, chosen, typed](bool sent) {
                             if (!sent)
                                 AskFeedEdit(chosen, typed);
                         });
        return;
    }
}

void CRssCommands::DeleteFeed()
{
    // The feed asked about, whatever the tree selects while the box is up.
    const std::optional<ChosenFeed> chosen = ChooseFeed();
    if (!chosen)
        return;
    // Any answer but OK cancels the delete.
    if (m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_ASK_DELETE_FEED), wxString(),
                                 BoxIcon::Question, BoxButtons::OkCancel) != kDialogOk)
        return;
    CServer* server = nullptr;
    // The feed is found again after the question, since the NAS may have changed while the box was
    // up.
    const tagRSSUser_Title* feed = FindChosenFeed(*chosen, IDS_MENU_DELETE_RSS, server);
    if (!feed)
        return;
    // The request names the feed by the text chosen before the question, not by the record just
    // found.
    SendCmd_Info del = QueuedRequest<IPCCMD_DEL_RSS_FEED>(chosen->nas.host, chosen->nas.port,
                                                          chosen->url, chosen->label);
    // Told when the connection failed it: the user confirmed, and hears it was not done.
    StartWithRefresh(*server, std::move(del), IDS_MENU_DELETE_RSS, nullptr);
}

void CRssCommands::DownloadItems(const std::vector<FeedItemRow>& selected)
{
    CServer* server = SelectedNewServer();
    // Items are downloaded only while the tree shows the RSS category of a modern NAS.
    if (!server || m_Parts.tree.GetSelectedCategory() != TRVCAT_RSS)
        return;
    if (selected.empty()) {
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_SELECT_TASK), GuiString(IDS_ERROR),
                                 BoxIcon::None, BoxButtons::Ok);
        return;
    }
    std::vector<SendCmd_Info> requests;
    for (const FeedItemRow& row : selected) {
        SendCmd_Info down = QueuedRequest<IPCCMD_DOWN_FEED>(server->m_strHost, server->m_nPort,
                                                            row.strEnclosureUrl, row.nId);
        // Each request is named by its item's title, so the command can name any item that failed.
        down.strTaskName = row.strTitle;
        requests.push_back(std::move(down));
    }
    // No callback: the command itself tells the user about a failure, and nothing typed needs to
    // come back.
    StartQueued(*server, std::move(requests), true, IDS_JOB_RSS_DOWNLOAD, nullptr);
}

// ----- the RSS download manager's changes

void CRssCommands::ApplyFilters(const FrameParts& parts, const RssFiltersRequest& request,
                                FiltersDone done)
{
    // The busy guard is shared by both end callbacks, so the frame stays busy through any reload
    // queued below.
    auto busy = std::make_shared<CFrameBusy>(parts.state);
    auto command =
        std::make_shared<CCommand>(parts, IDS_MENU_RSS_MANAGER,
                                   ChosenNas{request.strHost, request.nPort,
                                             NasNameOf(parts, request.strHost, request.nPort)});
    // The change each of the command's requests was queued for.
    auto queued = std::make_shared<std::vector<RSS_Job_Info>>();
    // A 3.0 NAS has no request that renames a filter alone (the server refuses one for it): a
    // new name reaches it with the filter's other settings, which the row holds unchanged.
    const CServer* nas = parts.tree.FindServer(request.strHost, request.nPort);
    // With the NAS missing from the tree, renames are sent as plain renames.
    const bool renameWithSettings = nas && nas->Generation().Is30();
    for (const RSS_Job_Info& row : request.changed) {
        // A rename on a 3.0 NAS becomes a full settings update. For example, RSS_FILTER_RENAMED
        // becomes RSS_FILTER_CHANGED carrying the row's unchanged filter, feed URL and episode
        // fields.
        const int change = row.nState == RSS_FILTER_RENAMED && renameWithSettings
                               ? RSS_FILTER_CHANGED
                               : row.nState;
        SendCmd_Info info;
        switch (change) {
        case RSS_FILTER_ADDED:
            info = QueuedRequest<IPCCMD_ADD_RSS_FILTER>(
                row.strHost, row.nPort, row.strName, row.strFilter, row.strExclusion,
                row.strFeedUrl, row.nQuality, row.nInterval, row.nEpisodeSwitch, row.strEpisode);
            break;
        case RSS_FILTER_DELETED:
            info = QueuedRequest<IPCCMD_DEL_RSS_FILTER>(row.strHost, row.nPort, row.nId);
            break;
        case RSS_FILTER_RENAMED:
            info = QueuedRequest<IPCCMD_UPDATE_RSS_FILTER_NAME>(row.strHost, row.nPort, row.nId,
                                                                row.strName);
            break;
        case RSS_FILTER_CHANGED:
            info = QueuedRequest<IPCCMD_UPDATE_RSS_FILTER_SETTINGS>(
                row.strHost, row.nPort, row.nId, row.strName, row.strFilter, row.strExclusion,
                row.strFeedUrl, row.nQuality, row.nInterval, row.nEpisodeSwitch, row.strEpisode);
            break;
        // Rows of any other state queue nothing and are not recorded, so `queued[i]` stays the row
        // of the command's i-th request.
        default: continue;
        }
        command->Add(std::move(info), row.strName);
        queued->push_back(row);
    }
    // Only Apply (nReload of 1) adds the reload to this command.
    if (request.nReload == 1)
        command->AddFollowUp(
            QueuedRequest<IPCCMD_QUERY_RSS_MANAGER>(request.strHost, request.nPort));
    // Changes sent without a reload (OK instead of Apply) go out now too, instead of waiting in
    // the queue for someone else's run.
    auto ended = [parts, request, queued, busy, done](CCommand& ran) {
        RssFiltersOutcome outcome;
        outcome.bTold = ran.End();
        // With no requests, the result is success.
        outcome.nResult = ran.GetCount() != 0 ? ran.Result() : IPCRESULT_SUCCESS;
        // The NAS answers each filter request on its own and the queue goes on after a refusal:
        // each request tells what became of its change. One refused, or never sent, stays in
        // the manager; one sent and not answered may have been taken, and is never sent twice.
        for (size_t i = 0; i < queued->size(); ++i) {
            // A request that was carried out goes to neither list. One that may have been taken
            // goes to mayHave. Every other fate goes to failed.
            const CCommand::Fate fate = ran.FateOf(i);
            if (fate == CCommand::Fate::MayHave)
                outcome.mayHave.push_back((*queued)[i]);
            else if (fate != CCommand::Fate::CarriedOut)
                outcome.failed.push_back((*queued)[i]);
        }
        // The manager stays open with what failed: the changes that were taken are read back
        // from the NAS first, new filters with the ids it gave them. Gone meanwhile, the NAS
        // gets nothing, not even a reload.
        if (request.nReload != 1 && !ran.Gone() && !outcome.Saved() &&
            parts.session.IsConnected()) {
            auto reload = std::make_shared<CQueueRun>();
            parts.session.AppendCommand(
                QueuedRequest<IPCCMD_QUERY_RSS_MANAGER>(request.strHost, request.nPort),
                reload.get());
            // The manager shows what the NAS holds either way: a failed read leaves its rows.
            parts.session.StartQueue(
                *reload, WaitParent::Frame, nullptr,
                [parts, request, reload, busy, outcome, done](RunOutcome o) {
                    // Whatever the reload's result, the manager is told and `done` runs, so the
                    // manager never waits forever.
                    static_cast<void>(
                        ToldResult(parts, o, IDS_MENU_RSS_MANAGER, request.strHost, request.nPort));
                    Reloaded(parts, request, outcome);
                    if (done)
                        done(outcome);
                });
            return;
        }
        if (request.nReload == 1)
            Reloaded(parts, request, outcome);
        if (done)
            done(outcome);
    };
    // With no requests and no reload, no queue run is started and the outcome is built directly
    // from the empty command.
    if (command->GetCount() == 0 && request.nReload != 1)
        ended(*command);
    else
        command->Start(ended);
}

void CRssCommands::Reloaded(const FrameParts& parts, const RssFiltersRequest& request,
                            const RssFiltersOutcome& outcome)
{
    // Without an onReloaded callback there is nothing to refresh.
    if (!request.onReloaded)
        return;
    wxArrayString feeds;
    CServer* server = parts.tree.FindServer(request.strHost, request.nPort);
    // A NAS gone from the tree still produces a call, with no feed names and a null server.
    if (server)
        feeds = FeedNamesOf(*server);
    request.onReloaded(feeds, server, outcome.failed);
}

void CRssCommands::DownloadSelectedItems() { DownloadItems(m_RssDialogs.SelectedFeedItems()); }

bool CRssCommands::Run(int id)
{
    using C = CRssCommands;
    // Each entry pairs a command id with the method that carries it out, and RunCommandMethod
    // looks `id` up in this table.
    static constexpr CommandMethod<C> kMethods[] = {
        {IDC_TB_ADD_RSS, &C::AddFeed},   {ID_RSS_MANAGER, &C::Manager},
        {ID_RSS_UPDATE, &C::UpdateFeed}, {ID_RSS_EDIT, &C::EditFeed},
        {ID_RSS_DELETE, &C::DeleteFeed}, {ID_FEED_DOWNLOAD, &C::DownloadSelectedItems}};
    return RunCommandMethod(*this, GuiHandler::Rss, id, kMethods);
}
