#pragma once
// The server's NAS list in its settings store, rebuilt into nodes at start and rewritten after
// every change to the list.
//
// Layout below the store's base key:
//   "RegVersion"                  1, written at every save, never read
//   "Svr"\"AddedNASCount"         number of entries
//   "Svr\<i>" for i = 0..count-1  "Username", "Password" (StoredPassword.h), "HostName",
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
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Service/NasListPinStore.h"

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
