// Feeds arbitrary settings files to the settings store's loader and its reads: what is damaged
// (not JSON, not the layout, a node or value of the wrong kind, nesting too deep) reads as an
// empty tree, and what is whole is found by its names without regard to case. The input is the
// file's content. Whatever comes: a damaged file reads as nothing at all, every key the store
// lists can be listed in turn, and a value reads as an integer, a text or neither as its kind says.
#include "platform/SettingsFile.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using trevlo::SettingsFile;

const std::string& FilePath()
{
    static const std::string path = FuzzFolder() + "/settings.json";
    return path;
}

// The values the programs keep, in the spelling they write and in another case.
const char* const kValueNames[] = {"HostName", "sockport", "", "a"};

void CheckValues(const SettingsFile& file, const wxString& key)
{
    for (const char* name : kValueNames) {
        const SettingsFile::ValueKind kind = file.KindOf(key, name);
        uint32_t number = 0;
        wxString text;
        const bool isInt = file.ReadInt(key, name, number);
        const bool isText = file.ReadText(key, name, text);
        if (isInt != (kind == SettingsFile::ValueKind::Int) ||
            (isText && kind != SettingsFile::ValueKind::Text) || (isInt && isText))
            __builtin_trap();
    }
}

// Lists the tree below `key`, at most `budget` keys in all.
void Walk(const SettingsFile& file, const wxString& key, size_t depth, size_t& budget)
{
    CheckValues(file, key);
    std::vector<wxString> names;
    if (!file.EnumSubkeys(key, names))
        __builtin_trap(); // a key just listed is there
    for (const wxString& name : names) {
        if (budget == 0 || depth >= trevlo::kMaxKeyDepth)
            return;
        --budget;
        // A name holding a backslash or a NUL, or longer than a key name may be, cannot be
        // reached as one key; it is still read safely.
        const wxString child = key.empty() ? name : key + "\\" + name;
        if (name.find('\\') != wxString::npos || name.find(wxUniChar(0)) != wxString::npos ||
            name.empty() || name.length() > trevlo::kMaxKeyNameChars) {
            std::vector<wxString> ignored;
            file.EnumSubkeys(child, ignored);
            continue;
        }
        Walk(file, child, depth + 1, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = FilePath();
    WriteFuzzInput(path, data, size);
    SettingsFile file(path);
    const SettingsFile::Condition condition = file.GetCondition();
    if (condition == SettingsFile::Condition::Missing ||
        condition == SettingsFile::Condition::Unreadable)
        __builtin_trap();
    // One read of the file for all that follows.
    trevlo::SettingsBatch batch(file);
    if (!batch.IsActive())
        std::abort();
    std::vector<wxString> top;
    if (condition == SettingsFile::Condition::Damaged &&
        (!file.EnumSubkeys(wxString(), top) || !top.empty()))
        __builtin_trap(); // a damaged file reads as an empty tree
    size_t budget = 16;
    Walk(file, wxString(), 0, budget);
    return 0;
}
