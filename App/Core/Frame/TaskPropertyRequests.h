#pragma once
// The requests of the task-property dialog of a 0.0 or 1.0 NAS: the share time and DHT use of one
// task, read or written at once outside the queue.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <cstdint>

// The list of a 0.0, 0.5 or 1.0 NAS that a task of the category is in, as its requests name it;
// `otherwise` for a category of none of them.
wxString LegacyListOf(int category, const wxString& otherwise);

// The share time or the DHT use of one task, read or written; the reply's result.
uint32_t AccessTaskShareTime(const FrameParts& parts, const ShareTimeRequest& request);
uint32_t AccessTaskDHT(const FrameParts& parts, const ShareTimeRequest& request);
