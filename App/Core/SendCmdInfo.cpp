/*
 * Holds the command queue's table of commands and record shapes, builds and reads parameter
 * records, and turns one queued entry into a single call on the IPC client. A producer fills
 * SendCmd_Info::Param with Text, UInt, Block and IntArray calls in the order of the command's
 * shape string. IsSendCmdComplete then compares the record's Shape with the table row.
 * SendQueuedRequest sends only entries that pass this check, so its per-command cases can read
 * fields by position without checking them again. TaskNameOfSendCmd picks from the same records
 * the name that the reply's error texts use.
 */
#include "App/Core/SendCmdInfo.h"

#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "Common/TrevloIpcClient.h"

#include <cstring>

namespace {

// Every command the queue sends. Bytes of a record ("flag (byte)") travel as integers.
constexpr QueuedCommandInfo kQueuedCommands[] = {
    {IPCCMD_SET_V0_SETTINGS, "tttttu"},
    {IPCCMD_SET_V2_SETTINGS, "ttttu"},
    {IPCCMD_SET_V1_SETTINGS, "tttttuuuuuuuuuuuuuu"},
    {IPCCMD_SET_V3_SETTINGS, "B"},
    {IPCCMD_SET_GLOBAL_SETTINGS, "uuuuuuuuuuu"},
    {IPCCMD_SET_BT_SETTINGS, "ttuttuttttttttuut"},
    {IPCCMD_SET_HTTP_SETTINGS, "tuttt"},
    {IPCCMD_ADD_ACCOUNT, "tttu"},
    {IPCCMD_DEL_ACCOUNT, "u"},
    {IPCCMD_UPDATE_ACCOUNT, "utttu"},
    {IPCCMD_RESET_BSD, ""},
    {IPCCMD_GET_SHARE_FOLDER, ""},
    {IPCCMD_QUERY_ACCOUNT, ""},
    {IPCCMD_REFRESH_SERVER, ""},
    {IPCCMD_PAUSE_TASK, "tttu"},
    {IPCCMD_START_V1_TASK, "tttu"},
    {IPCCMD_START_V2_TASK, "tttu"},
    {IPCCMD_DEL_TASK, "ttuu"},
    {IPCCMD_UP_TASK, "tttu"},
    {IPCCMD_DOWN_TASK, "tttu"},
    {IPCCMD_CHANGE_PRIORITY_V3, "uttu"},
    {IPCCMD_STOP_TASK, "tttu"},
    {IPCCMD_ADD_BT_TASK, "ttu"},
    {IPCCMD_ADD_V1_HTTP_TASK, "tttt"},
    {IPCCMD_ADD_V2_HTTP_TASK, "ttttu"},
    {IPCCMD_SET_BT_FILE_STATE, "tuuu"},
    {IPCCMD_SET_BT_FILE_STATE_V3, "uttt"},
    {IPCCMD_QUERY_BT_FILES, "uu"},
    {IPCCMD_DOWN_FEED, "ttu"},
    {IPCCMD_ADD_RSS_FILTER, "ttttuuut"},
    {IPCCMD_DEL_RSS_FILTER, "u"},
    {IPCCMD_UPDATE_RSS_FILTER_NAME, "ut"},
    {IPCCMD_UPDATE_RSS_FILTER_SETTINGS, "uttttuuut"},
    {IPCCMD_QUERY_RSS_MANAGER, ""},
    {IPCCMD_ADD_RSS_FEED, "tt"},
    {IPCCMD_DEL_RSS_FEED, "tt"},
    {IPCCMD_EDIT_RSS_FEED, "tA"},
    {IPCCMD_UPDATE_RSS_FEED, "tt"},
    {IPCCMD_RESUME_ALL_V3, ""},
    {IPCCMD_PAUSE_ALL_V3, "u"},
    {IPCCMD_REMOVE_ALL_V3, "u"},
    {IPCCMD_GET_SEARCH_ENGINES_V3, ""},
    {IPCCMD_SET_SEARCH_ENGINES_V3, "tt"},
    {IPCCMD_DO_BT_SEARCH_V3, "tt"},
    {IPCCMD_DOWNLOAD_SEARCHED_BT, "tt"},
};

// Field access by position for the encoder calls below; the shape was checked before.
struct Fields {
    // A null record reads as empty text and 0 at every index, so commands whose shape is "" can
    // pass a null record through the same accessors.
    const SendCmdParams* p;
    wxString t(size_t i) const { return p ? p->TextAt(i) : wxString(); }
    uint32_t u(size_t i) const { return p ? p->UIntAt(i) : 0; }
};

} // namespace

