// Feeds arbitrary bytes to the protocol 3.0 reply readers and checks what they promise whatever
// the NAS sends: no crash or exception, no list longer than its cap, no feed with more items
// than its record holds, and every text field ends inside its field.
//
// The body is given to every reader as it is; when jsoncpp parses it to an array, that array is
// also offered under every list member the readers know (written as a body again), so element
// shapes are reached without the fuzzer first having to find the member names.
//
// The task list reader takes only a body that jsoncpp, the reader before it, accepted too.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Protocol30/TaskInfoReader.h"
#include "tests/support/JsoncppReference.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace {

template <size_t N> void CheckTerminated(const char16_t (&field)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (field[i] == 0)
            return;
    __builtin_trap();
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckTask(const tagBTTaskInfo& t)
{
    CheckTerminated(t.Name);
    CheckTerminated(t.Current_Tracker);
    CheckTerminated(t.Start_Time);
    CheckTerminated(t.Finish_Time);
    CheckTerminated(t.Time_Left);
    CheckTerminated(t.user);
    CheckTerminated(t.moveFolder);
    Check(t.Is_Paused <= 1);
}

void CheckDetail(const tagBTTaskDetail& d)
{
    CheckTerminated(d.Creation_Date);
    CheckTerminated(d.Name);
    CheckTerminated(d.Comment);
    CheckTerminated(d.Creator);
    CheckTerminated(d.Piece_Length);
    CheckTerminated(d.Num_Pieces);
    CheckTerminated(d.Infohash);
    CheckTerminated(d.Error);
    CheckTerminated(d.Next_Announce);
    CheckTerminated(d.Active_Time);
    CheckTerminated(d.Seeding_Time);
    CheckTerminated(d.movefilefolder);
    CheckTerminated(d.dl_folder);
}

// A node's caches as a poll cycle would leave them: a few tasks (one of each type) with free
// file lists, and two feed titles.
struct Node {
    std::recursive_mutex lock;
    std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
    server::CRSSInfoArray titles;
    CRSSDownloaderInfoArray jobs;
    CBTSearchEngineArray engines;
    ConfigurationXml configuration;

    Node()
    {
        tasks.SetBTCount(BT_LIST_ALL, 3);
        tasks.SetBTFileInfoCount(3);
        for (int i = 0; i < 3; ++i)
            tasks.EditBTTask(i, BT_LIST_ALL, [&](tagBTTaskInfo& t) {
                t.ID = static_cast<uint32_t>(i + 1);
                t.type = i;
            });
        titles.SetCount(2);
        SetRecordText(titles.GetAt(0)->User_Title, "a");
        titles.GetAt(1)->nItemCount = kRSSMaxItems - 1;
    }
};

void RunReaders(std::string_view body, uint8_t selector)
{
    Node node;
    const int listType = selector % 7; // 6 is no list
    const int taskId = selector % 5;   // 1 to 3 are known tasks, 0 and 4 are not

    ParseTaskListJson(node.lock, body, node.tasks, listType, node.stop);
    ParseBTTaskInfoJson(body, node.tasks, taskId, node.stop, node.lock);
    ParseHttpTaskInfoJson(body, node.tasks, taskId, node.stop, node.lock);
    ParseSettingsJson(body, node.lock, node.configuration);
    if (selector & 0x80)
        ParseRssFeedTitlesJson(body, node.titles, node.stop);
    ParseRssFeedListJson(node.titles, body, node.stop);
    ParseRssJobListJson(body, node.jobs, node.stop);
    ParseEngineListJson(body, node.engines, node.stop);
    ParseSearchResultJson(body, node.tasks, node.stop);

    for (int type = 0; type < kBTListTypeCount; ++type) {
        Check(node.tasks.GetBTCount(type) <= kMaxJsonTaskCount);
        server::CTaskInfoArray::BTScratch scratch;
        node.tasks.ForEachBTTask(type, scratch, [](int, const tagBTTaskInfo& task) {
            CheckTask(task);
            return true;
        });
    }
    for (int i = 0; i < node.tasks.GetBTFileInfoCount(); ++i) {
        const server::CBTFileInfoArray& files = *node.tasks.GetBTFileInfo(i);
        CheckDetail(files.Detail());
        Check(files.GetSize() <= kMaxJsonFileCount);
        for (int f = 0; f < files.GetSize(); ++f) {
            CheckTerminated(files.GetAt(f)->Path);
            Check(files.GetAt(f)->Checked <= 1);
        }
    }
    CheckTerminated(node.configuration.V3Global.dlFolder);

    Check(node.titles.GetCount() <= kMaxJsonRssTitleCount);
    for (int i = 0; i < node.titles.GetCount(); ++i) {
        const tagRSSUser_Title& title = *node.titles.GetAt(i);
        Check(title.nItemCount <= kRSSMaxItems);
        CheckTerminated(title.User_Title);
        CheckTerminated(title.URL);
        CheckTerminated(title.Keyword);
        for (uint32_t item = 0; item < title.nItemCount; ++item) {
            CheckTerminated(title.Items[item].Title);
            CheckTerminated(title.Items[item].Enclosure_URL);
        }
    }
    Check(node.jobs.GetCount() <= kMaxJsonRssJobCount);
    for (int i = 0; i < node.jobs.GetCount(); ++i) {
        const tagRSSJobInfo& job = *node.jobs.GetAt(i);
        CheckTerminated(job.Name);
        CheckTerminated(job.Filter);
        CheckTerminated(job.Exclusion_Filter);
        CheckTerminated(job.URL_Applied);
        CheckTerminated(job.Last_Check);
        CheckTerminated(job.Episode);
        Check(job.Enable_Episode <= 1);
    }
    Check(node.engines.GetCount() <= kMaxJsonEngineCount);
    for (int i = 0; i < node.engines.GetCount(); ++i) {
        CheckTerminated(node.engines.GetAt(i)->name);
        CheckTerminated(node.engines.GetAt(i)->version);
    }
    Check(node.tasks.GetSearchResultCount() <= kMaxJsonSearchResultCount);
    for (int i = 0; i < node.tasks.GetSearchResultCount(); ++i) {
        const _TrevloV3_Search_Result_Info& r = *node.tasks.GetSearchResult(i);
        CheckTerminated(r.name);
        CheckTerminated(r.category);
        CheckTerminated(r.src);
        CheckTerminated(r.enclosure_url);
        CheckTerminated(r.link);
        CheckTerminated(r.engine);
        CheckTerminated(r.keyword);
    }
}

// The task list reader that reads the reply as it streams past takes only a body that jsoncpp,
// the reader before it, accepted with the same result.
void CheckStream(std::string_view body, uint8_t selector)
{
    const int listType = selector % 7; // 6 is no list
    std::atomic<bool> running{false};
    TaskListReading streamed;
    json30::ReplyVerdict verdict;
    if (!ReadTaskListReply(body, listType, running, streamed, verdict))
        return;
    Json::Value document;
    Check(trevlo::test::ParseByJsoncpp(body, document) && document.isObject() &&
          document.get("result", Json::Value()) == Json::Value("success"));
    Check(streamed.count <= kMaxJsonTaskCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first and last bytes are mostly brackets, so the choice comes from the length and a
    // byte from the middle.
    const uint8_t selector = static_cast<uint8_t>(size + (size ? data[size / 2] : 0));
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    CheckStream(body, selector);
    RunReaders(body, selector);
    Json::Value document;
    if (trevlo::test::ParseByJsoncpp(body, document) && document.isArray()) {
        Json::Value wrapper(Json::objectValue);
        for (const char* member :
             {"taskList", "rssFeedTileList", "rssFeedList", "rssJobList", "engineList", "retArray"})
            wrapper[member] = document;
        Json::Value& info = wrapper["taskInfo"];
        info["fileList"] = document;
        const Json::Value first = document.get(0u, Json::Value());
        info["infoData"] = first;
        info["btData"] = document.get(1u, Json::Value());
        info["httpData"] = first;
        for (const char* group : {"global", "bt", "http", "ftp", "RSS", "addon"})
            wrapper[group] = first;
        RunReaders(Json::writeString(Json::StreamWriterBuilder(), wrapper), selector);
    }
    return 0;
}
