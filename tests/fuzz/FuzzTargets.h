#pragma once
// The fuzz targets the replay program holds (their table is made by the build).
#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

const std::vector<FuzzTarget>& FuzzTargets();
