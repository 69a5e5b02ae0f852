#include "platform/SettingsFile.h"

#include "platform/SettingsDisk.h"
#include "platform/SettingsKeyTree.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevlo {

using namespace settings_disk;
using namespace settings_tree;

namespace {

// ---- file structure -----------------------------------------------------------------------

enum class LoadState { Missing, Ok, Corrupt, Unreadable };

// What a load found besides the tree, and how many names the file has: more than one when a copy
// of it is kept by a hard link. Why an unreadable file could not be read is in the failure.
struct LoadInfo {
    LoadState state = LoadState::Missing;
    nlink_t links = 0;
};

LoadInfo LoadRoot(const std::string& path, Json::Value& root)
{
    LoadInfo info;
    root = Json::Value(Json::objectValue);
    if (path.empty())
        return info;
    // O_NONBLOCK keeps a FIFO planted at the path from hanging the program.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            info.state = LoadState::Unreadable;
            Fail(errno, path);
        }
        return info;
    }
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 || Fail(errno, path);
    if (ok && !S_ISREG(st.st_mode))
        ok = Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    else if (ok && !ReadAll(fd, text, kMaxSettingsFileBytes))
        ok = Fail(errno, path);
    ::close(fd);
    info.state = LoadState::Unreadable;
    if (!ok)
        return info;
    info.links = st.st_nlink;
    info.state = LoadState::Corrupt;
    // JSON text holds no NUL byte; the parser would take one as the end of the text.
    if (text.size() > kMaxSettingsFileBytes || text.find('\0') != std::string::npos)
        return info;

    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value top;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &top, &errors))
            return info;
    } catch (const std::exception&) {
        return info; // nesting beyond the reader's stack limit
    }
    if (!top.isObject())
        return info;
    const Json::Value* node = Member(top, "root");
    if (!node || !IsValidNode(*node))
        return info;
    root = *node;
    info.state = LoadState::Ok;
    return info;
}

// Before a damaged file is replaced: a copy of it must exist. A file with another name besides
// its own already has one (KeepCopy made it, or the user keeps one).
bool KeepDamaged(const std::string& file, const LoadInfo& info)
{
    if (info.state != LoadState::Corrupt || info.links > 1)
        return true;
    std::string copy;
    return KeepCopyOf(file, copy);
}

bool SaveRoot(const std::string& path, Json::Value& root)
{
    Json::Value top(Json::objectValue);
    top["version"] = kFormatVersion;
    top["root"].swap(root);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    std::string text;
    try {
        text = Json::writeString(builder, top);
    } catch (const std::exception&) {
        top["root"].swap(root);
        return false;
    }
    top["root"].swap(root);
    text += '\n';
    if (text.size() > kMaxSettingsFileBytes)
        return Fail(EFBIG, path);

    // Only the lock holder writes the temporary file, so one fixed name is enough, and a copy
    // left behind by a crashed writer is simply replaced.
    const std::string tmp = path + ".tmp";
    ::unlink(tmp.c_str());
    // The temporary file is ours; a failure names the file it stands for.
    if (!WriteNewFile(tmp, text))
        return Fail(CurrentFailure().error, path);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        return Fail(error, path);
    }
    SyncFolder(FolderOf(path));
    return true;
}

