#pragma once
// The drag source program of the drop tests (tests/support/DragSource.cpp), started and ended by
// a test: it drags text or files from a window of its own, or holds the desktop's selection.
#include "tests/support/AtspiDriver.h"

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace trevlo::test {

// The middle of the drag source's window: below the main window, so it covers no target.
constexpr int kSourceX = 620;
constexpr int kSourceY = 781;

// The helper that drags text or files from a window of its own, ended with the test.
class DragSource {
public:
    DragSource(const std::string& kind, const std::vector<std::string>& items)
    {
        std::vector<std::string> args{TREVLO_DRAG_SOURCE_BINARY, kind};
        args.insert(args.end(), items.begin(), items.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~DragSource()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;
    // Started and its window up.
    bool WaitReady()
    {
        if (m_pid <= 0)
            return false;
        AtspiDriver source(m_pid);
        return source.WaitForProgram() &&
               source.WaitFor(AtspiQuery("window", "Drag Source").OnScreen(), 30000);
    }

private:
    pid_t m_pid = -1;
};

} // namespace trevlo::test
