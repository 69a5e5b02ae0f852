#pragma once
// Which display server the programs' windows go to: X11 first, XWayland in a Wayland session, and
// Wayland itself only where no X server can be had. Under Wayland a program can neither place its
// own windows nor keep one above the others, so the main window's saved place and the drop area
// floating above other windows would be lost there, and the tray needs X11 on most desktops.
// A GDK_BACKEND the user set stands. Must run before the toolkit opens its display, i.e. before
// wxEntry.
void PreferX11Display();
