#pragma once
// The program's own icon, built into the program from the icon theme's files (desktop/icons), for
// the frame's title bar and the About box.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <cstddef>

// One size of the icon as its theme file holds it (made by the build).
struct ProgramIconPng {
    int nSize;
    const unsigned char* pData;
    size_t nLength;
};
extern const ProgramIconPng kProgramIconPngs[];
extern const size_t kProgramIconPngCount;

// The icon at `size` pixels: the theme's picture of that size, else the nearest larger one (the
// largest when none is) scaled to it. An invalid image only where none could be read.
wxImage ProgramIconImage(int size);
wxBitmap ProgramIconBitmap(int size);
// Every size the theme has, for the window manager to choose from.
wxIconBundle ProgramIcons();
