#pragma once
// The server's NAS list in its settings store, rebuilt into nodes at start and rewritten after
// every change to the list.
//
// Layout below the store's base key:
//   "RegVersion"                  1, written at every save, never read
//   "Svr"\"AddedNASCount"         number of entries
//   "Svr\<i>" for i = 0..count-1  "Username", "Password" (enciphered, see below), "HostName",
//                                 "SockPort" (default 8080), "UseSecureConnection" (1 = HTTPS),
//                                 "CertPin" (the pinned certificate's SHA-256 as "AB:CD:...";
//                                 absent while nothing is pinned)
// Entry keys at or above the count that a longer list left behind are neither read nor deleted.
//   "UnreadNasListCopy"           where the copy of a list that could not be read (wholly or in
//                                 part) is kept, until a GUI program has been told
//
// What cannot be read is never lost: a file that cannot be parsed, a count or an entry value of
// the wrong type, an entry whose host or port cannot be used. The list's file is then copied
// aside (a name of its own each time), the copy is logged as a warning, every entry that can be
// read is loaded, and the next save may write the list without the rest.
//
// "Password": RC4 over the marker byte 0x70 followed by the password's 8-bit text, each enciphered
// byte written as "%02X " (so n bytes give 3n characters). The RC4 key is the MD5 of the user
// name's 8-bit text, so a password stays readable only as long as the user name beside it is
// unchanged. Older installations enciphered with a 40-bit key (the first 5 bytes of that MD5
// followed by 11 zero bytes): reading falls back to it when the 128-bit key does not give the
// marker; writing always uses the 128-bit key. A value that neither key deciphers is kept as it
// is stored and written back unchanged, so a damaged or foreign entry is never replaced by an empty
// password behind the user's back.
//
// 8-bit text: characters below 256 are one byte each (what the Windows programs wrote). Text with
// any other character, or whose one-byte form would begin with EF BB BF, is stored as the bytes
// EF BB BF followed by its UTF-8; reading takes bytes that begin so and continue as valid UTF-8 as
// that form. So every password and user name round-trips unchanged.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Transport/CertPinStore.h"

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMorvaneRegistry;
class CSvrNodeBaseArray;

// ----- the enciphered password

// A user name or password of this many characters or more is not stored.
constexpr size_t kMaxStoredPasswordChars = 100;
// The longest 8-bit text a stored password or user name may have.
constexpr size_t kMaxStoredPasswordBytes = 199;
// The most enciphered bytes a "Password" value is read with.
constexpr size_t kMaxStoredPasswordValueBytes = 260;

// The 8-bit text of the format above, and back.
std::string ToStored8Bit(const wxString& text);
wxString FromStored8Bit(const std::string& bytes);

// RC4 with the 128-bit key of `user` over 0x70 + `password`; `out` gets password.size() + 1 bytes.
// False only when no MD5 is available.
bool EncryptPassword(const std::string& user, const std::string& password,
                     std::vector<uint8_t>& out);
// Tries the 128-bit key, then the 40-bit one; the text after the marker, cut at its first zero
// byte and at 199 bytes. Zero bytes give the empty password. False when neither key gives the
// marker (`password` is then left empty).
bool DecryptPassword(const std::string& user, const uint8_t* bytes, size_t count,
                     std::string& password);

// The "Password" value of an entry key ("Svr\0") as hexadecimal text.
bool WriteHexValue(CMorvaneRegistry& store, const wxString& entryKey, const uint8_t* bytes,
                   size_t count);
// `count` is the capacity of `bytes` on entry and the number of bytes read on return. A missing or
// empty value gives zero bytes. False for text that is not the format (a non-hex digit, more bytes
// than the capacity).
bool ReadHexValue(const CMorvaneRegistry& store, const wxString& entryKey, size_t& count,
                  uint8_t* bytes);

// Whether an entry can keep this user name and password: false when either has 100 or more
// characters or its 8-bit text is longer than 199 bytes.
bool CanStoreLogin(const wxString& user, const wxString& password);
// Enciphers and writes "Password". False, with nothing written, when CanStoreLogin refuses the
// user name and password.
bool WriteStoredPassword(CMorvaneRegistry& store, const wxString& user, const wxString& password,
                         const wxString& entryKey);
// Reads and deciphers "Password" with the key of `user`. False (password empty) when the value is
// not the format or neither key deciphers it.
bool ReadStoredPassword(const CMorvaneRegistry& store, const wxString& entryKey, wxString& password,
                        const wxString& user);

// ----- certificate pins kept with the NAS list

// The pins the HTTPS transports check, kept in memory and saved with the list. A change (the first
// handshake of a NAS pins its certificate) marks the list dirty and calls the change callback, so
// the owner saves the list at once (a crash must not lose a pin); nothing here writes the store.
class CNasListPinStore : public ICertPinStore {
public:
    PinVerdict CheckOrPin(const std::string& nasKey, const CertFingerprint& fp) override;
    std::optional<CertFingerprint> GetPin(const std::string& nasKey) const override;
    void SetPin(const std::string& nasKey, const CertFingerprint& fp) override;
    void ClearPin(const std::string& nasKey) override;

    // Called after every change, on the thread that made it, with no lock held.
    void SetChangeCallback(std::function<void()> callback);
    // True after a change that no save has taken yet.
    bool IsDirty() const { return m_bDirty.load(); }

    // For the list itself: set or drop a pin as the store or a node has it, without marking a
    // change; take the dirty mark at the start of a save, and drop the pins of NAS no longer in the
    // list.
    void LoadPin(const std::string& nasKey, const CertFingerprint& fp);
    void DropLoadedPin(const std::string& nasKey);
    bool TakeDirty() { return m_bDirty.exchange(false); }
    void KeepOnly(const std::vector<std::string>& nasKeys);

private:
    void Changed();

