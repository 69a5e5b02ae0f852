/*
 * Implements the node state's methods that take the node lock themselves: replacing and reading
 * the host, credentials and version, building the authorization token from the stored credentials,
 * and emptying the cached task lists by the node's generation. The lock is recursive, so a method
 * holding it may call another that takes it again. The wire host is set only by BeginConnection,
 * BeginOfflineConnection and SetWireHost; until then WireHost falls back to the host text.
 */
#include "TrevloServer/Node/NodeState.h"

#include "TrevloServer/Node/Base64.h"
#include "TrevloServer/Transport/UrlCodec.h"

#include <algorithm>
#include <iterator>

void CNodeState::NameAfterHost()
{
    std::lock_guard lock(m_csNode);
    m_strServerName = m_strHost;
}

void CNodeState::SetConnectionInfo(const wxString& host, const wxString& user,
                                   const wxString& password, int port, int secure)
{
    std::lock_guard lock(m_csNode);
    m_nPort = port;
    m_strUser = user;
    m_strPassword = password;
    m_strHost = host;
    m_bSecure = secure;
}

void CNodeState::BeginConnection(const wxString& host, const wxString& user,
                                 const wxString& password, int port, int secure)
{
    std::lock_guard lock(m_csNode);
    // SetConnectionInfo takes the recursive lock again; holding it across both steps keeps a
    // reader from seeing the new host beside the old wire host.
    SetConnectionInfo(host, user, password, port, secure);
    m_szHost = CStringToUtf8(host);
}

bool CNodeState::BeginOfflineConnection(wxString& user)
{
    std::lock_guard lock(m_csNode);
    // Nothing is changed here, so the wire host and `user` keep their earlier values on false.
    if (m_strHost.empty())
        return false;
    m_szHost = CStringToUtf8(m_strHost);
    user = m_strUser;
    return true;
}

std::string CNodeState::WireHost() const
{
    std::lock_guard lock(m_csNode);
    // Example: with no wire host set and host text "nas.local", the UTF-8 of that text is
    // returned.
    return m_szHost.empty() ? m_strHost.utf8_string() : m_szHost;
}

void CNodeState::SetCredentials(const wxString& user, const wxString& password)
{
    std::lock_guard lock(m_csNode);
    m_strUser = user;
    m_strPassword = password;
}

CNodeState::LoginData CNodeState::GetLoginData() const
{
    std::lock_guard lock(m_csNode);
    return {m_strHost, m_strUser, m_strPassword};
}

uint16_t CNodeState::WirePort() const
{
    // The port is atomic, so no lock; example: 8080 gives 8080, while 0, -1 or 70000 give 0.
    int port = m_nPort.load();
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

void CNodeState::SetVersion(const wxString& version)
{
    std::lock_guard lock(m_csNode);
    m_strVersion = version;
    // Set together under the lock so the version text and its generation always describe the same
    // NAS.
    m_Generation = NasGeneration::FromText(version);
}

void CNodeState::BuildAuthToken(bool basicForm)
{
    std::lock_guard lock(m_csNode);
    // Always replaced, also by an empty token: the Basic token of the generation query must
    // never go out as the password of a login without one.
    if (basicForm) {
        // Basic form: "user:password" as UTF-8 in one Base64 line; even an empty user and password
        // give a non-empty token.
        const std::string plain = CStringToUtf8(m_strUser + ":" + m_strPassword);
        m_szAuthToken = Base64EncodeLine(plain.data(), plain.size());
        return;
    }
    // Login form: empty when the password is empty, which replaces any Basic token still held.
    m_szAuthToken = EncodeLoginPassword(m_strPassword).utf8_string();
}

bool CNodeState::HasSession() const
{
    std::lock_guard lock(m_csNode);
    return !m_szSessionId.empty();
}

wxString CNodeState::EncodeLoginPassword(const wxString& password)
{
    const std::string utf8 = CStringToUtf8(password);
    if (utf8.empty())
        return wxString();
    // One line whatever the length: the token goes into a query.
    wxString token = wxString::FromUTF8(Base64EncodeLine(utf8.data(), utf8.size()));
    // Base64 may hold '+', '/' and '=', which mean something in a query; UrlEncode rewrites the
    // token in place.
    UrlEncode(token);
    return token;
}

void CNodeState::ClearTaskLists()
{
    std::lock_guard lock(m_csNode);
    // A generation that is neither legacy nor modern leaves the counts as they are; pastLimit is
    // still zeroed below.
    const NasGeneration generation = Generation();
    if (generation.IsLegacy()) {
        m_TaskInfoArray.SetRunCount(0);
        m_TaskInfoArray.SetPauseCount(0);
        m_TaskInfoArray.SetFinishCount(0);
    } else if (generation.IsModern()) {
        m_TaskInfoArray.SetAllBTCount(0);
        m_TaskInfoArray.SetDownloadingBTCount(0);
        m_TaskInfoArray.SetCompletedBTCount(0);
        m_TaskInfoArray.SetActiveBTCount(0);
        m_TaskInfoArray.SetInactiveBTCount(0);
        m_TaskInfoArray.SetHttpCount(0);
        // Only the 3.0 generation has a paused count.
        if (generation.Is30())
            m_TaskInfoArray.SetPausedBTCount(0);
    }
    // The counts past the lists' limit speak of the lists just emptied: they go with them.
    std::fill(std::begin(m_TaskInfoArray.pastLimit), std::end(m_TaskInfoArray.pastLimit), 0u);
}
