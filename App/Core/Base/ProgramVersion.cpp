/*
 * Turns a comma-separated file version into the dotted text the window title shows.
 */
#include "App/Core/Base/ProgramVersion.h"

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
