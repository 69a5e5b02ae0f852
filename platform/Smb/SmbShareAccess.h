#pragma once
// The NAS's SMB server, through libsmbclient: whether it accepts a user's credentials, and whether
// a folder exists on one of its shares. This is the only place that talks to the library (it keeps
// global state it does not guard, so every call into it happens here, one at a time) and the only
// place the password is handed on: to the library's authentication callback.
#include <cstdint>
#include <string>

namespace trevlo {

// The networking error codes of the checks. The clients keep the Windows codes of the same
// meaning, so that a message chosen by code means the same on every platform.
constexpr int kNetErrorFileNotFound = 2; // the folder does not exist (the share answered)
constexpr int kNetErrorAccessDenied = 5;
constexpr int kNetErrorNotEnoughMemory = 8;
constexpr int kNetErrorBadNetPath = 53; // the server cannot be found or reached
constexpr int kNetErrorUnexpected = 59; // any other failure of the network
constexpr int kNetErrorBadNetName = 67; // no such server or share name
constexpr int kNetErrorTimeout = 121;
constexpr int kNetErrorRefused = 1225;
constexpr int kNetErrorNetUnreachable = 1231;
constexpr int kNetErrorHostUnreachable = 1232;
// The server lets anyone in as its guest (its "map to guest" setting), so a login it accepts
// says nothing about the user name and password: they were not verified.
constexpr int kNetErrorGuestLogon = 1272;
constexpr int kNetErrorLogonFailure = 1326; // the server refused the user name or password

struct SmbCheckOptions {
    // Bound of the whole check, from the call to its answer, in milliseconds.
    int timeoutMs = 10000;
    // 0: the SMB ports (445 and 139).
    uint16_t port = 0;
};

// Logs in to the SMB server at `host` (a DNS name or an IPv4 address) as `user` with `password`
// and reads its list of shares; the connection is closed again before it returns. Only the
// credentials decide: no Kerberos ticket or credential cache of the session, no anonymous login,
// and a guest session the server hands out for credentials it did not accept is
// kNetErrorGuestLogon. An empty user name, or a user name or password the library cannot take
// whole (too long, or holding a zero byte), is kNetErrorLogonFailure without a connection.
// 0 when the server accepted the credentials, otherwise one of the codes above (never -1).
int SmbCheckCredentials(const std::string& host, const std::string& user,
                        const std::string& password, const SmbCheckOptions& options = {});

// Logs in as SmbCheckCredentials does, then looks for `path` on the server: "share" or
// "share/folder/...", each component percent-encoded (no "." or ".." components). 0 when it
// exists, kNetErrorFileNotFound when the server says it does not (the share or a folder on it),
// kNetErrorAccessDenied when the user may not see it, otherwise the login's or the network's code.
int SmbCheckFolder(const std::string& host, const std::string& user, const std::string& password,
                   const std::string& path, const SmbCheckOptions& options = {});

// The code above for an errno value that libsmbclient reported.
int NetErrorFromErrno(int error);

} // namespace trevlo
