// The download-site accounts of a NAS: the list read into the node's cache and the three
// writes, for generations 2.0 (GM_Account_Option.cgi, XML replies) and 3.0 (command objects).
//
// The cache changes only through a list read that the NAS answered in full: a refusal, an
// unreadable reply or a stop leaves it as it was, so a client is never handed an old list as a
// fresh one. The writes leave the cache alone; the client reads the list again.
#include "TrevloServer/Node/Protocol/CachedListCopy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/AccountCommands.h"
#include "TrevloServer/Xml/AccountListXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <string>

namespace {

// The list logs a not-OK status with two blanks after the colon, the writes with one.
LegacyRequest AccountRequest(const char* name, std::string query, bool write)
{
    LegacyRequest request;
    request.opName = wxString("CSvrNodeBase::") + name;
    request.cgi = "GM_Account_Option.cgi";
    request.query = std::move(query);
    request.auth = LegacyRequest::Auth::None;
    request.twoBlanksBeforeStatus = !write;
    return request;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list

int CNodeProtocolV20::QueryAccount(int* errCode)
{
    const LegacyRequest request = AccountRequest(
        "QueryAllAccounts", WithSession(CgiParams().Fixed("todo", "get_all")), false);
    AccountListXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK)
        return result;
    if (!parsed)
        return m_requests.NoReadableReply(request);
    int32_t code = 0;
    bool stored = false;
    bool changed = false;
    int count = 0;
    {
        const auto caches = m_state.Locked();
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if (result == NODE_RESULT_OK) {
            stored = ReplaceCachedList(caches.Accounts(), reply, reply.GetSentCount(),
                                       m_state.StopFlag(), changed);
            count = caches.Accounts().GetCount();
        }
    }
    if (changed)
        m_requests.LogLine(request.opName +
                           wxString::Format(": Leave & update, ListCount=%d...", count));
    else
        m_requests.LogLine(request.opName + ": Leave...");
    if (result != NODE_RESULT_OK)
        return m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    if (!stored) {
        m_requests.LogLine(request.opName + ": Account list not stored");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::QueryAccount(int*)
{
    const wxString failure = "Get Account List failed";
    // The reply is read aside, no further than the cache can hold, so that a long list costs
    // nothing; it is taken only when it was read whole.
    CAccountInfoArray read;
    AccountListReader reader(read, m_state.StopFlag());
    GetAccountAllCommand command(Endpoint());
    command.ReadReplyInto(&reader);
    const int result = Run(command, failure);
    if (result != NODE_RESULT_OK)
        return result;

    const size_t sent = reader.Sent();
    bool stored = false;
    if (reader.Readable() && CachedListHolds(read, sent)) {
        bool changed = false;
        const auto caches = m_state.Locked();
        stored = ReplaceCachedList(caches.Accounts(), read, sent, m_state.StopFlag(), changed);
    }
    if (!stored) {
        m_requests.LogLine(failure);
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// The writes

int CNodeProtocolV20::AddHttpAccount(const SiteAccountValues& a, int* errCode)
{
    const char* name = "AddHttpAccount";
    CgiParams q;
    q.Fixed("todo", "add").Text("host", a.host).Text("user", a.user).Text("pass", a.password);
    q.Number("enable", static_cast<int32_t>(a.enable));
    const std::string query = WithSession(q);
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CNodeProtocolV20::DeleteHttpAccount(int32_t accountId, int* errCode)
{
    const char* name = "DeleteHttpAccount";
    const std::string query =
        WithSession(CgiParams().Fixed("todo", "delete").Number("id", accountId));
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CNodeProtocolV20::UpdateHttpAccount(int32_t accountId, const SiteAccountValues& a, int* errCode)
{
    const char* name = "UpdateHttpAccount";
    CgiParams q;
    q.Fixed("todo", "update").Number("id", accountId).Text("host", a.host).Text("user", a.user);
    q.Text("pass", a.password).Number("enable", static_cast<int32_t>(a.enable));
    const std::string query = WithSession(q);
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CNodeProtocolV30::AddHttpAccount(const SiteAccountValues& a, int*)
{
    AddAccountCommand command(Endpoint(), a.host, a.user, a.password, a.enable != 0 ? 1 : 0);
    return Run(command, "Add Account Failed");
}

int CNodeProtocolV30::DeleteHttpAccount(int32_t accountId, int*)
{
    DelAccountCommand command(Endpoint(), accountId);
    return Run(command, "Delete Account Failed");
}

int CNodeProtocolV30::UpdateHttpAccount(int32_t accountId, const SiteAccountValues& a, int*)
{
    UpdateAccountCommand command(Endpoint(), accountId, a.host, a.user, a.password,
                                 a.enable != 0 ? 1 : 0);
    return Run(command, "Update Account Failed!");
}
