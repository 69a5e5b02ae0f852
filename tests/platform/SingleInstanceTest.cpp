#include "platform/SingleInstance.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>

using namespace trevlo;

namespace {

// Sets an environment variable for one scope (nullptr unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// A copy of the program that is ending: a child process that takes the lock `name` (when
// `takeLock`) and ends after `lifeMs` (-1: when killed). Reaped by the destructor.
class EndingCopy {
public:
    EndingCopy(const std::string& name, bool takeLock, int lifeMs)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            SingleInstanceLock lock;
            const char ok = !takeLock || lock.Acquire(name) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            if (lifeMs < 0)
                ::pause();
            else
                ::usleep(static_cast<useconds_t>(lifeMs) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        m_bReady = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~EndingCopy()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }
    bool Ready() const { return m_bReady; }

private:
    pid_t m_pid = -1;
    bool m_bReady = false;
};

} // namespace

TEST(SingleInstance, ARestartedCopyWaitsForTheEndingCopyAndNeverTakesItForTheRunningOne)
{
    test::TempDir run;
    ScopedEnv env("XDG_RUNTIME_DIR", run.Path().c_str());
    using Restart = SingleInstanceLock::Restart;
    using std::chrono::milliseconds;

    {
        // The ending copy takes its time (and stays a zombie until reaped): the new copy
        // gets the lock once it has gone.
        EndingCopy previous("Trevlo", true, 1500);
        ASSERT_TRUE(previous.Ready());
        SingleInstanceLock lock;
        EXPECT_FALSE(lock.Acquire("Trevlo"));
        EXPECT_EQ(lock.AcquireAfter("Trevlo", previous.Pid(), milliseconds(120000)),
                  Restart::Acquired);
        EXPECT_TRUE(lock.IsHeld());
    }
    {
        // It does not end within the bound: still not the running instance.
        EndingCopy previous("Trevlo", true, -1);
        ASSERT_TRUE(previous.Ready());
        SingleInstanceLock lock;
        EXPECT_EQ(lock.AcquireAfter("Trevlo", previous.Pid(), milliseconds(300)),
                  Restart::PreviousStillRunning);
        EXPECT_FALSE(lock.IsHeld());
    }
    {
        // Once it has gone, a copy that still holds the lock is the running instance.
        SingleInstanceLock other;
        ASSERT_TRUE(other.Acquire("Trevlo"));
        EndingCopy previous("Trevlo", false, 300);
        ASSERT_TRUE(previous.Ready());
        SingleInstanceLock lock;
        EXPECT_EQ(lock.AcquireAfter("Trevlo", previous.Pid(), milliseconds(120000)),
                  Restart::HeldByAnother);
        other.Release();
        EXPECT_EQ(lock.AcquireAfter("Trevlo", previous.Pid(), milliseconds(120000)),
                  Restart::Acquired);
    }
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases)
{
    test::TempDir run;
    ScopedEnv env("XDG_RUNTIME_DIR", run.Path().c_str());
    SingleInstanceLock first, second;
    ASSERT_TRUE(first.Acquire("TrevloServer"));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.Path(), run.File("TrevloServer.lock"));
    EXPECT_FALSE(second.Acquire("TrevloServer"));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(second.Acquire("Trevlo")); // another name is another lock

    struct stat st {};
    ASSERT_EQ(stat(first.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(second.Acquire("TrevloServer"));
    {
        SingleInstanceLock scoped;
        EXPECT_FALSE(scoped.Acquire("TrevloServer"));
    }
    second.Release();
    {
        SingleInstanceLock scoped;
        EXPECT_TRUE(scoped.Acquire("TrevloServer"));
    } // the destructor releases
    EXPECT_TRUE(first.Acquire("TrevloServer"));
}

TEST(SingleInstance, FallsBackToTheConfigFolder)
{
    test::TempDir config;
    ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv env("XDG_CONFIG_HOME", (config.Path() + "/nested").c_str());
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.Acquire("Trevlo"));
    EXPECT_EQ(lock.Path(), config.Path() + "/nested/trevlo/Trevlo.lock");
    SingleInstanceLock other;
    EXPECT_FALSE(other.Acquire("Trevlo"));
}

TEST(SingleInstance, RefusesBadNamesAndSymlinks)
{
    test::TempDir run;
    ScopedEnv env("XDG_RUNTIME_DIR", run.Path().c_str());
    SingleInstanceLock lock;
    for (const char* name : {"", ".", "..", "a/b", "../x"})
        EXPECT_FALSE(lock.Acquire(name)) << name;

    ASSERT_EQ(symlink(run.File("elsewhere").c_str(), run.File("Trevlo.lock").c_str()), 0);
    EXPECT_FALSE(lock.Acquire("Trevlo"));
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_NE(access(run.File("elsewhere").c_str(), F_OK), 0); // nothing created through the link
}
