#pragma once
// Files, folders and links handed to the desktop's opener (help pages, a task's folder), whose
// failure the user is told of whenever it comes.
#include "App/Core/Base/FrameInterfaces.h"

#include <wx/string.h>

#include <string>

class wxWindow;

// Opens `target` with the desktop's opener without waiting for it: false when no opener could
// start. An opener that fails after it started, however late, has `failureText` shown with `icon`
// in a box over `owner`, a top-level window (over none when it has closed meanwhile). Any thread.
bool OpenWithDesktop(const std::string& target, wxWindow* owner, const wxString& failureText,
                     BoxIcon icon);
