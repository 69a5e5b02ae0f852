#pragma once
// What a reply of the server program leaves behind: each reply rule (ReplyTable.h) names its data
// step, one member of IReplyData, and nothing else takes a reply's data apart. The steps on the
// client's copy of a NAS (found by the host and port the reply names) are the same in both client
// programs and written here; the steps that are a program's own (its NAS list, a renamed NAS,
// torrents added, a found torrent downloaded, the search's next step, the update check) are
// virtual, and a program that takes no part in one keeps the empty default.
#include "App/Core/Session/ReplyCompletion.h"
#include "Common/Server.h"
#include "Common/TaskRecords.h"

#include <wx/string.h>

#include <cstdint>

class CIPCCmd;

class IReplyData {
public:
    virtual ~IReplyData() = default;
    // The client's copy of a NAS; null when it has none.
    virtual CServer* FindNas(const wxString& host, int port) = 0;

    // ----- the program's own steps
    // A NAS list (QueryServer, RefreshServer, RefreshAllServers).
    virtual void TakeNasList(const ReplyInput&) {}
    // A NAS edited to a new address and name.
    virtual void RenameNas(const ReplyInput&) {}
    // A search reply: its results are kept (StoreSearchResults), and the search goes on.
    virtual void SearchAnswered(const ReplyInput& in) { StoreSearchResults(in); }
    // The check for a newer release answered; told out loud when the user asked.
    virtual void UpdateChecked(const ReplyInput&) {}

    // ----- the steps on the client's copy of the NAS the reply names, for a reply that succeeded
    // The settings block of an older NAS.
    void StoreV1Settings(const ReplyInput& in);
    // A task's share time, its DHT use (when the reply read it) and the tasks' folder.
    void StoreShareTime(const ReplyInput& in);
    void StoreDht(const ReplyInput& in);
    void StoreJobFolder(const ReplyInput& in);
    // The share folders, the site accounts, the RSS filters and the search engines.
    void StoreShareFolders(const ReplyInput& in);
    void StoreAccounts(const ReplyInput& in);
    void StoreRssFilters(const ReplyInput& in);
    void StoreSearchEngines(const ReplyInput& in);
    // The search results, added to those kept.
    void StoreSearchResults(const ReplyInput& in);

    // ----- what a success promises
    // An older NAS's QuerySettings reply carries its settings block whole.
    bool HasV1Settings(const CIPCCmd& reply);

    // The NAS a reply names (by the host and port its command's reply shape carries); null when
    // it names none or the client has no copy of it.
    CServer* NasOfReply(const CIPCCmd& reply);
};

// A rule's data step.
using ReplyDataStep = void (IReplyData::*)(const ReplyInput&);
// A rule's check of a success reply: false when it lacks what its success promises.
using ReplyPromise = bool (IReplyData::*)(const CIPCCmd&);

// The settings block of a QuerySettings reply for a NAS of the older generations, when the reply
// carries it whole.
bool ReadV1SettingBlock(const CIPCCmd& reply, uint8_t (&block)[kV1SettingSize]);
