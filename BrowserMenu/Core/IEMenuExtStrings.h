#pragma once
// The browser menu program's texts. Where it numbers a text as the GUI does but words it
// otherwise (its name, its "not connected" and "no active server" messages), its own text wins;
// every other number is the GUI's.
#include "App/Core/Base/GuiStrings.h"

#include <wx/string.h>

enum IEMenuExtStringId : int {
    IDS_IE_NO_ACTIVE_SERVER = 1557,  // "No active server exists in Trevlo. ..."
    IDS_IE_NOT_CONNECTED = 3105,     // "Trevlo error occurs, Please re-open Trevlo"
    IDS_IE_NOT_A_LINK = 3181,        // a text that is no link a NAS can download
    IDS_IE_NO_SERVER_PROGRAM = 3182, // the server program could not be found or started
    IDS_IE_LINK_NOT_ADDED = 3183,    // formatted with the link and what was said of it
    IDS_IE_NO_ANSWER = 3185,         // no connection to the server program
    IDS_IE_CONNECTION_LOST = 3186,   // the connection went while the link was being added
    IDS_IE_WAIT_STOPPED = 3187,      // the user stopped the wait for the server program
    IDS_IE_NAS_UNUSABLE = 3188,      // the NAS chosen for the link went, or cannot take it
    IDS_IE_PROGRAM_ENDED = 3189,     // the program was asked to end before the link was added
    IDS_IE_NOT_HANDED_OVER = 3190,   // formatted with the link and the seconds waited
    IDS_IE_NO_ANSWER_CAME = 3191,    // formatted with a link whose request went out
    // Links not added for want of a connection: formatted with how many, and the file that lists
    // them or why none could.
    IDS_IE_LINKS_LISTED = 3192,
    IDS_IE_LINKS_UNLISTED = 3193,
    // A link whose request had gone out when the connection went: formatted with the link.
    IDS_IE_LINK_MAY_NOT_BE_ADDED = 3194,
    // As IDS_IE_LINKS_LISTED and IDS_IE_LINKS_UNLISTED, when some of the links may have been added.
    IDS_IE_LINKS_LISTED_UNSURE = 3196,
    IDS_IE_LINKS_UNLISTED_UNSURE = 3197,
    // A link of a later start that came after the one the running copy did not take.
    IDS_IE_NOT_TRIED = 3198,
    IDS_IE_APP_NAME = 57344, // "TrevloIEMenuExt"
};

// The program's own text of a number; empty when it has none (the GUI's text then counts).
wxString IEMenuExtOwnString(int id);
// The text of a number in this program: its own, else the GUI's; in the loaded language.
wxString IEMenuExtString(int id);
// The same in the user-interface language: the provider of the program's texts (the shared
// dialogs' too) once its language is loaded.
wxString TranslatedIEMenuExtString(int id);

// The message that refuses `text` as a link, the text quoted and shown as above.
wxString NotALinkText(const wxString& text);
// What is told of a link that was not added: the link, quoted and shown as above, and `said`.
wxString LinkNotAddedText(const wxString& link, const wxString& said);
// What is told of a link whose request went out but whose answer the user stopped waiting for.
wxString LinkUnansweredText(const wxString& link, const wxString& nas);
// What is told of a link whose request went out before the connection was lost.
wxString LinkMayNotBeAddedText(const wxString& link, const wxString& nas);
