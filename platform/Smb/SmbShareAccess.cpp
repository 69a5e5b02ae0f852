#include "platform/Smb/SmbShareAccess.h"

#include "platform/HexDigit.h"

#include <libsmbclient.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace trevlo {
namespace {

using Clock = std::chrono::steady_clock;

// libsmbclient keeps a process-wide talloc context (and what it read of smb.conf) until exit.
// Those libraries are built without frame pointers, so the leak checker sees their blocks with no
// stack that a suppression could name: what the library allocates while we call it is not ours to
// report. The scope is per thread, and every call into the library happens inside one.
class LibraryAllocationScope {
public:
#if defined(__SANITIZE_ADDRESS__)
    LibraryAllocationScope() { __lsan_disable(); }
    ~LibraryAllocationScope() { __lsan_enable(); }
#else
    LibraryAllocationScope() = default;
#endif
    LibraryAllocationScope(const LibraryAllocationScope&) = delete;
    LibraryAllocationScope& operator=(const LibraryAllocationScope&) = delete;
};

// The library keeps global state (its configuration, per-thread talloc frames) that it does not
// guard for concurrent callers: one login runs at a time in this process. A caller waits for its
// turn only until its deadline. Never destroyed, so a check abandoned at its deadline may still
// finish while the program ends.
class LibraryTurn {
public:
    // True when the turn is this caller's; false when the deadline came first.
    bool Take(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_Lock);
        if (!m_Free.wait_until(lock, deadline, [this] { return !m_bTaken; }))
            return false;
        m_bTaken = true;
        return true;
    }
    void Give()
    {
        {
            std::lock_guard lock(m_Lock);
            m_bTaken = false;
        }
        m_Free.notify_one();
    }
    static LibraryTurn& Get()
    {
        static auto* turn = new LibraryTurn;
        return *turn;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Free;
    bool m_bTaken = false;
};

// The library copies user name and password into fields of this size (its fstring); a text that
// does not fit whole, or that holds a zero byte, would reach the server cut.
constexpr size_t kCredentialFieldRoom = 256;

bool FitsField(const std::string& text)
{
    return text.size() < kCredentialFieldRoom && text.find('\0') == std::string::npos;
}

// The one rule for the credentials of every login.
bool UsableCredentials(const std::string& user, const std::string& password)
{
    return !user.empty() && FitsField(user) && FitsField(password);
}

// Only a host name or address goes into the location: nothing that could name another server,
// a user or a path.
bool IsHostText(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// "share" or "share/folder/...": percent-encoded components that, decoded as the library will
// decode them, are neither "." nor ".." and hold no separator or zero byte.
bool IsSharePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string decoded;
        for (size_t i = start; i < end; ++i) {
            const char c = path[i];
            if (c == '%') {
                const int high = i + 2 < end ? HexDigitValue(path[i + 1]) : -1;
                const int low = i + 2 < end ? HexDigitValue(path[i + 2]) : -1;
                if (high < 0 || low < 0)
                    return false;
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
            if (!ok)
                return false;
            decoded += c;
        }
        if (decoded.empty() || decoded == "." || decoded == ".." ||
            decoded.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

class Deadline {
public:
    explicit Deadline(int ms) : m_End(Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 1)) {}
    Clock::time_point End() const { return m_End; }
    // What is left, at least 1 ms.
    int RemainingMs() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_End - Clock::now()).count();
        return left > 1 ? static_cast<int>(left) : 1;
    }
    bool Passed() const { return Clock::now() >= m_End; }

private:
    Clock::time_point m_End;
};

int NetErrorFromResolver(int error)
{
    switch (error) {
    case EAI_MEMORY: return kNetErrorNotEnoughMemory;
    default: return kNetErrorBadNetPath;
    }
}

// Where the server answers: its IPv4 address and the first SMB port that accepted a connection,
// found before the library is asked, so a host that drops connection attempts costs only the
// bound and never holds the library's lock. The ports are tried side by side.
struct Reached {
    std::string address;
    uint16_t port = 0;
};

int Reach(const std::string& host, uint16_t port, const Deadline& deadline, Reached& reached)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found))
        return NetErrorFromResolver(error);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

    struct Attempt {
        int fd = -1;
        sockaddr_in address{};
        uint16_t port = 0;
        int error = 0; // 0 while it runs or once connected
        bool connected = false;
    };
    std::vector<Attempt> attempts;
    const std::vector<uint16_t> ports =
        port ? std::vector<uint16_t>{port} : std::vector<uint16_t>{445, 139};
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        for (uint16_t p : ports) {
            Attempt attempt;
            std::memcpy(&attempt.address, a->ai_addr, sizeof(sockaddr_in));
            attempt.address.sin_port = htons(p);
            attempt.port = p;
            attempts.push_back(attempt);
        }
    }
    const auto closeAll = [&attempts] {
        for (Attempt& a : attempts)
            if (a.fd >= 0)
                ::close(a.fd);
    };
    for (Attempt& a : attempts) {
        a.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (a.fd < 0) {
            a.error = errno;
            continue;
        }
        if (::connect(a.fd, reinterpret_cast<const sockaddr*>(&a.address), sizeof(a.address)) == 0)
            a.connected = true;
        else if (errno != EINPROGRESS)
            a.error = errno;
    }
    for (;;) {
        // The first attempt in order of preference that connected wins; it waits for the ones
        // before it only while they still run.
        bool running = false;
        for (const Attempt& a : attempts) {
            if (a.connected) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &a.address.sin_addr, text, sizeof(text));
                reached.address = text;
                reached.port = a.port;
                closeAll();
                return 0;
            }
            if (a.error == 0 && a.fd >= 0) {
                running = true;
                break;
            }
        }
        if (!running) {
            // Every attempt failed: the first one's reason (the preferred port, the first address).
            const int error = attempts.empty() ? EHOSTUNREACH : attempts.front().error;
            closeAll();
            return NetErrorFromErrno(error);
        }
        if (deadline.Passed()) {
            closeAll();
            return kNetErrorTimeout;
        }
        std::vector<pollfd> polled;
        std::vector<Attempt*> owners;
        for (Attempt& a : attempts) {
            if (a.fd >= 0 && a.error == 0 && !a.connected) {
                polled.push_back({a.fd, POLLOUT, 0});
                owners.push_back(&a);
            }
        }
        const int ready = ::poll(polled.data(), polled.size(), deadline.RemainingMs());
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            closeAll();
            return NetErrorFromErrno(error);
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if (!polled[i].revents)
                continue;
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(polled[i].fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                owners[i]->connected = true;
            else
                owners[i]->error = error;
        }
    }
}

