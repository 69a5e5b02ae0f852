#pragma once
// The state record of one node as the clients receive it (ServerStateRecord), its short form,
// and the server-list replies that carry one of them per node.
//
// A record is a flat run of fields {u32 tag, u32 length, value} without gaps: the head (name,
// host, port, secure flag, state, user, password, generation, share folder), then the lists and
// settings blocks of the node's generation. List items are not nested: an item is its item field
// (tag = list base + index) followed by the item's own small-tag fields.
//
// Every size function and the matching writer walk the node through one and the same field
// sequence, so a size computed under a hold of the node lock is exactly what the writer needs
// under that same hold. Two sizes are deliberately larger than the fields (clients expect it):
// a "2.0" record by 12 bytes, and a record of a node whose generation is not known yet is sized
// as a "0.0"-"1.0" record although only its head is written. The surplus bytes are zero.
//
// The password travels in the record: the local endpoint serves only processes of its own user.
#include "Common/IPCCmd.h"
#include "Common/ServerRecordTags.h"
#include "Common/ServerStateEncoder.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Node/NodeRecordBody.h"
#include "TrevloServer/Node/SvrNodeBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/uio.h>
#include <vector>

// ----- the short record (QueryServer2)
uint64_t GetShortRecordSize(const CNodeState& node);
int WriteShortRecord(const CNodeState& node, uint64_t size, uint8_t* buffer);

// ----- the server-list replies
// A server-list reply kept as pieces: its own small bytes (message head, each record's head
// fields) and the nodes' ready record bodies, which it shares with the nodes' caches. It can be
// sent with one gather write, without copying the bodies together first.
//
// The body of a node's record (everything after the head fields) is encoded once and kept in the
// node until its lists, feeds or settings blocks change; the head fields (name, address, state,
// credentials, generation, share folder) are small and written fresh for every reply.
class ServerListReply {
public:
    uint64_t Size() const { return m_size; }
    // The pieces in order; valid while this object lives and is not changed.
    std::vector<iovec> Pieces() const;
    // The whole message in one buffer (a fresh reply object).
    bool CopyInto(CIPCCmd& reply) const;

    // Building: the message head, then each record, then the result.
    void Begin(uint32_t vendorKey, uint32_t command, uint32_t recordCount);
    struct Record {
        // The argument head and the record's fields up to its body.
        std::vector<uint8_t> lead;
        std::shared_ptr<const RecordBytes> body;
        // Zero bytes after the body.
        uint32_t trailingZeros = 0;
        uint64_t Size() const;
    };
    void AddRecord(Record record);
    // Sets the lengths in the head; false when the message would be too long.
    bool Finish();

private:
    std::vector<uint8_t> m_head;
    std::vector<Record> m_records;
    std::vector<uint8_t> m_tail;
    uint64_t m_size = 0;
};

// Key 1 = number of nodes (u32), one full record per node in the order given under
// IPCKEY_SERVER_RECORD + i, then IPCKEY_RESULT = 0; each node's record from its cache where it is
// current, its head fields written under the same hold of the node's lock. False (the reply is
// then not to be sent) for a null node, a record that could not be written whole, a reply larger
// than a message can be, or a failed allocation. QueryServer, RefreshServer and RefreshAllServers.
bool BuildServerListReply(ServerListReply& reply, uint32_t vendorKey, uint32_t command,
                          const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes);
// The same frame with short records: QueryServer2.
bool WriteShortServerListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                               const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes);
