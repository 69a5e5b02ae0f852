#pragma once
// The number fields of every generation's settings dialog: the rule a field's text is checked
// by, the check itself, the message naming the field, and the two ways a text is read as a
// number (the later generations' leading digits, the older firmware's own reading).
#include <wx/string.h>

#include <cstdint>

// One edit's check: a text of digits and '.', whose leading digits read as a decimal number lie
// in [minimum, maximum] (unsigned). An empty text stands for the reset text.
struct NumberEditRule {
    uint32_t minimum;
    uint32_t maximum;
    wxString resetText;
    int messageId;       // the string shown when the check fails
    bool rangeInMessage; // the message takes the minimum and maximum as its two numbers
    // 0 passes too, below the minimum ("0 means unlimited").
    bool zeroAllowed = false;
    // The text is read as the firmware of the NAS devices before 2.0 reads it (WtolNumber):
    // leading blanks and a sign are taken, and anything after the digits is kept and sent.
    bool firmwareNumber = false;
};

// Where a number edit's text came from: typed by the user (checked once the user is done with
// it: the field left, OK or Apply), or filled in by the page (the NAS's value).
enum class NumberEditSource { Typed, Filled };
struct NumberEditCheck {
    bool failed = false; // the message must be shown
    wxString message;    // the formatted message when failed
    wxString text;       // what the edit shows after the check
};
// An empty text takes the field's reset text; it counts as 0, so it fails (the message shown) in
// a field that refuses 0. A typed text that fails stays as it is, for the user to correct: a
// check never turns what was typed into another number. A filled one that fails gives way to the
// reset text.
NumberEditCheck CheckNumberEdit(const wxString& text, const NumberEditRule& rule,
                                NumberEditSource source = NumberEditSource::Typed);
// A refused number's message, naming the field it is about by the label before it, so that the
// message says which field is meant whatever page or field is in front: the label up to its
// first colon (a hint after it, "[0 means unlimited]", is no part of the name), its blanks run
// together. The message alone for a field without a label.
wxString NamedNumberMessage(const wxString& label, const wxString& message);
// The decimal value of the text's leading digits (0 when there are none; the largest u32 when
// they do not fit).
uint32_t LeadingNumber(const wxString& text);

// The largest concurrent-download count the NAS's limit allows. A limit of 0 means the NAS
// reports none (nor is a negative one a limit): then any count its field holds.
uint32_t ConcurrentMaximum(uint32_t nasLimit);
// The concurrent-downloads rule of either generation: 1 to the NAS's limit, and a refused text
// gives way to `resetCount`, or to the limit when that is lower, so the reset text passes the
// same check and is never sent above the limit.
NumberEditRule ConcurrentRule(uint32_t nasLimit, uint32_t resetCount, int messageId);

// A number read as the NAS's firmware reads it: leading blanks, an optional sign, then decimal
// digits up to the first other character; no digits give 0.
int32_t WtolNumber(const wxString& text);
