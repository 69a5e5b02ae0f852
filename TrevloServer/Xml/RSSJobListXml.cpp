#include "TrevloServer/Xml/RSSJobListXml.h"

int RSSJobListXml::Parse(const char* body)
{
    return ParseRecords(body, "RSS_Job_List", "RSS_Job", ReadItems::OnSuccess,
                        [](const TiXmlElement* job, tagRSSJobInfo& record) {
                            record.ID = ReadChildBits(job, "ID");
                            ReadChildText(job, "Name", record.Name);
                            ReadChildText(job, "Filter", record.Filter);
                            ReadChildText(job, "Exclusion_Filter", record.Exclusion_Filter);
                            ReadChildText(job, "URL_Applied", record.URL_Applied);
                            record.Quality = ReadChildBits(job, "Quality");
                            record.Interval = ReadChildBits(job, "Interval");
                            ReadChildText(job, "Last_Check", record.Last_Check);
                            ReadChildBool(job, "Enable_Episode", &record.Enable_Episode);
                            ReadChildText(job, "Episode", record.Episode);
                        });
}
