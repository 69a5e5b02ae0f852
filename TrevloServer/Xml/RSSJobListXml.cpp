#include "TrevloServer/Xml/RSSJobListXml.h"

#include <tinyxml.h>

namespace {

// The bits of a negative number are kept, so an id goes back to the NAS as the number it sent.
uint32_t ReadUInt32(const TiXmlElement* parent, const char* name)
{
    int32_t value = 0;
    VkXmlParserBase::ReadChildInt(parent, name, &value);
    return static_cast<uint32_t>(value);
}

} // namespace

int RSSJobListXml::Parse(const char* body)
{
    TiXmlDocument doc;
    const TiXmlElement* root = BeginParse(doc, body);
    if (!root)
        return -1;
    if (Result != 1)
        return 1;

    const TiXmlElement* list = root->FirstChildElement("RSS_Job_List");
    for (const TiXmlElement* job = list ? list->FirstChildElement("RSS_Job") : nullptr; job;
         job = job->NextSiblingElement("RSS_Job")) {
        tagRSSJobInfo* record = AppendRecord();
        if (!record)
            break; // at the limit or out of memory: what was read so far is the list
        record->ID = ReadUInt32(job, "ID");
        ReadChildText(job, "Name", record->Name);
        ReadChildText(job, "Filter", record->Filter);
        ReadChildText(job, "Exclusion_Filter", record->Exclusion_Filter);
        ReadChildText(job, "URL_Applied", record->URL_Applied);
        record->Quality = ReadUInt32(job, "Quality");
        record->Interval = ReadUInt32(job, "Interval");
        ReadChildText(job, "Last_Check", record->Last_Check);
        ReadChildBool(job, "Enable_Episode", &record->Enable_Episode);
        ReadChildText(job, "Episode", record->Episode);
    }
    return 1;
}
