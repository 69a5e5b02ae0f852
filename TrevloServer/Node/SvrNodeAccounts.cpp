// The download-site accounts of a NAS: the list read into the node's cache and the three
// writes, for generations 2.0 (GM_Account_Option.cgi, XML replies) and 3.0 (command objects).
//
// The cache changes only through a list read that the NAS answered in full: a refusal, an
// unreadable reply or a stop leaves it as it was, so a client is never handed an old list as a
// fresh one. The writes leave the cache alone; the client reads the list again.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/AccountCommands.h"
#include "TrevloServer/Records/RecordCopy.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/AccountListXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// A 3.0 reply may not make the server allocate more accounts than this (1544 bytes each); the
// 2.0 reader has the same bound.
constexpr Json::ArrayIndex kMaxV30AccountCount = AccountListXml::kDefaultRecordLimit;

// Makes the cache a copy of the accounts read, overwriting only the records that differ.
// Nothing changes when the node is stopping or the cache cannot grow. The caller holds the node
// lock, so a reply builder never sees half a list.
template <class Source>
bool StoreAccounts(CAccountInfoArray& cache, const Source& read, const std::atomic<bool>& stop,
                   bool& changed)
{
    changed = false;
    if (stop.load())
        return false;
    const int before = cache.GetCount();
    const int count = read.GetCount();
    if (!cache.SetCount(count)) {
        cache.SetCount(before); // drops only the records this call appended
        return false;
    }
    for (int i = 0; i < count; ++i) {
        tagAccountInfo* cached = cache.GetAt(i);
        const tagAccountInfo* fresh = read.GetAt(i);
        if (!cached || !fresh)
            return false;
        changed = CopyIfChanged(*cached, *fresh) || changed;
    }
    return true;
}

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

// The generation test of the writes: "3.0" and "2.0" go on, anything else is logged.
enum class WriteForm { V30, V20, None };

WriteForm FormFor(CSvrNodeBase& node, const char* name)
{
    const NasGeneration version = node.Generation();
    if (version.Is30())
        return WriteForm::V30;
    if (version.Is20())
        return WriteForm::V20;
    node.Requests().LogLine(wxString("CSvrNodeBase::") + name + ": Version failed");
    return WriteForm::None;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list

int CSvrNodeBase::QueryAccount(int* errCode)
{
    const NasGeneration version = Generation();
    if (version.Is20())
        return QueryAllAccounts(errCode);
    if (version.Is30())
        return QueryAllAccountsV3();
    return NODE_RESULT_REQUEST_FAILED;
}

int CSvrNodeBase::QueryAllAccounts(int* errCode)
{
    const LegacyRequest request = AccountRequest(
        "QueryAllAccounts", "todo=get_all&sid=" + m_state.EncodedSessionId() + "&ver=2.0", false);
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
        std::lock_guard lock(m_state.m_csNode);
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if (result == NODE_RESULT_OK) {
            stored = StoreAccounts(m_state.m_AccountInfoArray, reply, m_state.m_nStopFlag, changed);
            count = m_state.m_AccountInfoArray.GetCount();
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

int CSvrNodeBase::QueryAllAccountsV3()
{
    const wxString failure = "Get Account List failed";
    GetAccountAllCommand command(FunctionNodeV30());
    const int result = RunV30Operation(command, failure);
    if (result != NODE_RESULT_OK)
        return result;

    // The reply is read aside and taken only when it was read whole.
    const Json::Value* list = TrevloFunction::Member(command.GetDocument(), "accountList");
    const bool readable =
        !list || list->isNull() || (list->isArray() && list->size() <= kMaxV30AccountCount);
    CAccountInfoArray read;
    bool stored = false;
    if (readable) {
        ParseAccountListJson(command, read, m_state.m_nStopFlag);
        const int expected = list && list->isArray() ? static_cast<int>(list->size()) : 0;
        if (read.GetCount() == expected) {
            bool changed = false;
            std::lock_guard lock(m_state.m_csNode);
            stored = StoreAccounts(m_state.m_AccountInfoArray, read, m_state.m_nStopFlag, changed);
        }
    }
    if (!stored) {
        m_requests.LogLine(failure);
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// The writes

int CSvrNodeBase::AddHttpAccount(const wxString& host, const wxString& user,
                                 const wxString& password, uint32_t enable, int* errCode)
{
    const char* name = "AddHttpAccount";
    switch (FormFor(*this, name)) {
    case WriteForm::V30: return AddHttpAccountV3(host, user, password, enable);
    case WriteForm::None: return NODE_RESULT_REQUEST_FAILED;
    case WriteForm::V20: break;
    }
    const std::string query = "todo=add&host=" + UrlEncodeUtf8(host) +
                              "&user=" + UrlEncodeUtf8(user) + "&pass=" + UrlEncodeUtf8(password) +
                              "&enable=" + std::to_string(static_cast<int32_t>(enable)) +
                              "&sid=" + m_state.EncodedSessionId() + "&ver=2.0";
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CSvrNodeBase::DeleteHttpAccount(int32_t accountId, int* errCode)
{
    const char* name = "DeleteHttpAccount";
    switch (FormFor(*this, name)) {
    case WriteForm::V30: return DeleteHttpAccountV3(accountId);
    case WriteForm::None: return NODE_RESULT_REQUEST_FAILED;
    case WriteForm::V20: break;
    }
    const std::string query = "todo=delete&id=" + std::to_string(accountId) +
                              "&sid=" + m_state.EncodedSessionId() + "&ver=2.0";
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CSvrNodeBase::UpdateHttpAccount(int32_t accountId, const wxString& host, const wxString& user,
                                    const wxString& password, uint32_t enable, int* errCode)
{
    const char* name = "UpdateHttpAccount";
    switch (FormFor(*this, name)) {
    case WriteForm::V30: return UpdateHttpAccountV3(accountId, host, user, password, enable);
    case WriteForm::None: return NODE_RESULT_REQUEST_FAILED;
    case WriteForm::V20: break;
    }
    const std::string query = "todo=update&id=" + std::to_string(accountId) +
                              "&host=" + UrlEncodeUtf8(host) + "&user=" + UrlEncodeUtf8(user) +
                              "&pass=" + UrlEncodeUtf8(password) +
                              "&enable=" + std::to_string(static_cast<int32_t>(enable)) +
                              "&sid=" + m_state.EncodedSessionId() + "&ver=2.0";
    return m_requests.RunLegacyWrite(AccountRequest(name, query, true), errCode);
}

int CSvrNodeBase::AddHttpAccountV3(const wxString& host, const wxString& user,
                                   const wxString& password, uint32_t enable)
{
    AddAccountCommand command(FunctionNodeV30(), host, user, password, enable != 0 ? 1 : 0);
    return RunV30Operation(command, "Add Account Failed");
}

int CSvrNodeBase::DeleteHttpAccountV3(int32_t accountId)
{
    DelAccountCommand command(FunctionNodeV30(), accountId);
    return RunV30Operation(command, "Delete Account Failed");
}

int CSvrNodeBase::UpdateHttpAccountV3(int32_t accountId, const wxString& host, const wxString& user,
                                      const wxString& password, uint32_t enable)
{
    UpdateAccountCommand command(FunctionNodeV30(), accountId, host, user, password,
                                 enable != 0 ? 1 : 0);
    return RunV30Operation(command, "Update Account Failed!");
}
