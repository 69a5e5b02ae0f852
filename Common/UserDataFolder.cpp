/*
 * Finds or creates the per-user folder under TMPDIR, then checks with lstat that it is a real
 * directory owned by the calling user before returning its path. Each refusal returns an empty
 * string and, when asked, a reason that names the folder.
 */
#include "Common/UserDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

wxString PrepareUserDataFolder(wxString* why)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so base always has a last character for back()
    // to read.
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    std::string folder = base + "Trevlo_UserData";
    const auto refuse = [&](const char* reason) {
        if (why)
            *why = wxString::FromUTF8(folder + ": " + reason);
        return wxString();
    };
    // EEXIST is accepted because whatever already stands there is judged by the checks below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::strerror(errno));
    struct stat st {};
    // lstat: a symbolic link planted there by someone else is refused, not followed.
    if (lstat(folder.c_str(), &st) != 0)
        return refuse(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refuse("a symbolic link, not a folder");
    if (!S_ISDIR(st.st_mode))
        return refuse("not a folder");
    if (st.st_uid != getuid())
        return refuse("a folder of another user");
    // Group and other permission bits on an existing folder are cleared back to 0700.
    if ((st.st_mode & 077) != 0)
        chmod(folder.c_str(), 0700);
    return wxString::FromUTF8(folder);
}
