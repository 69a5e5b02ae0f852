// Feeds arbitrary drags and pastes to their readers: the address list of a drag
// ("text/uri-list"), plain text taken as links (a drop, or the clipboard a link dialog starts
// with), and the batch expansion of both link dialogs. The first five bytes choose the batch (on
// or off, digits, start, a span of at most 4), the rest is the dragged or pasted text. Whatever
// comes: a drag offers files or text, never both; a file is an absolute path and is handed over
// whole, never split into other files; every link taken has a known scheme and no line end; and
// the links a dialog sends are exactly as many as it says.
#include "App/Core/Dialogs/BatchLink.h"
#include "App/Core/Dialogs/UrlTaskDlg2Core.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "App/Core/Frame/DropCommands.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class NoNasHost final : public ITaskDialogHost {
public:
    bool HasServerList() override { return false; }
    int GetServerCount() override { return 0; }
    CServer* GetServerAt(int) override { return nullptr; }
    CServer* GetSelectedServer() override { return nullptr; }
    bool IsServerProgramConnected() override { return false; }
    intptr_t RequestShareFolders(const wxString&, int) override { return 1; }
    intptr_t RequestAccounts(const wxString&, int) override { return 1; }
};

bool HasLineEnd(const wxString& text) { return text.find('\n') != wxString::npos; }

bool HasKnownScheme(const wxString& link)
{
    return link.StartsWith("http://") || link.StartsWith("ftp://") || link.StartsWith("magnet:");
}

void CheckKind(const wxString& link)
{
    const wxString kind = LinkKindOfV2Link(link, FileHostLinks::OwnKind);
    if (kind != "add_rs" && kind != "add_magnet_link" && kind != "add_http_ftp")
        __builtin_trap();
}

void CheckUriList(const std::string& bytes)
{
    const DropOffer offer = OfferFromUriList(bytes);
    if (offer.bText && offer.bFiles)
        __builtin_trap();
    if (offer.bText && offer.strText.empty())
        __builtin_trap();
    if (offer.bFiles) {
        const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        if (offer.files.empty() || offer.files.size() > lines)
            __builtin_trap();
        for (const wxString& file : offer.files)
            if (!file.StartsWith("/") || file.find(wxUniChar(0)) != wxString::npos)
                __builtin_trap();
    }
    // What the frame is handed is the dropped files themselves, in their order.
    if (ClassifyDrop(offer) == DropKind::Torrents && TorrentFilesOf(offer.files) != offer.files)
        __builtin_trap();
}

void CheckLinkList(const wxString& text)
{
    int count = -1;
    std::vector<wxString> links{"kept"};
    const int ok = SplitUrlList(text, count, links);
    if ((ok != 0 && ok != 1) || count < 0 || static_cast<size_t>(count) + 1 != links.size() ||
        links.front() != "kept")
        __builtin_trap();
    for (size_t i = 1; i < links.size(); ++i) {
        if (links[i].empty() || HasLineEnd(links[i]) || !HasKnownScheme(links[i]))
            __builtin_trap();
        CheckKind(links[i]);
    }
}

struct BatchInput {
    bool bBatch = false;
    long digits = 1, start = 0, span = 0;
};

void SetBatch(CBatchFields& fields, const BatchInput& in)
{
    fields.SetDigits(in.digits);
    fields.SetEnd(in.start + in.span);
    fields.SetStart(in.start);
    if (!IsValidBatch(fields.Range()))
        __builtin_trap();
}

void CheckDialogs(const wxString& clipboard, const BatchInput& batch)
{
    NoNasHost host;
    wxString probe = clipboard;
    const bool passes = NormalizeUrlScheme(probe) != 0;

    // The one-link dialog takes the clipboard only as one line, its line ends around it removed.
    wxString line = clipboard;
    wxString lineProbe;
    const bool linePasses =
        TakeSingleLine(line) && NormalizeUrlScheme(lineProbe = line) != 0 && !HasLineEnd(line);
    CUrlTaskDlgCore one(host);
    one.OnInitDialog(clipboard);
    if (one.m_strUrl != (linePasses ? line : wxString()))
        __builtin_trap();
    one.SetBatch(batch.bBatch);
    SetBatch(one.Batch(), batch);
    const std::vector<wxString> oneLinks = one.Links();
    const bool expands = !batch.bBatch || HasBatchPlaceholder(one.m_strUrl);
    if (expands && oneLinks.size() != static_cast<size_t>(one.LinkCount()))
        __builtin_trap();
    if (!expands && !oneLinks.empty())
        __builtin_trap();

    CUrlTaskDlg2Core two(host);
    two.OnInitDialog(clipboard);
    if (two.m_strUrlText != (passes ? clipboard : wxString()))
        __builtin_trap();
    two.SetBatch(batch.bBatch);
    SetBatch(two.Batch(), batch);
    const std::vector<wxString> twoLinks = two.Links();
    if (static_cast<int64_t>(twoLinks.size()) != two.LinkCount())
        __builtin_trap();
    for (const wxString& link : twoLinks) {
        if (HasLineEnd(link) || !HasKnownScheme(link))
            __builtin_trap();
        CheckKind(link);
    }
}

// The expansion itself, with a range as typed (possibly invalid) but a bounded count.
void CheckExpansion(const wxString& pattern, const BatchInput& in)
{
    BatchRange range;
    range.nDigits = static_cast<int>(in.digits);
    range.nStart = static_cast<int>(in.start);
    range.nEnd = static_cast<int>(in.start + in.span);
    std::vector<wxString> out{"kept"};
    const bool expanded = ExpandBatchLink(pattern, range, out);
    if (expanded != (HasBatchPlaceholder(pattern) && IsValidBatch(range)) ||
        out.size() != 1 + (expanded ? static_cast<size_t>(BatchLinkCount(range)) : 0) ||
        out.front() != "kept")
        __builtin_trap();
    const size_t at = pattern.find(kBatchPlaceholder);
    for (size_t i = 1; i < out.size(); ++i) {
        const wxString number =
            wxString::Format("%0*d", range.nDigits, range.nStart + static_cast<int>(i) - 1);
        if (out[i] != pattern.Left(at) + number + pattern.Mid(at + 3))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    BatchInput batch;
    batch.bBatch = (data[0] & 1) != 0;
    batch.digits = static_cast<int8_t>(data[1]);
    batch.start = static_cast<int16_t>(data[2] | (data[3] << 8));
    batch.span = static_cast<int8_t>(data[4]) % 5;
    const std::string bytes(reinterpret_cast<const char*>(data + 5), size - 5);

    CheckUriList(bytes);
    // The toolkit hands text over as UTF-8; other bytes are read one character each, so the
    // readers see them too.
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    CheckLinkList(text);
    CheckDialogs(text, batch);
    CheckExpansion(text, batch);
    return 0;
}
