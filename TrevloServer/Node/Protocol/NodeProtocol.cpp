// The answers of a generation that lacks an operation.
#include "TrevloServer/Node/Protocol/NodeProtocol.h"

#include "TrevloServer/Node/NodeWorker.h"

namespace {

// Every refusal below shares this one code, so a caller can tell "this generation has no such
// operation" apart from a request that was sent and failed.
constexpr int kRefused = NODE_RESULT_REQUEST_FAILED;

} // namespace

// No login and no name read: the connection step succeeds without a request, so a node whose
// generation is unknown is not marked as failed.
int CNodeProtocol::Connect(const wxString&, bool) { return NODE_RESULT_OK; }

int CNodeProtocol::PollCycle()
{
    // Nothing to ask: the cycle is a good one.
    m_worker.CycleSucceeded();
    return NODE_RESULT_OK;
}

int CNodeProtocol::EnableService(const wxString&, const wxString&, int*) { return kRefused; }

int CNodeProtocol::AddBTTask(const wxString&, const wxString&, uint32_t, server::CBTFileInfoArray&,
                             int*)
{
    return kRefused;
}

int CNodeProtocol::AddHttpTask(const wxString&, const wxString&, const wxString&, const wxString&,
                               int32_t, int*, wxString&)
{
    return kRefused;
}

int CNodeProtocol::DelTask(TaskListWord, int32_t, uint32_t, int*) { return kRefused; }

// True for every verb, so callers go on to OperationTask, which refuses with the same code and
// sends nothing.
bool CNodeProtocol::HasTaskOperation(IpcTaskVerb) const { return true; }

int CNodeProtocol::OperationTask(IpcTaskVerb, TaskListWord, int32_t, int*) { return kRefused; }

int CNodeProtocol::QueryBTFiles(int32_t, int*) { return kRefused; }

int CNodeProtocol::QueryTaskDetail(int32_t, TaskListWord, int*)
{
    // Unlike the other refusals, this one gives NODE_RESULT_OPERATION_FAILED, as the header
    // promises for any generation other than 2.0 and 3.0.
    return NODE_RESULT_OPERATION_FAILED;
}

int CNodeProtocol::QuerySettings(std::vector<uint8_t>& block, int*)
{
    // The block is emptied before refusing, so a caller never hands on bytes left over from an
    // earlier call.
    block.clear();
    return kRefused;
}

int CNodeProtocol::QueryJobFolder(TaskListWord, int32_t, wxString&) { return kRefused; }

// `folders` is left untouched, as with any failed share folder read.
int CNodeProtocol::GetShareFolder(std::vector<wxString>&, int*) { return kRefused; }

int CNodeProtocol::QueryAccount(int*) { return kRefused; }

// Logs "<opName>: Version failed" through the request pattern (for example
// "CSvrNodeBase::ResetBTD: Version failed") and returns the shared refusal.
int CNodeProtocol::VersionFailed(const wxString& opName)
{
    m_requests.LogLine(opName + ": Version failed");
    return kRefused;
}

// The account writes are refused in the log too: the client offers them only for a NAS that has
// accounts, so a request for another one is worth a line.
int CNodeProtocol::AddHttpAccount(const SiteAccountValues&, int*)
{
    return VersionFailed("CSvrNodeBase::AddHttpAccount");
}

int CNodeProtocol::DeleteHttpAccount(int32_t, int*)
{
    return VersionFailed("CSvrNodeBase::DeleteHttpAccount");
}

int CNodeProtocol::UpdateHttpAccount(int32_t, const SiteAccountValues&, int*)
{
    return VersionFailed("CSvrNodeBase::UpdateHttpAccount");
}

int CNodeProtocol::AddRSSFeed(const wxString&, const wxString&, const wxString&, int*)
{
    return kRefused;
}

int CNodeProtocol::DeleteFeed(const wxString&, const wxString&, int*) { return kRefused; }

int CNodeProtocol::EditRSSFeed(const std::vector<int32_t>&, const wxString&, int*)
{
    return kRefused;
}

int CNodeProtocol::UpdateFeed(const wxString&, const wxString&, int*) { return kRefused; }

int CNodeProtocol::QueryRSSManager(int*) { return kRefused; }

int CNodeProtocol::AddRSSFilter(const RssJobValues&, int*) { return kRefused; }

int CNodeProtocol::DeleteRSSFilter(int32_t, int*) { return kRefused; }

int CNodeProtocol::UpdateRSSFilterSettings(int32_t, const RssJobValues&, int*) { return kRefused; }

int CNodeProtocol::UpdateRSSFilterName(int32_t, const wxString&, int*) { return kRefused; }

// The link of generations 0.0 to 1.0 is refused without a line.
int CNodeProtocol::AddV1HttpTask(const wxString&, const wxString&, const wxString&, const wxString&,
                                 int*)
{
    // No VersionFailed here: the header documents this link operation as the one single-generation
    // operation that is refused silently.
    return kRefused;
}

int CNodeProtocol::ResetBTD(int*) { return VersionFailed("CSvrNodeBase::ResetBTD"); }

int CNodeProtocol::SetV0Settings(const wxString&, const wxString&, const wxString&, const wxString&,
                                 const wxString&, uint32_t, int*)
{
    return VersionFailed("CSvrNodeBase::SetV0Settings");
}

int CNodeProtocol::SetV05Settings(const wxString&, const wxString&, const wxString&,
                                  const wxString&, uint32_t, int*)
{
    // The log name carries the version text "V0.5" rather than the method's name, so log searches
    // must use that form.
    return VersionFailed("CSvrNodeBase::SetV0.5Settings");
}

int CNodeProtocol::SetV1Settings(const wxString&, const wxString&, const wxString&, const wxString&,
                                 const wxString&, uint32_t, uint32_t, uint32_t,
                                 const ScheduleSetting&, int*)
{
    return VersionFailed("CSvrNodeBase::SetV1Settings");
}

int CNodeProtocol::SetGlobalSetting(const ScheduleSetting&, int*)
{
    return VersionFailed("CSvrNodeBase::SetGlobalSetting");
}

int CNodeProtocol::SetBTSetting(const BTSetting&, int*)
{
    return VersionFailed("CSvrNodeBase::SetBTSetting");
}

int CNodeProtocol::SetHttpSetting(const wxString&, uint32_t, const wxString&, const wxString&,
                                  const wxString&, int*)
{
    return VersionFailed("CSvrNodeBase::SetHttpSetting");
}

int CNodeProtocol::SetBTFileState(int32_t, int32_t, uint32_t, int*)
{
    // Like the other 2.0 settings writes, it is refused through VersionFailed, so every such call
    // leaves a log line.
    return VersionFailed("CSvrNodeBase::SetBTFileState");
}
