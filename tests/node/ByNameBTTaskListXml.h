#pragma once
// The BitTorrent list of generation 2.0 read field by field, each field from a search of the
// task's children by its name: the plain reading that the server's one-pass reader must match
// record for record, whatever a NAS puts in a task. Shared by the reader tests and the task list
// fuzz target.
#include "TrevloServer/Xml/TaskListXml.h"

#include "Common/TaskRecords.h"

#include <tinyxml.h>

class ByNameBTTaskListXml : public TaskListXml<tagBTTaskInfo> {
public:
    static void ReadByName(const TiXmlElement* task, tagBTTaskInfo& record)
    {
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

protected:
    void ReadTask(const TiXmlElement* task, tagBTTaskInfo& record, uint32_t position) override
    {
        record.nIndex = position;
        ReadByName(task, record);
    }
};
