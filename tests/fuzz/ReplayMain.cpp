// Runs a fuzz target over stored inputs, without libFuzzer: the first argument names the target,
// each further one is a file or a folder of files, and every file is handed to the target once. A
// target that finds a fault traps or aborts, which fails the run. A run that found no input at all
// fails too, so a moved corpus cannot make the test pass by testing nothing.
#include "FuzzTargets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool RunFile(const FuzzTarget& target, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "running %s (%zu bytes)\n", path.c_str(), bytes.size());
    // An empty input gets a valid pointer too, as libFuzzer gives it.
    uint8_t none = 0;
    target.run(bytes.empty() ? &none : bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const FuzzTarget* target = nullptr;
    for (const FuzzTarget& known : FuzzTargets())
        if (argc > 1 && std::strcmp(known.name, argv[1]) == 0)
            target = &known;
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET FILE|FOLDER...; the targets:\n", argv[0]);
        for (const FuzzTarget& known : FuzzTargets())
            std::fprintf(stderr, "  %s\n", known.name);
        return 2;
    }
    size_t ran = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                ran += RunFile(*target, file);
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            ran += RunFile(*target, arg);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 1;
        }
    }
    if (ran == 0) {
        std::fprintf(stderr, "no input was run\n");
        return 1;
    }
    std::fprintf(stderr, "%zu inputs ran\n", ran);
    return 0;
}