// ----- SendCmdParams

SendCmdParams& SendCmdParams::Text(const wxString& text)
{
    m_Fields.emplace_back(text);
    return *this;
}

SendCmdParams& SendCmdParams::UInt(uint32_t value)
{
    m_Fields.emplace_back(value);
    return *this;
}

SendCmdParams& SendCmdParams::Block(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    // A null byte pointer stores an empty block whatever size is given. Otherwise size bytes are
    // copied from it.
    m_Fields.emplace_back(std::vector<uint8_t>(p, p + (p ? size : 0)));
    return *this;
}

SendCmdParams& SendCmdParams::IntArray(std::vector<uint32_t> values)
{
    m_Fields.emplace_back(std::move(values));
    return *this;
}

std::string SendCmdParams::Shape() const
{
    // The variant's index picks the letter, so this order must follow the order of the
    // alternatives in Field: wxString, uint32_t, byte vector, integer vector. Reordering either
    // one makes every shape check fail or match the wrong kinds.
    static constexpr char kLetters[] = {'t', 'u', 'B', 'A'};
    std::string shape;
    for (const Field& f : m_Fields)
        shape += kLetters[f.index()];
    return shape;
}

wxString SendCmdParams::TextAt(size_t index) const
{
    if (index < m_Fields.size())
        if (const auto* v = std::get_if<wxString>(&m_Fields[index]))
            return *v;
    return wxString();
}

uint32_t SendCmdParams::UIntAt(size_t index) const
{
    if (index < m_Fields.size())
        if (const auto* v = std::get_if<uint32_t>(&m_Fields[index]))
            return *v;
    return 0;
}

const std::vector<uint8_t>* SendCmdParams::BlockAt(size_t index) const
{
    // Returns null both for an index past the end and for a field of another kind.
    return index < m_Fields.size() ? std::get_if<std::vector<uint8_t>>(&m_Fields[index]) : nullptr;
}

const std::vector<uint32_t>* SendCmdParams::IntArrayAt(size_t index) const
{
    return index < m_Fields.size() ? std::get_if<std::vector<uint32_t>>(&m_Fields[index]) : nullptr;
}

SendCmdParams& SendCmd_Info::Param()
{
    // Creates the record on the first call; later calls add to the same record.
    if (!pParam)
        pParam = std::make_unique<SendCmdParams>();
    return *pParam;
}

// ----- the queue's table

std::span<const QueuedCommandInfo> QueuedCommands() { return kQueuedCommands; }

const QueuedCommandInfo* FindQueuedCommand(uint32_t command)
{
    // A linear scan that returns the first row with the command.
    for (const QueuedCommandInfo& row : kQueuedCommands)
        if (row.nCommand == command)
            return &row;
    return nullptr;
}

bool IsSendCmdComplete(const SendCmd_Info& info)
{
    const QueuedCommandInfo* row = FindQueuedCommand(info.nCommand);
    if (!row)
        return false;
    // A missing record counts as the empty shape, so it is complete only for the rows whose shape
    // is "".
    std::string shape = info.pParam ? info.pParam->Shape() : std::string();
    if (shape != row->pszShape)
        return false;
    if (info.nCommand == IPCCMD_SET_V3_SETTINGS) {
        // The shape check has already made field 0 a block, and the size check keeps the copy in
        // SendQueuedRequest within the block's bytes.
        const std::vector<uint8_t>* block = info.pParam->BlockAt(0);
        return block && block->size() == sizeof(tagV3SettingInfo);
    }
    return true;
}

bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name)
{
    const SendCmdParams* p = info.pParam.get();
    if (!p)
        return false;
    switch (info.nCommand) {
    case IPCCMD_PAUSE_TASK:
    case IPCCMD_START_V1_TASK:
    case IPCCMD_START_V2_TASK:
    case IPCCMD_DEL_TASK:
    case IPCCMD_UP_TASK:
    case IPCCMD_DOWN_TASK:
    case IPCCMD_STOP_TASK:
    case IPCCMD_SET_BT_FILE_STATE:
    // For these commands the name is the record's first text. The encoders of the task operations
    // skip this field.
    case IPCCMD_DOWN_FEED: name = p->TextAt(0); return true;
    case IPCCMD_SET_BT_FILE_STATE_V3: name = p->TextAt(1); return true;
    case IPCCMD_ADD_BT_TASK: {
        // Paths from this platform use "/", paths handed over from elsewhere may use "\".
        wxString path = p->TextAt(0);
        // Cuts after the last separator of either kind: "/a/b/x.torrent" gives "x.torrent",
        // "C:\d\y.torrent" gives "y.torrent", and a path with no separator is used whole.
        size_t cut = path.find_last_of("/\\");
        name = cut == wxString::npos ? path : path.Mid(cut + 1);
        return true;
    }
    // For commands without a name the function returns false and leaves name unchanged.
    default: return false;
    }
}

