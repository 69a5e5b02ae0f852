#pragma once
// The status words of the task rows, looked up in the string table of the language in use.
#include "App/Core/Base/GuiStrings.h"
#include "Common/ContentDigest.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The status texts, looked up once per build rather than once per row: a list of 10,000 tasks
// would otherwise search the string table 10,000 times per poll.
struct StatusTexts {
    wxString finished = GuiString(IDS_JOB_FINISHED);
    wxString paused = GuiString(IDS_JOB_PAUSED);
    wxString queued = GuiString(IDS_JOB_QUEUED);
    wxString checking = GuiString(IDS_JOB_CHECKING);
    wxString metadata = GuiString(IDS_JOB_METADATA);
    wxString downloading = GuiString(IDS_JOB_DOWNLOADING);
    wxString seeding = GuiString(IDS_JOB_SEEDING);
    wxString allocating = GuiString(IDS_JOB_ALLOCATING);
    wxString waiting = GuiString(IDS_JOB_WAITING);
    wxString failed = GuiString(IDS_JOB_FAILED);
    wxString stopped = GuiString(IDS_JOB_STOPPED);
    wxString unknown = GuiString(IDS_JOB_UNKNOWN);

    std::vector<const wxString*> All() const
    {
        return {&finished, &paused,     &queued,  &checking, &metadata, &downloading,
                &seeding,  &allocating, &waiting, &failed,   &stopped,  &unknown};
    }
    // The texts take part in every row's digest: rows of another language are built again.
    uint64_t Seed(uint64_t kind) const
    {
        CContentDigest d(kind);
        for (const wxString* t : All())
            d.Add(*t);
        return d.Value();
    }

    const wxString& BT(int status, bool paused, bool v3) const
    {
        if (status == 5)
            return finished;
        if (paused)
            return this->paused;
        switch (status) {
        case 1: return queued;
        case 2: return checking;
        case 3: return metadata;
        case 4: return downloading;
        case 6: return seeding;
        case 7: return allocating;
        case 8: return waiting;
        case 9: return v3 ? failed : unknown;
        default: return unknown;
        }
    }
    const wxString& Http(int status, bool paused) const
    {
        if (status == 3)
            return finished;
        if (paused)
            return this->paused;
        switch (status) {
        case 1: return waiting;
        case 2: return downloading;
        case 4: return stopped;
        default: return unknown;
        }
    }
};
