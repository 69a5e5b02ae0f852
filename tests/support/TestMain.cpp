// Every test process gets its own settings and temporary folders, so tests never touch the
// user's configuration and can run in parallel.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string& root = trevlo::test::ProcessTempRoot();
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/run");
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    std::signal(SIGPIPE, SIG_IGN);
    wxInitializer wx;
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
