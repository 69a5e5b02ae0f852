#pragma once
// How a frame command reads the outcome of its requests (RunOutcome.h) where it names its NAS by
// address: the user is told when the connection to the server program failed it.
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/RunOutcome.h"

#include <wx/string.h>

#include <cstdint>

// The name the user knows the NAS by: the tree's (or the one it had there before a lost
// connection emptied it), else its address.
wxString NasNameOf(const FrameParts& parts, const wxString& host, int port);
// Tells the user when the connection failed the command (TellNotCarriedOut); true then.
bool TellNotCarriedOut(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                       const wxString& host, int port);
// Tells the user when the connection failed the command (TellNotCarriedOut) and gives the
// outcome's result code, which is a failure then.
uint32_t ToldResult(const FrameParts& parts, const RunOutcome& outcome, int commandText,
                    const wxString& host, int port);

// A command none of whose requests went out tells so: the user stopped the wait before its
// turn, or there was no connection.
void TellNothingSent(const FrameParts& parts, int commandText, const wxString& nas, RequestEnd why);

// What a command that asks first, or opens a dialog, was chosen for is kept by its identity when
// it asks, and found again when the user's answer comes: polls, another client and a reconnect
// may have changed the lists (and the selection) meanwhile. The command acts on what was chosen,
// as it is then, or says it is gone; never on whatever is selected by then.

// A NAS, by its address and the name the user knew it by.
struct ChosenNas {
    wxString host;
    int port = 0;
    wxString name;
};
ChosenNas ChooseNas(const FrameParts& parts, const CServer& server);
// The chosen NAS as the tree holds it now; null, the user told why (no connection, or the NAS
// left), when it is not listed.
CServer* FindChosenNas(const FrameParts& parts, const ChosenNas& nas, int commandText);
