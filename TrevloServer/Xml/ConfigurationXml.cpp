#include "TrevloServer/Xml/ConfigurationXml.h"

#include "TrevloServer/Xml/ReplyDocument.h"
#include "platform/Utf16.h"

#include <tinyxml.h>

#include <cstring>
#include <iterator>

ConfigurationXml::ConfigurationXml() { V1Setting.Task_Max_Count = -1; }

int ConfigurationXml::ParseV1(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadDocument(doc, body, "Gathermill");
    if (!root)
        return -1;
    ReadChildResult(root, &Result);
    ReadChildInt(root, "Errcode", &Errcode);
    ReadChildText(root, "Errmsg", Errmsg);
    if (Result != -1)
        ReadV1Configuration(root->FirstChildElement("Configuration"));
    return 1;
}

int ConfigurationXml::Parse(const char* body)
{
    ReplyDocument doc;
    const TiXmlElement* root = LoadReplyHead(doc, body, *this);
    if (!root)
        return -1;
    if (Result == -1)
        return 1;

    const TiXmlElement* configuration = root->FirstChildElement("Configuration");
    if (!configuration)
        return 1;
    for (const TiXmlElement* section = configuration->FirstChildElement(); section;
         section = section->NextSiblingElement()) {
        const char* name = section->Value();
        bool complete = true;
        if (std::strcmp(name, "Global") == 0)
            complete = ReadV2Global(section);
        else if (std::strcmp(name, "BT") == 0)
            complete = ReadV2BT(section);
        else if (std::strcmp(name, "HTTP_FTP") == 0)
            ReadV2Http(section);
        if (!complete) {
            Result = -1;
            break;
        }
    }
    return 1;
}

void ConfigurationXml::ReadV1Configuration(const TiXmlElement* c)
{
    if (!c)
        return;
    tagV1SettingInfo& s = V1Setting;
    ReadChildBool(c, "Enable", &s.Enable);
    ReadChildInt(c, "Max_Running", &s.Max_Running);
    ReadChildInt(c, "Total_Job", &s.Total_Job);
    ReadChildInt(c, "Run_List_Job", &s.Run_List_Job);
    ReadChildInt(c, "Pause_List_Job", &s.Pause_List_Job);
    ReadChildInt(c, "Finish_List_Job", &s.Finish_List_Job);
    ReadChildBool(c, "Overwrite_List", &s.Overwrite_List);
    ReadChildInt(c, "Max_Download_Rate", &s.Max_Download_Rate);
    ReadChildInt(c, "Max_Upload_Rate", &s.Max_Upload_Rate);
    ReadChildInt(c, "SHARETIME", &s.SHARETIME);
    if (const TiXmlElement* ports = c->FirstChildElement("Port_Range")) {
        ReadChildInt(ports, "Port_Range_From", &s.Port_Range_From);
        ReadChildInt(ports, "Port_Range_To", &s.Port_Range_To);
    }
    ReadChildBool(c, "UPnP_Port_Forward", &s.UPnP_Port_Forward);
    ReadChildBool(c, "Protocol_Encryption", &s.Protocol_Encryption);
    ReadChildInt(c, "Download_Type", &s.Download_Type);
    if (const TiXmlElement* schedule = c->FirstChildElement("Schedule")) {
        ReadChildBool(schedule, "S1", &s.S1);
        ReadChildBool(schedule, "S2", &s.S2);
        ReadChildInt(schedule, "S1_Start_Hour", &s.S1_Start_Hour);
        ReadChildInt(schedule, "S1_Start_Min", &s.S1_Start_Min);
        ReadChildInt(schedule, "S1_End_Hour", &s.S1_End_Hour);
        ReadChildInt(schedule, "S1_End_Min", &s.S1_End_Min);
        ReadChildInt(schedule, "S2_Start_Hour", &s.S2_Start_Hour);
        ReadChildInt(schedule, "S2_Start_Min", &s.S2_Start_Min);
        ReadChildInt(schedule, "S2_End_Hour", &s.S2_End_Hour);
        ReadChildInt(schedule, "S2_End_Min", &s.S2_End_Min);
    }
    ReadChildInt(c, "Task_Max_Count", &s.Task_Max_Count);
}

