#pragma once
// The readers of the larger protocol 3.0 replies: each copies the values of a command's reply
// into a node's cached records (task lists, settings, RSS titles, feed items and download
// filters, search engines and search results). Each takes the reply's body as it streams past
// (JsonStreamReader.h), the command's result check included (TrevloFunction::ReadReplyInto);
// the lists of records share one scheme (JsonListReader.h). The task details and the files of
// an added torrent are read by TaskInfoReader.h, the accounts and the share folders beside their
// commands.
//
// Shared rules:
// - A reply that is not a JSON object changes nothing.
// - Texts are cut to their fields on a character boundary and always terminated.
// - Readers given a node lock hold it for their whole work; nothing throws.
//
// They return true when the reply's member had a shape they could read (what the node does
// with that is its own business; the poll cycle ignores it), false when nothing was changed
// because of the reply's shape.
#include "Common/BTSearchEngineArray.h"
#include "Common/IpcReplyShape.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "TrevloServer/Protocol30/JsonListReader.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Records/ServerTaskInfoArray.h"
#include "TrevloServer/Xml/ConfigurationXml.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Caps on the records one reply can make. They bound the memory a hostile or broken NAS can
// make the server allocate (a 3-byte "{}," element becomes a record of up to 1.2 MB), and lie
// well above what a NAS holds in practice.
constexpr int kMaxJsonTaskCount = 20000;        // per task list (8664-byte records)
constexpr int kMaxJsonRssTitleCount = 128;      // feeds (1.2 MB each with their item slots)
constexpr int kMaxJsonRssItemCount = 65536;     // feed-list elements walked in one reply
constexpr int kMaxJsonEngineCount = 256;        // search engines (1548 bytes each)
constexpr int kMaxJsonSearchResultCount = 4096; // search results (3620 bytes each)
// Download filters (6744 bytes each): as many as their list reply carries (the node refuses a
// longer list before it is read).
constexpr int kMaxJsonRssJobCount = static_cast<int>(kMaxRssJobRecords);
// Files of one torrent (520 bytes each): as many as the reply of an added torrent carries.
constexpr int kMaxJsonFileCount = static_cast<int>(kMaxTorrentFiles);

// The reply of the task list query ("getTaskListEx"), read from its body as it streams past (see
// JsonStreamReader.h): "pauseAllTime" into the array's pauseAllTime and "taskList" into the BT
// list listType (0 to 5; another type changes only pauseAllTime). For list 0 the number of
// per-task file lists follows the list's length. A body that is not a JSON object changes
// nothing. With the stop flag up the list takes its new length and keeps its records.
bool ParseTaskListJson(std::recursive_mutex& nodeLock, std::string_view body,
                       server::CTaskInfoArray& tasks, int listType,
                       const std::atomic<bool>& stopFlag);

// The same in two steps, so that the node lock is held only while the lists are written: the
// reply read into a TaskListReading without the lock (false when the body is not a JSON object,
// or when stopped on the way), then stored under the lock (StoreTaskList's result is
// ParseTaskListJson's).
class TaskListValues;
struct TaskListReading {
    TaskListReading();
    ~TaskListReading();
    TaskListReading& operator=(TaskListReading&&) noexcept;

    int listType = -1;
    int count = -1; // -1: the reply has no list to store
    // The list's elements past kMaxJsonTaskCount, which are not read.
    uint32_t pastLimit = 0;
    int32_t pauseAllTime = 0;
    // Stopped while reading: storing sets the list's length only.
    bool stopped = false;
    // Null when the body was not read: nothing to store.
    std::unique_ptr<TaskListValues> values;
};
bool ReadTaskListJson(std::string_view body, int listType, const std::atomic<bool>& stopFlag,
                      TaskListReading& out);
// The reading of the command's reply: the same, with what the root says of the reply (its
// "result" and "errCode") in verdict, in one pass over the bytes. True when read whole and its
// result is "success".
bool ReadTaskListReply(BodyPieces body, int listType, const std::atomic<bool>& stopFlag,
                       TaskListReading& out, json30::ReplyVerdict& verdict);
// previous: the reading this list was last stored from, given only while the list has not
// changed since (its BT change count stands); records whose values it gave alike are then not
// written again. A reading read again into the same object keeps its buffers.
bool StoreTaskList(const TaskListReading& reading, server::CTaskInfoArray& tasks,
                   const TaskListReading* previous = nullptr);

// The download-service configuration reply, read as it streams past (given to the command with
// ReadReplyInto): the groups "global", "bt", "http", "ftp", "RSS" and "addon" into V3Global,
// V2BT, V2Http, V3Ftp, V3Rss and V3Addon. A missing (or null) group sets every field it fills to
// its default; a group of another type leaves them as they are. Fields that only generation 2.0
// fills, and the reserved bytes, keep what they held. Only the members the groups are read from
// are kept, each text at most kMaxJsonTextBytes.
class SettingsReading : public json30::JsonEvents {
public:
    SettingsReading();
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;
    bool End(int depth) override;

