#pragma once
// Starting other programs: always from an argument vector, never through a shell.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trevlo {

// The folder of the running program (from /proc/self/exe), without a trailing slash; empty when
// it cannot be read.
std::string ExecutableDir();

// A folder of the program's own files (catalogues, help): "<programDir>/../share/<installed>"
// when that folder exists, as in a tree the install step made ("/usr/bin" and "/usr/share/..."),
// else "<programDir>/<beside>" as the build folder lays them out.
std::string ProgramDataFolder(const std::string& programDir, const std::string& installed,
                              const std::string& beside);
// The same for the running program's folder.
std::string ProgramDataFolder(const std::string& installed, const std::string& beside);

// The path that a file named `name` (a bare file name) beside the running program has; empty when
// the name is not a bare file name or the program's folder cannot be read.
std::string PathBesideExecutable(const std::string& name);
// True when name (a bare file name) is an executable regular file beside the running program;
// fullPath then holds its path.
bool ProgramBesideExecutable(const std::string& name, std::string& fullPath);

// How a started program stands to the one that starts it.
struct SpawnOptions {
    // A program that outlives its starter (a background service): a session of its own, so
    // that neither the starter's terminal nor its process group's signals (Ctrl-C) reach it, and
    // standard input, output and error on /dev/null, so that a caller reading the starter's output
    // is not kept waiting while it runs. Otherwise it shares the starter's streams and group.
    bool bBackground = false;
    // With bBackground: standard error appended to this file (made 0600 when missing, never
    // through a symbolic link) instead of /dev/null.
    std::string strStderrPath;
    // With bBackground: standard error on this descriptor of the caller's (left open here;
    // close-on-exec is fine) instead of /dev/null or a file.
    int nStderrFd = -1;
    // Standard input, output and error on /dev/null, in the starter's session and group all the
    // same: a helper whose messages are for no one who reads the starter's terminal.
    bool bQuiet = false;
};

// Starts path with args as argv[1..] and does not wait. The child starts with default signal
// handling and an empty signal mask. With pid the caller owns the child and must reap it with
// WaitProgram (or it stays a zombie after it ends); without pid a detached thread reaps it.
bool SpawnProgram(const std::string& path, const std::vector<std::string>& args,
                  pid_t* pid = nullptr, const SpawnOptions& options = {});

// Waits up to ms (kInfinite: for ever; 0: just a look) for a child started with a pid to end,
// and reaps it. True when it ended; status gets the waitpid status.
bool WaitProgram(pid_t pid, int* status, uint32_t ms);

// Opens a file, folder or link with the user's preferred program (xdg-open, found on PATH), the
// text passed as one argument, and does not wait: false when the opener could not start. An empty
// text, one that starts with '-' (it would be read as an option) or one holding a zero byte is
// refused. The opener's own messages reach no terminal: its failure is the caller's to tell. When
// the opener ends with a failure, however late, `failed` (if set) runs on a thread
// of its own: no time tells a failure from an opened page, as a failing opener may take many
// seconds trying one program after another on a busy machine, and a working one may wait as long
// as the program it started.
bool ShellOpen(const std::string& pathOrUrl, std::function<void()> failed);

} // namespace trevlo