// What the authentication callback hands to the library for the logins of one context.
struct Credentials {
    std::string user;
    std::string password;
    bool blanked = false; // a field could not take a text whole: the login must fail
};

// A text the library's field cannot hold is not cut (a cut password would be a wrong one), nor
// one with a NUL inside: the field stays empty and the login counts as refused.
void Put(const std::string& text, char* field, int room, bool& blanked)
{
    if (!field || room <= 0 || text.size() >= static_cast<size_t>(room) ||
        text.find('\0') != std::string::npos) {
        blanked = true;
        if (field && room > 0)
            field[0] = '\0';
        return;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

void Authenticate(SMBCCTX* context, const char*, const char*, char*, int, char* user, int userRoom,
                  char* password, int passwordRoom)
{
    auto* credentials = static_cast<Credentials*>(smbc_getOptionUserData(context));
    if (!credentials)
        return;
    Put(credentials->user, user, userRoom, credentials->blanked);
    Put(credentials->password, password, passwordRoom, credentials->blanked);
}

enum class Signing { Required, IfOffered };

// One library context: one set of options for every login.
class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context()
    {
        if (m_pContext)
            smbc_free_context(m_pContext, 1); // closes the connections it made
    }
    // 0, or the code of why the context could not be made.
    int Make(Credentials credentials, uint16_t port, Signing signing, const Deadline& deadline)
    {
        m_Credentials = std::move(credentials);
        m_pContext = smbc_new_context();
        if (!m_pContext)
            return kNetErrorNotEnoughMemory;
        // Level 0 writes nothing of a login; what it writes goes to standard error.
        smbc_setDebug(m_pContext, 0);
        smbc_setOptionDebugToStderr(m_pContext, 1);
        smbc_setOptionUserData(m_pContext, &m_Credentials);
        smbc_setFunctionAuthDataWithContext(m_pContext, Authenticate);
        // The credentials alone must decide: no ticket of the session, no anonymous login instead.
        smbc_setOptionUseKerberos(m_pContext, 0);
        smbc_setOptionFallbackAfterKerberos(m_pContext, 0);
        smbc_setOptionUseCCache(m_pContext, 0);
        smbc_setOptionNoAutoAnonymousLogin(m_pContext, 1);
        // Asking for an encrypted session makes the library require a signed one, which a guest
        // session cannot give: the login then fails instead of passing as the user's.
        smbc_setOptionSmbEncryptionLevel(m_pContext, signing == Signing::Required
                                                         ? SMBC_ENCRYPTLEVEL_REQUEST
                                                         : SMBC_ENCRYPTLEVEL_NONE);
        smbc_setTimeout(m_pContext, deadline.RemainingMs());
        smbc_setPort(m_pContext, port);
        errno = 0;
        if (!smbc_init_context(m_pContext)) {
            const int error = errno;
            smbc_free_context(m_pContext, 0);
            m_pContext = nullptr;
            return error ? NetErrorFromErrno(error) : kNetErrorUnexpected;
        }
        return 0;
    }
    SMBCCTX* Get() const { return m_pContext; }
    bool Blanked() const { return m_Credentials.blanked; }

private:
    SMBCCTX* m_pContext = nullptr;
    Credentials m_Credentials;
};

// A login: the server's share list read with the context's credentials. A refusal of the
// credentials comes back as EACCES (or EPERM) here, where nothing else could be refused.
int Login(Context& context, const std::string& address)
{
    const std::string location = "smb://" + address + "/";
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(context.Get())(context.Get(), location.c_str());
    const int error = errno;
    if (context.Blanked())
        return kNetErrorLogonFailure;
    if (!dir) {
        if (error == EACCES || error == EPERM)
            return kNetErrorLogonFailure;
        return error ? NetErrorFromErrno(error) : kNetErrorUnexpected;
    }
    smbc_getFunctionClosedir(context.Get())(context.Get(), dir);
    return 0;
}

// A password no account has: random, longer than anyone types.
std::string ImpossiblePassword()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 40; ++i)
        password += kChars[random() % (sizeof(kChars) - 1)];
    return password;
}

