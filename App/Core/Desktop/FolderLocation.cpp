#include "App/Core/Desktop/FolderLocation.h"

#include <wx/tokenzr.h>

#include <vector>

namespace {

// RFC 3986 unreserved characters stay, every other byte of the UTF-8 form is encoded.
wxString EncodeComponent(const wxString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wxString out;
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += wxUniChar(c);
        } else {
            out += wxUniChar('%');
            // The high nibble comes first, then the low one: a space (0x20) becomes "%20".
            out += wxUniChar(kHex[c >> 4]);
            out += wxUniChar(kHex[c & 15]);
        }
    }
    return out;
}

bool IsPlainHost(const wxString& host)
{
    // Only letters, digits, hyphens and dots pass, up to 253 characters, and the name may not
    // start with "-" or ".".
    if (host.empty() || host.length() > 253)
        return false;
    for (wxUniChar c : host)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            return false;
    return host[0] != '-' && host[0] != '.';
}

} // namespace

wxString FolderNamePart(const wxString& lowerName)
{
    // A colon refuses the name; otherwise the part before the last dot is returned, so
    // "movie.part1.rar" gives "movie.part1", and a name with no dot gives empty.
    if (lowerName.Find(wxUniChar(':')) != wxNOT_FOUND)
        return wxString();
    const int dot = lowerName.Find(wxUniChar('.'), true);
    return dot == wxNOT_FOUND ? wxString() : lowerName.Left(static_cast<size_t>(dot));
}

bool BuildFolderLocation(const wxString& host, const wxString& jobFolder, const wxString& namePart,
                         const wxString& user, FolderLocation& location)
{
    if (!IsPlainHost(host))
        return false;
    std::vector<wxString> components;
    // Both slash kinds split the folder, and wxTOKEN_STRTOK drops empty tokens, so leading or
    // repeated separators add nothing.
    wxStringTokenizer parts(jobFolder, wxS("/\\"), wxTOKEN_STRTOK);
    while (parts.HasMoreTokens()) {
        const wxString part = parts.GetNextToken();
        // A ".." anywhere refuses the folder, so no address can climb above the share; "." is
        // skipped.
        if (part == wxS(".."))
            return false;
        if (part == wxS("."))
            continue;
        components.push_back(part);
    }
    if (components.empty())
        return false;
    // The name part must be a single component.
    if (namePart.Find(wxUniChar('/')) != wxNOT_FOUND ||
        namePart.Find(wxUniChar('\\')) != wxNOT_FOUND || namePart == wxS(".") ||
        namePart == wxS(".."))
        return false;

    const wxString hostPart = host.Lower();
    const wxString shareTail = wxS("/") + EncodeComponent(components.front());
    // The share address carries no user, unlike the folder addresses.
    location.strShare = wxS("smb://") + hostPart + shareTail;
    wxString root = wxS("smb://");
    if (!user.empty())
        root += EncodeComponent(user) + wxS("@");
    root += hostPart;
    location.folders.clear();
    // Depth runs from full down to 1: a/b/c yields .../a/b/c, then .../a/b, then .../a, and the
    // first entry is the folder itself.
    for (size_t depth = components.size(); depth > 0; --depth) {
        wxString above = root;
        for (size_t i = 0; i < depth; ++i)
            above += wxS("/") + EncodeComponent(components[i]);
        location.folders.push_back(above);
    }
    const wxString& folder = location.folders.front();
    location.strFolder = folder;
    location.strTask =
        namePart.empty() ? wxString() : folder + wxS("/") + EncodeComponent(namePart);
    return true;
}
