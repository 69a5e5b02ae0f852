#pragma once
// The replies that carry one of a node's cached lists: site accounts, RSS download filters,
// search engines and search results. Each: key 3 the NAS's host, key 4 its port, the count, the
// records byte for byte under their item keys, and the result last. The records are read under
// the node's lock, so a poll cycle that replaces the list meanwhile never tears a reply.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <cstdint>

class CSvrNodeBase;

// The list is the one the shape of the command's row carries. host and port name the NAS as the
// request did (they match the node's own exactly). Without a node the reply carries a count of 0:
// a failed read answers in the same shape. False when the reply cannot be built.
bool BuildNodeListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                        const wxString& host, uint32_t port, CSvrNodeBase* node);
