#pragma once
// The server tree's private copy of the NAS list (the data behind CSvrTreeView): merged from
// every server-list reply, with the per-server prompt flags and the credential checks, the
// tree's current selection as the tree control reports it, and the lookups the main frame and
// the dialogs use. Reply data that dialogs read (settings blocks, share folders, accounts, RSS
// filters, search engines and results) is stored in these copies.
//
// The widget tree view owns the items: it is told through ISvrTreeObserver when a copy is about
// to go (its item must go first, the item data points at the copy), when a merge happened (it
// arms its zero-interval rebuild timer) and when a rename changed a copy.
#include "App/Core/Base/NasList.h"
#include "Common/Server.h"

#include <wx/string.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class IMessagePoster;

class ISvrTreeObserver {
public:
    virtual ~ISvrTreeObserver() = default;
    // The copy is about to be destroyed: delete its item (CSvrTreeView::RemoveServerItem).
    virtual void OnServerRemoving(CServer& copy) = 0;
    // A merge is done: rebuild the items (timer 81, interval 0).
    virtual void OnServersMerged() = 0;
    // RenameServerItem changed the copy: rewrite its item's text and remove its categories.
    virtual void OnServerRenamed(CServer& copy) = 0;
};

// Tree levels of the selected item.
enum TreeLevel : int {
    TREE_LEVEL_NONE = -1,
    TREE_LEVEL_ROOT = 0,
    TREE_LEVEL_SERVER = 1,
    TREE_LEVEL_CATEGORY = 2,
    TREE_LEVEL_FEED = 3,
};

class CSvrTreeModel {
public:
    // `poster` is where WM_TRV_SERVERS_SYNCED goes (the application's main window).
    explicit CSvrTreeModel(IMessagePoster* poster = nullptr);
    ~CSvrTreeModel();
    CSvrTreeModel(const CSvrTreeModel&) = delete;
    CSvrTreeModel& operator=(const CSvrTreeModel&) = delete;

    void SetObserver(ISvrTreeObserver* observer) { m_pObserver = observer; }
    // The share connector each new copy's credential check uses (default: not supported).
    void SetShareConnector(std::shared_ptr<IShareConnector> connector);

    // Brings the copy in line with a server list (the frame's, or an empty one when the
    // connection is lost): copies the list lacks are removed, the others updated, and entries
    // new to the copy appended, all in one merge. Each copy takes its entry's task lists whole
    // and leaves the entry its previous ones (CServer::TakeStateFrom). Then the prompt flags are
    // settled by each copy's state and WM_TRV_SERVERS_SYNCED is posted when a prompt became due.
    // Returns 0.
    int SyncServers(CServerArray& list);

    int GetCount() const { return m_Copy.GetCount(); }
    CServer* GetAt(int index) { return m_Copy.GetAt(index); }
    const CServer* GetAt(int index) const { return m_Copy.GetAt(index); }
    // The copy with exactly this host (case-sensitive) and port; null when none.
    CServer* FindServer(const wxString& host, int port);
    // After a NAS was edited: the first copy with the old host and port takes the new host, port
    // and name when its display name changes.
    void RenameServerItem(const wxString& oldHost, int oldPort, const wxString& newHost,
                          int newPort, const wxString& newName);
    // Copies in state 1 or 5.
    int CountOnlineServers() const;
    // The "Refresh" commands ask again: prompt-pending, password and enable prompts set.
    void RearmPrompts(CServer& server);

    // The selection, as the tree's selection change computed it: the level of the selected item,
    // its server (levels 1 to 3), its category id (levels 2 and 3) and, for a feed item, the
    // name of its feed.
    void SetSelection(int level, CServer* server, int category,
                      const std::optional<wxString>& feed = std::nullopt);
    void ClearSelection();

    // The selection as it stood when a lost connection emptied the copy, to be taken back once
    // the next connection's lists bring its item again.
    struct KeptSelection {
        int level = TREE_LEVEL_ROOT;
        wxString host; // levels 1 to 3: the item's NAS
        int port = 0;
        int category = 0;             // levels 2 and 3
        std::optional<wxString> feed; // a feed item's feed
    };
    // Empties the copy for a lost connection, keeping the selection (an older one kept and not yet
    // taken back stays: the selection meanwhile is no choice of the user's).
    void ForgetServers();
    const std::optional<KeptSelection>& GetKeptSelection() const { return m_Kept; }
    // The name a NAS had when it left the copy (a lost connection emptied it, or another client
    // removed the NAS); empty when none was kept.
    wxString ForgottenName(const wxString& host, int port) const;
    // The kept selection was taken back, or the user chose another.
    void DropKeptSelection() { m_Kept.reset(); }
    // The root stands for the first server; null when the copy is empty or nothing is selected.
    CServer* GetSelectedServer();
    // A server (or the root, for its first server) yields its first category; 0 when the copy
    // is empty, nothing is selected or the server shows no categories.
    int GetSelectedCategory();
    // Category 6: the name of the selected item's feed when the NAS still has it; false when
    // none.
    bool GetSelectedFeedName(wxString& name);

    // The first category item a server shows: 9 for the old generations, 1 for "2.0" and "3.0",
    // 0 when it shows none (a server not in state 1 or 5, or an unknown generation).
    static int FirstCategoryOf(const CServer& server);

    // Guards the copy against the rebuild and the rename (all on the GUI thread; the accessors
    // do not take it). Recursive because the observer's item work can run the tree's selection
    // change, which may come back here on the same thread.
    std::recursive_mutex& GetLock() { return m_csCopy; }

private:
    void RemoveCopy(CServer& copy);
    void PrepareCopy(CServer& copy);

    // The copies in the order they first appeared.
    CNasList m_Copy;
    std::recursive_mutex m_csCopy;
    IMessagePoster* m_pPoster = nullptr;
    ISvrTreeObserver* m_pObserver = nullptr;
    std::shared_ptr<IShareConnector> m_pConnector;

    int m_nLevel = TREE_LEVEL_NONE;
    CServer* m_pSelServer = nullptr;
    int m_nSelCategory = 0;
    std::optional<wxString> m_SelFeed;
    std::optional<KeptSelection> m_Kept;
    // Keyed by address: port, then the host's text (never the address of its buffer).
    struct AddressOrder {
        bool operator()(const std::pair<wxString, int>& a, const std::pair<wxString, int>& b) const
        {
            return a.second != b.second ? a.second < b.second : a.first.Cmp(b.first) < 0;
        }
    };
    std::map<std::pair<wxString, int>, wxString, AddressOrder> m_ForgottenNames;
};
