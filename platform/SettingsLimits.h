#pragma once
// Limits that keep a damaged or hostile settings file from costing unbounded memory or stack,
// shared by the store and the tree of keys it holds.
#include <cstddef>

namespace trevlo {

constexpr size_t kMaxSettingsFileBytes = 16u * 1024 * 1024;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxKeyDepth = 256;

} // namespace trevlo
