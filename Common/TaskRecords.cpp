/*
 * Fills UTF-16 fields that may lack a terminator, maps a day number to its schedule row, and
 * compares feed slots as though every slot were allocated.
 */
#include "Common/TaskRecords.h"

#include <cstring>
#include <string>

bool CopyToUtf16FieldUnterminated(char16_t* field, size_t fieldUnits, const wxString& text)
{
    // Without a field, the result is true only for an empty text.
    if (!field || fieldUnits == 0)
        return text.empty();
    std::u16string units = trevlo::ToUtf16(text);
    // A zero inside the text would end it early on the reader's side anyway.
    size_t n = units.find(u'\0');
    if (n == std::u16string::npos)
        n = units.size();
    bool whole = n <= fieldUnits;
    // When the text is cut, a high surrogate left as the last unit is dropped. For example, with
    // 24 units and a high surrogate as the 24th, 23 units are copied and the 24th is zeroed.
    if (!whole) {
        n = fieldUnits;
        if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF)
            --n;
    }
    std::memcpy(field, units.data(), n * sizeof(char16_t));
    std::memset(field + n, 0, (fieldUnits - n) * sizeof(char16_t));
    return whole;
}

char16_t* tagV3SettingInfo::ScheduleRow(int day)
{
    // Reuses the switch of the const overload.
    return const_cast<char16_t*>(static_cast<const tagV3SettingInfo*>(this)->ScheduleRow(day));
}

const char16_t* tagV3SettingInfo::ScheduleRow(int day) const
{
    switch (day) {
    case 0: return schedule0;
    case 1: return schedule1;
    case 2: return schedule2;
    case 3: return schedule3;
    case 4: return schedule4;
    case 5: return schedule5;
    case 6: return schedule6;
    default: return nullptr;
    }
}

bool operator==(const tagRSSFeedItemSlots& a, const tagRSSFeedItemSlots& b)
{
    // Slots one side never wrote are zero items there.
    const size_t slots = a.m_slots.size() > b.m_slots.size() ? a.m_slots.size() : b.m_slots.size();
    for (size_t i = 0; i < slots; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(tagRSSFeedItem)) != 0)
            return false;
    return true;
}
