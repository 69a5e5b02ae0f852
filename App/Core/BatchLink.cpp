/*
 * Expands a link pattern that holds a placeholder into one link per number in a range, each number
 * zero-padded to a chosen digit count. IsValidBatch guards every use, so a bad spec gives a count
 * of 0 and no expansion. CBatchFields keeps its spec valid while the fields are typed one at a
 * time: each setter pulls the other fields back into range.
 */
#include "App/Core/BatchLink.h"

#include <algorithm>

namespace {

// Indexed by digit count, each entry is the largest number that fits in that many digits; index 0
// is unused.
constexpr int kMaxOfDigits[kBatchMaxDigits + 1] = {0, 9, 99, 999, 9999};

int MaxOf(int digits)
{
    return digits >= 1 && digits <= kBatchMaxDigits ? kMaxOfDigits[digits] : 0;
}

} // namespace

bool IsValidBatch(const BatchSpec& spec)
{
    return spec.nDigits >= 1 && spec.nDigits <= kBatchMaxDigits && spec.nStart >= 0 &&
           spec.nStart <= spec.nEnd && spec.nEnd <= MaxOf(spec.nDigits);
}

int BatchLinkCount(const BatchSpec& spec)
{
    return IsValidBatch(spec) ? spec.nEnd - spec.nStart + 1 : 0;
}

bool HasBatchPlaceholder(const wxString& link)
{
    return link.find(kBatchPlaceholder) != wxString::npos;
}

bool ExpandBatchLink(const wxString& pattern, const BatchSpec& spec, std::vector<wxString>& out)
{
    const size_t at = pattern.find(kBatchPlaceholder);
    if (at == wxString::npos || !IsValidBatch(spec))
        return false;
    const wxString head = pattern.Left(at);
    const wxString tail = pattern.Mid(at + 3);
    // Appends to whatever `out` already holds and never clears it.
    out.reserve(out.size() + static_cast<size_t>(BatchLinkCount(spec)));
    for (int n = spec.nStart; n <= spec.nEnd; ++n)
        out.push_back(head + wxString::Format("%0*d", spec.nDigits, n) + tail);
    return true;
}

int CBatchFields::Max() const { return MaxOf(m_Spec.nDigits); }

void CBatchFields::SetDigits(long typed)
{
    if (typed < 1 || typed > kBatchMaxDigits)
        return;
    m_Spec.nDigits = static_cast<int>(typed);
    // Fewer digits can lower the maximum: going from 3 to 2 digits cuts an end of 150 to 99, and
    // the start then follows so that it never passes the end.
    m_Spec.nEnd = std::min(m_Spec.nEnd, Max());
    m_Spec.nStart = std::min(m_Spec.nStart, m_Spec.nEnd);
}

void CBatchFields::SetEnd(long typed)
{
    const long limited = std::min<long>(typed, Max());
    // The end stays between the start and the maximum for the digit count; the invariant start <=
    // end <= Max keeps that range non-empty.
    m_Spec.nEnd = static_cast<int>(std::max<long>(limited, m_Spec.nStart));
}

void CBatchFields::SetStart(long typed)
{
    m_Spec.nStart = static_cast<int>(std::clamp<long>(typed, 0, m_Spec.nEnd));
}

wxString LinkKindOfV2Link(const wxString& link)
{
    // The file host is checked first, so a link that holds both that address and "magnet:" counts
    // as a file-host link.
    if (link.find(kFileHostAddress) != wxString::npos)
        return "add_rs";
    if (link.find("magnet:") != wxString::npos)
        return "add_magnet_link";
    return "add_http_ftp";
}
