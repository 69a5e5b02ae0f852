#pragma once
// The link entries' limit on the screen: text entering a link entry or a box of links (typed, a
// paste by key, menu or middle click, a drop) that would leave it holding a link longer than a
// NAS request carries does not enter; the entry keeps what it held and a box says why, with the
// link's length. A box of links takes the text's other lines and says which it left out. Every
// one of those roads inserts through the toolkit's one "insert-text" signal, so each is judged
// there (JudgeLinkInsert).
#include "App/Core/Dialogs/UrlTaskDlgCore.h"

#include <functional>

class wxTextCtrl;

// `lastWhole`: the entry's text before the change the refused text came with (a paste or drop
// over a selection removes the selection first, within the same change). A box of links needs
// none: the guard notes its text when each change of the user's begins.
void GuardLinkEntry(wxTextCtrl* entry, LinkEntryKind kind,
                    std::function<wxString()> lastWhole = nullptr);
