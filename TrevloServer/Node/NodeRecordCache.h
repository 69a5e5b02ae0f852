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
// lists' caps take about 250 MiB, and a reply being sent may keep an older body of each beside
// the current one.
constexpr size_t kStateRecordBudgetBytes = size_t{768} << 20;
// The budget the nodes' encoded records are held against.
ReplyBudget& StateRecordBudget();

// Bytes that never change once made; a reply being sent keeps them alive after the node has
// replaced them with newer ones. A task of a status list is, field for field, the same task of
// the all list under another item key, so its fields are held once: the body is a sequence of
// spans of `data`, and a status list's item is its own item head followed by a span of the all
// list's item.
struct RecordBytes {
    struct Span {
        size_t offset = 0, size = 0;
    };
    explicit RecordBytes(ReplyBudget& budget = StateRecordBudget()) : held(budget) {}
    std::vector<uint8_t> data;
    // The body in order; together `size` bytes.
    std::vector<Span> spans;
    size_t size = 0;
    // What data and spans take of the budget.
    ReplyBudget::Share held;
};

struct NodeRecordCache {
    // The record form and the change counts of the task and feed lists the body was made at.
    int form = -1;
    uint64_t taskChanges = 0;
    uint64_t feedChanges = 0;
    // The settings blocks (and the other plain values) the body holds, as they were.
    std::vector<uint8_t> plainValues;
    std::shared_ptr<const RecordBytes> body;
    // The worker is storing a poll's lists one by one: until it has made the body again, server
    // lists take the body of the node's last whole poll as it is.
    bool storing = false;
};
