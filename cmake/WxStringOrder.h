#pragma once
// Seen by every file that sees wxWidgets (the precompiled header holds it, or the compiler is
// told to include it first).
//
// wxString turns into `const wchar_t*` unasked, so in C++20 `a <=> b` on two wxStrings is the
// built-in comparison of their buffers' addresses. std::pair and std::tuple order their members by
// `<=>` when it exists, and a defaulted `operator<=>` uses it too: a map keyed by a pair holding a
// wxString then never finds a key made from another buffer. With the three-way comparison deleted,
// pair and tuple fall back to wxString's own `operator<` (its text), and a defaulted `<=>` over a
// wxString does not build.
class wxString;
void operator<=>(const wxString&, const wxString&) = delete;
