#pragma once
#include <cstddef>
#include <string>

// Standard Base64 with "=" padding and no line feeds: what goes on one header line or into one
// form value.
std::string Base64EncodeLine(const void* bytes, size_t length);
