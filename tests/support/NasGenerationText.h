#pragma once
// The version text of a generation, for test traces and the expectations that name one.
#include "Common/NasGeneration.h"

inline const char* GenerationText(NasGeneration generation)
{
    switch (generation.Value()) {
    case NasGeneration::V00: return "0.0";
    case NasGeneration::V05: return "0.5";
    case NasGeneration::V10: return "1.0";
    case NasGeneration::V20: return "2.0";
    case NasGeneration::V30: return "3.0";
    case NasGeneration::Unknown: break;
    }
    return "";
}
