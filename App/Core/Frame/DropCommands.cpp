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

    OfferLinks(std::make_shared<const std::vector<wxString>>(links), 0, PreviousChoice());
}

void CDropCommands::OfferLinks(std::shared_ptr<const std::vector<wxString>> links, size_t next,
                               const PreviousChoice& previous)
{
    for (; next < links->size(); ++next) {
        const wxString& link = (*links)[next];
        // The dialog's entry would cut it to another link.
        if (IsLinkTooLong(link)) {
            m_Ui.ShowMessage(LinkTooLongText(link), BoxIcon::Error);
            continue;
        }
        auto dialog = std::make_shared<CUrlTaskDlgCore>(m_Host);
        dialog->m_strUrl = link;
        dialog->m_nChooseNas = 1;
        dialog->m_bOfferedAgain = true;
        if (previous.bSet) {
            dialog->m_strPreferredHost = previous.strHost;
            dialog->m_nPreferredPort = previous.nPort;
            dialog->m_strLoginUser = previous.strUser;
            dialog->m_strLoginPassword = previous.strPassword;
            dialog->m_strPresetShare = previous.strShare;
            dialog->m_strPresetPath = previous.strPath;
        }
        // A link that was not sent comes back in its dialog, as the user left it; the drop's
        // next link follows once it is over.
        m_Commands.OfferLinkDialog(dialog, [this, links, next, previous, dialog](int answer) {
            PreviousChoice chosen = previous;
            // A NAS that left meanwhile (the user was told which) is offered for no further link.
            if (answer != 0 && m_Parts.tree.FindServer(dialog->m_strHost, dialog->m_nPort)) {
                chosen.bSet = true;
                chosen.strHost = dialog->m_strHost;
                chosen.nPort = dialog->m_nPort;
                chosen.strUser = dialog->m_strUser;
                chosen.strPassword = dialog->m_strPassword;
                chosen.strShare = dialog->m_strShare;
                chosen.strPath = dialog->m_strPath;
            }
            OfferLinks(links, next + 1, chosen);
        });
        return;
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
    OfferTorrents(std::make_shared<const std::vector<wxString>>(paths), 0,
                  dropServer ? host : wxString(), port);
}

void CDropCommands::OfferTorrents(std::shared_ptr<const std::vector<wxString>> paths, size_t next,
                                  const wxString& preferredHost, int preferredPort)
{
    for (; next < paths->size(); ++next) {
        const wxString& path = (*paths)[next];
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
        const wxString chosenHost = dialog.m_strHost;
        const int chosenPort = dialog.m_nPort;
        m_Commands.AddChosenTorrent(dialog, [this, paths, next, chosenHost, chosenPort,
                                             preferredHost,
                                             preferredPort](TorrentAddOutcome added) {
            if (added == TorrentAddOutcome::NotCarriedOut) {
                // Not answered (the user was told what may have become of it): this file and
                // the ones after it wait with the handed-over ones, offered again once there is
                // a NAS.
                m_Pending.insert(m_Pending.end(),
                                 paths->begin() + static_cast<std::ptrdiff_t>(next), paths->end());
                return;
            }
            // A NAS that left meanwhile (the user is told which) is offered for no further file.
            if (added != TorrentAddOutcome::NasGone)
                OfferTorrents(paths, next + 1, chosenHost, chosenPort);
            else
                OfferTorrents(paths, next + 1, preferredHost, preferredPort);
        });
        return;
    }
}
