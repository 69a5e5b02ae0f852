#pragma once
#include <string>
#include <vector>

namespace trevlo::test {

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The line "key=..." of a text of such lines (a desktop entry); empty when it has none.
std::string KeyLine(const std::string& text, const std::string& key);

// Runs `args` (the program found on PATH, no shell) with `env` added to this process's
// environment, and waits for it; its exit code, 128 + n for signal n, -1 when it could not start.
// `output` gets what it wrote to standard output and error.
int RunAndCapture(const std::vector<std::string>& args, std::string* output = nullptr,
                  const std::vector<std::string>& env = {});

// The folder the test process was given as its private home for settings and temporary files.
const std::string& ProcessTempRoot();

} // namespace trevlo::test
