#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace trevlo::test {

namespace {
std::string MakeTemp(const std::string& parent)
{
    std::filesystem::create_directories(parent);
    std::string pattern = parent + "/trevlo-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed under " + parent);
    return pattern;
}

std::string BaseFolder()
{
    const char* root = std::getenv("TREVLO_TEST_TMP");
    return root && *root ? root : "/tmp";
}
} // namespace

TempDir::TempDir() : m_path(MakeTemp(ProcessTempRoot())) {}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string& ProcessTempRoot()
{
    static const std::string root = MakeTemp(BaseFolder());
    return root;
}

} // namespace trevlo::test
