#include "platform/SingleInstance.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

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

    struct stat st{};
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
