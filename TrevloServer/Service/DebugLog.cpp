/*
 * Builds the debug log's pieces: it parses the command-line switches into DebugMode, stamps times,
 * cuts lines to the kept length and puts a line on top of the log file. WriteLogFileLine reads the
 * whole file and drops the oldest lines so the new one fits. It then writes the result to a
 * temporary file that replaces the old one by rename.
 */
#include "TrevloServer/Service/DebugLog.h"

#include "platform/Utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

uint32_t DebugMode = 0;

uint32_t ParseDebugSwitches(const wxString& commandLine)
{
    uint32_t mode = 0;
    // Upper-casing once makes the match ignore case. Tokens end at a space, and each later match
    // overwrites mode, so "/debuglog /DEBUG" gives 1.
    wxString rest = commandLine.Upper();
    while (!rest.empty()) {
        wxString token;
        size_t space = rest.find(' ', 1);
        if (space != wxString::npos) {
            token = rest.substr(0, space);
            rest = rest.substr(space + 1);
        } else {
            token = rest;
            rest.clear();
        }
        if (token == "/DEBUG")
            mode = 1;
        else if (token == "/DEBUGLOG")
            mode = 2;
    }
    return mode;
}

wxString LogTimeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_mon counts from 0, hence the +1. The milliseconds come from the nanoseconds, so 123456789
    // ns gives 123.
    return wxString::Format("%.2d/%.2d %.2d:%.2d:%.2d %.3d", local.tm_mon + 1, local.tm_mday,
                            local.tm_hour, local.tm_min, local.tm_sec,
                            static_cast<int>(now.tv_nsec / 1000000));
}

wxString CutLogLine(const wxString& line)
{
    std::u16string units = trevlo::ToUtf16(line);
    // Only a line of kLogLineUnits units or more is cut, by copying it through a field of that
    // size.
    if (units.size() < kLogLineUnits)
        return line;
    std::vector<char16_t> field(kLogLineUnits);
    trevlo::CopyToUtf16Field(field.data(), field.size(), line);
    return trevlo::FromUtf16(field.data(), field.size());
}

namespace {

bool ReadWholeFile(const std::string& path, std::string& content, bool& missing)
{
    missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file does not fail the caller; the log then starts empty.
        missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        content.append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

bool WriteWholeFile(const std::string& path, const std::string& content)
{
    std::string temp = path + ".tmp";
    // A leftover temporary file would make the O_EXCL open fail, so it is removed first. Writing
    // there and then renaming replaces the log file whole.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

} // namespace

bool WriteLogFileLine(const wxString& path, const wxString& line, int* error)
{
    const auto fail = [error] {
        if (error)
            *error = errno ? errno : EIO;
        return false;
    };
    std::string file = path.utf8_string();
    // errno is preset so that an empty path reports EINVAL through fail.
    errno = EINVAL;
    if (file.empty())
        return fail();
    std::string content;
    bool missing = false;
    if (!ReadWholeFile(file, content, missing) && !missing)
        return fail();
    // These three leading bytes, when present, are removed before the split so they do not stay on
    // the first line.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0)
        content.erase(0, 3);

    // Lines keep their own endings; a last line without one is still a line.
    std::vector<std::string_view> lines;
    std::string_view rest(content);
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        size_t len = nl == std::string_view::npos ? rest.size() : nl + 1;
        lines.push_back(rest.substr(0, len));
        rest.remove_prefix(len);
    }
    // A file of 1024 or more lines keeps its first 1023, which are the newest, and the new line
    // brings the total to 1024.
    if (lines.size() >= kLogFileLines)
        lines.resize(kLogFileLines - 1);

    std::string out = line.utf8_string();
    out += "\r\n";
    for (auto l : lines)
        out.append(l);
    return WriteWholeFile(file, out) || fail();
}
