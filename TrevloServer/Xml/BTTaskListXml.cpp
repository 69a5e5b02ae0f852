#include "TrevloServer/Xml/BTTaskListXml.h"

#include <tinyxml.h>

void BTTaskListXml::ReadTask(const TiXmlElement* task, tagBTTaskInfo& record, uint32_t position)
{
    record.nIndex = position;
    ReadChildUInt32(task, "ID", &record.ID);
    ReadChildText(task, "Name", record.Name);
    ReadChildText(task, "Current_Tracker", record.Current_Tracker);
    ReadChildInt(task, "Status", &record.Status);
    ReadChildUInt64(task, "Size", &record.Size);
    ReadChildUInt64(task, "Total_Wanted_Done", &record.Total_Wanted_Done);
    ReadChildUInt64(task, "Total_Wanted", &record.Total_Wanted);
    ReadChildInt(task, "Progress", &record.Progress);
    ReadChildUInt64(task, "All_Time_Download", &record.All_Time_Download);
    ReadChildUInt64(task, "All_Time_Upload", &record.All_Time_Upload);
    ReadChildInt(task, "DL_Rate", &record.DL_Rate);
    ReadChildInt(task, "UL_Rate", &record.UL_Rate);
    ReadChildInt(task, "Seed", &record.Seed);
    ReadChildInt(task, "Peer", &record.Peer);
    ReadChildInt(task, "Announce_Interval", &record.Announce_Interval);
    ReadChildText(task, "Start_Time", record.Start_Time);
    ReadChildText(task, "Finish_Time", record.Finish_Time);
    ReadChildFloat(task, "Rating", &record.Rating);
    ReadChildText(task, "Time_Left", record.Time_Left);
    ReadChildBool(task, "Is_Paused", &record.Is_Paused);
    ReadChildInt(task, "Label", &record.Label);
}
