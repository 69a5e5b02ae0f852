#pragma once
// What a left click on the search bar does to its search text. The bar's own background and the
// search text itself both hand the focus to the text with all of it selected, so that what the
// user types next replaces it: the background on the press, the text on the release of a click
// that brought the focus in (a click inside text that already has the focus places the caret as
// usual).

// Where in the bar the mouse button went down or up.
enum class SearchBarSpot {
    Background, // the bar itself, or a label on it that takes no clicks of its own
    SearchText  // the search text
};

class CSearchBarClicks {
public:
    // A left press; true when the search text is to take the focus and select all of its text
    // now. `textEnabled` and `textFocused` describe the search text at that moment.
    bool Press(SearchBarSpot spot, bool textEnabled, bool textFocused);
    // The release that follows; true when the search text is to take the focus and select all
    // of its text now.
    bool Release(SearchBarSpot spot);

private:
    bool m_bTextPressFocuses = false; // the text was pressed while it had no focus
};
