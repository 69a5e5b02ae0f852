#include "App/Core/Menus/SearchBarClicks.h"

bool CSearchBarClicks::Press(SearchBarSpot spot, bool textEnabled, bool textFocused)
{
    m_bTextPressFocuses = spot == SearchBarSpot::SearchText && textEnabled && !textFocused;
    // The text's own press is left to the text (it starts a selection or places the caret): it
    // is taken over on the release.
    return spot == SearchBarSpot::Background && textEnabled;
}

bool CSearchBarClicks::Release(SearchBarSpot spot)
{
    const bool focuses = m_bTextPressFocuses && spot == SearchBarSpot::SearchText;
    m_bTextPressFocuses = false;
    return focuses;
}
