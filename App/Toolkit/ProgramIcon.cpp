/*
 * Turns the PNG table built into the program into icons. ProgramIconImage picks one entry by size
 * and rescales it when the size differs, ProgramIconBitmap wraps that image, and ProgramIcons
 * decodes every entry into one bundle. All three decode through ReadPng, which registers the PNG
 * handler the first time one is needed.
 */
#include "App/Toolkit/ProgramIcon.h"

#include <wx/icon.h>
#include <wx/mstream.h>

namespace {

wxImage ReadPng(const ProgramIconPng& png)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(png.pData, png.nLength);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

} // namespace

wxImage ProgramIconImage(int size)
{
    const ProgramIconPng* best = nullptr;
    for (size_t i = 0; i < kProgramIconPngCount; ++i) {
        const ProgramIconPng& png = kProgramIconPngs[i];
        // The smallest that is large enough, else the largest there is.
        const bool fits = png.nSize >= size;
        // With sizes 16, 32 and 48 and a size of 24: 16 is taken first, 32 replaces it as the
        // first that fits, and 48 fits but is larger, so 32 stays.
        if (!best || (fits && (best->nSize < size || png.nSize < best->nSize)) ||
            (!fits && best->nSize < size && png.nSize > best->nSize))
            best = &png;
    }
    if (!best)
        return wxImage();
    wxImage image = ReadPng(*best);
    if (image.IsOk() && best->nSize != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return image;
}

wxBitmap ProgramIconBitmap(int size)
{
    const wxImage image = ProgramIconImage(size);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIconBundle ProgramIcons()
{
    wxIconBundle icons;
    for (size_t i = 0; i < kProgramIconPngCount; ++i) {
        const wxImage image = ReadPng(kProgramIconPngs[i]);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    return icons;
}
