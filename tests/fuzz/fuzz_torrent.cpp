// Feeds arbitrary bytes to the torrent reader, from memory and, through the entry the add-task
// flow uses, from a file: whatever a torrent holds, the reader stays within its bounds, a refused
// torrent leaves nothing behind, a read one has a name and at least one file, and the file list
// the flow shows is the torrent's own only when it is longer than the one the NAS gave.
#include "App/Core/Dialogs/TorrentFile.h"
#include "App/Core/Frame/AddTaskCommands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One file for every run, rewritten each time: the reader opens it by its path.
int TorrentFd()
{
    static const int fd = memfd_create("fuzz.torrent", MFD_CLOEXEC);
    if (fd < 0)
        __builtin_trap();
    return fd;
}

wxString TorrentPath()
{
    static const wxString path = wxString::Format("/proc/self/fd/%d", TorrentFd());
    return path;
}

void WriteTorrent(const uint8_t* data, size_t size)
{
    const int fd = TorrentFd();
    if (ftruncate(fd, 0) != 0)
        __builtin_trap();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            __builtin_trap();
        done += static_cast<size_t>(n);
    }
}

void CheckContent(TorrentReadResult result, const TorrentContent& content)
{
    if (result != TorrentReadResult::Ok) {
        if (!content.strName.empty() || !content.files.empty())
            __builtin_trap();
        return;
    }
    if (content.strName.empty() || content.files.empty() || content.files.size() > kTorrentMaxFiles)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TorrentContent memory;
    const TorrentReadResult parsed = ParseTorrent(bytes, memory);
    CheckContent(parsed, memory);

    WriteTorrent(data, size);
    TorrentContent file;
    const TorrentReadResult read = ReadTorrentFile(TorrentPath(), file);
    if (read != parsed || file.strName != memory.strName || file.files != memory.files)
        __builtin_trap();

    // The NAS's list of the added task: one file, then none.
    const std::vector<wxString> reply{"from the NAS"};
    const std::vector<wxString> shown = FilesOfAddedTorrent(TorrentPath(), reply);
    const bool own = parsed == TorrentReadResult::Ok && memory.files.size() > reply.size();
    if (shown != (own ? memory.files : reply))
        __builtin_trap();
    if (!FilesOfAddedTorrent(TorrentPath(), {}).empty())
        __builtin_trap();
    return 0;
}
