#include "BrowserMenu/Core/IEMenuExtStrings.h"

#include "App/Core/Base/GuiStrings.h"

#include <wx/intl.h>

wxString IEMenuExtOwnString(int id)
{
    switch (id) {
    case IDS_IE_NO_ACTIVE_SERVER:
        return "No active server exists in Trevlo. Please check the settings of Trevlo or the "
               "server status.";
    case IDS_IE_NOT_CONNECTED: return "Trevlo error occurs, Please re-open Trevlo";
    case IDS_IE_BATCH_NOT_SUPPORTED:
        return "This NAS does not take numbered batch links. No task was added; please add the "
               "links one by one.";
    case IDS_IE_APP_NAME: return "TrevloIEMenuExt";
    default: return wxString();
    }
}

wxString TranslatedIEMenuExtString(int id)
{
    const wxString own = IEMenuExtOwnString(id);
    const wxString english = own.empty() ? DefaultGuiString(id) : own;
    return english.empty() ? english : wxGetTranslation(english);
}

wxString IEMenuExtString(int id)
{
    const wxString own = IEMenuExtOwnString(id);
    return own.empty() ? GuiString(id) : wxGetTranslation(own);
}
