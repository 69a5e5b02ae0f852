#pragma once
// What the frame's command classes work with: the client session (whose requests carry what
// their replies do), the server tree, the dialogs and the frame's own state (IFrameState).
// The frame core hands these out and owns them; a command class never reaches into the core, so
// the core and its commands depend one way.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/Server.h"

// What the frame is, as its commands see it.
class IFrameState {
public:
    virtual ~IFrameState() = default;
    // A dialog is open over the frame, including the core's own waits and prompts.
    virtual bool IsModalDialogOpen() = 0;
    // The frame's busy flag, held by CFrameBusy for a command's scope.
    virtual void SetBusy(bool busy) = 0;
    // The task limits, told in message boxes owned by the frame; true when allowed.
    virtual bool CanAddTasks(CServer* server, int count) = 0;
    virtual bool CanStartTaskV1(CServer* server) = 0;
    virtual bool CanStartTaskV2(CServer* server) = 0;
    // The next NAS list is told as the program's first: an empty one offers to add a NAS.
    virtual void ExpectFirstList() = 0;
};

struct FrameParts {
    CClientSession& session;
    CSvrTreeModel& tree;
    IDialogs& dialogs;
    IFrameState& state;
};
