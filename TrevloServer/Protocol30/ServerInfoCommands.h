#pragma once
// What the download service says about itself (protocol 3.0): its generation, the NAS's name
// and the share folders.
#include "TrevloServer/Protocol30/JsonListReader.h"
#include "TrevloServer/Protocol30/TrevloFunction.h"

#include <atomic>
#include <vector>

// "getgmver": only whether the NAS answers "success"; built whatever the session node's
// generation.
class GetGMVerCommand : public TrevloFunction {
public:
    explicit GetGMVerCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckV30Result(body); }
    bool SendsSession() const override { return false; }
};

// "getServerName": the NAS's name; built whatever the generation. A refusal with NAS error 903
// gives result 5, with 907 result 8.
class GetServerNameCommand : public TrevloFunction {
public:
    explicit GetServerNameCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override;
    // The name the last successful run read; empty before.
    wxString GetServerName() const { return m_serverName; }

private:
    wxString m_serverName;
};

// "getFolderList": the share folders, read by a ShareNamesReader given with ReadReplyInto.
class GetFolderListCommand : public TrevloFunction {
public:
    explicit GetFolderListCommand(CFunctionNodeBaseV30* node) : TrevloFunction(node) {}
    bool BuildRequest(std::string& request) override;
    bool ParseReply(BodyPieces body) override { return CheckResultReply(body); }
};

// The share folders ("shareName") read as the reply streams past into names (see
// JsonListReader.h): a text, a number or a boolean as its text, any other element an empty
// name; the first kMaxShareFolders of them.
class ShareNamesReader : public json30::ListReader {
public:
    ShareNamesReader(std::vector<wxString>& names, const std::atomic<bool>& stopFlag);

protected:
    bool Resize(int count) override;
    int Records() const override;
    void Store(int index, const json30::Scalar& element, const json30::RootMembers& m) override;

private:
    std::vector<wxString>& m_names;
};
