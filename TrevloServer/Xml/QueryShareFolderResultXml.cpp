#include "TrevloServer/Xml/QueryShareFolderResultXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"

#include <tinyxml.h>

#include <iterator>

int QueryShareFolderResultXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = BeginParse(doc, body, ResultTest::NotFailure);
    if (!root)
        return -1;
    if (Result == -1)
        return 1;
    for (const TiXmlElement* volume = root->FirstChildElement("Volume"); volume;
         volume = volume->NextSiblingElement("Volume")) {
        tagShareVolume* record = AppendRecord();
        if (!record)
            break; // at the limit or out of memory: the volumes read so far are the list
        ReadChildText(volume, "Name", record->Name);
    }
    return 1;
}

wxString QueryShareFolderResultXml::VolumeName(int index) const
{
    const tagShareVolume* volume = GetAt(index);
    return volume ? trevlo::FromUtf16(volume->Name, std::size(volume->Name)) : wxString();
}
