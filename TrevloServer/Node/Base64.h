#pragma once
#include <cstddef>
#include <string>

// Standard Base64 with "=" padding. A line feed follows every 76 characters of output, so
// 57 input bytes give 76 characters and a line feed.
std::string Base64Encode(const void* bytes, size_t length);
// The same without line feeds: what goes on one header line or into one form value.
std::string Base64EncodeLine(const void* bytes, size_t length);
