#pragma once
// What the state record writer keeps of a node between two server-list replies: the encoded
// part of the record after its head (task lists, settings blocks, feeds), and what it was made
// from. The node's lock guards it; the writer (TrevloServer/Service/NodeStateRecord.cpp) alone
// reads and replaces it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Bytes that never change once made; a reply being sent keeps them alive after the node has
// replaced them with newer ones.
struct RecordBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

struct NodeRecordCache {
    // The record form and the change counts of the task and feed lists the body was made at.
    int form = -1;
    uint64_t taskChanges = 0;
    uint64_t feedChanges = 0;
    // The settings blocks (and the other plain values) the body holds, as they were.
    std::vector<uint8_t> plainValues;
    std::shared_ptr<const RecordBytes> body;
};
