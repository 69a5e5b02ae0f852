#pragma once
// The links the browser menu program refuses or could not add, outside its flows: the check a
// link passes before any dialog, the file that lists links not added, and the texts that tell
// them.
#include <wx/string.h>

#include <functional>
#include <vector>

// Why `link` is refused before any dialog (it is no link a NAS can download, or longer than the
// dialog holds); empty when it is taken, and then `link` is as the dialog takes it.
wxString RefuseLink(wxString& link);

// Writes `links`, one to a line, into a new file of this user's only in `folder`: its path, or
// empty with `why` saying what failed.
wxString ListLinks(const wxString& folder, const std::vector<wxString>& links, wxString& why);

// Where links not added are listed (ListLinks): the folder, or empty with why there is none.
using LinkListFolder = std::function<wxString(wxString* why)>;
// What a box says of `links` not added, after what it says first: for more than one, how many
// and the file in `folder` that lists them (or why none could); `unsure` when some of them may
// have been added after all.
wxString ListedLinksText(const std::vector<wxString>& links, const LinkListFolder& folder,
                         bool unsure = false);

// A later start whose running copy did not take `links[0]` within `seconds`: the one box that
// tells every link it did not hand over, and what it says of each on standard error.
wxString NotHandedOverText(const std::vector<wxString>& links, int seconds,
                           const LinkListFolder& folder);
std::vector<wxString> NotHandedOverLines(const std::vector<wxString>& links, int seconds);
