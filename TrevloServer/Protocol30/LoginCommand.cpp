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

bool LoginCommand::ParseReply(std::string_view body)
{
    Json::Value document;
    if (!CheckV30Result(body, &document))
        return false;
    if (MemberInt(document, "errorValue", 0) != 0)
        return false;
    m_nIsAdmin = MemberInt(document, "isAdmin", 0);
    if (m_nIsAdmin == 0) {
        m_pNode->ClearSessionId();
        m_nResult = NODE_RESULT_AUTH_FAILED;
        return false;
    }
    return m_pNode->AcceptLoginSession(MemberText(document, "authSid"));
}

int LoginCommand::Run()
{
    if (Execute())
        return NODE_RESULT_OK;
    return GetResult() == NODE_RESULT_OK ? NODE_RESULT_AUTH_FAILED : GetResult();
}
