/*
 * Builds the 3.0 login GET and reads its reply into the node's session: the result check and
 * "errorValue" come first, then "isAdmin" decides whether "authSid" is kept or the session is
 * cleared.
 */
#include "TrevloServer/Protocol30/LoginCommand.h"

#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/UrlCodec.h"

bool LoginCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q;
    q.Fixed("operation", "login").Fixed("ver", "3.0").Text("user", m_user);
    q.Encoded("pwd", CStringToUtf8(m_password));
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool LoginCommand::ParseReply(BodyPieces body)
{
    json30::RootMembers members{"errorValue", "isAdmin", "authSid"};
    if (!CheckV30Result(body, &members))
        return false;
    if (json30::ReplyInt(members.Get("errorValue"), 0) != 0)
        return false;
    m_nIsAdmin = json30::ReplyInt(members.Get("isAdmin"), 0);
    if (m_nIsAdmin == 0) {
        m_pNode->ClearSessionId();
        m_nResult = NODE_RESULT_AUTH_FAILED;
        return false;
    }
    return m_pNode->AcceptLoginSession(json30::ReplyText(members.Get("authSid")));
}

int LoginCommand::Run()
{
    if (Execute())
        return NODE_RESULT_OK;
    // A failed Execute that left the result at OK counts as an auth failure, so Run never reports
    // OK for a refused login.
    return GetResult() == NODE_RESULT_OK ? NODE_RESULT_AUTH_FAILED : GetResult();
}
