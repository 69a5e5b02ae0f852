#include "App/Core/Base/ProgramVersion.h"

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

wxString TitleVersionText(const wxString& fileVersion)
{
    wxString shown;
    int commas = 0;
    for (wxUniChar c : fileVersion) {
        if (c == ',') {
            if (++commas == 3)
                break;
            shown += '.';
        } else {
            shown += c;
        }
    }
    return shown;
}
