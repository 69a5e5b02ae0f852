#pragma once
// The registry of the Windows programs, kept as JSON files in the user's configuration folder.
//
// One file holds one tree of keys. A key has subkeys and named values; a value is either an
// integer (u32) or a text, and the two are never converted into each other, so reading a text
// as an integer fails like a missing value. Key and value names keep the spelling they were
// created with but are found without regard to case (simple Unicode case folding, independent of
// the process locale). A key path names a key by its components separated by backslashes; empty
// components are skipped, so "A\\B", "\\A\\B" and "A\\B\\" all name the same key, and the empty
// path names the root of the file.
//
// Reads take no lock: files are only ever replaced whole, so a reader sees a complete old or new
// version. Every change is a read-modify-write of the whole file under an exclusive flock on the
// sibling "<file>.lock" (the data file itself is replaced by rename, so it cannot carry the lock),
// written to "<file>.tmp" in the same folder, synced, and renamed over the file. Files are mode
// 0600; folders the store creates are 0700.
//
// A file that cannot be parsed (or is larger than kMaxSettingsFileBytes) reads as an empty tree.
// Its content is never lost: KeepCopy keeps it under a name of its own, and the first change
// replaces a damaged file only after such a copy exists (one the program made, or one it makes
// then), so a second damage never overwrites the copy of the first. A file that exists but cannot
// be read at all (permissions, not a regular file) is never replaced: changes fail.
//
// A file that is a symbolic link stays one: changes are written to the file it names (following
// a chain of links), with the temporary file in that file's folder, as editors do.
//
// A change that fails leaves the file as it was and says why (LastFailure).
#include "platform/SettingsFailure.h"
#include "platform/SettingsLimits.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trevlo {

// Results of the operations that report a code; the numbers are the registry's, so code that
// compares them with the documented values keeps working.
constexpr int kSettingsOk = 0;
constexpr int kSettingsNotFound = 2;      // key or value missing
constexpr int kSettingsInvalidHandle = 6; // the store was never opened
constexpr int kSettingsBadKey = 1010;     // empty, overlong or otherwise unusable name
constexpr int kSettingsIoFailed = 1016;   // the file could not be read or written

class SettingsFile {
public:
    enum class Condition { Missing, Ok, Damaged, Unreadable };
    enum class ValueKind { Missing, Int, Text, Other };

    // A store that is not bound to a file: reads find nothing and changes fail.
    SettingsFile() = default;
    explicit SettingsFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    bool IsBound() const { return !m_path.empty(); }

    // False (and `value` untouched) when the key or value is missing or the value has the other
    // type.
    bool ReadInt(const wxString& key, const wxString& name, uint32_t& value) const;
    bool ReadText(const wxString& key, const wxString& name, wxString& value) const;
    // Whether a value is there and of which type ("Other": a record the store does not know).
    ValueKind KindOf(const wxString& key, const wxString& name) const;
    // Names of the key's direct subkeys in a stable order; false when the key does not exist.
    bool EnumSubkeys(const wxString& key, std::vector<wxString>& names) const;

    // Create missing keys on the way. A text is stored up to its first NUL character.
    bool WriteInt(const wxString& key, const wxString& name, uint32_t value);
    bool WriteText(const wxString& key, const wxString& name, const wxString& value);

    // kSettingsOk, kSettingsNotFound, kSettingsBadKey or kSettingsIoFailed.
    int DeleteValue(const wxString& key, const wxString& name);
    // Deletes the key with everything below it. The root cannot be deleted (kSettingsBadKey).
    int DeleteKeyTree(const wxString& key);

    // What the file is now: missing, readable, damaged (reads as empty) or unreadable (then
    // LastFailure says why).
    Condition GetCondition() const;
    // Keeps a copy of the file as it is now (the file a link names) beside it, under
    // "<file>.corrupt-<date>-<time>" or, when that is taken, with "-2", "-3"... appended; never
    // replaces a file. True with the copy's path; false (LastFailure says why) when there is no
    // file or no copy could be made.
    bool KeepCopy(std::string& copyPath) const;
    // The failure of the last change, batch or copy on this thread that failed.
    static SettingsFailure LastFailure();

    // $XDG_CONFIG_HOME/trevlo (a relative or empty $XDG_CONFIG_HOME is ignored, as the XDG rules
    // say), else ~/.config/trevlo; empty when no home folder can be found.
    static std::string ConfigFolder();
    // The file name of the store whose keys lie below `basePath`: the path's components, ASCII
    // lower-cased, joined by '-', every character other than a-z, 0-9, '-', '_' and '.' replaced
    // by '_', no leading dot, cut to a safe length, and ".json" appended ("Morvane\\Trevlo" gives
    // "morvane-trevlo.json"; an empty path gives "software.json"). The name never holds a '/',
    // so it cannot leave the folder. Different paths may share a name; that is harmless because
    // a file keeps full key paths.
    static std::string FileNameForStore(const wxString& basePath);
    // ConfigFolder() + "/" + FileNameForStore(basePath); empty when there is no config folder.
    static std::string PathForStore(const wxString& basePath);

private:
    std::string m_path;
};

// Makes every change to one settings file, on this thread, a single locked read-modify-write:
// from construction to Commit the file is locked, reads and changes work on one copy in memory,
// and Commit writes it once, atomically. Without Commit nothing is written. Batches do not nest.
class SettingsBatch {
public:
    explicit SettingsBatch(const SettingsFile& file);
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    // False when the file could not be locked or read, or the write failed
    // (SettingsFile::LastFailure says why).
    bool Commit();
    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace trevlo
