// Every test process gets its own settings and temporary folders, so tests never touch the
// user's configuration and can run in parallel; and every test starts with an empty settings
// folder, so what one test saved is never the start of the next, however many run in a process.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

class EmptySettingsForEachTest : public ::testing::EmptyTestEventListener {
public:
    explicit EmptySettingsForEachTest(std::string folder) : m_folder(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::string m_folder;
};

} // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new EmptySettingsForEachTest(root + "/config"));
    std::signal(SIGPIPE, SIG_IGN);
    wxInitializer wx;
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
