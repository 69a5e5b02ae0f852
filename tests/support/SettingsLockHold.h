#pragma once
// Holds the lock that every write of a settings file takes, so a save of a program (or of the
// test's own process) waits for the test: a test can then let something happen at the exact
// moment a save is under way, and see from outside that one waits.
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevlo::test {

class SettingsLockHold {
public:
    explicit SettingsLockHold(const std::string& settingsFile)
        : m_fd(::open((settingsFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        struct stat st {};
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0 && ::fstat(m_fd, &st) == 0)
            m_inode = st.st_ino;
    }
    ~SettingsLockHold() { Release(); }
    SettingsLockHold(const SettingsLockHold&) = delete;
    SettingsLockHold& operator=(const SettingsLockHold&) = delete;
    bool Held() const { return m_inode != 0; }
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Whether a process waits for the lock (the kernel lists waiters with "->").
    bool Awaited() const
    {
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(m_inode) + " ";
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        return false;
    }

private:
    int m_fd = -1;
    ino_t m_inode = 0;
};

} // namespace trevlo::test