bool ConfigurationXml::ReadV2Global(const TiXmlElement* global)
{
    tagV2GlobalSettingInfo& s = V2Global;
    ReadChildBool(global, "Enabled", &s.Enabled);
    const TiXmlElement* schedule = global->FirstChildElement("Schedule");
    if (!schedule)
        return false;
    ReadChildInt(schedule, "Type", &s.Type);
    ReadChildBool(schedule, "S1", &s.S1);
    ReadChildBool(schedule, "S2", &s.S2);
    ReadChildInt(schedule, "S1_Start_Hour", &s.S1_Start_Hour);
    ReadChildInt(schedule, "S1_Start_Min", &s.S1_Start_Min);
    ReadChildInt(schedule, "S1_End_Hour", &s.S1_End_Hour);
    ReadChildInt(schedule, "S1_End_Min", &s.S1_End_Min);
    ReadChildInt(schedule, "S2_Start_Hour", &s.S2_Start_Hour);
    ReadChildInt(schedule, "S2_Start_Min", &s.S2_Start_Min);
    ReadChildInt(schedule, "S2_End_Hour", &s.S2_End_Hour);
    ReadChildInt(schedule, "S2_End_Min", &s.S2_End_Min);
    return true;
}

bool ConfigurationXml::ReadV2BT(const TiXmlElement* bt)
{
    tagV2BTSettingInfo& s = V2BT;
    ReadChildBool(bt, "DHT", &s.DHT);
    ReadChildInt(bt, "DHT_Port", &s.DHT_Port);
    const TiXmlElement* ports = bt->FirstChildElement("Port_Range");
    if (!ports)
        return false;
    ReadChildInt(ports, "Port_Range_From", &s.Port_Range_From);
    ReadChildInt(ports, "Port_Range_To", &s.Port_Range_To);
    ReadChildBool(bt, "Protocol_Encryption", &s.Protocol_Encryption);
    ReadChildInt(bt, "Task_Max_Count", &s.Task_Max_Count);
    ReadChildInt(bt, "Max_Download_Rate", &s.Max_Download_Rate);
    ReadChildInt(bt, "Max_Upload_Rate", &s.Max_Upload_Rate);
    ReadChildFloat(bt, "Desired_Ratio", &s.Desired_Ratio);
    ReadChildInt(bt, "Max_Connections", &s.Max_Connections);
    ReadChildInt(bt, "Torrent_Max_Connections", &s.Torrent_Max_Connections);
    ReadChildInt(bt, "Torrent_Max_Uploads", &s.Torrent_Max_Uploads);
    ReadChildInt(bt, "UPnP_Port_Forward", &s.UPnP_Port_Forward);
    ReadChildText(bt, "Download_Folder", s.Download_Folder);
    ReadChildBool(bt, "Move_Completed_Task", &s.Move_Completed_Task);
    ReadChildText(bt, "Move_Completed_Task_Folder", s.Move_Completed_Task_Folder);
    ReadChildBool(bt, "Store_Torrent_Files", &s.Store_Torrent_Files);
    ReadChildText(bt, "Store_Torrent_Files_Folder", s.Store_Torrent_Files_Folder);
    ReadChildBool(bt, "Auto_Load_Torrent", &s.Auto_Load_Torrent);
    ReadChildText(bt, "Auto_Load_Torrent_Folder", s.Auto_Load_Torrent_Folder);
    ReadChildInt(bt, "Torrent_Upload_Rate", &s.Torrent_Upload_Rate);
    ReadChildInt(bt, "Max_Runing_Limit", &s.Max_Runing_Limit);
    return true;
}

void ConfigurationXml::ReadV2Http(const TiXmlElement* http)
{
    tagV2HttpSettingInfo& s = V2Http;
    ReadChildInt(http, "Task_Max_Count", &s.Task_Max_Count);
    ReadChildInt(http, "Max_Download_Rate", &s.Max_Download_Rate);
    ReadChildText(http, "Download_Folder", s.Download_Folder);
    ReadChildBool(http, "Move_Completed_Task", &s.Move_Completed_Task);
    ReadChildText(http, "Move_Completed_Task_Folder", s.Move_Completed_Task_Folder);
    ReadChildInt(http, "Max_Runing_Limit", &s.Max_Runing_Limit);
}

void ConfigurationXml::TakeV1Block(const ConfigurationXml& reply) { V1Setting = reply.V1Setting; }

void ConfigurationXml::TakeV2Blocks(const ConfigurationXml& reply)
{
    V2Global = reply.V2Global;
    V2BT = reply.V2BT;
    V2Http = reply.V2Http;
}

wxString ConfigurationXml::V2BTDownloadFolder() const
{
    return trevlo::FromUtf16(V2BT.Download_Folder, std::size(V2BT.Download_Folder));
}

wxString ConfigurationXml::V2HttpDownloadFolder() const
{
    return trevlo::FromUtf16(V2Http.Download_Folder, std::size(V2Http.Download_Folder));
}

wxString ConfigurationXml::V3DownloadFolder() const
{
    return trevlo::FromUtf16(V3Global.dlFolder, std::size(V3Global.dlFolder));
}

wxString ConfigurationXml::ErrmsgText() const
{
    return trevlo::FromUtf16(Errmsg, std::size(Errmsg));
}
