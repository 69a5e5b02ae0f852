#pragma once
// The download-site accounts of the download service (protocol 3.0).
#include "Common/AccountInfoArray.h"
#include "TrevloServer/Protocol30/JsonListReader.h"
#include "TrevloServer/Protocol30/TrevloFunction.h"

#include <atomic>

// "getAccAll": the account list, read by an AccountListReader given with ReadReplyInto.
class GetAccountAllCommand : public TrevloFunction {
public:
    explicit GetAccountAllCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckResultReply(body); }
};

// "addAcc".
class AddAccountCommand : public TrevloFunction {
public:
    AddAccountCommand(CFunctionNodeBaseV30* node, const wxString& host, const wxString& user,
                      const wxString& pass, int32_t enable)
        : TrevloFunction(node), m_host(host), m_user(user), m_pass(pass), m_enable(enable)
    {
    }
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckV30Result(body); }

private:
    wxString m_host, m_user, m_pass;
    int32_t m_enable;
};

// "updateAcc".
class UpdateAccountCommand : public TrevloFunction {
public:
    UpdateAccountCommand(CFunctionNodeBaseV30* node, int64_t id, const wxString& host,
                         const wxString& user, const wxString& pass, int32_t enable)
        : TrevloFunction(node), m_id(id), m_host(host), m_user(user), m_pass(pass), m_enable(enable)
    {
    }
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckV30Result(body); }

private:
    int64_t m_id;
    wxString m_host, m_user, m_pass;
    int32_t m_enable;
};

// "delAcc".
class DelAccountCommand : public TrevloFunction {
public:
    DelAccountCommand(CFunctionNodeBaseV30* node, int64_t id) : TrevloFunction(node), m_id(id) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckV30Result(body); }

private:
    int64_t m_id;
};

// The account list ("accountList") read as the reply streams past straight into accounts (see
// JsonListReader.h), at most as many as the cache holds (Sent() counts the rest). An element
// that is not an object zero-fills its record.
class AccountListReader : public json30::RecordArrayReader<CAccountInfoArray> {
public:
    AccountListReader(CAccountInfoArray& accounts, const std::atomic<bool>& stopFlag);

protected:
    void StoreRecord(tagAccountInfo& record, const json30::RootMembers& m) override;
};
