#pragma once
// The body of a node's state record: everything after the head fields (the lists, the settings
// blocks, the feeds), encoded once when what it holds changes and kept in the node
// (NodeRecordCache.h), so that every server-list reply sends it as it lies. A status list's task
// holds its fields with the all list's task of its id where they are the same.
#include "Common/IPCCmd.h"
#include "Common/NasGeneration.h"
#include "TrevloServer/Node/NodeState.h"

#include <atomic>
#include <cstdint>

// Which fields a record has after its head, by the node's generation; a node whose generation
// is not known yet has its head alone.
enum class RecordForm { HeadOnly, V1, V2, V3 };
RecordForm RecordFormOf(NasGeneration generation);

// A record's value must fit in one argument of a message.
constexpr uint64_t kMaxRecordSize = UINT32_MAX - kIpcHeaderSize - 3 * kIpcArgHeadSize - 8;

// Makes the node's body again when its lists, feeds or blocks changed since it was made, and
// keeps it in the node's cache; the node's lock is held. False when it could not be made, or
// when `stop` (the worker's stop flag) rose meanwhile.
bool MakeRecordBody(const NodeCaches& node, RecordForm form,
                    const std::atomic<bool>* stop = nullptr);
// The size of the node's body in the oldest generation's form; the node's lock is held.
uint64_t V1BodySize(const NodeCaches& node);

// Encodes the body of the node's record now when its lists, feeds or blocks changed since it
// was made, so that the server-list replies take it ready instead of making it themselves. The
// worker calls it in the hold that stores a poll's lists, or once the last of them is stored.
// False when it could not be made.
bool RefreshRecordBody(CNodeState& node);
// A worker that stores a poll's lists one request at a time says so before the first: until its
// RefreshRecordBody, a server list shows the node as its last whole poll left it, so no reply
// shows a list of this poll beside one of the poll before, and none makes the body under the
// node's lock while the lists are half stored.
void BeginListStores(CNodeState& node);
// The worker's stores have ended without a body made (a failed step): replies make it again
// when they need it.
void EndListStores(CNodeState& node);
