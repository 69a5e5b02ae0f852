/*
 * Gives the 3.0 endpoint its reply checks and its session. Every check reads a JSON verdict whose
 * success decides, and the login reply stores the session id. RenewSession replaces a stale id by
 * running the login function through m_renewal. The id is guarded by m_sessionMutex so that any
 * thread may read or replace it.
 */
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"

#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Records/NodeResult.h"

bool CheckV30Result(BodyPieces body, json30::RootMembers* members)
{
    json30::ReplyVerdict verdict;
    // False when the verdict cannot be read or reports no success; members, when given, is filled
    // with the named root members as the body is read.
    return json30::ReadReplyVerdict(body, verdict, members) && verdict.success;
}

CFunctionNodeBaseV30::CFunctionNodeBaseV30(INasTransportOwner& owner, LoginFn login)
    : CFunctionNodeBase(owner), m_login(std::move(login))
{
}

bool CFunctionNodeBaseV30::ReadLoginReply(std::string_view body)
{
    json30::RootMembers members{"errorValue", "authSid"};
    if (!CheckV30Result(body, &members))
        return false;
    // A success with a nonzero errorValue still fails; a missing errorValue counts as 0.
    if (json30::ReplyInt(members.Get("errorValue"), 0) != 0)
        return false;
    return AcceptLoginSession(json30::ReplyText(members.Get("authSid")));
}

bool CFunctionNodeBaseV30::ReadShareList(std::string_view body) { return CheckV30Result(body); }

bool CFunctionNodeBaseV30::ReadSchedule(std::string_view body) { return CheckV30Result(body); }

bool CFunctionNodeBaseV30::CheckResult(BodyPieces body) { return CheckV30Result(body); }

std::string CFunctionNodeBaseV30::GetSessionId() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_sessionId;
}

bool CFunctionNodeBaseV30::SetSessionId(std::string_view sessionId)
{
    // Only ids up to kMaxSessionIdBytes of printable ASCII without spaces are accepted, so "ab c"
    // fails.
    bool ok = sessionId.size() <= kMaxSessionIdBytes;
    for (size_t i = 0; ok && i < sessionId.size(); ++i)
        ok = sessionId[i] > 0x20 && sessionId[i] < 0x7F;
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    // A refused id clears the stored one rather than keeping the old one.
    m_sessionId = ok ? std::string(sessionId) : std::string();
    return ok;
}

bool CFunctionNodeBaseV30::AcceptLoginSession(std::string_view sessionId)
{
    if (!SetSessionId(sessionId))
        return false;
    // Set only after an accepted id; RenewSession refuses to run until it is set.
    m_bLoggedIn = true;
    return true;
}

void CFunctionNodeBaseV30::ClearSessionId()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_sessionId.clear();
}

int CFunctionNodeBaseV30::RenewSession(const std::string& stale)
{
    // There is no renewal without a login function or before a first successful login.
    if (!m_login || !m_bLoggedIn)
        return NODE_RESULT_AUTH_FAILED;
    int login = NODE_RESULT_AUTH_FAILED;
    const bool renewed = m_renewal.Renew(
        stale, [this] { return GetSessionId(); },
        [&] {
            login = m_login(*this);
            return login == NODE_RESULT_OK;
        });
    // When renewal fails, the login's own result is returned; if the login never ran, it stays
    // auth failed.
    return renewed ? NODE_RESULT_OK : login;
}
