#include "TrevloServer/Xml/TaskDetailXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <iterator>

int TaskDetailXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadReplyHead(doc, body, *this);
    if (!root)
        return -1;
    if (Result == -1)
        return 1;

    const TiXmlElement* info = root->FirstChildElement("Info_Data");
    ReadChildText(info, "Creation_Date", Detail.Creation_Date);
    ReadChildText(info, "Name", Detail.Name);
    ReadChildText(info, "Comment", Detail.Comment);
    ReadChildText(info, "Creator", Detail.Creator);
    ReadChildText(info, "Piece_Length", Detail.Piece_Length);
    ReadChildText(info, "Num_Pieces", Detail.Num_Pieces);
    ReadChildText(info, "Infohash", Detail.Infohash);
    ReadChildText(info, "Trackers", Detail.Trackers);
    ReadChildText(info, "Error", Detail.Error);
    ReadChildText(info, "Next_Announce", Detail.Next_Announce);
    ReadChildText(info, "Active_Time", Detail.Active_Time);
    ReadChildText(info, "Seeding_Time", Detail.Seeding_Time);
    ReadChildText(info, "movefilefolder", Detail.movefilefolder);
    ReadChildText(info, "dl_folder", Detail.dl_folder);
    return 1;
}

wxString TaskDetailXml::ErrmsgText() const { return trevlo::FromUtf16(Errmsg, std::size(Errmsg)); }
