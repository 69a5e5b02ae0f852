#pragma once
// What the frame's command classes work with: the client session, the server tree, the dialogs
// and the frame's own state they read and set (IFrameState).
// The frame core hands these out and owns them; a command class never reaches into the core, so
// the core and its commands depend one way.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/ClientSession.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/Server.h"

#include <cstdint>
#include <functional>

class CAddTaskCommands;

// The frame's state that its commands read and set.
class IFrameState {
public:
    virtual ~IFrameState() = default;
    // The session's direct run; the last reply's result is unknown until its reply came.
    virtual uint32_t RunDirect(uint32_t command, WaitParent parent, WaitOwner* requester,
                               const std::function<int(CLinkRequestEncoder&)>& send,
                               CClientSession::DirectRunOptions* options = nullptr) = 0;
    // A dialog is open over the frame, including the core's own waits and prompts.
    virtual bool IsModalDialogOpen() = 0;
    // The frame's busy flag, held by CFrameBusy for a command's scope.
    virtual void SetBusy(bool busy) = 0;
    // The task limits, told in message boxes owned by the frame; true when allowed.
    virtual bool CanAddTasks(CServer* server, int count) = 0;
    virtual bool CanStartTaskV1(CServer* server) = 0;
    // Whether the last NAS edit finished (set by its reply).
    virtual int GetEditFinished() const = 0;
    virtual bool CanStartTaskV2(CServer* server) = 0;
    virtual void SetEditFinished(int value) = 0;
    // The next server list is the first of a new connection's.
    virtual void SetFirstListExpected() = 0;
    // The add-task commands that keep the torrents AddBTTask replies report as added; null
    // while none exist.
    virtual CAddTaskCommands* GetAddTaskCommands() const = 0;
    virtual void SetAddTaskCommands(CAddTaskCommands* commands) = 0;
    // The user asked whether a newer release exists: the answer is told even where the desktop
    // shows no notification.
    virtual void ExpectUpdateAnswer() = 0;
};

struct FrameParts {
    CClientSession& session;
    CSvrTreeModel& tree;
    IDialogs& dialogs;
    IFrameState& state;
};
