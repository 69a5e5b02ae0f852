#pragma once
// The replies that carry a torrent's files, read as they stream past (given to the command with
// ReadReplyInto): a task's detail reply ("getTaskInfo": its groups and its files) and the reply
// of an added torrent (its name and files). What they read is kept aside and stored afterwards:
// the detail under the node lock, the added torrent's files into the array the client reads.
#include "TrevloServer/Protocol30/JsonListReader.h"
#include "TrevloServer/Records/ServerTaskInfoArray.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The files of a torrent: "index", "checked" and "path" of each element of the file list, as
// many as a torrent has (kMaxTorrentFiles).
// - Of a detail reply, at "taskInfo"/"fileList": an element that is not an object (nor null)
//   gives a zero record; the path follows the text rule.
// - Of an added torrent, at "fileList": every element is read (a member it lacks gives 0 or the
//   empty text); the path and the root's "fileName" count only as strings.
class TorrentFilesReader : public json30::ListReader {
public:
    enum class Reply { Detail, Added };
    TorrentFilesReader(Reply reply, const std::atomic<bool>& stopFlag);
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;

    const std::vector<tagFileInfo>& Files() const { return m_files; }
    // The root's "fileName" of an added torrent, as a text (a string only).
    const json30::Scalar& FileName() const { return m_root.Get("fileName"); }
    // Copies the files read into files (as many as it can hold) with the torrent's name in its
    // detail; false, changing nothing, when the reply's list had another shape.
    bool StoreAdded(server::CBTFileInfoArray& files) const;

protected:
    bool Resize(int count) override;
    int Records() const override { return static_cast<int>(m_files.size()); }
    void Store(int index, const json30::Scalar& element, const json30::RootMembers& m) override;

private:
    Reply m_reply;
    std::vector<tagFileInfo> m_files;
    json30::RootMembers m_root{"fileName"};
};

// A task's detail reply: the groups "infoData", "btData" and "httpData" of "taskInfo" with the
// members their readers take, and the files.
class TaskInfoReading : public TorrentFilesReader {
public:
    enum Group { kInfoData, kBtData, kHttpData, kGroups };
    explicit TaskInfoReading(const std::atomic<bool>& stopFlag);
    bool Value(int depth, std::string_view key, const json30::Scalar& value) override;
    bool End(int depth) override;

    // The kind of "taskInfo" and of each group (Missing when the reply has none).
    json30::Scalar::Kind InfoKind() const { return m_infoKind; }
    json30::Scalar::Kind Kind(Group g) const { return m_kinds[g]; }
    const json30::RootMembers& Members(Group g) const { return m_groups[g]; }
    // The first file: whether it is an object or a null, and its "path" when that is a string.
    bool FirstFileReadable() const { return m_firstReadable; }
    const std::string& FirstPath() const { return m_firstPath; }

protected:
    void Store(int index, const json30::Scalar& element, const json30::RootMembers& m) override;

private:
    json30::Scalar::Kind m_infoKind = json30::Scalar::Kind::Missing;
    std::array<json30::Scalar::Kind, kGroups> m_kinds{};
    std::array<json30::RootMembers, kGroups> m_groups;
    int m_group = -1; // the group whose members come now
    bool m_inInfo = false, m_firstReadable = false;
    std::string m_firstPath;
};

// The detail reply of a BitTorrent task: the details and files into the file list that belongs
// to taskId (else a free one, else one whose task has left list 0, which then takes taskId) and
// the counters into the task's record of list 0; a group the reply lacks (missing or null) keeps
// the list's values. False, changing nothing, when the reply was no object, its "taskInfo" or its
// file list had another shape, or neither the details nor the counters could be stored.
bool StoreBTTaskInfo(const TaskInfoReading& reading, server::CTaskInfoArray& tasks, int taskId,
                     const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock);
// The detail reply of an HTTP task: "httpData" into the record of list 0 with that id whose
// type is HTTP; nothing changes when there is none.
bool StoreHttpTaskInfo(const TaskInfoReading& reading, server::CTaskInfoArray& tasks, int taskId,
                       std::recursive_mutex& nodeLock);
// Both steps on a body.
bool ParseBTTaskInfoJson(std::string_view body, server::CTaskInfoArray& tasks, int taskId,
                         const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock);
bool ParseHttpTaskInfoJson(std::string_view body, server::CTaskInfoArray& tasks, int taskId,
                           const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock);
