#pragma once
// Where the data a reply carries is kept: each list or value that a reply of the server program
// brings for one NAS is stored into the client's copy of that NAS, found by the host and port the
// reply names. Both client programs keep their replies this way (CClientSession::StoreReply).
#include "Common/Server.h"
#include "Common/TaskRecords.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>

class CIPCCmd;

// The client's copy of a NAS; null when it has none.
using FindNas = std::function<CServer*(const wxString& host, int port)>;

// Stores the data of a reply that succeeded (`ok`) into its NAS: the settings block of an older
// NAS, a task's share time, DHT use and folder, the share folders, site accounts, RSS filters,
// search engines and search results. False for a command whose data is not stored here.
bool StoreReplyData(const CIPCCmd& reply, bool ok, const FindNas& find);

// The settings block of a QuerySettings reply for a NAS of the older generations, when the reply
// carries it whole.
bool ReadV1SettingBlock(const CIPCCmd& reply, uint8_t (&block)[kV1SettingSize]);

// The NAS a reply names (by the host and port its command's reply shape carries); null when it
// names none or the client has no copy of it.
CServer* NasOfReply(const CIPCCmd& reply, const FindNas& find);
