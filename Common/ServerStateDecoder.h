#pragma once
// Reading the server's state records into the clients' model.
// The writing side is ServerStateEncoder.h; both walk the item tables of ServerRecordFields.h.
//
// A record is consumed strictly in the writer's order: each field must be the very next entry
// {u32 tag, u32 length, value}, and every read stays inside the bytes the record was given.
// A field out of order, an entry running past the record, a value too long for its field, or a
// list count that the remaining bytes could not possibly hold fails the record (the count check
// comes before the list is resized, so a lying count allocates nothing). Bytes after the last
// field of a record are not looked at.
//
// The readers below move pos and remaining past what they consumed; on failure they leave them
// somewhere inside the record and the record is to be given up.
#include "Common/IPCCmd.h"
#include "Common/Server.h"
#include "Common/TaskRecords.h"

#include <cstdint>

int ReadRunTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                    tagTaskInfo_Run& record);
int ReadPauseTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                      tagTaskInfo_Pause& record);
int ReadFinishTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                       tagTaskInfo_Finish& record);
int ReadBTTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                   tagBTTaskInfo& record);
// One file of a task.
int ReadBTFileList(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining, tagFileInfo& record);
int ReadHttpTaskInfo(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                     tagHttpTaskInfo& record);
// The feed's items beyond the record's slots are read and dropped.
int ReadRSSUserTitle(uint32_t itemKey, const uint8_t*& pos, uint32_t& remaining,
                     tagRSSUser_Title& record);

// The server-list reply (QueryServer, RefreshServer, RefreshAllServers): key 1 = the number of
// records, one record under 272 + i each. The list is resized to the count, and record i is read
// into server i when its argument is not empty; reading stops at the first record that fails.
// 1 when every record was read, 0 otherwise (also for a count that the reply cannot hold).
int ReadServerList(const CIPCCmd& reply, CServerArray& servers);
// The same frame with the short records of QueryServer2.
int ReadShortServerList(const CIPCCmd& reply, CServerArray& servers);
