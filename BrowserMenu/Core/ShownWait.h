#pragma once
// A wait the browser menu program closes itself once what it waits for has come (the first
// connection, the NAS list), rather than a request's end: shown while the program's one loop goes
// on, never a loop of its own. Its end (the program's close, the user's Stop) comes back from the
// loop, once, to the step that showed it.
#include "App/Core/Base/FrameInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>

class CShownWait {
public:
    CShownWait(IDialogs& dialogs, IMessagePoster& poster) : m_Dialogs(dialogs), m_Poster(poster) {}

    // Shows a wait for `what` (the caller's own number); `done` runs from the loop with the end
    // code once it has ended (0 when no wait could be shown).
    void Show(int what, std::function<void(int)> done);
    // Ends the wait for `what`, if it shows, with `code`.
    void Close(int what, int code);

private:
    void End(uint64_t serial, int code);

    IDialogs& m_Dialogs;
    IMessagePoster& m_Poster;
    std::unique_ptr<IWaitDialog> m_pWait;
    int m_nWhat = 0;
    std::function<void(int)> m_Done;
    uint64_t m_nSerial = 0;
    // Lives as long as the wait's owner: an end posted later finds out whether it is still there.
    const std::shared_ptr<const bool> m_pAlive = std::make_shared<const bool>(true);
};
