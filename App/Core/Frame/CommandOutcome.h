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