    static constexpr int kGroupCount = 6;
    // The reply was a JSON object: the only shape anything is stored from.
    bool IsObject() const { return m_object; }
    bool Readable(int group) const { return m_readable[static_cast<size_t>(group)]; }
    const json30::RootMembers& Members(int group) const
    {
        return m_groups[static_cast<size_t>(group)];
    }

private:
    bool m_object = false;
    int m_current = -1; // the group whose members come now
    std::array<bool, kGroupCount> m_readable{};
    std::vector<json30::RootMembers> m_groups;
};
// Stores a reading under the node lock; false (nothing changed) when the reply was no object.
bool StoreSettings(const SettingsReading& reading, std::recursive_mutex& nodeLock,
                   ConfigurationXml& configuration);
// Both steps on a body.
bool ParseSettingsJson(std::string_view body, std::recursive_mutex& nodeLock,
                       ConfigurationXml& configuration);

// The feed title list ("getUserDefTitleList"), read as it streams past (given to the command
// with ReadReplyInto) and stored afterwards: one record per title, its item count set to 0. The
// member is spelt "rssFeedTileList", as the NAS writes it. Only the titles are kept, each at
// most kMaxJsonTextBytes.
class FeedTitlesReading : public json30::JsonEvents {
public:
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;
    bool End(int depth) override;

private:
    friend bool StoreFeedTitles(const FeedTitlesReading&, server::CRSSInfoArray&,
                                const std::atomic<bool>&);
    struct Title {
        bool readable = true;     // an object or a null
        json30::Scalar userTitle; // its kind and value; a text's bytes are in `text`
        std::string text;
    };
    bool m_object = false, m_inList = false, m_inTitle = false;
    int m_count = 0; // -1: the member has another type
    std::vector<Title> m_titles;
};
bool StoreFeedTitles(const FeedTitlesReading& reading, server::CRSSInfoArray& titles,
                     const std::atomic<bool>& stopFlag);
// Both steps on a body.
bool ParseRssFeedTitlesJson(std::string_view body, server::CRSSInfoArray& titles,
                            const std::atomic<bool>& stopFlag);

// The feed item list ("getRssFeed"), read as it streams past straight into titles (given to
// the command with ReadReplyInto): each item goes to the title whose feed title equals its
// "userTitle" exactly (as far as the title field holds it); items of unknown titles are
// skipped. A title keeps at most kRSSMaxItems items: further ones are dropped and its count
// stays at kRSSMaxItems. An item is written when its element ends; a reply that is not taken
// leaves what it wrote to be thrown away with the titles.
class FeedItemsReader : public json30::JsonEvents {
public:
    FeedItemsReader(server::CRSSInfoArray& titles, const std::atomic<bool>& stopFlag);
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;
    bool End(int depth) override;
    // The reply was an object whose list was an array or missing.
    bool Readable() const { return m_object && m_shape; }

private:
    void Apply();

    server::CRSSInfoArray& m_titles;
    const std::atomic<bool>& m_stop;
    json30::RootMembers m_item;
    bool m_object = false, m_shape = true, m_inList = false, m_inItem = false;
    int m_walked = 0;
};
bool ParseRssFeedListJson(server::CRSSInfoArray& titles, std::string_view body,
                          const std::atomic<bool>& stopFlag);

// The download filter list ("getRssJobList"), read as it streams past straight into jobs (given
// to the command with ReadReplyInto). Sent() counts the list's elements, those past
// kMaxJsonRssJobCount too, which are not read; a reply that is not taken leaves what it wrote
// to be thrown away with the list.
class RssJobsReader : public json30::RecordArrayReader<CRSSDownloaderInfoArray> {
public:
    RssJobsReader(CRSSDownloaderInfoArray& jobs, const std::atomic<bool>& stopFlag);

protected:
    void StoreRecord(tagRSSJobInfo& job, const json30::RootMembers& m) override;
};
bool ParseRssJobListJson(std::string_view body, CRSSDownloaderInfoArray& jobs,
                         const std::atomic<bool>& stopFlag);

// The search engine list ("engineList"), read as it streams past straight into engines (given
// to the command with ReadReplyInto), at most kMaxJsonEngineCount of them.
class EngineListReader : public json30::RecordArrayReader<CBTSearchEngineArray> {
public:
    EngineListReader(CBTSearchEngineArray& engines, const std::atomic<bool>& stopFlag);

protected:
    void StoreRecord(_TrevloV3_Search_Engine& engine, const json30::RootMembers& m) override;
};
bool ParseEngineListJson(std::string_view body, CBTSearchEngineArray& engines,
                         const std::atomic<bool>& stopFlag);

// The search reply: "retArray" read as it streams past straight into the array's search results
// (given to the command with ReadReplyInto), at most kMaxJsonSearchResultCount; once the root
// has ended, each result read carries the root's "engine" and "keyword".
class SearchResultsReader : public json30::ListReader {
public:
    SearchResultsReader(server::CTaskInfoArray& tasks, const std::atomic<bool>& stopFlag);
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;
    bool End(int depth) override;

protected:
    bool Resize(int count) override;
    int Records() const override;
    void Store(int index, const json30::Scalar& element, const json30::RootMembers& m) override;

private:
    server::CTaskInfoArray& m_tasks;
    json30::RootMembers m_root;
    std::vector<bool> m_read; // the records read from an element
};
bool ParseSearchResultJson(std::string_view body, server::CTaskInfoArray& tasks,
                           const std::atomic<bool>& stopFlag);