class FileLock {
public:
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing the last descriptor releases the flock
    }
    // Locks the settings file `file` through its lock file; a failure names the settings file,
    // which is what the user knows and what cannot be changed.
    bool Acquire(const std::string& file)
    {
        const std::string path = file + ".lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return Fail(errno, file);
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return Fail(errno, file);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// The operation reports its result code and whether it changed the tree; an unchanged tree is
// not written again.
using Change = std::function<int(Json::Value& root, bool& changed)>;

// The batch of this thread, when one is open: its file, lock and copy of the tree.
struct ActiveBatch {
    std::string path;   // as the store names it
    std::string target; // the file written: the path, or the file a link there names
    FileLock lock;
    Json::Value root;
    LoadInfo info;
    bool changed = false;
};
thread_local ActiveBatch* t_batch = nullptr;

ActiveBatch* BatchFor(const std::string& path)
{
    return t_batch && t_batch->path == path ? t_batch : nullptr;
}

// A read: the batch's copy when this thread has one open on the file.
void LoadForRead(const std::string& path, Json::Value& root)
{
    if (ActiveBatch* batch = BatchFor(path))
        root = batch->root;
    else
        LoadRoot(path, root);
}

// Locks and loads the file a change of `path` goes to; false when it cannot be changed.
bool OpenForChange(const std::string& path, std::string& target, FileLock& lock, Json::Value& root,
                   LoadInfo& info)
{
    if (!WriteTarget(path, target) || !EnsureFolder(FolderOf(target)) || !lock.Acquire(target))
        return false;
    info = LoadRoot(target, root);
    return info.state != LoadState::Unreadable;
}

// Writes a changed tree; a damaged file is replaced only once a copy of it is kept.
bool WriteChanged(const std::string& target, Json::Value& root, const LoadInfo& info)
{
    return KeepDamaged(target, info) && SaveRoot(target, root);
}

int ModifyFile(const std::string& path, const Change& change)
{
    if (path.empty()) {
        Fail(ENOENT, path);
        return kSettingsInvalidHandle;
    }
    if (ActiveBatch* batch = BatchFor(path)) {
        bool changed = false;
        try {
            int rc = change(batch->root, changed);
            batch->changed |= rc == kSettingsOk && changed;
            return rc;
        } catch (const std::exception&) {
            Fail(EINVAL, path);
            return kSettingsIoFailed;
        }
    }
    std::string target;
    FileLock lock;
    Json::Value root;
    LoadInfo info;
    if (!OpenForChange(path, target, lock, root, info))
        return kSettingsIoFailed;
    bool changed = false;
    int rc = kSettingsIoFailed;
    try {
        rc = change(root, changed);
    } catch (const std::exception&) {
        Fail(EINVAL, path);
        return kSettingsIoFailed;
    }
    if (rc != kSettingsOk || !changed)
        return rc;
    return WriteChanged(target, root, info) ? kSettingsOk : kSettingsIoFailed;
}

int WriteValue(const std::string& path, const wxString& key, const wxString& name,
               Json::Value record)
{
    std::vector<wxString> parts;
    std::string rawName;
    if (!SplitKeyPath(key, parts) || !ValidValueName(name) || !ToUtf8(name, rawName))
        return kSettingsBadKey;
    return ModifyFile(path, [&](Json::Value& root, bool& changed) {
        Json::Value* node = CreateKeyNode(root, parts);
        if (!node)
            return kSettingsBadKey;
        Json::Value& values = (*node)[kValues];
        if (values.isNull())
            values = Json::Value(Json::objectValue);
        std::string spelling;
        if (Json::Value* existing = FindNoCase(values, name, &spelling))
            *existing = std::move(record); // the first spelling stays, as in the registry
        else
            values[rawName] = std::move(record);
        changed = true;
        return kSettingsOk;
    });
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

} // namespace

// ---- reads --------------------------------------------------------------------------------

bool SettingsFile::ReadInt(const wxString& key, const wxString& name, uint32_t& value) const
{
    Json::Value root;
    LoadForRead(m_path, root);
    const Json::Value* v = FindValue(root, key, name);
    if (!v || !IsOfType(*v, kTypeInt))
        return false;
    const Json::Value* data = Member(*v, kData);
    if (!data || (data->type() != Json::intValue && data->type() != Json::uintValue) ||
        !data->isUInt())
        return false;
    value = data->asUInt();
    return true;
}

bool SettingsFile::ReadText(const wxString& key, const wxString& name, wxString& value) const
{
    Json::Value root;
    LoadForRead(m_path, root);
    const Json::Value* v = FindValue(root, key, name);
    if (!v || !IsOfType(*v, kTypeText))
        return false;
    const Json::Value* data = Member(*v, kData);
    if (!data || !data->isString())
        return false;
    std::string raw = data->asString();
    raw.resize(std::min(raw.size(), raw.find('\0')));
    wxString text = FromUtf8(raw);
    if (text.empty() && !raw.empty())
        return false; // not UTF-8
    value = text;
    return true;
}

SettingsFile::ValueKind SettingsFile::KindOf(const wxString& key, const wxString& name) const
{
    Json::Value root;
    LoadForRead(m_path, root);
    const Json::Value* v = FindValue(root, key, name);
    if (!v)
        return ValueKind::Missing;
    const Json::Value* data = Member(*v, kData);
    if (IsOfType(*v, kTypeInt) && data &&
        (data->type() == Json::intValue || data->type() == Json::uintValue) && data->isUInt())
        return ValueKind::Int;
    if (IsOfType(*v, kTypeText) && data && data->isString())
        return ValueKind::Text;
    return ValueKind::Other;
}

bool SettingsFile::EnumSubkeys(const wxString& key, std::vector<wxString>& names) const
{
    names.clear();
    std::vector<wxString> parts;
    if (!SplitKeyPath(key, parts))
        return false;
    Json::Value root;
    LoadForRead(m_path, root);
    const Json::Value* node = FindKey(root, parts);
    if (!node)
        return false;
    const Json::Value* keys = Member(*node, kKeys);
    if (keys) {
        for (auto it = keys->begin(); it != keys->end(); ++it) {
            const std::string raw = it.name();
            wxString name = FromUtf8(raw);
            if (!name.empty() || raw.empty())
                names.push_back(name);
        }
    }
    return true;
}

// ---- changes ------------------------------------------------------------------------------

bool SettingsFile::WriteInt(const wxString& key, const wxString& name, uint32_t value)
{
    Json::Value record(Json::objectValue);
    record[kType] = kTypeInt;
    record[kData] = Json::UInt(value);
    return WriteValue(m_path, key, name, std::move(record)) == kSettingsOk;
}

bool SettingsFile::WriteText(const wxString& key, const wxString& name, const wxString& value)
{
    std::string raw;
    if (!ToUtf8(value.substr(0, value.find(wxUniChar(0))), raw))
        return false;
    Json::Value record(Json::objectValue);
    record[kType] = kTypeText;
    record[kData] = raw;
    return WriteValue(m_path, key, name, std::move(record)) == kSettingsOk;
}

int SettingsFile::DeleteValue(const wxString& key, const wxString& name)
{
    std::vector<wxString> parts;
    if (!SplitKeyPath(key, parts) || !ValidValueName(name))
        return kSettingsBadKey;
    return ModifyFile(m_path, [&](Json::Value& root, bool& changed) {
        Json::Value* node = FindKey(root, parts);
        if (!node || !node->isMember(kValues))
            return kSettingsNotFound;
        Json::Value& values = (*node)[kValues];
        std::string spelling;
        if (!FindNoCase(values, name, &spelling))
            return kSettingsNotFound;
        values.removeMember(spelling);
        changed = true;
        return kSettingsOk;
    });
}

int SettingsFile::DeleteKeyTree(const wxString& key)
{
    std::vector<wxString> parts;
    if (!SplitKeyPath(key, parts) || parts.empty())
        return kSettingsBadKey;
    const wxString last = parts.back();
    parts.pop_back();
    return ModifyFile(m_path, [&](Json::Value& root, bool& changed) {
        Json::Value* parent = FindKey(root, parts);
        if (!parent || !parent->isMember(kKeys))
            return kSettingsNotFound;
        Json::Value& keys = (*parent)[kKeys];
        std::string spelling;
        if (!FindNoCase(keys, last, &spelling))
            return kSettingsNotFound;
        keys.removeMember(spelling);
        changed = true;
        return kSettingsOk;
    });
}

// ---- the file as a whole ------------------------------------------------------------------

SettingsFile::Condition SettingsFile::GetCondition() const
{
    Json::Value root;
    switch (LoadRoot(m_path, root).state) {
    case LoadState::Missing: return Condition::Missing;
    case LoadState::Ok: return Condition::Ok;
    case LoadState::Corrupt: return Condition::Damaged;
    case LoadState::Unreadable: break;
    }
    return Condition::Unreadable;
}

bool SettingsFile::KeepCopy(std::string& copyPath) const
{
    copyPath.clear();
    std::string target;
    if (m_path.empty())
        return Fail(ENOENT, m_path);
    // No lock: the link or copy takes the file as it is at that moment, whole, as any reader does.
    if (!WriteTarget(m_path, target) || !KeepCopyOf(target, copyPath)) {
        copyPath.clear();
        return false;
    }
    return true;
}

SettingsFailure SettingsFile::LastFailure() { return CurrentFailure(); }

// ---- where stores live --------------------------------------------------------------------

std::string SettingsFile::ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        std::string home = HomeFolder();
        if (home.empty())
            return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/trevlo";
}

