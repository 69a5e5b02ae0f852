/*
 * Writes the desktop entry that offers the program as a handler for the http, ftp and magnet
 * schemes. It creates the entry's folder as needed and rewrites the file only when its text would
 * change.
 */
#include "BrowserMenu/Core/DesktopEntry.h"

#include "App/Core/Desktop/DesktopEntryFormat.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// Creates each level of `folder` in turn, so "/a/b" makes "/a" at the second slash and then "/a/b"
// at the end. Starting at 1 skips the empty prefix before a leading slash.
bool MakeFolders(const std::string& folder)
{
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also returned when the path is an existing non-folder, so the result is whether a
    // folder really stands there.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing or unreadable file yields an empty string, which then never equals a non-empty entry
// text.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

const std::vector<std::string>& DesktopEntrySchemes()
{
    static const std::vector<std::string> schemes{"http", "ftp", "magnet"};
    return schemes;
}

std::string DesktopEntryText(const std::string& executable)
{
    DesktopEntryFields fields;
    fields.name = "TrevloIEMenuExt";
    fields.comment = "Add a link as a download task on a NAS through Trevlo";
    fields.fieldCode = "%u";
    fields.noDisplay = true;
    for (const std::string& scheme : DesktopEntrySchemes())
        fields.mimeTypes.push_back("x-scheme-handler/" + scheme);
    return FormatDesktopEntry(fields, executable);
}

bool WriteDesktopEntry(const std::string& executable, std::string* path)
{
    std::string text = DesktopEntryText(executable);
    const std::string folder = DesktopEntryFolder();
    if (text.empty() || folder.empty() || !MakeFolders(folder))
        return false;
    const std::string file = folder + "/" + kDesktopEntryFile;
    if (path)
        *path = file;
    // The name already in the file is carried into the new text before comparing, so only
    // differences in other fields cause a rewrite.
    const std::string existing = ReadAll(file);
    text = KeepBrowserMenuEntryName(existing, text);
    // An entry that already matches is left untouched and still counts as in place.
    if (existing == text)
        return true;
    return ReplaceFileAtomically(file, text, 0644);
}
