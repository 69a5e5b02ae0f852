#pragma once
// Readers of reply arguments that both client programs use: list counts checked against the
// reply, text lists, and records that travel byte for byte.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A record that travels byte for byte: copied when the argument has exactly the record's size,
// zeroed otherwise, so a short or missing argument never leaves an old record in its place.
template <class Record> void CopyRecordArg(const CIPCCmd& reply, uint32_t key, Record& record)
{
    uint32_t length = 0;
    uint32_t size = sizeof(Record);
    if (!reply.GetParamLength(key, length) || length != sizeof(Record) ||
        !reply.GetParamBytes(key, &record, size))
        std::memset(&record, 0, sizeof(Record));
}

// The count of a list reply, when the reply can hold that many items (each item is one
// argument); a larger count is a broken reply and must not size anything.
bool ReadListCount(const CIPCCmd& reply, uint32_t key, uint32_t& count);

// The records of a list reply: the array takes the count, record i the argument itemBase + i.
template <class Array, class Record>
void FillRecordArray(const CIPCCmd& reply, uint32_t countKey, uint32_t itemBase, Array& array,
                     Record* (Array::*at)(int))
{
    uint32_t count = 0;
    if (!ReadListCount(reply, countKey, count) || !array.SetCount(static_cast<int>(count)))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (Record* record = (array.*at)(static_cast<int>(i)))
            CopyRecordArg(reply, itemBase + i, *record);
}

// The texts of a list reply, up to the first one missing.
std::vector<wxString> ReadTextList(const CIPCCmd& reply, uint32_t countKey, uint32_t itemBase);
