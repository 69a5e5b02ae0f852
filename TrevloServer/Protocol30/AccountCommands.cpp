/*
 * Builds the four protocol 3.0 account requests (list, add, update, delete) and stores each
 * element of a streamed account list into a fixed-size account record. Every request starts with
 * AccountQuery's subfun and operation, adds its own fields, then takes AccountTail's session id,
 * version and type. Each is formatted as a short GET of the 3.0 request CGI, and each BuildRequest
 * returns false when IsV30 is false.
 */
#include "TrevloServer/Protocol30/AccountCommands.h"

#include "TrevloServer/Transport/UrlCodec.h"

#include "Common/IpcReplyShape.h"

#include <cctype>
#include <climits>
#include <string>

namespace {

// The fixed head and tail of the account requests.
CgiParams AccountQuery(const char* operation)
{
    CgiParams q;
    q.Fixed("subfun", "conf").Fixed("operation", operation);
    return q;
}

void AccountTail(CgiParams& q, const CFunctionNodeBaseV30& node)
{
    q.SessionId(node.GetSessionId()).Fixed("ver", "3.0").Fixed("type", "all");
}

// The leading decimal integer of a text (after blanks and a sign), clamped to 32 bits; 0 when
// there is none.
uint32_t LeadingInt(const std::string& text)
{
    // Skips leading white space, reads an optional sign, then takes digits until the first
    // non-digit, so "  123abc" gives 123 and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping inside the loop keeps value from overflowing long long however many digits
        // follow, so "99999999999" gives 4294967295.
        if (value > UINT32_MAX)
            value = UINT32_MAX;
    }
    return static_cast<uint32_t>(negative ? -value : value);
}

// Copies a reply value's text, converted from UTF-8 by Utf8ToCStringN, into a fixed char16_t field
// bounded by its size N.
template <size_t N> void CopyText(const json30::Scalar& value, char16_t (&field)[N])
{
    const std::string text = json30::ReplyText(value);
    Utf8ToCStringN(text.c_str(), 255, field, N);
}

} // namespace

bool GetAccountAllCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q = AccountQuery("getAccAll");
    AccountTail(q, *m_pNode);
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool AddAccountCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q = AccountQuery("addAcc");
    q.Text("host", m_host).Text("user", m_user).Text("pass", m_pass).Number("enable", m_enable);
    AccountTail(q, *m_pNode);
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool UpdateAccountCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q = AccountQuery("updateAcc");
    // An update names the account by id first, then sends the same fields as an add.
    q.Number("id", m_id).Text("host", m_host).Text("user", m_user).Text("pass", m_pass);
    q.Number("enable", m_enable);
    AccountTail(q, *m_pNode);
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

bool DelAccountCommand::BuildRequest(std::string& request)
{
    if (!IsV30())
        return false;
    CgiParams q = AccountQuery("delAcc");
    q.Number("id", m_id);
    AccountTail(q, *m_pNode);
    return Finish(q, FormatGet(kV30RequestCgi, q, Tail::Short), request);
}

// Reads only objects of "accountList", takes the five named members of each, and stops at
// kMaxAccountRecords records or when stopFlag is set.
AccountListReader::AccountListReader(CAccountInfoArray& accounts, const std::atomic<bool>& stopFlag)
    : RecordArrayReader(accounts, {"accountList"}, {"enable", "id", "host", "user", "pass"},
                        kMaxAccountRecords, stopFlag, Elements::ObjectOnly)
{
}

void AccountListReader::StoreRecord(tagAccountInfo& record, const json30::RootMembers& m)
{
    // A missing enable counts as "0"; any other text, such as "1" or "yes", stores 1.
    record.Enable = json30::ReplyText(m.Get("enable"), "0") != "0" ? 1 : 0;
    const json30::Scalar& id = m.Get("id");
    // The id is read only from a string value, so "17" gives 17 while a bare number or any other
    // kind of value stores 0.
    record.ID = id.IsString() ? LeadingInt(std::string(id.text)) : 0;
    CopyText(m.Get("host"), record.Host);
    CopyText(m.Get("user"), record.User);
    CopyText(m.Get("pass"), record.Pass);
}
