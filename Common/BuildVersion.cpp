/*
 * Gives the build-stamped file version and turns it into its dotted display form.
 */
#include "Common/BuildVersion.h"

#ifndef TREVLO_FILE_VERSION
#error "The build stamps TREVLO_FILE_VERSION"
#endif

wxString ProgramFileVersion() { return TREVLO_FILE_VERSION; }

wxString AboutVersionText(const wxString& fileVersion)
{
    wxString dotted = fileVersion;
    dotted.Replace(",", ".");
    return dotted;
}
