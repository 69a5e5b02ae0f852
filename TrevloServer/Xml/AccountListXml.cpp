#include "TrevloServer/Xml/AccountListXml.h"

int AccountListXml::Parse(const char* body)
{
    return ParseRecords(body, "Account_List", "Account", ReadItems::OnSuccess,
                        [](const TiXmlElement* entry, tagAccountInfo& record) {
                            record.ID = ReadChildBits(entry, "ID");
                            ReadChildText(entry, "Host", record.Host);
                            ReadChildBool(entry, "Enable", &record.Enable);
                            ReadChildText(entry, "User", record.User);
                            ReadChildText(entry, "Pass", record.Pass);
                        });
}
