#pragma once
// A client program's own records of the NAS the server program lists, kept across its list
// replies: a record lives as long as its NAS stays in the lists, so what points at it (a tree
// item, the NAS a dialog offers) stays valid, and each reply only brings the records up to date.
// The GUI's server tree and the browser menu program keep their NAS in one.
#include "Common/Server.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Where the records stand after a merge.
enum class NasListOrder {
    Reply,     // in the order of the list just merged
    FirstSeen, // in the order each NAS first appeared, a new one at the end
};

class CNasList {
public:
    // What the owner does around a merge; either may be empty.
    struct MergeHooks {
        // A record whose NAS the list lacks is about to be destroyed.
        std::function<void(CServer&)> removing;
        // A new record has taken its entry's state.
        std::function<void(CServer&)> added;
    };

    int GetCount() const { return static_cast<int>(m_Records.size()); }
    CServer* GetAt(int index) { return const_cast<CServer*>(std::as_const(*this).GetAt(index)); }
    const CServer* GetAt(int index) const;
    // The record of a NAS, told apart as everywhere by its host without regard to case and its
    // port; null when none.
    CServer* Find(const wxString& host, int port);

    // Brings the records in line with a server list in one pass: records whose NAS the list
    // lacks go (the last first), the others take their entry's state (the first entry of their
    // NAS; CServer::TakeStateFrom, so each takes the entry's task lists and leaves it its
    // previous ones), and a NAS new to the records gets a new one.
    void Merge(CServerArray& list, NasListOrder order, const MergeHooks& hooks = {});
    void Clear() { m_Records.clear(); }

    auto begin() { return m_Records.begin(); }
    auto end() { return m_Records.end(); }
    auto begin() const { return m_Records.begin(); }
    auto end() const { return m_Records.end(); }

private:
    std::vector<std::unique_ptr<CServer>> m_Records;
};
