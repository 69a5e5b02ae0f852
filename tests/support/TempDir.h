#pragma once
#include <string>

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

// The folder the test process was given as its private home for settings and temporary files.
const std::string& ProcessTempRoot();

} // namespace trevlo::test
