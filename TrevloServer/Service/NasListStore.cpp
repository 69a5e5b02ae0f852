#include "TrevloServer/Service/NasListStore.h"

#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Service/StoredPassword.h"
#include "TrevloServer/Transport/NasHost.h"

#include <algorithm>

namespace {

constexpr const char* kSection = "Svr";
constexpr const char* kCountValue = "AddedNASCount";
constexpr const char* kUnreadCopyValue = "UnreadNasListCopy";
constexpr uint32_t kDefaultNasPort = 8080;

wxString EntryKey(int index) { return wxString::Format("%s\\%d", kSection, index); }

bool PutInt(CMorvaneRegistry& store, const wxString& section, const wxString& name, uint32_t value)
{
    uint32_t current = 0;
    if (store.GetFile().ReadInt(store.GetSectionKey(section), name, current) && current == value)
        return true;
    return store.WriteInt(section, name, value);
}

bool ValidEntryIndex(const wxString& name, int& index)
{
    // Only the names "%d" gives: no sign, no leading zero, no blanks.
    if (name.empty() || name.length() > 9 || (name.length() > 1 && name[0] == '0'))
        return false;
    int value = 0;
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it) {
        const auto c = (*it).GetValue();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<int>(c - '0');
    }
    index = value;
    return true;
}

} // namespace

// ----- the list

CNasListStore::CNasListStore(CMorvaneRegistry& store, CSvrNodeBaseArray& nodes)
    : m_Store(store), m_Nodes(nodes), m_pPins(std::make_shared<CNasListPinStore>())
{
}

void CNasListStore::Log(NodeLogFn log, void* logContext, const wxString& line) const
{
    if (log && logContext)
        log(logContext, line);
}

void CNasListStore::AttachNode(CSvrNodeBase& node) const { node.SetCertPinStore(m_pPins); }

bool CNasListStore::EntryReadable(const wxString& key) const
{
    using Kind = trevlo::SettingsFile::ValueKind;
    static const struct {
        const char* name;
        Kind kind;
    } kValues[] = {{"HostName", Kind::Text}, {"SockPort", Kind::Int},
                   {"Username", Kind::Text}, {"UseSecureConnection", Kind::Int},
                   {"Password", Kind::Text}, {"CertPin", Kind::Text}};
    const trevlo::SettingsFile& file = m_Store.GetFile();
    const wxString fullKey = m_Store.GetSectionKey(key);
    for (const auto& value : kValues) {
        const Kind kind = file.KindOf(fullKey, value.name);
        if (kind != Kind::Missing && kind != value.kind)
            return false;
    }
    return true;
}

void CNasListStore::KeepUnreadList(const wxString& why, NodeLogFn warn, void* logContext)
{
    std::string copy;
    const trevlo::SettingsFile& file = m_Store.GetFile();
    wxString line;
    if (file.KeepCopy(copy)) {
        m_strUnreadCopy = wxString::FromUTF8(copy);
        // Kept in the file too, so a GUI program that comes only after a restart is still told.
        m_Store.WriteString(wxString(), kUnreadCopyValue, m_strUnreadCopy);
        line = wxString::Format("CTrevloServerDlg::LoadNasList: the saved NAS list in %s could "
                                "not be read (%s); a copy of it is kept in %s",
                                wxString::FromUTF8(file.Path()), why, m_strUnreadCopy);
    } else {
        const trevlo::SettingsFailure failure = trevlo::SettingsFile::LastFailure();
        line =
            wxString::Format("CTrevloServerDlg::LoadNasList: the saved NAS list in %s could "
                             "not be read (%s), and no copy of it could be kept in %s: %s",
                             wxString::FromUTF8(file.Path()), why, wxString::FromUTF8(failure.path),
                             wxString::FromUTF8(std::strerror(failure.error)));
    }
    Log(warn, logContext, line);
}

NasListSaveResult CNasListStore::UnreadableList()
{
    std::lock_guard lock(m_csSave);
    return m_Unreadable;
}

