#include "BrowserMenu/Core/DesktopEntry.h"

#include "App/Core/Desktop/DesktopEntryFormat.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool MakeFolders(const std::string& folder)
{
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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

std::string DesktopEntryFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/applications";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/applications";
    return std::string();
}

bool WriteDesktopEntry(const std::string& executable, std::string* path)
{
    const std::string text = DesktopEntryText(executable);
    const std::string folder = DesktopEntryFolder();
    if (text.empty() || folder.empty() || !MakeFolders(folder))
        return false;
    const std::string file = folder + "/" + kDesktopEntryFile;
    if (path)
        *path = file;
    if (ReadAll(file) == text)
        return true;
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0644) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