    mutable std::mutex m_mutex;
    std::map<std::string, CertFingerprint> m_pins;
    std::function<void()> m_onChange;
    std::atomic<bool> m_bDirty{false};
};

// ----- the list

// How a save went: on failure, the system's error number and the file or folder it concerns.
struct NasListSaveResult {
    bool ok = true;
    int error = 0;
    std::string path;
    explicit operator bool() const { return ok; }
};

class CNasListStore {
public:
    CNasListStore(CMorvaneRegistry& store, CSvrNodeBaseArray& nodes);
    CNasListStore(const CNasListStore&) = delete;
    CNasListStore& operator=(const CNasListStore&) = delete;

    // Reads the list and adds one node per entry, offline, with the pin store attached and (unless
    // switched off) its worker started. An entry whose host is not a DNS name or IPv4 address,
    // whose port is not 1-65535, or whose host and port are already in the array is skipped and
    // logged. Runs before anything else uses the array. Returns the number of nodes added. A
    // list that could not be read whole is copied aside and `warn` (with the log's context) gets
    // a line that says where; without `warn`, the log does.
    int LoadNasList(NodeLogFn log, void* logContext, NodeLogFn warn = nullptr);
    // Writes the whole list in one change of the file: all of it or, on failure, nothing. Any
    // thread; saves run one at a time. A list whose file could not be read at the load is never
    // saved: the save fails with the load's reason.
    NasListSaveResult SaveNasList();
    // The file and the reason when the load could not read the list's file at all (not ok);
    // ok otherwise.
    NasListSaveResult UnreadableList();
    // Puts a node made for the list (CSvrNodeBaseArray::MakeServerNode) into it and saves the
    // list, both under the lock that every save takes: on a failed save the node is taken out
    // again before another save can write it, so the list in memory and the saved one never
    // part. `code` gets the array's code (SVR_RESULT_EXISTS when the NAS came in meanwhile);
    // `inserted` tells whether the node is in the list now.
    NasListSaveResult AddAndSave(const std::shared_ptr<CSvrNodeBase>& node, int& code,
                                 bool& inserted);
    // Saves the list without the node and, once that save stands, takes the node out of the list
    // and stops it, so a NAS the saved list keeps is never missing from the one in memory.
    // `removed` tells whether the node left the list (false too when it was not in it).
    NasListSaveResult RemoveAndSave(const std::shared_ptr<CSvrNodeBase>& node, bool& removed);
    // Saves the list with `fresh` (CSvrNodeBaseArray::MakeEditedNode) in the place of `old` and,
    // once that save stands, puts it there, starts it and stops the old node. `code`:
    // SVR_RESULT_OK when replaced; REJECTED (old gone, or the save failed), DISCONNECTED (the
    // program ending) or EXISTS (another NAS has the new address) when the list stays as it is.
    // A stored password that could not be read is kept for the entry, whichever node it ends with.
    NasListSaveResult ReplaceAndSave(const std::shared_ptr<CSvrNodeBase>& old,
                                     const std::shared_ptr<CSvrNodeBase>& fresh, int& code);
    // The path of the copy of a list that could not be read, once: the first call after the
    // load that made it (in this run or an earlier one) returns it and forgets it.
    wxString TakeUnreadListCopy();

    // The pins of the list's NAS. Give it to a node before the node makes its first request or
    // starts its worker (AttachNode); a node's store must never be swapped while requests may run.
    const std::shared_ptr<CNasListPinStore>& GetPinStore() const { return m_pPins; }
    void AttachNode(CSvrNodeBase& node) const;
    // For tests and tools: whether LoadNasList starts the workers (default on).
    void SetStartWorkers(bool start) { m_bStartWorkers = start; }

private:
    // The whole save, with m_csSave held, of the list as it will be; the list's pins in memory
    // follow only once it stands.
    NasListSaveResult SaveLocked(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes);
    // The entries, written through the store (inside SaveLocked's batch); `pinKeys` gets the pin
    // key of each NAS written, `staged` the pin written for each node that checks pins of its own.
    using StagedPins = std::vector<std::pair<std::string, std::optional<CertFingerprint>>>;
    bool SaveEntries(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes,
                     std::vector<std::string>& pinKeys, StagedPins& staged);
    // The stored text kept for `from` goes with `to`.
    void MoveKeptPassword(const std::shared_ptr<CSvrNodeBase>& from,
                          const std::shared_ptr<CSvrNodeBase>& to);
    struct KeptPassword {
        std::weak_ptr<CSvrNodeBase> node;
        wxString user;
        wxString stored;
    };

    void Log(NodeLogFn log, void* logContext, const wxString& line) const;
    // The entry key's values are of the types the list writes (missing ones take defaults).
    bool EntryReadable(const wxString& key) const;
    // Copies the file aside and says where; `why` is what could not be read.
    void KeepUnreadList(const wxString& why, NodeLogFn warn, void* logContext);
    // The stored text to write back for a node whose password could not be read at load, or empty.
    wxString KeptPasswordFor(const std::shared_ptr<CSvrNodeBase>& node, const wxString& user,
                             bool hasPassword);

    CMorvaneRegistry& m_Store;
    CSvrNodeBaseArray& m_Nodes;
    std::shared_ptr<CNasListPinStore> m_pPins;
    std::mutex m_csSave;
    std::vector<KeptPassword> m_KeptPasswords; // under m_csSave
    wxString m_strUnreadCopy;                  // under m_csSave
    NasListSaveResult m_Unreadable;            // under m_csSave
    bool m_bStartWorkers = true;
};
