#pragma once
// The programs' binaries, and a start that keeps what a program writes to standard output, for
// tests that run a program as a user runs it from a terminal.
#include <string>
#include <sys/types.h>
#include <vector>

namespace trevlo::test {

std::string ServerBinary();
std::string GuiBinary();

// As SpawnProgram (ServerProcess.h), with standard output going to `stdoutPath` as well.
pid_t SpawnProgramWithOutput(const std::string& binary, const std::vector<std::string>& args,
                             std::vector<std::string> env,
                             const std::vector<std::string>& passedPrefixes,
                             const std::string& stderrPath, const std::string& stdoutPath);

} // namespace trevlo::test