// Logs in with the one rule for every login, leaving `session` holding the verified session.
// A session that had to go without signing is taken only when the same user with a password that
// cannot be right is turned away: otherwise the server lets anyone in as its guest.
int OpenSession(const std::string& address, uint16_t port, const std::string& user,
                const std::string& password, const Deadline& deadline,
                std::unique_ptr<Context>& session)
{
    auto login = [&](const std::string& secret, Signing signing, std::unique_ptr<Context>& out) {
        out = std::make_unique<Context>();
        if (const int error = out->Make({user, secret, false}, port, signing, deadline))
            return error;
        return Login(*out, address);
    };
    std::unique_ptr<Context> signedSession;
    const int signedResult = login(password, Signing::Required, signedSession);
    if (signedResult == 0) {
        session = std::move(signedSession);
        return 0;
    }
    // The network failed: another login would only fail the same way.
    switch (signedResult) {
    case kNetErrorNotEnoughMemory:
    case kNetErrorBadNetPath:
    case kNetErrorTimeout:
    case kNetErrorRefused:
    case kNetErrorNetUnreachable:
    case kNetErrorHostUnreachable: return signedResult;
    default: break;
    }
    signedSession.reset();
    // Refused: wrong credentials, a guest session, or a server that cannot sign at all.
    std::unique_ptr<Context> plain;
    const int plainResult = login(password, Signing::IfOffered, plain);
    if (plainResult != 0)
        return plainResult;
    std::unique_ptr<Context> probe;
    const int probeResult = login(ImpossiblePassword(), Signing::IfOffered, probe);
    probe.reset();
    if (probeResult == 0)
        return kNetErrorGuestLogon;
    if (probeResult != kNetErrorLogonFailure)
        return probeResult;
    session = std::move(plain);
    return 0;
}

