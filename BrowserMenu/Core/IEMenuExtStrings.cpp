/*
 * Supplies the browser menu program's texts by number. Its own English wording comes first and the
 * GUI's is the fallback. The formatting helpers fill the `%s` and `%d` slots of those texts, with
 * each link passed through ShownLinkText first.
 */
#include "BrowserMenu/Core/IEMenuExtStrings.h"

#include "App/Core/Base/GuiStrings.h"

#include <wx/intl.h>

// An unknown number yields an empty string, which is the signal for both lookups below to use the
// GUI's text instead.
wxString IEMenuExtOwnString(int id)
{
    switch (id) {
    case IDS_IE_NO_ACTIVE_SERVER:
        return "No active server exists in Trevlo. Please check the settings of Trevlo or the "
               "server status.";
    case IDS_IE_NOT_CONNECTED: return "Trevlo error occurs, Please re-open Trevlo";
    case IDS_IE_NOT_A_LINK:
        return "\"%s\" is no link a NAS can download, and was not added. TrevloIEMenuExt takes "
               "links that begin with http://, ftp:// or magnet:, one link to a line.";
    case IDS_IE_NO_SERVER_PROGRAM:
        return "The server program could not be found or started: TrevloIEMenuExt looked for it "
               "at \"%s\". The link was not added.";
    // The first slot takes the link and the second takes the reason, which is itself one of the
    // texts here, such as IDS_IE_PROGRAM_ENDED.
    case IDS_IE_LINK_NOT_ADDED: return "\"%s\" was not added. %s";
    case IDS_IE_NO_ANSWER: return "Trevlo's background program does not answer.";
    case IDS_IE_CONNECTION_LOST: return "The connection to Trevlo's background program was lost.";
    case IDS_IE_WAIT_STOPPED: return "The wait for Trevlo's background program was stopped.";
    case IDS_IE_NAS_UNUSABLE: return "The NAS chosen for it can no longer be used.";
    case IDS_IE_PROGRAM_ENDED: return "TrevloIEMenuExt was asked to end first.";
    case IDS_IE_NOT_HANDED_OVER:
        // Takes the link, then the number of seconds waited, in that order.
        return "\"%s\" was not added: the running TrevloIEMenuExt did not take it within %d "
               "seconds.";
    case IDS_IE_NO_ANSWER_CAME:
        return "No answer came for \"%s\": the wait for Trevlo's background program was stopped "
               "after the link was sent to the NAS %s, which may still add it.";
    // These count texts take an integer first and then a file name or a reason, so callers must
    // pass arguments in that order.
    case IDS_IE_LINKS_LISTED: return "%d links were not added. They are listed in the file %s.";
    case IDS_IE_LINKS_UNLISTED:
        return "%d links were not added. They could not be listed in a file (%s); TrevloIEMenuExt "
               "names each of them on its standard error as it ends.";
    case IDS_IE_LINK_MAY_NOT_BE_ADDED:
        return "\"%s\" may not have been added: the connection to Trevlo's background program "
               "was lost after its request to the NAS %s had gone out.";
    case IDS_IE_LINKS_LISTED_UNSURE:
        return "%d links were not added or may not have been. They are listed in the file %s.";
    case IDS_IE_LINKS_UNLISTED_UNSURE:
        return "%d links were not added or may not have been. They could not be listed in a file "
               "(%s); TrevloIEMenuExt names each of them on its standard error as it ends.";
    case IDS_IE_NOT_TRIED:
        return "It was not handed over: the running TrevloIEMenuExt did not take the link before "
               "it.";
    case IDS_IE_APP_NAME: return "TrevloIEMenuExt";
    default: return wxString();
    }
}

// Starts from the English text, the program's own or else the GUI default, and only then
// translates it. A number with no text in either place comes back empty, untranslated.
wxString TranslatedIEMenuExtString(int id)
{
    const wxString own = IEMenuExtOwnString(id);
    const wxString english = own.empty() ? DefaultGuiString(id) : own;
    return english.empty() ? english : wxGetTranslation(english);
}

// Only the program's own text is translated here. For every other number the GUI's lookup result
// is returned as it comes.
wxString IEMenuExtString(int id)
{
    const wxString own = IEMenuExtOwnString(id);
    return own.empty() ? GuiString(id) : wxGetTranslation(own);
}

wxString NotALinkText(const wxString& text)
{
    // The IDS_IE_NOT_A_LINK text has one slot, which takes the link.
    return wxString::Format(IEMenuExtString(IDS_IE_NOT_A_LINK), ShownLinkText(text));
}

wxString LinkNotAddedText(const wxString& link, const wxString& said)
{
    return wxString::Format(IEMenuExtString(IDS_IE_LINK_NOT_ADDED), ShownLinkText(link), said);
}

wxString LinkUnansweredText(const wxString& link, const wxString& nas)
{
    // The link fills the first slot and the NAS name fills the second, matching the order in
    // IDS_IE_NO_ANSWER_CAME.
    return wxString::Format(IEMenuExtString(IDS_IE_NO_ANSWER_CAME), ShownLinkText(link), nas);
}

wxString LinkMayNotBeAddedText(const wxString& link, const wxString& nas)
{
    // Same order as above: the link first, then the NAS the request went to.
    return wxString::Format(IEMenuExtString(IDS_IE_LINK_MAY_NOT_BE_ADDED), ShownLinkText(link),
                            nas);
}
