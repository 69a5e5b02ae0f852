#pragma once
// The one place that tells what became of each link the browser menu program was given and did
// not add: what is said of it (kept, in order, for standard error), the box the user sees, and
// the links that a connection to the server program kept from the NAS, told together in one box
// with the file that lists them. Every road of a link ends here, whichever step it reached.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/ReplyCompletion.h"
#include "BrowserMenu/Core/NotAddedLinks.h"

#include <wx/string.h>

#include <vector>

class CLinkEnds {
public:
    explicit CLinkEnds(IDialogs& dialogs);

    // Where the links not added for want of a connection are listed.
    void SetListFolder(LinkListFolder folder) { m_ListFolder = std::move(folder); }
    // The program is ending: what is not added from now on is noted as such, and shown nowhere.
    void SetEnding() { m_bEnding = true; }
    bool IsEnding() const { return m_bEnding; }
    // What was said of each link that was not added, in order, one text to a link.
    const std::vector<wxString>& NotTaken() const { return m_NotTaken; }

    // A box of the program's with `text`.
    void ShowMessage(const wxString& text);
    // `text` says why a link was not taken at all (no link, no server program): noted and shown.
    void TellNotTaken(const wxString& text);
    // `link` was not added: `said` is noted (and shown with `show`); once the program is ending,
    // that is what is noted instead, and nothing is shown.
    void TellNotAdded(const wxString& link, const wxString& said, bool show);
    // `link` was not added for want of a connection to the server program: the user is told
    // once the links that wait are done (TellUnconnected), in one box for all such links.
    void TellNotConnected(const wxString& link);
    // The connection went while the dialog of `link` was up, or before its request could go:
    // nothing was sent, and that box names it, the link the user was adding.
    void TellLostWhileAdding(const wxString& link);
    // The add request of `link` ended with `end` and did not add it: the NAS's `refusal` (empty
    // when it did not refuse), no connection to send it on, a connection lost after it had gone
    // out, or a stopped wait (after both of which the NAS may still add it). The first link of a
    // dialog that the connection kept from the NAS is named in the box that tells it: `named`
    // says whether one was, and is set when this one is.
    // `nas` names the NAS the request went to.
    void TellAddFailed(const wxString& link, const wxString& nas, RequestEnd end,
                       const wxString& refusal, bool& named);
    // The box for the links not added for want of a connection since the last one: the way this
    // program tells it, which of them may have been added all the same, and for more than one
    // link how many and the file that lists them.
    void TellUnconnected();

private:
    // The connection went after the add request of `link` had gone out: it may not have been
    // added, and is told in the box of TellUnconnected.
    void TellLostInFlight(const wxString& link, const wxString& nas);

    IDialogs& m_Dialogs;
    LinkListFolder m_ListFolder;
    bool m_bEnding = false;
    std::vector<wxString> m_NotTaken;
    // Links not added for want of a connection, not told yet: each is counted and listed, and
    // named when it is one of these.
    struct UnconnectedLink {
        wxString link;
        wxString nas; // the NAS its request went to, when it went
        // Its request had gone out when the connection went, so it may have been added.
        bool sent = false;
        // The user was adding it (its dialog was up, or its request about to go) when the
        // connection went.
        bool whileAdding = false;
    };
    std::vector<UnconnectedLink> m_Unconnected;
};
