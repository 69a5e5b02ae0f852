// Feeds arbitrary settings files to the server's NAS list as it is read at start: the settings
// file's loader (damaged files read as empty and are kept aside), and the list's rules for entries
// it cannot use (values of the wrong type, bad hosts and ports, passwords no key deciphers). The
// input is the file's content. Whatever comes: the list loads what it can, saves, and the saved
// list loads again whole, the same NAS, nothing left unread.
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Service/NasListStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A folder of the fuzzer's own as the configuration folder; memory-backed where there is one.
std::string ConfigFolder()
{
    static const std::string folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/trevlo-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

void Clear(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
}

void IgnoreLog(void*, const wxString&) {}

void CountLog(void* context, const wxString&) { ++*static_cast<int*>(context); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = ConfigFolder();
    Clear(folder);
    const std::string path = trevlo::SettingsFile::PathForStore("Morvane\\Trevlo\\TrevloServer");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, data, size);

    CMorvaneRegistry store;
    store.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    int loaded = 0;
    {
        CSvrNodeBaseArray nodes;
        CNasListStore list(store, nodes);
        list.SetStartWorkers(false);
        loaded = list.LoadNasList(&IgnoreLog, nullptr);
        if (loaded < 0 || static_cast<size_t>(loaded) != nodes.Snapshot().size())
            __builtin_trap();
        if (!list.SaveNasList())
            return 0; // a list too large for the file's limit stays as it was
    }
    CSvrNodeBaseArray nodes;
    CNasListStore list(store, nodes);
    list.SetStartWorkers(false);
    int warnings = 0;
    if (list.LoadNasList(&IgnoreLog, &warnings, &CountLog) != loaded || warnings != 0)
        __builtin_trap();
    Clear(folder);
    return 0;
}
