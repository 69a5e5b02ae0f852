// The readers of the torrent search engines and the search results.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstring>
#include <exception>

using namespace json30;

EngineListReader::EngineListReader(CBTSearchEngineArray& engines, const std::atomic<bool>& stopFlag)
    : RecordArrayReader(engines, {"engineList"}, {"name", "version", "checked"},
                        static_cast<size_t>(kMaxJsonEngineCount), stopFlag)
{
}

void EngineListReader::StoreRecord(_TrevloV3_Search_Engine& engine, const RootMembers& m)
{
    SetText(engine.name, m.Get("name"));
    SetText(engine.version, m.Get("version"));
    int32_t checked = 0;
    // The int32 is stored bit for bit in the unsigned field, so -1 becomes 0xFFFFFFFF.
    IntegerOrText(m.Get("checked"), checked);
    engine.checked = static_cast<uint32_t>(checked);
}

// m_root collects only the root-level "engine" and "keyword"; the list itself is read by
// ListReader from "retArray".
SearchResultsReader::SearchResultsReader(server::CTaskInfoArray& tasks,
                                         const std::atomic<bool>& stopFlag)
    : ListReader(
          {"retArray"},
          {"name", "category", "src", "enclosure_url", "link", "time", "size", "seeds", "peers"},
          static_cast<size_t>(kMaxJsonSearchResultCount), stopFlag),
      m_tasks(tasks), m_root{"engine", "keyword"}
{
}

bool SearchResultsReader::Value(int depth, std::string_view key, const Scalar& value)
{
    // A new reply drops the previous root members and the per-result read flags.
    if (depth == 0) {
        m_root.Clear();
        m_read.clear();
    } else if (depth == 1) {
        // Every root member is offered to m_root, which keeps only its two names; ListReader still
        // sees it below.
        m_root.Take(key, value);
    }
    return ListReader::Value(depth, key, value);
}

bool SearchResultsReader::End(int depth)
{
    // The base End runs first, and its failure ends the read.
    if (!ListReader::End(depth))
        return false;
    // The search's engine and keyword are written only once the root closes and the list was
    // readable.
    if (depth != 0 || !Readable())
        return true;
    // Every result of one reply comes from the same search, which the root may name after the
    // list.
    try {
        // Only at the root's end are both root members known, since they may follow the list.
        const wxString engine = Text(m_root.Get("engine"));
        const wxString keyword = Text(m_root.Get("keyword"));
        const int count = m_tasks.GetSearchResultCount();
        // The loop is bounded by both the result count and the flags, and results whose element
        // was unreadable keep their zeroed record.
        for (int i = 0; i < count && static_cast<size_t>(i) < m_read.size(); ++i)
            if (m_read[static_cast<size_t>(i)]) {
                SetRecordText(m_tasks.GetSearchResult(i)->engine, engine);
                SetRecordText(m_tasks.GetSearchResult(i)->keyword, keyword);
            }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SearchResultsReader::Resize(int count)
{
    // New slots stay unread until Store marks them.
    m_read.resize(static_cast<size_t>(count), false);
    // A zero return from SetSearchResultCount counts as failure.
    return m_tasks.SetSearchResultCount(count) != 0;
}

int SearchResultsReader::Records() const { return m_tasks.GetSearchResultCount(); }

void SearchResultsReader::Store(int index, const Scalar& element, const RootMembers& m)
{
    _TrevloV3_Search_Result_Info& result = *m_tasks.GetSearchResult(index);
    // If Store gets an index past the last Resize, the flags grow to cover it.
    if (m_read.size() <= static_cast<size_t>(index))
        m_read.resize(static_cast<size_t>(index) + 1, false);
    m_read[static_cast<size_t>(index)] = IsReadableElement(element);
    if (!IsReadableElement(element)) {
        std::memset(&result, 0, sizeof(result));
        return;
    }
    SetText(result.name, m.Get("name"));
    SetText(result.category, m.Get("category"));
    SetText(result.src, m.Get("src"));
    SetText(result.enclosure_url, m.Get("enclosure_url"));
    SetText(result.link, m.Get("link"));
    // The record keeps the low 32 bits of both.
    result.time = static_cast<uint32_t>(TextInt64(m.Get("time")));
    // For example, a size of 5368709120 bytes is stored as 1073741824.
    result.size = static_cast<uint32_t>(TextInt64(m.Get("size")));
    int32_t value = 0;
    IntegerOrText(m.Get("seeds"), value);
    result.seeds = static_cast<uint32_t>(value);
    value = 0;
    IntegerOrText(m.Get("peers"), value);
    result.peers = static_cast<uint32_t>(value);
    result.nKind = SEARCH_KIND_BT;
}

bool ParseEngineListJson(std::string_view body, CBTSearchEngineArray& engines,
                         const std::atomic<bool>& stopFlag)
{
    EngineListReader reader(engines, stopFlag);
    return ReadJsonStream(body, reader) && reader.Readable();
}

bool ParseSearchResultJson(std::string_view body, server::CTaskInfoArray& tasks,
                           const std::atomic<bool>& stopFlag)
{
    SearchResultsReader reader(tasks, stopFlag);
    return ReadJsonStream(body, reader) && reader.Readable();
}
