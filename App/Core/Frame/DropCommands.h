#pragma once
// Links and torrent files dragged from other programs onto the main frame or the drop area:
// which drags are taken, and what the frame does with a drop (the add-task dialogs, then the
// add requests through the command queue).
#include "App/Core/Frame/FrameParts.h"

class CUrlTaskDlgCore;

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAddTaskCommands;
class CServer;
class IAddTaskUi;
class ITaskDialogHost;

// What a drag offers. The toolkit may tell only which kinds it carries before the drop; the
// texts and file names are known at the drop.
struct DropOffer {
    bool bText = false; // text or a link
    wxString strText;
    bool bFiles = false;
    std::vector<wxString> files;
};

enum class DropKind {
    Refused,
    Text,
    Torrents,
};

// What a "text/uri-list" drag carries (the form file managers and browsers drag in): local
// "file:" addresses become files (percent-decoded from UTF-8); every other address is a link,
// the links together one text, one a line. A list of both kinds offers neither, so it is
// refused. Comment lines ("#") and empty lines are left out.
DropOffer OfferFromUriList(const std::string& bytes);

// Text is taken whatever else comes with it; files only when there is at least one and every
// one is an existing file named ".torrent" (a mixture is refused whole).
DropKind ClassifyDrop(const DropOffer& offer);
// The torrent files a drop hands to the frame: every torrent file of `files`, in order. A file
// name may hold any character but "/" and NUL, line ends too, so the files travel as a list,
// never joined into one text.
std::vector<wxString> TorrentFilesOf(const std::vector<wxString>& files);

class CDropCommands {
public:
    // `raise` brings the frame to the front; `pending` is the frame's list of torrent files
    // waiting to be offered (CTrayWorker), where dropped ones the connection failed go.
    CDropCommands(const FrameParts& parts, IAddTaskUi& ui, ITaskDialogHost& host,
                  CAddTaskCommands& commands, std::function<void()> raise,
                  std::vector<wxString>& pending)
        : m_Parts(parts), m_Ui(ui), m_Host(host), m_Commands(commands), m_Raise(std::move(raise)),
          m_Pending(pending)
    {
    }

    // WM_TRV_DROP_TEXT: one link dialog per dropped link, in order; from the second link on it
    // opens with the NAS, login, share and path chosen for the link before. Nothing happens
    // while a dialog of the frame is open.
    void OnDropText(const wxString& text);
    // WM_TRV_DROP_TORRENTS: `host` and `port` name the NAS selected when the files were dropped
    // (an empty host when none was; by address, as its record may be gone by now). A "3.0" NAS
    // gets one add-task dialog with every file; otherwise one torrent dialog per file, the NAS
    // chosen for one being offered first for the next.
    void OnDropTorrents(const wxString& host, int port, const std::vector<wxString>& paths);

private:
    // What the user chose for the link before, offered again for the next one.
    struct PreviousChoice {
        bool bSet = false;
        wxString strHost;
        int nPort = 0;
        wxString strUser, strPassword, strShare, strPath;
    };

    // Nothing while a dialog is open; the frame to the front; false (with the message) when no
    // NAS is usable.
    bool BeginDrop();
    // The dialogs of the dropped `links` from `next` on, each once the one before is over (what
    // was not sent comes back in its dialog until the user adds or cancels it).
    void OfferLinks(std::shared_ptr<const std::vector<wxString>> links, size_t next,
                    const PreviousChoice& previous);
    // The torrent dialogs of `paths` from `next` on, one after the other's add has ended.
    void OfferTorrents(std::shared_ptr<const std::vector<wxString>> paths, size_t next,
                       const wxString& preferredHost, int preferredPort);

    const FrameParts m_Parts;
    IAddTaskUi& m_Ui;
    ITaskDialogHost& m_Host;
    CAddTaskCommands& m_Commands;
    std::function<void()> m_Raise;
    std::vector<wxString>& m_Pending;
};