std::string SettingsFile::FileNameForStore(const wxString& basePath)
{
    constexpr size_t kMaxStem = 200; // leaves room for ".json.corrupt-<date>-<time>-<n>"
    std::string stem;
    for (const wxString& p : SplitComponents(basePath)) {
        if (!stem.empty())
            stem += '-';
        for (wxUniChar c : p) {
            uint32_t u = c.GetValue();
            if (u >= 'A' && u <= 'Z')
                stem += static_cast<char>(u - 'A' + 'a');
            else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
                     u == '.')
                stem += static_cast<char>(u);
            else
                stem += '_';
        }
    }
    if (stem.empty())
        stem = "software";
    if (stem.size() > kMaxStem)
        stem.resize(kMaxStem);
    if (stem[0] == '.')
        stem[0] = '_';
    return stem + ".json";
}

std::string SettingsFile::PathForStore(const wxString& basePath)
{
    std::string folder = ConfigFolder();
    if (folder.empty())
        return {};
    return folder + "/" + FileNameForStore(basePath);
}

SettingsBatch::SettingsBatch(const SettingsFile& file)
{
    const std::string& path = file.Path();
    if (t_batch) {
        Fail(EBUSY, path);
        return;
    }
    if (path.empty()) {
        Fail(ENOENT, path);
        return;
    }
    auto batch = std::make_unique<ActiveBatch>();
    batch->path = path;
    if (!OpenForChange(path, batch->target, batch->lock, batch->root, batch->info))
        return;
    t_batch = batch.release();
    m_active = true;
}

SettingsBatch::~SettingsBatch()
{
    if (m_active) {
        delete t_batch;
        t_batch = nullptr;
    }
}

bool SettingsBatch::Commit()
{
    if (!m_active)
        return false;
    ActiveBatch* batch = t_batch;
    const bool ok = !batch->changed || WriteChanged(batch->target, batch->root, batch->info);
    delete batch;
    t_batch = nullptr;
    m_active = false;
    return ok;
}

} // namespace trevlo
