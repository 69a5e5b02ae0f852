#pragma once
// What the download service says about itself (protocol 3.0): its generation, the NAS's name
// and the share folders.
#include "TrevloServer/Protocol30/TrevloFunction.h"

#include <vector>

// "getgmver": only whether the NAS answers "success"; built whatever the session node's
// generation.
class GetGMVerCommand : public TrevloFunction {
public:
    explicit GetGMVerCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(std::string_view body) override { return CheckV30Result(body); }
    bool SendsSession() const override { return false; }
};

// "getServerName": the NAS's name; built whatever the generation. A refusal with NAS error 903
// gives result 5, with 907 result 8.
class GetServerNameCommand : public TrevloFunction {
public:
    explicit GetServerNameCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(std::string_view body) override;
    // The name the last successful run read; empty before.
    wxString GetServerName() const { return m_serverName; }

private:
    wxString m_serverName;
};

// "getFolderList": the share folders; keeps the reply for ParseShareNameListJson.
class GetFolderListCommand : public TrevloFunction {
public:
    explicit GetFolderListCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(std::string_view body) override { return CheckResultReply(body); }
};

// Replaces the list with the elements of "shareName" of a successful GetFolderListCommand (an
// element that is not a string or number gives an empty name), the first kMaxShareFolders of
// them. A member of another type than an array (or null) leaves the list as it was and gives
// false.
bool ParseShareNameListJson(const TrevloFunction& command, std::vector<wxString>& names);
