/*
 * Measures each text with the given function and returns the largest width, or 0 when there is no
 * function or no text.
 */
#include "App/Core/Base/TextFit.h"

#include <algorithm>

int WidestText(const TextWidth& measure, const std::vector<wxString>& texts)
{
    int widest = 0;
    if (measure)
        for (const wxString& text : texts)
            widest = std::max(widest, measure(text));
    return widest;
}
