#include "TrevloServer/Xml/TaskFileListXml.h"

int TaskFileListXml::Parse(const char* body)
{
    return ParseRecords(body, "File_List", "File", ReadItems::UnlessFailed,
                        [](const TiXmlElement* file, tagFileInfo& record) {
                            ReadChildBool(file, "Checked", &record.Checked);
                            int32_t index = 0;
                            if (ReadChildInt(file, "Index", &index) == 1)
                                record.Index = static_cast<uint32_t>(index);
                            ReadChildText(file, "Path", record.Path);
                        });
}