wxString CNasListStore::TakeUnreadListCopy()
{
    std::lock_guard lock(m_csSave);
    wxString copy = m_Store.GetString(wxString(), kUnreadCopyValue, wxString());
    if (copy.empty())
        copy = m_strUnreadCopy;
    else
        m_Store.DeleteValue(wxString(), kUnreadCopyValue);
    m_strUnreadCopy.clear();
    return copy;
}

int CNasListStore::LoadNasList(NodeLogFn log, void* logContext, NodeLogFn warn)
{
    using Kind = trevlo::SettingsFile::ValueKind;
    std::lock_guard lock(m_csSave);
    if (!warn)
        warn = log;
    wxString unread;
    const trevlo::SettingsFile& file = m_Store.GetFile();
    switch (file.GetCondition()) {
    case trevlo::SettingsFile::Condition::Damaged: unread = "the file is damaged"; break;
    case trevlo::SettingsFile::Condition::Unreadable: {
        // Nothing of it is known, so any save would put a list without its NAS in its place.
        const trevlo::SettingsFailure failure = trevlo::SettingsFile::LastFailure();
        m_Unreadable = {false, failure.error, failure.path.empty() ? file.Path() : failure.path};
        Log(warn, logContext,
            wxString::Format("CTrevloServerDlg::LoadNasList: the saved NAS list in %s could not "
                             "be read: %s; it is left as it is, and no change to the list is "
                             "saved while this server runs",
                             wxString::FromUTF8(m_Unreadable.path),
                             wxString::FromUTF8(std::strerror(m_Unreadable.error))));
        return 0;
    }
    default: break;
    }
    // A count that cannot be read (or is missing beside entries) does not hide the entries.
    const Kind countKind = m_Store.GetFile().KindOf(m_Store.GetSectionKey(kSection), kCountValue);
    const bool countKnown = countKind == Kind::Int;
    const uint32_t count = m_Store.GetInt(kSection, kCountValue, 0);
    // Walk the entry keys that exist rather than every number below a count read from a file.
    std::vector<wxString> names;
    std::vector<int> indices;
    if (m_Store.EnumSubkeys(kSection, names)) {
        for (const wxString& name : names) {
            int index = 0;
            if (ValidEntryIndex(name, index) &&
                (!countKnown || static_cast<uint32_t>(index) < count))
                indices.push_back(index);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!countKnown && (countKind != Kind::Missing || !indices.empty()))
        unread = wxString::Format("\"%s\" is not a number", kCountValue);

    int added = 0;
    for (int i : indices) {
        const wxString key = EntryKey(i);
        if (!EntryReadable(key)) {
            Log(log, logContext,
                wxString::Format("CTrevloServerDlg::LoadNasList: entry %d skipped: a value of "
                                 "the wrong type",
                                 i));
            unread = wxString::Format("entry %d has a value of the wrong type", i);
            continue;
        }
        const wxString host = m_Store.GetString(key, "HostName", wxString());
        const uint32_t port = m_Store.GetInt(key, "SockPort", kDefaultNasPort);
        const wxString user = m_Store.GetString(key, "Username", wxString());
        const int secure = m_Store.GetInt(key, "UseSecureConnection", 0) != 0 ? 1 : 0;
        // The host is not logged: it is what failed the check.
        if (!IsValidNasHost(host)) {
            Log(log, logContext,
                wxString::Format("CTrevloServerDlg::LoadNasList: entry %d skipped: invalid host",
                                 i));
            unread = wxString::Format("entry %d has an invalid host", i);
            continue;
        }
        if (port == 0 || port > 65535) {
            Log(log, logContext,
                wxString::Format("CTrevloServerDlg::LoadNasList: entry %d skipped: invalid port",
                                 i));
            unread = wxString::Format("entry %d has an invalid port", i);
            continue;
        }
        wxString password;
        bool readable = ReadStoredPassword(m_Store, key, password, user);
        // Credentials too long to be written again are kept as their stored text, like a value
        // that does not decipher, so a save never fails on them.
        if (readable && !CanStoreLogin(user, password)) {
            readable = false;
            password.clear();
        }
        if (!readable)
            Log(log, logContext,
                wxString::Format("CTrevloServerDlg::LoadNasList: [%s:%u] stored password "
                                 "unreadable, kept as stored",
                                 host, port));

        int code = 0;
        CSvrNodeBaseArray::NodePtr node;
        m_Nodes.AddServer(host, static_cast<int>(port), user, password, secure, code, log,
                          logContext, password.empty() ? 0 : 1, 1, &node);
        if (!node) {
            Log(log, logContext,
                wxString::Format("CTrevloServerDlg::LoadNasList: [%s:%u] not added (%d)", host,
                                 port, code));
            // Two entries that are one NAS (their hosts differ only in case): the first stands,
            // and the file keeps the other one, with its password, in the copy set aside.
            if (code == SVR_RESULT_EXISTS)
                unread =
                    wxString::Format("entry %d is the NAS of an earlier entry, which is kept", i);
            continue;
        }
        if (!readable)
            m_KeptPasswords.push_back({node, user, m_Store.GetString(key, "Password", wxString())});

        const wxString pinText = m_Store.GetString(key, "CertPin", wxString());
        if (!pinText.empty()) {
            if (auto fp = FingerprintFromHex(pinText))
                m_pPins->LoadPin(MakeNasPinKey(node->GetNasHost(), node->GetNasPort()), *fp);
            else
                Log(log, logContext,
                    wxString::Format("CTrevloServerDlg::LoadNasList: [%s:%u] stored certificate "
                                     "pin unreadable, dropped",
                                     host, port));
        }
        AttachNode(*node);
        if (m_bStartWorkers)
            node->StartThread();
        ++added;
    }
    if (!unread.empty())
        KeepUnreadList(unread, warn, logContext);
    return added;
}

wxString CNasListStore::KeptPasswordFor(const std::shared_ptr<CSvrNodeBase>& node,
                                        const wxString& user, bool hasPassword)
{
    for (auto it = m_KeptPasswords.begin(); it != m_KeptPasswords.end();) {
        const auto kept = it->node.lock();
        if (!kept) {
            it = m_KeptPasswords.erase(it);
            continue;
        }
        if (kept == node) {
            // A new password, or a new user name the old text was not enciphered for, replaces it.
            if (hasPassword || it->user != user) {
                m_KeptPasswords.erase(it);
                return wxString();
            }
            return it->stored;
        }
        ++it;
    }
    return wxString();
}

NasListSaveResult CNasListStore::SaveNasList()
{
    std::lock_guard lock(m_csSave);
    return SaveLocked(m_Nodes.Snapshot());
}

NasListSaveResult CNasListStore::AddAndSave(const std::shared_ptr<CSvrNodeBase>& node, int& code,
                                            bool& inserted)
{
    std::lock_guard lock(m_csSave);
    inserted = m_Nodes.InsertNode(node, code) >= 0;
    if (!inserted)
        return {};
    NasListSaveResult saved = SaveLocked(m_Nodes.Snapshot());
    if (!saved) {
        m_Nodes.RemoveNode(node);
        inserted = false;
    }
    return saved;
}

NasListSaveResult CNasListStore::RemoveAndSave(const std::shared_ptr<CSvrNodeBase>& node,
                                               bool& removed)
{
    removed = false;
    {
        std::lock_guard lock(m_csSave);
        auto nodes = m_Nodes.Snapshot();
        const auto it = std::find(nodes.begin(), nodes.end(), node);
        if (!node || it == nodes.end())
            return {};
        nodes.erase(it);
        NasListSaveResult saved = SaveLocked(nodes);
        if (!saved)
            return saved;
        removed = m_Nodes.TakeOutNode(node);
    }
    // Stopping may wait for a request under way; other saves need not wait with it.
    if (removed)
        node->StopThread(true);
    return {};
}

NasListSaveResult CNasListStore::ReplaceAndSave(const std::shared_ptr<CSvrNodeBase>& old,
                                                const std::shared_ptr<CSvrNodeBase>& fresh,
                                                int& code)
{
    {
        std::lock_guard lock(m_csSave);
        code = m_Nodes.CheckReplaceable(old, fresh);
        if (code != SVR_RESULT_OK)
            return {};
        auto nodes = m_Nodes.Snapshot();
        std::replace(nodes.begin(), nodes.end(), old, fresh);
        // An edit carries no password: a stored one that could not be read stays the entry's.
        MoveKeptPassword(old, fresh);
        NasListSaveResult saved = SaveLocked(nodes);
        if (!saved) {
            MoveKeptPassword(fresh, old);
            code = SVR_RESULT_REJECTED;
            return saved;
        }
        // Under the same lock as the save, so no other save comes between: only the end of the
        // program can void the edit now, and the end saves the list it holds, with the old node:
        // the stored text kept for the entry goes back to it, or that save would lose it.
        code = m_Nodes.ReplaceNode(old, fresh);
        if (code != SVR_RESULT_OK) {
            MoveKeptPassword(fresh, old);
            return {};
        }
    }
    // Stopping may wait for a request under way; other saves need not wait with it.
    fresh->StartThread();
    fresh->Worker().m_hClientConnectedEvent.Set();
    old->StopThread(true);
    return {};
}

void CNasListStore::MoveKeptPassword(const std::shared_ptr<CSvrNodeBase>& from,
                                     const std::shared_ptr<CSvrNodeBase>& to)
{
    for (KeptPassword& kept : m_KeptPasswords)
        if (kept.node.lock() == from)
            kept.node = to;
}

NasListSaveResult CNasListStore::SaveLocked(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    if (!m_Unreadable)
        return m_Unreadable;
    // The whole list is one write: a crash mid-save leaves the old list or the new one, and a
    // save that fails leaves the old one, with the pins of every NAS it holds, in the file and
    // in memory alike.
    trevlo::SettingsBatch batch(m_Store.GetFile());
    std::vector<std::string> pinKeys;
    StagedPins staged;
    if (batch.IsActive() && SaveEntries(nodes, pinKeys, staged) && batch.Commit()) {
        for (const auto& [key, fp] : staged) {
            if (fp)
                m_pPins->LoadPin(key, *fp);
            else
                m_pPins->DropLoadedPin(key);
        }
        m_pPins->KeepOnly(pinKeys);
        return {};
    }
    const trevlo::SettingsFailure failure = trevlo::SettingsFile::LastFailure();
    return {false, failure.error, failure.path};
}

bool CNasListStore::SaveEntries(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes,
                                std::vector<std::string>& pinKeys, StagedPins& staged)
{
    // A pin set while this save runs marks the list dirty again.
    m_pPins->TakeDirty();

    PutInt(m_Store, wxString(), "RegVersion", 1);
    if (!PutInt(m_Store, kSection, kCountValue, static_cast<uint32_t>(nodes.size())))
        return false;

    pinKeys.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        const wxString key = EntryKey(static_cast<int>(i));
        const auto [host, user, password] = node->State().GetLoginData();
        const bool savePassword = node->State().GetSavePassword() != 0;

        PutString(m_Store, key, "Username", user);
        // A password that cannot be written must not leave the value of the entry that had this
        // index before (another NAS's, after a removal): the save fails instead.
        const wxString kept = KeptPasswordFor(node, user, !password.empty());
        if (!kept.empty())
            PutString(m_Store, key, "Password", kept);
        else if (!WriteStoredPassword(m_Store, user, savePassword ? password : wxString(), key))
            return false;
        PutString(m_Store, key, "HostName", host);
        PutInt(m_Store, key, "SockPort", static_cast<uint32_t>(node->GetPort()));
        PutInt(m_Store, key, "UseSecureConnection", node->IsSecure() ? 1 : 0);

        // A node made for a client's NAS checks its own pins until it joins the list (see
        // CSvrNodeBaseArray::InsertNode); those are the ones to keep for it.
        const std::string pinKey = MakeNasPinKey(node->GetNasHost(), node->GetNasPort());
        ICertPinStore& own = node->GetCertPinStore();
        const std::optional<CertFingerprint> fp = own.GetPin(pinKey);
        pinKeys.push_back(pinKey);
        if (&own != m_pPins.get())
            staged.emplace_back(pinKey, fp);
        if (fp)
            PutString(m_Store, key, "CertPin", FingerprintToHex(*fp));
        else
            m_Store.DeleteValue(key, "CertPin");
    }
    return true;
}
