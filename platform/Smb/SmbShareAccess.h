#pragma once
// Tests whether a NAS's SMB server accepts a user's credentials, through libsmbclient. This is
// the only place the password is handed on: to the library's authentication callback.
#include <cstdint>
#include <string>

namespace trevlo {

// The networking error codes of the check. The clients keep the Windows codes of the same
// meaning, so that a message chosen by code means the same on every platform.
constexpr int kNetErrorAccessDenied = 5;
constexpr int kNetErrorNotEnoughMemory = 8;
constexpr int kNetErrorBadNetPath = 53; // the server cannot be reached
constexpr int kNetErrorUnexpected = 59; // any other failure of the network
constexpr int kNetErrorBadNetName = 67; // no such server or share name
constexpr int kNetErrorTimeout = 121;
constexpr int kNetErrorRefused = 1225;
constexpr int kNetErrorNetUnreachable = 1231;
constexpr int kNetErrorHostUnreachable = 1232;
constexpr int kNetErrorLogonFailure = 1326; // the server refused the user name or password

struct SmbCheckOptions {
    // Bound of every connect and every wait for a reply, in milliseconds.
    int timeoutMs = 10000;
    // 0: the SMB ports (445, then 139).
    uint16_t port = 0;
};

// Logs in to the SMB server at `host` (a DNS name or an IPv4 address) as `user` with `password`
// and reads its list of shares; the connection is closed again before it returns. Neither
// Kerberos tickets of the session nor an anonymous login stand in for the credentials.
// 0 when the server accepted them, otherwise one of the codes above (never 0 or -1).
int SmbCheckCredentials(const std::string& host, const std::string& user,
                        const std::string& password, const SmbCheckOptions& options = {});

// The code above for an errno value that libsmbclient reported.
int NetErrorFromErrno(int error);

} // namespace trevlo
