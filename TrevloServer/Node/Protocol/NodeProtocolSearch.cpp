// Torrent search through the download service: the engine list, the choice of engines, a
// keyword search and the download of a found torrent. These always go to the node's 3.0
// endpoint, whatever generation the node found.
//
// A list reply is read aside and replaces the node's list only when it was read whole, so a
// failed read (refused, unreadable, or cut off by a stop) leaves the list as it was and reports
// the failure.
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/SearchCommands.h"

#include <cstring>

namespace {

// Makes `count` records of `dest` copies of `read`'s: all of them, or (when the list cannot
// grow) none.
template <class Record, class SetCount, class DestAt, class ReadAt>
bool ReplaceRecords(int before, int count, SetCount setCount, DestAt destAt, ReadAt readAt)
{
    if (!setCount(count)) {
        setCount(before); // drops only the records this call appended
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Record* to = destAt(i);
        const Record* from = readAt(i);
        if (!to || !from)
            return false;
        std::memcpy(to, from, sizeof(Record));
    }
    return true;
}

} // namespace

int CNodeProtocolV30::GetSearchEngines()
{
    const wxString failure = "Get Search Engine FAIL";
    CBTSearchEngineArray read;
    EngineListReader reader(read, m_state.StopFlag());
    GetEngineListCommand command(Endpoint());
    command.ReadReplyInto(&reader);
    const int result = Run(command, failure);
    if (result != NODE_RESULT_OK)
        return result;

    bool stored = false;
    if (reader.Readable()) {
        const auto caches = m_state.Locked();
        if (!m_state.IsStopping()) {
            CBTSearchEngineArray& engines = caches.SearchEngines();
            stored = ReplaceRecords<_TrevloV3_Search_Engine>(
                engines.GetCount(), read.GetCount(), [&](int n) { return engines.SetCount(n); },
                [&](int i) { return engines.GetAt(i); },
                [&](int i) { return static_cast<const CBTSearchEngineArray&>(read).GetAt(i); });
        }
    }
    if (!stored) {
        m_requests.LogLine(failure);
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::SetSearchEngines(const wxString& enabled, const wxString& disabled)
{
    SetEngineListCommand command(Endpoint(), enabled, disabled);
    return Run(command, "Set Search Engine Fail");
}

int CNodeProtocolV30::DoBTSearch(const wxString& engine, const wxString& keyword)
{
    const wxString failure = "Search Task FAIL";
    server::CTaskInfoArray read;
    SearchResultsReader reader(read, m_state.StopFlag());
    SearchBTSeedCommand command(Endpoint(), keyword, engine);
    command.ReadReplyInto(&reader);
    const int result = Run(command, failure);
    if (result != NODE_RESULT_OK)
        return result;

    bool stored = false;
    if (reader.Readable()) {
        const auto caches = m_state.Locked();
        if (!m_state.IsStopping()) {
            server::CTaskInfoArray& tasks = caches.Tasks();
            stored = ReplaceRecords<_TrevloV3_Search_Result_Info>(
                tasks.GetSearchResultCount(), read.GetSearchResultCount(),
                [&](int n) { return tasks.SetSearchResultCount(n); },
                [&](int i) { return tasks.GetSearchResult(i); },
                [&](int i) {
                    return static_cast<const server::CTaskInfoArray&>(read).GetSearchResult(i);
                });
        }
    }
    if (!stored) {
        m_requests.LogLine(failure);
        return NODE_RESULT_OPERATION_FAILED;
    }
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::DownloadSearchedBT(const wxString& url)
{
    DownloadSearchedCommand command(Endpoint(), url);
    return Run(command, "Download Searched URL Fail");
}
