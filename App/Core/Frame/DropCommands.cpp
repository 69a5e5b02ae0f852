#include "App/Core/Frame/DropCommands.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

namespace {

// The local path of a "file:" address ("file:///p", "file://localhost/p", "file:/p"); empty for
// any other address or one of another host.
wxString LocalPathOfUri(const std::string& uri)
{
    const std::string scheme = "file:";
    if (uri.size() < scheme.size() ||
        !wxString::FromUTF8(uri.substr(0, 5)).IsSameAs("file:", false))
        return wxString();
    std::string rest = uri.substr(scheme.size());
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return wxString();
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return wxString();
        rest = rest.substr(slash);
    }
    std::string decoded;
    if (rest.empty() || rest[0] != '/' || !PercentDecode(rest, decoded))
        return wxString();
    return wxString::FromUTF8(decoded);
}

} // namespace

DropOffer OfferFromUriList(const std::string& data)
{
    // Some sources count a terminating NUL in the data; nothing after one is read.
    const std::string bytes = data.substr(0, data.find('\0'));
    DropOffer offer;
    std::vector<wxString> files;
    wxString links;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const wxString path = LocalPathOfUri(line);
        if (!path.empty())
            files.push_back(path);
        else
            links << wxString::FromUTF8(line) << '\n';
    }
    if (!files.empty() && links.empty()) {
        offer.bFiles = true;
        offer.files = std::move(files);
    } else if (files.empty() && !links.empty()) {
        offer.bText = true;
        offer.strText = links;
    }
    return offer;
}

DropKind ClassifyDrop(const DropOffer& offer)
{
    if (offer.bText)
        return DropKind::Text;
    if (!offer.bFiles || offer.files.empty())
        return DropKind::Refused;
    for (const wxString& file : offer.files)
        if (IsTorrentFile(file) != 1)
            return DropKind::Refused;
    return DropKind::Torrents;
}

std::vector<wxString> TorrentFilesOf(const std::vector<wxString>& files)
{
    std::vector<wxString> torrents;
    for (const wxString& file : files)
        if (IsTorrentFile(file) == 1)
            torrents.push_back(file);
    return torrents;
}

bool CDropCommands::BeginDrop()
{
    if (m_Parts.state.IsModalDialogOpen())
        return false;
    if (m_Raise)
        m_Raise();
    if (m_Parts.tree.CountOnlineServers() > 0)
        return true;
    m_Ui.ShowMessage(GuiString(IDS_NO_ACTIVE_NAS), BoxIcon::None);
    return false;
}

void CDropCommands::OnDropText(const wxString& text)
{
    if (!BeginDrop())
        return;
    int count = 0;
    std::vector<wxString> links;
    if (!SplitUrlList(text, count, links)) {
        m_Ui.ShowMessage(GuiString(IDS_URL_ERROR), BoxIcon::Error);
        return;
    }

    PreviousChoice previous;
    for (const wxString& link : links) {
        // The dialog's entry would cut it to another link.
        if (IsLinkTooLong(link)) {
            m_Ui.ShowMessage(LinkTooLongText(link), BoxIcon::Error);
            continue;
        }
        CUrlTaskDlgCore dialog(m_Host);
        dialog.m_strUrl = link;
        dialog.m_nChooseNas = 1;
        dialog.m_bOfferedAgain = true;
        if (OfferLink(dialog, previous) == Offered::Nothing)
            continue;
        previous.bSet = true;
        previous.strHost = dialog.m_strHost;
        previous.nPort = dialog.m_nPort;
        previous.strUser = dialog.m_strUser;
        previous.strPassword = dialog.m_strPassword;
        previous.strShare = dialog.m_strShare;
        previous.strPath = dialog.m_strPath;
    }
}

CDropCommands::Offered CDropCommands::OfferLink(CUrlTaskDlgCore& dialog,
                                                const PreviousChoice& previous)
{
    {
        if (previous.bSet) {
            dialog.m_strPreferredHost = previous.strHost;
            dialog.m_nPreferredPort = previous.nPort;
            dialog.m_strLoginUser = previous.strUser;
            dialog.m_strLoginPassword = previous.strPassword;
            dialog.m_strPresetShare = previous.strShare;
            dialog.m_strPresetPath = previous.strPath;
        }
    }
    // A link the connection failed comes back in its dialog, as the user left it.
    for (;;) {
        if (!m_Ui.RunUrlTaskDialog(dialog))
            return Offered::Nothing;
        CFrameBusy busy(m_Parts.state);
        // A NAS that left meanwhile (the user is told which) is offered for no further link.
        CServer* target = m_Commands.FindChosenNas(dialog);
        if (!target) {
            if (!m_Parts.session.IsConnected())
                continue;
            return Offered::Nothing;
        }
        // Refused (the user was told why), it comes back as typed, on the NAS it was meant for,
        // whose layout shows the tick to clear; the drop's other links follow it.
        if (m_Commands.RefuseBatch(dialog, target->Generation()))
            continue;
        CQueueRun run;
        // The link as the dialog holds it (the user may have edited the dropped one), or each
        // link of its batch.
        const std::vector<wxString> links = dialog.Links();
        bool queued = false;
        if (!links.empty() && m_Parts.state.CanAddTasks(target, static_cast<int>(links.size())))
            queued = m_Commands.QueueLinks(run, target->Generation(), links, dialog);
        if (!queued ||
            !OfferAgain(dialog, m_Commands.RunLinks(run, links, dialog.m_strHost, dialog.m_nPort)))
            return Offered::Asked;
    }
}

void CDropCommands::OnDropTorrents(const wxString& host, int port,
                                   const std::vector<wxString>& paths)
{
    if (!BeginDrop())
        return;
    CServer* dropServer = host.empty() ? nullptr : m_Parts.tree.FindServer(host, port);

    if (dropServer && dropServer->Generation().Is30()) {
        std::vector<wxString> torrents;
        for (const wxString& path : paths)
            if (IsTorrentFile(path) == 1)
                torrents.push_back(path);
        m_Commands.AddTasksV3(*dropServer, torrents);
        return;
    }

    // Torrents dropped while no NAS was selected: the torrent dialog lets the user choose one.
    wxString preferredHost = dropServer ? host : wxString();
    int preferredPort = port;
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        const wxString& path = *it;
        if (IsTorrentFile(path) != 1) {
            m_Ui.ShowMessage(wxString::Format(GuiString(IDS_BAD_TORRENT_FILE), path),
                             BoxIcon::Error);
            return;
        }
        CBTTaskDlgCore dialog(m_Host);
        dialog.m_strTorrentPath = path;
        dialog.m_nChooseNas = 1;
        dialog.m_strPreferredHost = preferredHost;
        dialog.m_nPreferredPort = preferredPort;
        if (!m_Ui.RunBTTaskDialog(dialog) || dialog.m_strHost.empty())
            continue;
        const TorrentAddOutcome added = m_Commands.AddChosenTorrent(dialog);
        if (added == TorrentAddOutcome::NotCarriedOut) {
            // The connection failed it (the user was told): this file and the ones after it
            // wait with the handed-over ones, offered again once there is a NAS.
            m_Pending.insert(m_Pending.end(), it, paths.end());
            return;
        }
        // A NAS that left meanwhile (the user is told which) is offered for no further file.
        if (added != TorrentAddOutcome::NasGone) {
            preferredHost = dialog.m_strHost;
            preferredPort = dialog.m_nPort;
        }
    }
}
