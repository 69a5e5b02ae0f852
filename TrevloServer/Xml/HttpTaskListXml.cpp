#include "TrevloServer/Xml/HttpTaskListXml.h"

#include <tinyxml.h>

void HttpTaskListXml::ReadTask(const TiXmlElement* task, tagHttpTaskInfo& record,
                               uint32_t /*position*/)
{
    ReadChildUInt32(task, "ID", &record.ID);
    ReadChildText(task, "Name", record.Name);
    ReadChildInt(task, "Status", &record.Status);
    ReadChildUInt64(task, "Size", &record.Size);
    ReadChildInt(task, "Progress", &record.Progress);
    ReadChildUInt64(task, "Downloaded", &record.Downloaded);
    ReadChildInt(task, "DL_Rate", &record.DL_Rate);
    ReadChildText(task, "Start_Time", record.Start_Time);
    ReadChildText(task, "Finish_Time", record.Finish_Time);
    ReadChildText(task, "Time_Left", record.Time_Left);
    ReadChildBool(task, "Is_Paused", &record.Is_Paused);
    ReadChildInt(task, "Type", &record.Type);
    ReadChildText(task, "Move_Folder", record.Move_Folder);
}
