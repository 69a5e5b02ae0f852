#pragma once
// The generation 2.0 site account list ("GM_Account_Option.cgi?todo=get_all"): one "Account"
// element under "Account_List" per account, read into tagAccountInfo records in reply order.
//
// Bounds: a reply gives at most kDefaultRecordLimit accounts (further ones are only counted, so
// the node can refuse a list it cannot hold whole); texts are cut to their fields on character
// boundaries and always terminated.
#include "Common/IpcReplyShape.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Xml/ItemListXml.h"

class AccountListXml : public ItemListXml<tagAccountInfo, 128> {
public:
    // As many as the account list reply carries.
    static constexpr size_t kDefaultRecordLimit = kMaxAccountRecords;

    AccountListXml() : ItemListXml(kDefaultRecordLimit) {}

    // Root "Gathermill" with "Version" as a number; the accounts are read only when "Result"
    // said success. 1 for a readable reply (whatever its Result), -1 for an unreadable one; the
    // records of an earlier reply are gone either way.
    int Parse(const XmlBody& body) override;
};
