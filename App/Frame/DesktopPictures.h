#pragma once
// The pictures of the drop area and of the tray icon, drawn by the program itself.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/icon.h>

// The background of the drop area's own pictures (their top-left pixel, so it is cut away).
extern const wxColour kDropAreaKeyColour;

// The drop area's normal picture, or the one shown while an acceptable drag is over it.
wxBitmap DrawDropAreaPicture(bool mouseIn);
// The tray picture of a TrayIconId.
wxIcon DrawTrayIcon(int iconId);
