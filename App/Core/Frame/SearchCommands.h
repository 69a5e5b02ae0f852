#pragma once
// The BT search, from the search bar's button to its last engine: starting (or, on a second
// press, stopping) the search of the selected NAS, the timer between its steps, and the steps.
// Each step asks every searching NAS of the tree for its next checked engine, and ends the
// search of a NAS that has no engine left; the next step is due a while after each search reply.
//
// The frame core owns one CSearchCommands and hands it its timer (OnTimer) and the search replies
// (OnSearchReply); the frame's search bar starts a search through Start.
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <cstdint>

class CSvrTreeModel;
class ITimerHost;

class CSearchCommands {
public:
    CSearchCommands(const FrameParts& parts, ITimerHost& timers) : m_Parts(parts), m_Timers(timers)
    {
    }

    // WM_TRV_BT_SEARCH from the search bar with its text: fetches the engine list of the
    // selected NAS and runs the first step; while that NAS searches, stops its search instead.
    // Returns the message's result, 0.
    int Start(const wxString& text);

    // One step now; when another run owns the queue, the step is tried again later.
    void RunStep();

    // The step timer; false for the frame's other timers.
    bool OnTimer(int id);
    // A search reply: the next step is due, whatever its result, so that a failing engine does
    // not stop the others.
    void OnSearchReply();
    // A found torrent the NAS took: every result of that NAS with its link is marked downloaded
    // (results of one name may have different links, and one link may be found by several
    // engines).
    static void MarkDownloaded(CSvrTreeModel& tree, const wxString& host, int port,
                               const wxString& link);
    // The frame is going: no step any more.
    void Stop();

private:
    void StepLater();

    const FrameParts m_Parts;
    ITimerHost& m_Timers;
};
