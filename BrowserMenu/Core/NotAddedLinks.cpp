/*
 * Builds the texts and the list file for links the browser menu program did not add. RefuseLink
 * checks a link before any dialog, and ListLinks writes links into a new file. ListedLinksText
 * asks the folder callback for a place, lists the links there, and words the count with either the
 * file's path or the reason none was written. NotHandedOverText takes its first line from
 * NotHandedOverLines and, for more than one link, adds ListedLinksText.
 */
#include "BrowserMenu/Core/NotAddedLinks.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "Common/TextHelpers.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

wxString ListedLinksText(const std::vector<wxString>& links, const LinkListFolder& folder,
                         bool unsure)
{
    const int count = static_cast<int>(links.size());
    wxString why;
    // A missing callback, or one that gives no folder, skips ListLinks; the unlisted text then
    // carries whatever `why` the callback set, which is empty when there was no callback.
    const wxString where = folder ? folder(&why) : wxString();
    const wxString listed = where.empty() ? wxString() : ListLinks(where, links, why);
    if (listed.empty())
        return wxString::Format(
            IEMenuExtString(unsure ? IDS_IE_LINKS_UNLISTED_UNSURE : IDS_IE_LINKS_UNLISTED), count,
            why);
    return wxString::Format(
        IEMenuExtString(unsure ? IDS_IE_LINKS_LISTED_UNSURE : IDS_IE_LINKS_LISTED), count, listed);
}

std::vector<wxString> NotHandedOverLines(const std::vector<wxString>& links, int seconds)
{
    std::vector<wxString> lines;
    // Only the first link gets the not-handed-over wording with its seconds; each later one is
    // worded as not tried, so three links give one such line and two not-tried lines.
    for (const wxString& link : links)
        lines.push_back(lines.empty() ? wxString::Format(IEMenuExtString(IDS_IE_NOT_HANDED_OVER),
                                                         ShownLinkText(link), seconds)
                                      : LinkNotAddedText(link, IEMenuExtString(IDS_IE_NOT_TRIED)));
    return lines;
}

wxString NotHandedOverText(const std::vector<wxString>& links, int seconds,
                           const LinkListFolder& folder)
{
    if (links.empty())
        return wxString();
    // The link the running copy did not take; the others were never offered to it.
    wxString text = NotHandedOverLines({links[0]}, seconds)[0];
    if (links.size() > 1)
        text += "\n\n" + ListedLinksText(links, folder);
    return text;
}

wxString ListLinks(const wxString& folder, const std::vector<wxString>& links, wxString& why)
{
    if (folder.empty()) {
        why = "no folder for it";
        return wxString();
    }
    std::string content;
    for (const wxString& link : links)
        content += link.utf8_string() + "\n";
    // A new file of its own for each list: never one that is there already, nor through a link.
    static int sequence = 0;
    // Up to 100 names are tried. EEXIST moves on to the next number, and any other open error ends
    // the call at once; the static counter keeps rising across calls in this process.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const wxString path = wxString::Format("%s/TrevloIEMenuExt-links-not-added-%ld-%d.txt",
                                               folder, static_cast<long>(getpid()), ++sequence);
        // O_EXCL with O_CREAT fails on a name already there and O_NOFOLLOW on a symbolic link, so
        // only a newly created file is written; mode 0600 lets only its owner read and write it.
        const int fd = open(path.utf8_string().c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            why = wxString::Format("%s: %s", path, wxString::FromUTF8(std::strerror(errno)));
            return wxString();
        }
        int error = 0;
        // A write may take fewer bytes than asked: the loop resumes at the offset, retries on
        // EINTR, and counts a zero return as EIO.
        for (size_t written = 0; written < content.size() && error == 0;) {
            const ssize_t n = write(fd, content.data() + written, content.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            else if (n == 0 || errno != EINTR)
                error = n == 0 ? EIO : errno;
        }
        // A close failure is kept only when every write succeeded, so the first error is the one
        // reported.
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0)
            return path;
        why = wxString::Format("%s: %s", path, wxString::FromUTF8(std::strerror(error)));
        // The partly written file is removed, so no incomplete list is left behind.
        unlink(path.utf8_string().c_str());
        return wxString();
    }
    why = folder + ": every name tried is taken";
    return wxString();
}

wxString RefuseLink(wxString& link)
{
    // What the NAS cannot fetch never reaches the dialog, and a link is one line, as the GUI's
    // own dialog takes it.
    const wxString given = link;
    // `given` keeps the text as it was passed, because `link` becomes what the dialog takes once
    // it passes the check.
    if (!TakeDownloadLink(link))
        return NotALinkText(given);
    // Longer than the dialog's entry holds, it would be cut there and another link added.
    if (IsLinkTooLong(link))
        return LinkTooLongText(link);
    return wxString();
}