// What one check does once the server was reached, with the library's lock held.
using SessionWork = std::function<int(Context& session, const std::string& address)>;

int RunCheck(const std::string& host, const std::string& user, const std::string& password,
             const SmbCheckOptions& options, const Deadline& deadline, const SessionWork& work)
{
    Reached reached;
    if (const int error = Reach(host, options.port, deadline, reached))
        return error;
    if (!LibraryTurn::Get().Take(deadline.End()))
        return kNetErrorTimeout;
    struct GiveBack {
        ~GiveBack() { LibraryTurn::Get().Give(); }
    } giveBack;
    [[maybe_unused]] LibraryAllocationScope libraryAllocations;
    std::unique_ptr<Context> session;
    if (const int error =
            OpenSession(reached.address, reached.port, user, password, deadline, session))
        return error;
    return work ? work(*session, reached.address) : 0;
}

// Runs a check on a thread of its own and answers within the bound: a check still running then
// is left to end by itself (the library's own time-out is the same bound) and its answer dropped.
int Bounded(const SmbCheckOptions& options, std::function<int(const Deadline&)> check)
{
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        int result = kNetErrorTimeout;
    };
    const Deadline deadline(options.timeoutMs);
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, deadline, check = std::move(check)] {
            const int result = check(deadline);
            std::lock_guard lock(shared->lock);
            shared->result = result;
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return kNetErrorNotEnoughMemory;
    }
    std::unique_lock lock(shared->lock);
    shared->done.wait_until(lock, deadline.End(), [&] { return shared->finished; });
    return shared->finished ? shared->result : kNetErrorTimeout;
}

} // namespace

int NetErrorFromErrno(int error)
{
    switch (error) {
    case EPERM:
    case EACCES: return kNetErrorAccessDenied;
    case ENOMEM: return kNetErrorNotEnoughMemory;
    case ENOENT:
    case ENOTDIR: return kNetErrorFileNotFound;
    case ENODEV:
    case EINVAL: return kNetErrorBadNetName;
    case ETIMEDOUT: return kNetErrorTimeout;
    case ECONNREFUSED: return kNetErrorRefused;
    case ENETUNREACH: return kNetErrorNetUnreachable;
    case EHOSTUNREACH: return kNetErrorHostUnreachable;
    case EHOSTDOWN: return kNetErrorBadNetPath;
    default: return kNetErrorUnexpected;
    }
}

int SmbCheckCredentials(const std::string& host, const std::string& user,
                        const std::string& password, const SmbCheckOptions& options)
{
    if (!IsHostText(host))
        return kNetErrorBadNetName;
    if (!UsableCredentials(user, password))
        return kNetErrorLogonFailure;
    return Bounded(options, [host, user, password, options](const Deadline& deadline) {
        return RunCheck(host, user, password, options, deadline, nullptr);
    });
}

int SmbCheckFolder(const std::string& host, const std::string& user, const std::string& password,
                   const std::string& path, const SmbCheckOptions& options)
{
    if (!IsHostText(host) || !IsSharePath(path))
        return kNetErrorBadNetName;
    if (!UsableCredentials(user, password))
        return kNetErrorLogonFailure;
    const SessionWork look = [path](Context& session, const std::string& address) {
        const std::string location = "smb://" + address + "/" + path;
        struct stat st {};
        errno = 0;
        if (smbc_getFunctionStat(session.Get())(session.Get(), location.c_str(), &st) == 0)
            return 0;
        const int error = errno;
        return error ? NetErrorFromErrno(error) : kNetErrorUnexpected;
    };
    return Bounded(options, [host, user, password, options, look](const Deadline& deadline) {
        return RunCheck(host, user, password, options, deadline, look);
    });
}

} // namespace trevlo
