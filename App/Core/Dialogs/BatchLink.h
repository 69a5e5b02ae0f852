#pragma once
// Numbered batch links ("file(*).bin" with digits, start and end), the batch fields of the link
// dialogs with the rules that keep them consistent, and the kind of a generation 2.0 link.
// Shared by the GUI program and the browser menu program.
#include <wx/string.h>

#include <cstdint>
#include <vector>

// The placeholder a batch replaces.
inline constexpr const char* kBatchPlaceholder = "(*)";
inline constexpr int kBatchMaxDigits = 4;

// The numbers a batch runs through: how many digits each is padded to, the first and the last.
struct BatchRange {
    int nDigits = 1;
    int nStart = 1;
    int nEnd = 9;
};

// Digits 1 to 4 and 0 <= start <= end <= 10^digits - 1.
bool IsValidBatch(const BatchRange& range);
// end - start + 1 for a valid batch, 0 otherwise.
int BatchLinkCount(const BatchRange& range);
bool HasBatchPlaceholder(const wxString& link);
// Appends the links of the batch: the first "(*)" replaced by each number from start to end,
// ascending, padded with "0" to the digit count. Appends nothing and answers false when the
// pattern has no "(*)" or the batch is not valid.
bool ExpandBatchLink(const wxString& pattern, const BatchRange& range, std::vector<wxString>& out);

// The three batch fields of a link dialog. Every change keeps digits in 1..4 and
// start <= end <= 10^digits - 1; the dialog writes the corrected values back into its fields.
class CBatchFields {
public:
    const BatchRange& Range() const { return m_Range; }
    int Digits() const { return m_Range.nDigits; }
    int Start() const { return m_Range.nStart; }
    int End() const { return m_Range.nEnd; }
    // 10^digits - 1.
    int Max() const;

    // A typed digit count from 1 to 4 is taken (end and start are brought inside the new
    // maximum); anything else keeps the previous count.
    void SetDigits(long typed);
    // Limited to the maximum and never below start.
    void SetEnd(long typed);
    // Limited to 0..end.
    void SetStart(long typed);

    // What the three fields hold as text, typed and perhaps not taken by the fields yet: each
    // read with the range it has once the one before it is taken (the digits bound the others;
    // the end is taken again, since a start typed above the old end may only fit once the end
    // moved), never with the range a field had before. A text that is no number keeps its value.
    void TakeTyped(const wxString& digits, const wxString& start, const wxString& end);

    // The ranges the spin buttons get: digits 1..5 (a 5 is refused by SetDigits), start
    // 0..end, end start..max.
    static constexpr int kDigitsSpinMax = 5;

private:
    BatchRange m_Range;
};

// What a link of the file-hosting site is to a 2.0 NAS: a task of its own kind, as the GUI adds
// it, or a plain link, as the browser menu program adds it.
enum class FileHostLinks { OwnKind, Plain };
// The operation word of a generation 2.0 link: "add_rs" for a link of the file-hosting site
// when `fileHostLinks` is OwnKind, else "add_magnet_link" when it contains "magnet:", else
// "add_http_ftp"; letter case does not matter.
wxString LinkKindOfV2Link(const wxString& link, FileHostLinks fileHostLinks);
// The file-hosting site's address that makes a link "add_rs".
inline constexpr const char* kFileHostAddress = "http://rapidshare.com";
