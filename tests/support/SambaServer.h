#pragma once
// A real Samba server (Debian's smbd) for the SMB tests: its own configuration, passdb, private,
// lock, state, cache and log folders and its shares, all in a temporary folder, serving
// 127.0.0.1 of the test's own network namespace. Its users exist only in a user file of the
// test's own, laid over /etc/passwd for smbd alone (tests/support/private-users-run).
#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace trevlo::test {

class SambaServer {
public:
    SambaServer();
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // Before Start. The password reaches smbpasswd on its standard input only.
    void AddUser(const std::string& name, const std::string& password);
    // A share of the folder `folder` (made below the server's folder); `options` are further
    // lines of the share's section ("valid users = ...").
    void AddShare(const std::string& name, const std::string& folder,
                  const std::vector<std::string>& options = {});
    // Makes a folder below the server's folder (with its parents).
    void MakeFolder(const std::string& folder);
    // "Never", "Bad User" or "Bad Password".
    void SetMapToGuest(const std::string& value) { m_strMapToGuest = value; }

    // Starts smbd on 127.0.0.1:445 and waits until it takes connections. False with the reason.
    bool Start(std::string& why);
    void Stop();

private:
    bool RunSmbpasswd(const std::string& user, const std::string& password, std::string& why);
    std::string WriteConfig();

    TempDir m_dir;
    std::string m_strMapToGuest = "Never";
    std::vector<std::pair<std::string, std::string>> m_Users;
    std::vector<std::string> m_Shares; // whole sections
    pid_t m_nPid = -1;
};

} // namespace trevlo::test
