#pragma once
// What the state record writer keeps of a node between two server-list replies: the encoded
// part of the record after its head (task lists, settings blocks, feeds), and what it was made
// from. The node's lock guards it; the writer (TrevloServer/Node/NodeStateRecord.cpp) alone
// reads and replaces it.
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The bytes the nodes' encoded records hold at once, counted over all nodes: ten NAS at their
// lists' caps take about 250 MiB; a reply being sent may keep an older body of each beside the
// current one, which shares with it the task items that did not change since.
constexpr size_t kStateRecordBudgetBytes = size_t{768} << 20;
// The budget the nodes' encoded records are held against.
ReplyBudget& StateRecordBudget();

// Bytes that never change once made: a body's own bytes, or one task item of it. A body holds
// an item that is byte for byte what the node's last body held in that body's block, so a reply
// being sent that still keeps the older body shares those items with the new one, and a poll
// that changed a tenth of the tasks makes a tenth of the items.
struct RecordBlock {
    explicit RecordBlock(ReplyBudget& budget) : held(budget) {}
    std::vector<uint8_t> data;
    // What data takes of the budget: a block kept by two bodies is counted once.
    ReplyBudget::Share held;
};

// A body: a sequence of spans of its blocks (blocks[0] holds the bytes it made besides its task
// items). A task of a status list is, field for field, the same task of the all list under
// another item key, so its fields are held once: its item is its own item head followed by a
// span of the all list's item.
struct RecordBytes {
    // A body is less than 4 GiB (one argument of a message), and so is each of its blocks.
    struct Span {
        uint32_t block = 0, offset = 0, size = 0;
    };
    explicit RecordBytes(ReplyBudget& budget = StateRecordBudget()) : held(budget) {}
    std::vector<std::shared_ptr<const RecordBlock>> blocks;
    // The body in order; together `size` bytes.
    std::vector<Span> spans;
    size_t size = 0;
    // What the spans, the block list and the item index below take of the budget.
    ReplyBudget::Share held;
    const uint8_t* Bytes(const Span& span) const
    {
        return blocks[span.block]->data.data() + span.offset;
    }
    // The bytes of this body's blocks, each counted once.
    size_t BlockBytes() const;
};

// The block of a task item the body holds, by its list and task id, so that the next body finds
// the item it may hold again; sorted by key.
struct RecordItemAt {
    uint64_t key = 0; // the list's item base << 32 | the task id
    uint32_t block = 0;
};

struct NodeRecordCache {
    // The record form and the change counts of the task and feed lists the body was made at.
    int form = -1;
    uint64_t taskChanges = 0;
    uint64_t feedChanges = 0;
    // The settings blocks (and the other plain values) the body holds, as they were.
    std::vector<uint8_t> plainValues;
    std::shared_ptr<const RecordBytes> body;
    // The items of `body` the next body may hold again.
    std::vector<RecordItemAt> items;
    // The worker is storing a poll's lists one by one: until it has made the body again, server
    // lists take the body of the node's last whole poll as it is.
    bool storing = false;
};
