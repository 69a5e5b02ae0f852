#pragma once
// Every command of the local protocol, described once: its id, its name, the arguments its
// request carries (key and kind, in the order they travel and the server reads them) and the
// shape of its reply. The clients' encoders, the server's argument reading and the name tables
// of both programs read this table; a new command is a new row here, a handler and a caller.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommands.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

enum class IpcArgKind : uint8_t {
    UInt,
    Text,
    Block,
    // A count under the field's key, then that many integers under IPCKEY_ID_ITEM + i.
    IdList,
};

struct IpcArgField {
    uint32_t key;
    IpcArgKind kind;
};

// Whom a request names: the server as a whole, or one NAS by host and port (the two arguments
// every per-NAS request begins with, not listed among its own).
enum class IpcTarget : uint8_t { Server, Nas };

// What a reply carries, by the builder the server answers with.
enum class IpcReplyShape : uint8_t {
    Result,           // the result alone
    ResultDetail,     // the result and the NAS's error code
    ServerKey,        // host, port and the result
    ServerEdit,       // the result, the old and the new address, the name and the secure flag
    ServerList,       // the whole NAS list
    ShortServerList,  // the browser program's short NAS list
    AddBTTask,        // the torrent's name and its file paths
    ErrorText,        // the result, the detail and the NAS's own text
    DelTask,          // the result, the detail and the task
    TaskOperation,    // the result, the detail, the echo, the verb and the task
    Settings,         // the NAS and its settings block
    ShareTime,        // the NAS, the access flag and the share time
    Dht,              // the NAS, the access flag and the DHT flag
    JobFolder,        // the NAS and a task's folder
    ShareFolder,      // the NAS and its share folders
    Diagnosis,        // the result and the diagnosis text
    AccountList,      // the NAS and its site accounts
    RssList,          // the NAS and its feeds and filters
    SearchEngineList, // the NAS and its search engines
    SearchResultList, // the NAS and the results of a torrent search
    Update,           // the newest version and its link
    EchoedName,       // the result, the detail and the name the request carried
};

// The most arguments a command carries after host and port.
constexpr size_t kMaxIpcCommandArgs = 19;

// The argument list of one row, held in the row.
struct IpcArgList {
    IpcArgField aFields[kMaxIpcCommandArgs]{};
    uint8_t nCount = 0;

    constexpr IpcArgList() = default;
    constexpr IpcArgList(std::initializer_list<IpcArgField> fields)
    {
        for (const IpcArgField& field : fields)
            aFields[nCount++] = field;
    }
    constexpr std::span<const IpcArgField> Fields() const { return {aFields, nCount}; }
};

struct IpcCommandInfo {
    IpcCommandId id;
    // The name in the server's log and in the GUI's reply rules.
    const char* pszName;
    // False for the commands the server's log calls "UnknownCmd" (the two refreshes).
    bool bLogged;
    IpcTarget target;
    IpcArgList args;
    IpcReplyShape reply;
};

// Every command, in id order (row i describes id i + 1).
std::span<const IpcCommandInfo> IpcCommandTable();

// The row of an id; null for an id outside the protocol.
const IpcCommandInfo* FindIpcCommand(uint32_t id);

// The value of one of a request's own arguments; its key comes from the command's row.
inline IpcArg IpcValue(uint32_t value) { return IpcArg::U(0, value); }
inline IpcArg IpcValue(const wxString& text) { return IpcArg::S(0, text); }
inline IpcArg IpcBlockValue(const void* bytes, uint32_t size) { return IpcArg::B(0, bytes, size); }

// Appends a request's own arguments to `out`: each value under the key of the row's argument
// in the same place. False, and nothing appended, when the values do not fit the row (another
// count or kind; a list of ids is never a single value).
bool AppendIpcRequestArgs(uint32_t command, std::span<const IpcArg> values,
                          std::vector<IpcArg>& out);
