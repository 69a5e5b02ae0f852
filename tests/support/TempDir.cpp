/*
 * Makes temporary folders and runs helper programs for the tests. ProcessTempRoot creates one
 * folder per process, on its first call, under TREVLO_TEST_TMP or else /tmp. Each TempDir is a new
 * mkdtemp folder inside that root and is removed, with its contents, when the object goes.
 * RunAndCapture spawns a program with a pipe on its standard output and error, reads the pipe to
 * end of file, and only then reaps the child.
 */
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trevlo::test {

namespace {
// Missing ancestors are created first, because mkdtemp makes only the last component. It replaces
// the X's in pattern's own buffer, so the returned string is the folder it made. A failure throws,
// so a TempDir that exists always has its folder.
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
    // An empty value counts as unset.
    const char* root = std::getenv("TREVLO_TEST_TMP");
    return root && *root ? root : "/tmp";
}
} // namespace

TempDir::TempDir() : m_path(MakeTemp(ProcessTempRoot())) {}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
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

std::string KeyLine(const std::string& text, const std::string& key)
{
    const std::string marker = key + "=";
    // rfind with position 0 tests only the text's start; anywhere else the key must follow a
    // newline, and the first such line wins. Example: "A=1\nKey=x\n" with "Key" finds "\nKey=" at
    // 3, start 4, giving "Key=x".
    size_t start = text.rfind(marker, 0) == 0 ? 0 : text.find("\n" + marker);
    if (start == std::string::npos)
        return std::string();
    if (start != 0)
        ++start;
    // With no newline after the key, find gives npos and substr takes the rest of the text.
    return text.substr(start, text.find('\n', start) - start);
}

int RunAndCapture(const std::vector<std::string>& args, std::string* output,
                  const std::vector<std::string>& env)
{
    if (args.empty())
        return -1;
    // The given entries come first, then this process's own.
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> storage(args);
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC on both ends; dup2 makes the child's descriptors 1 and 2 without that flag, so
    // they alone stay open across the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never see end of file. This also ends the
    // loop at once when the spawn failed.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waiting, so a child that writes more than the pipe holds cannot
    // block. An interrupted read is retried.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (output)
        *output = text;
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Example: exit(3) gives 3; death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace trevlo::test