int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info)
{
    // Every case below relies on this check: each positional read matches the shape, and the
    // dereferences of the block and the array cannot be null.
    if (!IsSendCmdComplete(info))
        return 0;
    const wxString& h = info.strHost;
    const uint32_t port = static_cast<uint32_t>(info.nPort);
    const Fields f{info.pParam.get()};
    switch (info.nCommand) {
    case IPCCMD_SET_V0_SETTINGS:
        // Each call passes the record's fields, with their index in the shape, in the order the
        // encoder takes its arguments. Changing a row's shape means changing its case here too.
        return ipc.SetV0Settings(h, port, f.t(0), f.t(1), f.t(2), f.t(3), f.t(4), f.u(5));
    case IPCCMD_SET_V2_SETTINGS:
        return ipc.SetV2Settings(h, port, f.t(0), f.t(1), f.t(2), f.t(3), f.u(4));
    case IPCCMD_SET_V1_SETTINGS:
        return ipc.SetV1Settings(h, port, f.t(0), f.t(1), f.t(2), f.t(3), f.t(4), f.u(5), f.u(6),
                                 f.u(7), f.u(8), f.u(9), f.u(10), f.u(11), f.u(12), f.u(13),
                                 f.u(14), f.u(15), f.u(16), f.u(17), f.u(18));
    case IPCCMD_SET_V3_SETTINGS: {
        tagV3SettingInfo block;
        // The bytes are copied into a local record of the exact size that IsSendCmdComplete
        // checked.
        std::memcpy(&block, info.pParam->BlockAt(0)->data(), sizeof block);
        return ipc.SetV3Settings(h, port, block);
    }
    case IPCCMD_SET_GLOBAL_SETTINGS:
        return ipc.SetGlobalSettings(h, port, f.u(0), f.u(1), f.u(2), f.u(3), f.u(4), f.u(5),
                                     f.u(6), f.u(7), f.u(8), f.u(9), f.u(10));
    case IPCCMD_SET_BT_SETTINGS:
        return ipc.SetBTSettings(h, port, f.t(0), f.t(1), f.u(2), f.t(3), f.t(4), f.u(5), f.t(6),
                                 f.t(7), f.t(8), f.t(9), f.t(10), f.t(11), f.t(12), f.t(13),
                                 f.u(14), f.u(15), f.t(16));
    case IPCCMD_SET_HTTP_SETTINGS:
        return ipc.SetHttpSettings(h, port, f.t(0), f.u(1), f.t(2), f.t(3), f.t(4));
    case IPCCMD_ADD_ACCOUNT: return ipc.AddAccount(h, port, f.t(0), f.t(1), f.t(2), f.u(3));
    case IPCCMD_DEL_ACCOUNT: return ipc.DelAccount(h, port, f.u(0));
    case IPCCMD_UPDATE_ACCOUNT:
        return ipc.UpdateAccount(h, port, f.u(0), f.t(1), f.t(2), f.t(3), f.u(4));
    case IPCCMD_RESET_BSD: return ipc.ResetBSD(h, port);
    case IPCCMD_GET_SHARE_FOLDER: return ipc.GetShareFolder(h, port);
    case IPCCMD_QUERY_ACCOUNT: return ipc.QueryAccount(h, port);
    case IPCCMD_REFRESH_SERVER: return ipc.RefreshServer(h, port);
    case IPCCMD_PAUSE_TASK:
    case IPCCMD_START_V1_TASK:
    case IPCCMD_START_V2_TASK:
    case IPCCMD_UP_TASK:
    case IPCCMD_DOWN_TASK:
    case IPCCMD_STOP_TASK:
        // The task name serves the error texts only.
        return ipc.TaskOperation(info.nCommand, h, port, f.t(1), f.t(2), f.u(3));
    // Field 0, the name, is skipped here as it is for the other task operations.
    case IPCCMD_DEL_TASK: return ipc.DelTask(h, port, f.t(1), f.u(2), f.u(3));
    case IPCCMD_CHANGE_PRIORITY_V3:
        // The record holds the operation before the type; the encoder takes the list (type)
        // first.
        return ipc.ChangePriorityV3(h, port, f.u(0), f.t(2), f.t(1), f.u(3));
    // The record's second text goes first and its first text (the path) second; the third argument
    // is always empty.
    case IPCCMD_ADD_BT_TASK: return ipc.AddBTTask(h, port, f.t(1), f.t(0), wxString(), f.u(2));
    case IPCCMD_ADD_V1_HTTP_TASK: return ipc.AddV1HttpTask(h, port, f.t(0), f.t(1), f.t(2), f.t(3));
    case IPCCMD_ADD_V2_HTTP_TASK:
        return ipc.AddV2HttpTask(h, port, f.t(0), f.t(1), f.t(2), f.t(3), f.u(4));
    case IPCCMD_SET_BT_FILE_STATE: return ipc.SetBTFileState(h, port, f.u(1), f.u(2), f.u(3));
    case IPCCMD_SET_BT_FILE_STATE_V3:
        return ipc.SetBTFilestateV3(h, port, f.u(0), f.t(1), f.t(2), f.t(3));
    case IPCCMD_QUERY_BT_FILES: return ipc.QueryBTFiles(h, port, f.u(0), f.u(1));
    case IPCCMD_DOWN_FEED: return ipc.DownFeed(h, port, f.t(1), f.u(2));
    case IPCCMD_ADD_RSS_FILTER:
        return ipc.AddRSSFilter(h, port, f.t(0), f.t(1), f.t(2), f.t(3), f.u(4), f.u(5), f.u(6),
                                f.t(7));
    case IPCCMD_DEL_RSS_FILTER: return ipc.DelRSSFilter(h, port, f.u(0));
    case IPCCMD_UPDATE_RSS_FILTER_NAME: return ipc.UpdateRSSFilterName(h, port, f.u(0), f.t(1));
    case IPCCMD_UPDATE_RSS_FILTER_SETTINGS:
        return ipc.UpdateRSSFilterSettings(h, port, f.u(0), f.t(1), f.t(2), f.t(3), f.t(4), f.u(5),
                                           f.u(6), f.u(7), f.t(8));
    case IPCCMD_QUERY_RSS_MANAGER: return ipc.QueryRSSManager(h, port);
    case IPCCMD_ADD_RSS_FEED: return ipc.AddRSSFeed(h, port, f.t(0), f.t(1), wxString());
    case IPCCMD_DEL_RSS_FEED: return ipc.DelRSSFeed(h, port, f.t(0), f.t(1));
    case IPCCMD_EDIT_RSS_FEED: {
        // The shape "tA" guarantees that field 1 is an integer array, so ids is not null.
        const std::vector<uint32_t>* ids = info.pParam->IntArrayAt(1);
        return ipc.EditRSSFeed(h, port, f.t(0), std::span<const uint32_t>(*ids));
    }
    case IPCCMD_UPDATE_RSS_FEED: return ipc.UpdateRSSFeed(h, port, f.t(0), f.t(1));
    case IPCCMD_RESUME_ALL_V3: return ipc.ResumeAllV3(h, port);
    case IPCCMD_PAUSE_ALL_V3: return ipc.PauseAllV3(h, port, f.u(0));
    case IPCCMD_REMOVE_ALL_V3: return ipc.RemoveAllV3(h, port, f.u(0));
    case IPCCMD_GET_SEARCH_ENGINES_V3: return ipc.GetSearchEnginesV3(h, port);
    case IPCCMD_SET_SEARCH_ENGINES_V3: return ipc.SetSearchEnginesV3(h, port, f.t(0), f.t(1));
    case IPCCMD_DO_BT_SEARCH_V3: return ipc.DoBTSearchV3(h, port, f.t(0), f.t(1));
    case IPCCMD_DOWNLOAD_SEARCHED_BT:
        // The record holds the name first; the encoder takes the link first.
        return ipc.DownloadSearchedBT(h, port, f.t(1), f.t(0));
    // A command in the table that has no case here also returns 0, as an unknown command does.
    default: return 0;
    }
}
