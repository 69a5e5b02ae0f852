#include "TrevloServer/Xml/TaskFileListXml.h"

#include <tinyxml.h>

int TaskFileListXml::Parse(const char* body)
{
    TiXmlDocument doc;
    const TiXmlElement* root = BeginParse(doc, body);
    if (!root)
        return -1;
    if (Result == -1)
        return 1;

    const TiXmlElement* list = root->FirstChildElement("File_List");
    for (const TiXmlElement* file = list ? list->FirstChildElement("File") : nullptr; file;
         file = file->NextSiblingElement("File")) {
        tagFileInfo* record = AppendRecord();
        if (!record)
            break; // at the limit or out of memory: the files read so far are the list
        ReadChildBool(file, "Checked", &record->Checked);
        int32_t index = 0;
        if (ReadChildInt(file, "Index", &index) == 1)
            record->Index = static_cast<uint32_t>(index);
        ReadChildText(file, "Path", record->Path);
    }
    return 1;
}
