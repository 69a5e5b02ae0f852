#pragma once
// Readers of reply arguments that both client programs use: a reply's list (the one its
// command's reply shape carries, Common/IpcReplyShape.h) with its count checked against the
// reply, text lists, and records that travel byte for byte.
#include "Common/IPCCmd.h"
#include "Common/IpcReplyShape.h"

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <optional>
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

// The list of the reply's shape and its count, when the reply can hold that many items (each
// item is one argument). Null for a reply without a list or its count, and for a larger count:
// that is a broken reply and must not size anything.
const IpcReplyField* ReadReplyList(const CIPCCmd& reply, uint32_t& count);

// The records of the reply's list: the array takes the count, record i the list's item i.
template <class Array, class Record>
void FillRecordArray(const CIPCCmd& reply, Array& array, Record* (Array::*at)(int))
{
    uint32_t count = 0;
    const IpcReplyField* list = ReadReplyList(reply, count);
    if (!list || !array.SetCount(static_cast<int>(count)))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (Record* record = (array.*at)(static_cast<int>(i)))
            CopyRecordArg(reply, list->itemBase + i, *record);
}

// The NAS count of a NAS-list reply (QueryServer's full records, QueryServer2's short ones) that
// succeeded; none for a failed reply and for one whose list is missing or larger than the reply.
std::optional<uint32_t> NasListCount(const CIPCCmd& reply);

// The texts of the reply's list, up to the first one missing.
std::vector<wxString> ReadTextList(const CIPCCmd& reply);
