#include "BrowserMenu/Core/LinkEnds.h"

#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "Common/UserDataFolder.h"

CLinkEnds::CLinkEnds(IDialogs& dialogs) : m_Dialogs(dialogs), m_ListFolder(&PrepareUserDataFolder)
{
}

void CLinkEnds::ShowMessage(const wxString& text)
{
    m_Dialogs.ShowMessageBox(nullptr, text, IEMenuExtString(IDS_IE_APP_NAME), BoxIcon::None,
                             BoxButtons::Ok);
}

void CLinkEnds::TellNotTaken(const wxString& text)
{
    m_NotTaken.push_back(text);
    ShowMessage(text);
}

void CLinkEnds::TellNotAdded(const wxString& link, const wxString& said, bool show)
{
    if (m_bEnding) {
        m_NotTaken.push_back(LinkNotAddedText(link, IEMenuExtString(IDS_IE_PROGRAM_ENDED)));
        return;
    }
    m_NotTaken.push_back(LinkNotAddedText(link, said));
    if (show)
        ShowMessage(said);
}

void CLinkEnds::TellNotConnected(const wxString& link)
{
    TellNotAdded(link, IEMenuExtString(IDS_IE_NO_ANSWER), false);
    if (!m_bEnding)
        m_Unconnected.push_back({link, wxString(), false});
}

void CLinkEnds::TellLostWhileAdding(const wxString& link)
{
    TellNotAdded(link, IEMenuExtString(IDS_IE_CONNECTION_LOST), false);
    if (!m_bEnding)
        m_Unconnected.push_back({link, wxString(), false, true});
}

void CLinkEnds::TellLostInFlight(const wxString& link, const wxString& nas)
{
    if (m_bEnding) {
        TellNotAdded(link, wxString(), false);
        return;
    }
    m_NotTaken.push_back(LinkMayNotBeAddedText(link, nas));
    m_Unconnected.push_back({link, nas, true});
}

void CLinkEnds::TellUnconnected()
{
    std::vector<UnconnectedLink> untold;
    untold.swap(m_Unconnected);
    if (untold.empty() || m_bEnding)
        return;
    std::vector<wxString> links;
    bool unsure = false;
    wxString text = IEMenuExtString(IDS_IE_NOT_CONNECTED);
    for (const UnconnectedLink& entry : untold) {
        links.push_back(entry.link);
        unsure = unsure || entry.sent;
        // Whether a link whose request had gone out was added only the NAS knows, and the link
        // whose dialog was up is the one the user was adding: each is named (one at most of
        // either for each connection lost).
        if (entry.sent)
            text += "\n\n" + LinkMayNotBeAddedText(entry.link, entry.nas);
        else if (entry.whileAdding)
            text += "\n\n" + LinkNotAddedText(entry.link, IEMenuExtString(IDS_IE_CONNECTION_LOST));
    }
    // One link is the one the user just chose; more are listed where the user can find them.
    if (links.size() > 1)
        text += "\n\n" + ListedLinksText(links, m_ListFolder, unsure);
    ShowMessage(text);
}

void CLinkEnds::TellAddFailed(const wxString& link, const wxString& nas, RequestEnd end,
                              const wxString& refusal, bool& named)
{
    if (!refusal.empty() || m_bEnding || end == RequestEnd::Answered) {
        TellNotAdded(link, refusal, false);
    } else if (end == RequestEnd::Lost) {
        TellLostInFlight(link, nas);
        named = true;
    } else if (end == RequestEnd::Stopped) {
        // The user stopped the wait: the request went out, and the NAS may still add it.
        m_NotTaken.push_back(LinkUnansweredText(link, nas));
        ShowMessage(m_NotTaken.back());
    } else if (!named) {
        TellLostWhileAdding(link);
        named = true;
    } else {
        TellNotConnected(link);
    }
}
