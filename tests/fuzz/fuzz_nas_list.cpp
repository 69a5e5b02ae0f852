// Feeds arbitrary settings files to the server's NAS list as it is read at start: the list's rules
// for entries it cannot use (a count or values of the wrong type, bad hosts and ports, passwords
// no key deciphers, pins that are no pins) in files the settings store reads as whole. The input
// is the file's content. Whatever comes: the list loads what it can, one node for each
// entry it takes, and nothing crashes or leaks.
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Service/NasListStore.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The fuzzer's folder as the configuration folder.
void UseFuzzFolderForSettings()
{
    static const bool once = setenv("XDG_CONFIG_HOME", FuzzFolder().c_str(), 1) == 0;
    (void)once;
}

void Clear(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
}

void IgnoreLog(void*, const wxString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UseFuzzFolderForSettings(); // before the store's path is worked out from the environment
    const std::string path = trevlo::SettingsFile::PathForStore("Morvane\\Trevlo\\TrevloServer");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFuzzInput(path, data, size);

    CMorvaneRegistry store;
    store.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    // A file the store cannot read as a whole is fuzz_settings_file's: the list only copies it
    // aside.
    if (store.GetFile().GetCondition() != trevlo::SettingsFile::Condition::Ok)
        return 0;
    {
        // The reads of the load work on one copy of the file; nothing is written back.
        trevlo::SettingsBatch batch(store.GetFile());
        CSvrNodeBaseArray nodes;
        CNasListStore list(store, nodes);
        list.SetStartWorkers(false);
        const int loaded = list.LoadNasList(&IgnoreLog, nullptr);
        if (loaded < 0 || static_cast<size_t>(loaded) != nodes.Snapshot().size())
            __builtin_trap();
    }
    // The copies a damaged list leaves go, so that every input finds the folder alike.
    Clear(std::filesystem::path(path).parent_path().string());
    return 0;
}
