#pragma once
// What a task list view tells the window it sits in: the row the user selected and the downloads
// a refresh found finished. The main frame implements it; the view finds it as its top-level
// window, so the view needs nothing of the frame's own.
#include <cstdint>

class IJobListHost {
public:
    virtual ~IJobListHost() = default;
    // A private message handled at once; its result.
    virtual intptr_t SendFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // A private message queued for the GUI thread; false when the queue takes no more.
    virtual bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};
