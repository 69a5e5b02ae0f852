// When two NAS entries are one NAS: the server's list, its saved file and the clients' lookups
// all use this one rule, so no two entries the user cannot tell apart are ever listed.
#pragma once

#include <wx/string.h>

// Host names match without regard to case (a name system does not tell them apart); ports match.
inline bool IsSameNas(const wxString& hostA, int portA, const wxString& hostB, int portB)
{
    return portA == portB && hostA.IsSameAs(hostB, false);
}
