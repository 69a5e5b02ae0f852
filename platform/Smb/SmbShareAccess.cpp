#include "platform/Smb/SmbShareAccess.h"

#include <libsmbclient.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace trevlo {
namespace {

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

// What the authentication callback hands to the library for the one login of a check.
struct Credentials {
    const std::string& user;
    const std::string& password;
    bool tooLong = false;
};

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

// A text the library's field cannot hold is not cut (a cut password would be a wrong one), nor
// one with a NUL inside: the field stays empty and the check fails as refused credentials.
void Put(const std::string& text, char* field, int room, bool& tooLong)
{
    if (!field || room <= 0 || text.size() >= static_cast<size_t>(room) ||
        text.find('\0') != std::string::npos) {
        tooLong = true;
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
    Put(credentials->user, user, userRoom, credentials->tooLong);
    Put(credentials->password, password, passwordRoom, credentials->tooLong);
}

// The library keeps global state (its configuration, per-thread talloc frames) that it does not
// guard for concurrent callers: one check runs at a time in this process.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

class Context {
public:
    ~Context()
    {
        if (m_pContext)
            smbc_free_context(m_pContext, 1); // closes the connection it made
    }
    // 0, or the code of why the context could not be made.
    int Make(Credentials& credentials, const SmbCheckOptions& options)
    {
        m_pContext = smbc_new_context();
        if (!m_pContext)
            return kNetErrorNotEnoughMemory;
        // Level 0 writes nothing of a login; what it writes goes to standard error.
        smbc_setDebug(m_pContext, 0);
        smbc_setOptionDebugToStderr(m_pContext, 1);
        smbc_setOptionUserData(m_pContext, &credentials);
        smbc_setFunctionAuthDataWithContext(m_pContext, Authenticate);
        // The credentials alone must decide: no ticket of the session, no guest login instead.
        smbc_setOptionUseKerberos(m_pContext, 0);
        smbc_setOptionFallbackAfterKerberos(m_pContext, 0);
        smbc_setOptionUseCCache(m_pContext, 0);
        smbc_setOptionNoAutoAnonymousLogin(m_pContext, 1);
        smbc_setTimeout(m_pContext, options.timeoutMs > 0 ? options.timeoutMs : 1);
        smbc_setPort(m_pContext, options.port);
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

private:
    SMBCCTX* m_pContext = nullptr;
};

} // namespace

int NetErrorFromErrno(int error)
{
    switch (error) {
    case EPERM: return kNetErrorLogonFailure;
    case EACCES: return kNetErrorAccessDenied;
    case ENOMEM: return kNetErrorNotEnoughMemory;
    case ENOENT:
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
    std::lock_guard lock(LibraryLock());
    LibraryAllocationScope libraryAllocations;
    Credentials credentials{user, password};
    Context context;
    if (const int error = context.Make(credentials, options))
        return error;

    // The server's share list: reading it needs a session with these credentials.
    const std::string location = "smb://" + host + "/";
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(context.Get())(context.Get(), location.c_str());
    const int error = errno;
    if (!dir) {
        if (credentials.tooLong)
            return kNetErrorLogonFailure;
        return error ? NetErrorFromErrno(error) : kNetErrorUnexpected;
    }
    smbc_getFunctionClosedir(context.Get())(context.Get(), dir);
    return 0;
}

} // namespace trevlo
