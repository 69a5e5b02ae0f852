#include "TrevloServer/Xml/AccountListXml.h"

#include <tinyxml.h>

int AccountListXml::Parse(const char* body)
{
    TiXmlDocument doc;
    const TiXmlElement* root = BeginParse(doc, body);
    if (!root)
        return -1;
    if (Result != 1)
        return 1;

    const TiXmlElement* list = root->FirstChildElement("Account_List");
    for (const TiXmlElement* entry = list ? list->FirstChildElement("Account") : nullptr; entry;
         entry = entry->NextSiblingElement("Account")) {
        tagAccountInfo* record = AppendRecord();
        if (!record)
            break; // at the limit or out of memory: what was read so far is the list
        // The id goes back to the NAS in updates and deletions as the number it sent, so the
        // bits of a negative one are kept.
        int32_t id = 0;
        ReadChildInt(entry, "ID", &id);
        record->ID = static_cast<uint32_t>(id);
        ReadChildText(entry, "Host", record->Host);
        ReadChildBool(entry, "Enable", &record->Enable);
        ReadChildText(entry, "User", record->User);
        ReadChildText(entry, "Pass", record->Pass);
    }
    return 1;
}
