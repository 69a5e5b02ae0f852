/*
 * Expands a link pattern into numbered links, keeps the batch fields of a dialog in range, and
 * picks the 2.0 operation word for a link. Every batch check goes through MaxOf, the largest value
 * that the digit count allows.
 */
#include "App/Core/Dialogs/BatchLink.h"

#include <algorithm>

namespace {

// Index 0 is unused, so the table can be indexed by the digit count directly.
constexpr int kMaxOfDigits[kBatchMaxDigits + 1] = {0, 9, 99, 999, 9999};

int MaxOf(int digits)
{
    // A digit count out of range gives 0.
    return digits >= 1 && digits <= kBatchMaxDigits ? kMaxOfDigits[digits] : 0;
}

} // namespace

bool IsValidBatch(const BatchRange& range)
{
    return range.nDigits >= 1 && range.nDigits <= kBatchMaxDigits && range.nStart >= 0 &&
           range.nStart <= range.nEnd && range.nEnd <= MaxOf(range.nDigits);
}

int BatchLinkCount(const BatchRange& range)
{
    return IsValidBatch(range) ? range.nEnd - range.nStart + 1 : 0;
}

bool HasBatchPlaceholder(const wxString& link)
{
    return link.find(kBatchPlaceholder) != wxString::npos;
}

bool ExpandBatchLink(const wxString& pattern, const BatchRange& range, std::vector<wxString>& out)
{
    const size_t at = pattern.find(kBatchPlaceholder);
    if (at == wxString::npos || !IsValidBatch(range))
        return false;
    const wxString head = pattern.Left(at);
    // The placeholder is three characters long. Only the first one is replaced, and any later ones
    // stay as text.
    const wxString tail = pattern.Mid(at + 3);
    out.reserve(out.size() + static_cast<size_t>(BatchLinkCount(range)));
    for (int n = range.nStart; n <= range.nEnd; ++n)
        out.push_back(head + wxString::Format("%0*d", range.nDigits, n) + tail);
    return true;
}

int CBatchFields::Max() const { return MaxOf(m_Range.nDigits); }

void CBatchFields::SetDigits(long typed)
{
    if (typed < 1 || typed > kBatchMaxDigits)
        return;
    m_Range.nDigits = static_cast<int>(typed);
    // Example: moving to 1 digit from the range 50..500 makes the end 9 and the start min(50, 9) =
    // 9.
    m_Range.nEnd = std::min(m_Range.nEnd, Max());
    m_Range.nStart = std::min(m_Range.nStart, m_Range.nEnd);
}

void CBatchFields::SetEnd(long typed)
{
    const long limited = std::min<long>(typed, Max());
    // Example: an end of 20 typed while the start is 30 gives an end of 30.
    m_Range.nEnd = static_cast<int>(std::max<long>(limited, m_Range.nStart));
}

void CBatchFields::SetStart(long typed)
{
    m_Range.nStart = static_cast<int>(std::clamp<long>(typed, 0, m_Range.nEnd));
}

void CBatchFields::TakeTyped(const wxString& digits, const wxString& start, const wxString& end)
{
    const auto take = [](const wxString& text, void (CBatchFields::*set)(long), CBatchFields& f) {
        long value = 0;
        // A text that is not a number once trimmed leaves its field as it was.
        if (text.Strip(wxString::both).ToLong(&value))
            (f.*set)(value);
    };
    take(digits, &CBatchFields::SetDigits, *this);
    take(end, &CBatchFields::SetEnd, *this);
    take(start, &CBatchFields::SetStart, *this);
    take(end, &CBatchFields::SetEnd, *this);
}

wxString LinkKindOfV2Link(const wxString& link, FileHostLinks fileHostLinks)
{
    // Scheme and host name are without case, so the whole link is compared without it.
    const wxString lower = link.Lower();
    // The address constant is lowercase, so it matches the link in any case. "magnet:" counts
    // anywhere in the link, not only at its start.
    if (fileHostLinks == FileHostLinks::OwnKind && lower.find(kFileHostAddress) != wxString::npos)
        return "add_rs";
    if (lower.find("magnet:") != wxString::npos)
        return "add_magnet_link";
    return "add_http_ftp";
}
