#pragma once
// The largest reply body each kind of NAS request takes, for every generation in one table. The
// lists (tasks, files of a torrent, feeds) may take kMaxNasReplyBytes; a request whose answer is a
// few values (the generation query, a login, the NAS's name, its settings) takes a reply of the
// size such an answer reaches, so that a device answering one with megabytes costs nothing more
// than its refusal.
#include <cstddef>
#include <string_view>

// A login, the generation query, the NAS's name: a handful of values.
constexpr size_t kShortReplyBytes = size_t{64} << 10;
// The download service's settings: a few dozen values of a few groups.
constexpr size_t kSettingsReplyBytes = size_t{256} << 10;

// The limit of the reply to a request, from its request line (the method, the path and the
// query as they go on the wire): the table's limit for the kinds it names, kMaxNasReplyBytes for
// every other.
size_t NasReplyLimit(std::string_view request);
