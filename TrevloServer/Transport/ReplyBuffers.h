#pragma once
// The memory reply bodies are read into, kept or given back between replies.
#include <cstddef>
#include <string>

// Reply bodies come every few seconds on the same threads. Rather than growing each body from
// nothing, a thread keeps one buffer: a body read is given back once its reply has been parsed,
// and the next reader of the thread starts in it. Only buffers up to kKeptReplyBuffer bytes are
// kept (what the one growing buffer of a reader reaches), and never the buffer of a reply that
// passed its limit, so that what every thread keeps stays small whatever its NAS sent.
constexpr size_t kKeptReplyBuffer = size_t{1} << 20;
// An empty buffer with the capacity of the one kept (then no longer kept), or a new one.
std::string TakeReplyBuffer();
// Keeps the buffer (emptied) for the thread's next reply when it is larger than the one kept. A
// larger buffer is freed, and the heap the reply and its parse took is given back to the system.
void ReturnReplyBuffer(std::string&& buffer);

// A block of a large body, mapped apart so that it goes back to the system whole; null when the
// system has no room.
char* MapReplyBlock(size_t bytes);
void UnmapReplyBlock(char* block, size_t bytes);

// Once the program is told to end, the memory of reply bodies is left to the end of the process:
// no block is unmapped and no heap trimmed any more. Ten workers reading replies without end hold
// a hundred blocks or more, and giving them back one by one after the signal took the end past
// its second, while the process's end frees them all at once. Set by the shutdown; a test clears
// it again.
void KeepReplyMemoryToExit(bool keep);
bool ReplyMemoryKeptToExit();
// How many blocks of reply bodies have been given back to the system so far.
size_t ReplyBlocksReturned();
