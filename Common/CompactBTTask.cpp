/*
 * Fills, compares and digests a CompactBTTask through the two field walkers of its header, so all
 * three go over the same fields in the same order.
 */
#include "Common/CompactBTTask.h"

#include "Common/ContentDigest.h"

#include <cstring>

void CompactBTTask::Assign(const tagBTTaskInfo& record)
{
    // Numbers are copied as they are.
    EachCompactNumber(*this, record, [](auto& mine, const auto& theirs) { mine = theirs; });
    EachCompactText(*this, record, [](CInternedText& mine, const auto& field) {
        const std::u16string_view units = CInternedText::FieldView(field);
        // Only a changed text goes to the pool for a new handle.
        if (!mine.Is(units))
            mine = CInternedText::Of(units);
    });
}

bool CompactBTTask::operator==(const CompactBTTask& other) const
{
    bool same = true;
    EachCompactNumber(*this, other, [&](const auto& a, const auto& b) {
        // memcmp compares each number by its bytes, so Rating, a float, compares by bit pattern.
        same = same && std::memcmp(&a, &b, sizeof a) == 0;
    });
    EachCompactText(*this, other,
                    [&](const CInternedText& a, const CInternedText& b) { same = same && a == b; });
    return same;
}

uint64_t CompactBTTask::Digest(uint64_t seed) const
{
    CContentDigest digest(seed);
    EachCompactNumber(*this, *this,
                      [&](const auto& value, const auto&) { digest.Add(&value, sizeof value); });
    // Each text adds its length before its units, so ("ab", "") and ("a", "b") feed different
    // bytes. Detail's texts are not in this list.
    for (const CInternedText* text :
         {&Name, &Current_Tracker, &Start_Time, &Finish_Time, &Time_Left, &user, &moveFolder}) {
        const std::u16string_view units = text->View();
        const uint64_t length = units.size();
        digest.Add(&length, sizeof length);
        if (!units.empty())
            digest.Add(units.data(), units.size() * sizeof(char16_t));
    }
    return digest.Value();
}
