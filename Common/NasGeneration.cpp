/*
 * Maps a version text to a NasGeneration by exact comparison with a fixed table. The wxString
 * overload converts the text to UTF-8 and uses the same lookup.
 */
#include "Common/NasGeneration.h"

namespace {

struct Named {
    NasGeneration::Kind kind;
    const char* text;
};

constexpr Named kNames[] = {{NasGeneration::V00, "0.0"},
                            {NasGeneration::V05, "0.5"},
                            {NasGeneration::V10, "1.0"},
                            {NasGeneration::V20, "2.0"},
                            {NasGeneration::V30, "3.0"}};

} // namespace

NasGeneration NasGeneration::FromText(std::string_view text)
{
    // The match is exact, so " 2.0" or "2" give Unknown.
    for (const Named& n : kNames)
        if (text == n.text)
            return n.kind;
    return Unknown;
}

NasGeneration NasGeneration::FromText(const wxString& text)
{
    // The buffer is kept in a local because the string_view below points into it.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return FromText(std::string_view(utf8.data(), utf8.length()));
}
