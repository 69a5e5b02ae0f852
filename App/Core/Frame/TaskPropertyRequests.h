#pragma once
// The requests of the task-property dialog of a 0.0 or 1.0 NAS: the share time and DHT use of one
// task, read when the dialog opens and written on its OK, each time as one command of the task's
// NAS (found again before anything goes), under the dialog's wait.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

// The list of a 0.0, 0.5 or 1.0 NAS that a task of the category is in, as its requests name it;
// `otherwise` for a category of none of them.
wxString LegacyListOf(int category, const wxString& otherwise);

// Reads (request.nGet 1) or writes (0) the task's share time and, with `dht`, its DHT use, as
// one command; what was not answered is told once, by the command's end, and `done` hears each
// request's result (ShareTimeResults).
void AccessTaskProperties(const FrameParts& parts, const ShareTimeRequest& request,
                          const ShareTimeAsk& ask, ShareTimeDone done);
