#pragma once
// The download-site accounts of the download service (protocol 3.0).
#include "Common/AccountInfoArray.h"
#include "TrevloServer/Protocol30/TrevloFunction.h"

#include <atomic>

// "getAccAll": the account list; keeps the reply for ParseAccountListJson.
class GetAccountAllCommand : public TrevloFunction {
public:
    explicit GetAccountAllCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(std::string_view body) override { return CheckResultReply(body); }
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
    bool ParseReply(std::string_view body) override { return CheckV30Result(body); }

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
    bool ParseReply(std::string_view body) override { return CheckV30Result(body); }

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
    bool ParseReply(std::string_view body) override { return CheckV30Result(body); }

private:
    int64_t m_id;
};

// Reads "accountList" of a successful GetAccountAllCommand into the accounts, one record per
// element, while the stop flag is down: a member of another type than an array (or null) leaves
// the accounts as they were and gives false; an element that is not an object zero-fills its
// record. True when at least one object was read. The caller holds the node lock.
bool ParseAccountListJson(const TrevloFunction& command, CAccountInfoArray& accounts,
                          const std::atomic<bool>& stopFlag);
