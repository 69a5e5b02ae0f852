#include "tests/support/SambaServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace trevlo::test {
namespace {

const char* const kWrapper = TREVLO_SOURCE_DIR "/tests/support/private-users-run";
// Test users get uids and gids from this value upward, one per user in the order added, so the
// second user gets 61002.
constexpr int kFirstUid = 61001;
constexpr int kStartMs = 30000;

// X_OK, so a file that exists but is not executable counts as absent.
bool Exists(const char* path) { return ::access(path, X_OK) == 0; }

std::string FindProgram(const char* name)
{
    // The folders are tried in this order and the first hit wins; an empty result means none of
    // them holds the program.
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (Exists(path.c_str()))
            return path;
    }
    return std::string();
}

// Starts argv with standard input from `input` (nothing when -1) and both outputs to `logPath`.
pid_t Spawn(const std::vector<std::string>& argv, int input, const std::string& logPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The input is the read end of an O_CLOEXEC pipe. dup2 onto 0 leaves the copy without
    // close-on-exec, so the child keeps it as standard input.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // File actions run in order in the child, so standard error is copied from standard output
    // only after the log is open as descriptor 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // smbd serves its IPC$ share from the temporary folder and enters it as the logged-in user:
    // the test's own is private to whoever runs the test.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            variables.emplace_back(*e);
    variables.emplace_back("TMPDIR=/tmp");
    std::vector<char*> env;
    for (std::string& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    // args[0] must be a path, because posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool Accepts(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect whose socket is closed at once; success means something listens on the
    // port.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

std::string Tail(const std::string& path)
{
    const std::string text = ReadFileBytes(path);
    // Only the last 2000 bytes are kept: a 5000-byte log yields bytes 3000 to 4999.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

} // namespace

SambaServer::SambaServer()
{
    // The folders that smb.conf names must exist before smbd or smbpasswd uses them.
    for (const char* folder :
         {"private", "lock", "state", "cache", "pid", "ncalrpc", "log", "shares"})
        std::filesystem::create_directories(m_dir.File(folder));
}

SambaServer::~SambaServer() { Stop(); }

void SambaServer::AddUser(const std::string& name, const std::string& password)
{
    m_Users.emplace_back(name, password);
}

void SambaServer::MakeFolder(const std::string& folder)
{
    std::filesystem::create_directories(m_dir.File("shares/" + folder));
}

void SambaServer::AddShare(const std::string& name, const std::string& folder,
                           const std::vector<std::string>& options)
{
    MakeFolder(folder);
    std::ostringstream section;
    section << "[" << name << "]\n"
            << "  path = " << m_dir.File("shares/" + folder) << "\n"
            << "  read only = yes\n"
            // The files belong to whoever runs the test; access is decided by the share alone.
            << "  force user = root\n";
    for (const std::string& option : options)
        section << "  " << option << "\n";
    // Sections are kept as text and written by WriteConfig during Start, so shares added after
    // Start do not reach the running smbd.
    m_Shares.push_back(section.str());
}

std::string SambaServer::WriteConfig()
{
    const std::string path = m_dir.File("smb.conf");
    std::ofstream conf(path);
    conf << "[global]\n"
         << "  interfaces = 127.0.0.1\n"
         << "  bind interfaces only = yes\n"
         << "  smb ports = 445\n"
         << "  server role = standalone server\n"
         << "  workgroup = WORKGROUP\n"
         << "  private dir = " << m_dir.File("private") << "\n"
         << "  lock directory = " << m_dir.File("lock") << "\n"
         << "  state directory = " << m_dir.File("state") << "\n"
         << "  cache directory = " << m_dir.File("cache") << "\n"
         << "  pid directory = " << m_dir.File("pid") << "\n"
         << "  ncalrpc dir = " << m_dir.File("ncalrpc") << "\n"
         << "  log file = " << m_dir.File("log/log.%m") << "\n"
         << "  log level = 0\n"
         << "  passdb backend = tdbsam:" << m_dir.File("private/passdb.tdb") << "\n"
         << "  map to guest = " << m_strMapToGuest << "\n"
         << "  guest account = nobody\n"
         << "  load printers = no\n"
         << "  printcap name = /dev/null\n"
         << "  disable spoolss = yes\n";
    for (const std::string& share : m_Shares)
        conf << share;
    return path;
}

bool SambaServer::RunSmbpasswd(const std::string& user, const std::string& password,
                               std::string& why)
{
    int pipeFds[2];
    // With O_CLOEXEC the child inherits no copy of the write end, so closing the parent's write
    // end is the end of input the child sees.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = "no pipe for smbpasswd";
        return false;
    }
    const std::string log = m_dir.File("log/smbpasswd.out");
    const pid_t pid =
        Spawn({kWrapper, m_dir.File("passwd"), m_dir.File("group"), FindProgram("smbpasswd"), "-c",
               m_dir.File("smb.conf"), "-a", "-s", user},
              pipeFds[0], log);
    ::close(pipeFds[0]);
    // The new password twice, as smbpasswd -s reads it.
    const std::string input = password + "\n" + password + "\n";
    // The parent's read end has already been closed. A short or failed write counts as failure,
    // but the child is still waited for.
    const bool written = pid > 0 && ::write(pipeFds[1], input.data(), input.size()) ==
                                        static_cast<ssize_t>(input.size());
    ::close(pipeFds[1]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    // Success needs a spawned child, the whole input written and an exit status of 0; otherwise
    // the reason carries the tail of smbpasswd's log.
    if (pid <= 0 || !written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "smbpasswd could not add " + user + ": " + Tail(log);
        return false;
    }
    return true;
}

bool SambaServer::Start(std::string& why)
{
    const std::string smbd = FindProgram("smbd");
    if (smbd.empty() || FindProgram("smbpasswd").empty()) {
        why = "smbd and smbpasswd (Debian's samba and samba-common-bin) are not installed";
        return false;
    }
    // The machine's users and groups, and ours after them.
    {
        // The files close at the end of this block, before the wrapper reads them.
        std::ofstream passwd(m_dir.File("passwd"));
        std::ofstream group(m_dir.File("group"));
        passwd << ReadFileBytes("/etc/passwd");
        group << ReadFileBytes("/etc/group");
        int uid = kFirstUid;
        for (const auto& user : m_Users) {
            // Each user gets a matching group, a nonexistent home and /bin/false as shell. The
            // first user added becomes name:x:61001:61001::/nonexistent:/bin/false.
            passwd << user.first << ":x:" << uid << ":" << uid << "::/nonexistent:/bin/false\n";
            group << user.first << ":x:" << uid << ":\n";
            ++uid;
        }
    }
    // The configuration is written before smbpasswd runs, because smbpasswd reads the passdb
    // location from it through -c.
    WriteConfig();
    for (const auto& user : m_Users)
        if (!RunSmbpasswd(user.first, user.second, why))
            return false;

    const std::string log = m_dir.File("log/smbd.out");
    // --foreground keeps smbd from detaching, and --debug-stdout sends its messages into the log.
    m_nPid = Spawn({kWrapper, m_dir.File("passwd"), m_dir.File("group"), smbd, "--foreground",
                    "--no-process-group", "--debug-stdout", "-s", m_dir.File("smb.conf")},
                   -1, log);
    if (m_nPid <= 0) {
        why = "smbd could not be started";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (std::chrono::steady_clock::now() < end) {
        // This check repeats every 20 ms: an accepted connection means ready. The wrapper's exit
        // is reaped at once and m_nPid is cleared, so Stop has nothing left to kill.
        if (Accepts(445))
            return true;
        int status = 0;
        if (::waitpid(m_nPid, &status, WNOHANG) == m_nPid) {
            m_nPid = -1;
            why = "smbd ended at start: " + Tail(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why = "smbd does not take connections on 127.0.0.1:445: " + Tail(log);
    // On time-out the wrapper is killed and reaped before returning.
    Stop();
    return false;
}

void SambaServer::Stop()
{
    // m_nPid <= 0 means nothing runs, which also makes a second Stop do nothing.
    if (m_nPid <= 0)
        return;
    // The wrapper's end takes smbd and every helper it started with it (their PID namespace
    // ends with its first process); the wrapper itself lets only SIGKILL end it.
    ::kill(m_nPid, SIGKILL);
    ::waitpid(m_nPid, nullptr, 0);
    m_nPid = -1;
}

} // namespace trevlo::test
