/*
 * Reads number texts in two ways and checks an edit's text against its NumberEditRule.
 * CheckNumberEdit puts the reset text in place of an empty text. It then reads the value with
 * WtolNumber or LeadingNumber, as firmwareNumber selects, and compares it unsigned with the rule's
 * bounds. Only on failure does it format the message and, for a filled text, fall back to the
 * reset text. NamedNumberMessage puts the field's label before such a message. ConcurrentRule
 * builds the concurrent-downloads rule on ConcurrentMaximum.
 */
#include "App/Core/Settings/NumberEdit.h"

#include "App/Core/Base/GuiStrings.h"

#include <algorithm>
#include <limits>

// Digits accumulate in 64 bits and saturate at 4294967295, so long inputs cannot overflow. The
// sign is applied afterwards, and the low 32 bits are returned as signed. Examples: "-5" gives -5,
// "3000000000" gives -1294967296, and "99999999999" saturates and gives -1.
int32_t WtolNumber(const wxString& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].GetValue() - '0');
        if (value > std::numeric_limits<uint32_t>::max())
            value = std::numeric_limits<uint32_t>::max();
    }
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

// No blanks or sign are skipped: " 7" and "-7" both give 0, while "12ab" gives 12.
uint32_t LeadingNumber(const wxString& text)
{
    uint64_t value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c.GetValue() - '0');
        if (value > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

NumberEditCheck CheckNumberEdit(const wxString& text, const NumberEditRule& rule,
                                NumberEditSource source)
{
    NumberEditCheck check;
    check.text = text.empty() ? rule.resetText : text;
    // Firmware numbers skip the character check, so "12abc" passes there and reads as 12.
    bool digitsOnly = true;
    if (!rule.firmwareNumber)
        for (wxUniChar c : check.text)
            if (!((c >= '0' && c <= '9') || c == '.'))
                digitsOnly = false;
    // Compared unsigned, a negative number the firmware reads fails every upper bound.
    const uint32_t value = rule.firmwareNumber ? static_cast<uint32_t>(WtolNumber(check.text))
                                               : LeadingNumber(check.text);
    // Example: with minimum 10 and zeroAllowed, 0 passes but 5 fails.
    const bool belowMinimum = value < rule.minimum && !(rule.zeroAllowed && value == 0);
    // An emptied field counts as 0: where 0 is refused, the user is told before the reset text
    // stands in for what was cleared, so no limit comes back unannounced.
    const bool emptiedBelowMinimum = text.empty() && rule.minimum > 0 && !rule.zeroAllowed;
    // Example: rule 1 to 3 with reset text "1" and an empty text. The value read from "1" is
    // within bounds, but emptiedBelowMinimum still fails it, and the edit shows "1".
    check.failed = !digitsOnly || belowMinimum || value > rule.maximum || emptiedBelowMinimum;
    if (!check.failed)
        return check;
    check.message = rule.rangeInMessage ? wxString::Format(GuiString(rule.messageId),
                                                           static_cast<int>(rule.minimum),
                                                           static_cast<int>(rule.maximum))
                                        : GuiString(rule.messageId);
    // A typed text that fails keeps check.text as typed, or the reset text when it was empty.
    if (source == NumberEditSource::Filled)
        check.text = rule.resetText;
    return check;
}

wxString NamedNumberMessage(const wxString& label, const wxString& message)
{
    wxString name;
    // Example: "Max  downloads:\t[0 means unlimited]" becomes "Max downloads", because only the
    // part before the colon is used and runs of blanks become one space.
    for (const wxUniChar c : label.BeforeFirst(':')) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank)
            name += c;
        else if (!name.empty() && name.Last() != ' ')
            name += ' ';
    }
    // Trim drops a single space left by blanks at the end of the label.
    name.Trim();
    return name.empty() ? message
                        : wxString::Format(GuiString(IDS_NUMBER_FIELD_MESSAGE), name, message);
}

uint32_t ConcurrentMaximum(uint32_t nasLimit)
{
    // kFieldMax is 2147483647. A limit of 0, or one above it (such as a negative limit read as
    // unsigned), gives kFieldMax. Example: a limit of 5 gives 5.
    constexpr auto kFieldMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return nasLimit != 0 && nasLimit <= kFieldMax ? nasLimit : kFieldMax;
}

NumberEditRule ConcurrentRule(uint32_t nasLimit, uint32_t resetCount, int messageId)
{
    const uint32_t maximum = ConcurrentMaximum(nasLimit);
    // Fields in order: minimum 1, the maximum, the reset text, the message id and rangeInMessage.
    // Example: resetCount 8 with limit 5 gives reset text "5".
    return {1, maximum, wxString::Format("%u", std::min(resetCount, maximum)), messageId, true};
}
