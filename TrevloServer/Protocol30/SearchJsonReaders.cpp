// The readers of the torrent search engines and the search results.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstring>
#include <exception>

using namespace json30;

namespace {

bool EngineList(const Json::Value& document, CBTSearchEngineArray& engines,
                const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    if (!document.isObject())
        return false;
    const Json::Value* list = Member(document, "engineList");
    const int count = ListCount(list, kMaxJsonEngineCount);
    if (count < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    engines.SetCount(count);
    const int made = engines.GetCount();
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
        _TrevloV3_Search_Engine& engine = *engines.GetAt(i);
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (!IsReadableElement(element)) {
            std::memset(&engine, 0, sizeof(engine));
            continue;
        }
        SetText(engine.name, Member(element, "name"));
        SetText(engine.version, Member(element, "version"));
        int32_t checked = 0;
        IntegerOrText(Member(element, "checked"), checked);
        engine.checked = static_cast<uint32_t>(checked);
    }
    return true;
}

bool SearchResults(const Json::Value& document, server::CTaskInfoArray& tasks,
                   const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    if (!document.isObject())
        return false;
    const Json::Value* list = Member(document, "retArray");
    const int count = ListCount(list, kMaxJsonSearchResultCount);
    if (count < 0)
        return false;
    // Every result of one reply comes from the same search.
    const wxString engine = Text(Member(document, "engine"));
    const wxString keyword = Text(Member(document, "keyword"));

    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    tasks.SetSearchResultCount(count);
    const int made = tasks.GetSearchResultCount();
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
        _TrevloV3_Search_Result_Info& result = *tasks.GetSearchResult(i);
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (!IsReadableElement(element)) {
            std::memset(&result, 0, sizeof(result));
            continue;
        }
        SetText(result.name, Member(element, "name"));
        SetText(result.category, Member(element, "category"));
        SetText(result.src, Member(element, "src"));
        SetText(result.enclosure_url, Member(element, "enclosure_url"));
        SetText(result.link, Member(element, "link"));
        SetRecordText(result.engine, engine);
        SetRecordText(result.keyword, keyword);
        // The record keeps the low 32 bits of both.
        result.time = static_cast<uint32_t>(TextInt64(Member(element, "time")));
        result.size = static_cast<uint32_t>(TextInt64(Member(element, "size")));
        int32_t value = 0;
        IntegerOrText(Member(element, "seeds"), value);
        result.seeds = static_cast<uint32_t>(value);
        value = 0;
        IntegerOrText(Member(element, "peers"), value);
        result.peers = static_cast<uint32_t>(value);
        result.nKind = SEARCH_KIND_BT;
    }
    return true;
}

} // namespace

bool ParseEngineListJson(const Json::Value& document, CBTSearchEngineArray& engines,
                         const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    try {
        return EngineList(document, engines, stopFlag, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSearchResultJson(const Json::Value& document, server::CTaskInfoArray& tasks,
                           const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    try {
        return SearchResults(document, tasks, stopFlag, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}
