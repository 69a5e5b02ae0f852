#pragma once
// The task operations of the test NAS for download services of generations 0.0 to 2.0. They
// change the task lists of LegacyTaskLists, so the next list request shows what they did:
//  - "DL_Task_Option.cgi" (generations 0.0, 0.5, 1.0; HTTP Basic authorization):
//      todo=add          multipart upload of a torrent (part "F_NAME"): a new row in "run",
//                        named and sized by the torrent (one the NAS cannot read is refused);
//      todo=add_trevlo   form body pwd, user, url, saveto: a new row in "run", named by the
//                        link (NameFromLink);
//      todo=diagnostic   status, task_index: a reply with one line "<ErrMsg>text</ErrMsg>";
//      todo=delete       status, task_index, delete_file: the row leaves its list;
//      todo=restart|pause|stop|up|down|resume   status, task_index: pause and stop move a
//                        running row to "pause", resume and restart move it back to "run"
//                        (restart also starts a finished task again, from 0 %), up and down
//                        swap it with its neighbour in its list;
//      todo=sstime       status, task_index: a reply with the line
//                        "<ShareTime>hours</ShareTime>"; with "time" (a decimal integer) the
//                        task's share time becomes that, and the reply is the plain head;
//      todo=dht          status, task_index: a reply with the line "<DHT>flag</DHT>"; with
//                        "value" (a decimal integer) the flag becomes 1 for any value but 0, 0
//                        else (a 1.0 row that has a DHT column shows it there, "on" or "off");
//      todo=get_task_share  status, task_index: a reply with the line "<SaveTo>folder</SaveTo>",
//                        the "saveto" of the link the task was added with, else the default
//                        share of LegacyRssAndFolders;
//  - "GM_Task_Option.cgi" (generation 2.0; session id):
//      todo=add&type=bt  multipart upload of a torrent: a new BitTorrent task with its files;
//      todo=add_http_ftp|add_magnet_link|add_rs&type=http_ftp   form body pwd, user, acc_id,
//                        url: a new HTTP/FTP task (a BitTorrent task for a magnet link);
//      todo=delete       task_id, delete_file, type: the task is gone;
//      todo=restart|pause|stop|up|down|resume   task_id, type: pause and stop make the task
//                        paused and inactive, resume and restart make it active again (restart
//                        from 0 %), up and down move it among the tasks of its type;
//      todo=get_file_list  task_id: the torrent's files under "File_List";
//      todo=get_info_data  task_id, type=bt: the torrent's details under "Info_Data";
//      todo=set_download   task_id and checked_index or unchecked_index: one file's choice;
//  - "GM_RSS_Option.cgi?todo=download" (generation 2.0, the program of LegacyRssAndFolders,
//    which hands the request on): downloads a feed item's enclosure as a new BitTorrent task,
//    named as the item (the torrent the enclosure holds), and marks the item downloaded.
//
// Every reply but the diagnosis carries the common head: "success", or "failure" with one of
// the error codes below (or the forced one). Installing this module installs LegacyTaskLists,
// LegacySiteAccounts and LegacyRssAndFolders (and through it LegacyService) too, so one call
// gives a whole NAS of these generations. Authorization is that of the lists:
// LegacyTaskLists::basicToken and LegacyTaskLists::sessionId (empty: not checked); a refused
// Basic token gets HTTP 401, a refused session id a failed head with Errcode 903. The generation
// that selects the fields of a new 0.0-1.0 row is LegacyService::version.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyTaskLists.h"

#include <map>
#include <string>
#include <vector>

namespace trevlo::fakenas {

// The NAS error codes of the task operations.
inline constexpr int kTaskErrUnknownRequest = 1; // a "todo" the program does not know
inline constexpr int kTaskErrBadParameter = 2;   // a missing or malformed parameter or upload
inline constexpr int kTaskErrNoSuchTask = 4;     // no task at that index or with that id
inline constexpr int kTaskErrSessionExpired = 903;

struct LegacyTaskOptions {
    // Not 0: every request of both task programs fails with this code (the diagnosis too).
    int forcedErrcode = 0;
    // What a diagnosis answers for any task; one line, sent as it is.
    std::string diagnosis = "Tracker is not responding";
    // What the uploads carried, in arrival order: the part's file name and the file's bytes.
    std::vector<std::string> uploadedNames;
    std::vector<std::string> uploadedContents;
    // The delete_file value of the last deletion (-1 before any).
    int lastDeleteFile = -1;
    // By task name (a row's first text): the share time in hours (a task not here has the
    // configured "SHARETIME"), the DHT flag of a row without a DHT column ("1" when not here),
    // and the folder its link was saved to.
    std::map<std::string, std::string> shareTimes;
    std::map<std::string, std::string> dhtFlags;
    std::map<std::string, std::string> saveTo;
};

// Routes both task programs (and the lists, feeds and service, see above).
void InstallLegacyTaskOptions(FakeNas& nas);
// The same for a NAS of that generation that lets the test's "admin" in.
void InstallLegacyNas(FakeNas& nas, const std::string& version);

// The feed-item download, for the handler of "GM_RSS_Option.cgi" once it checked the session.
FakeReply ServeFeedDownload(FakeNas& nas, const RecordedRequest& request);

// New tasks as the operations make them, for tests that want a ready list.
// A 0.0-1.0 running row with the fields of that generation ("0.0", "0.5", else "1.0").
LegacyTaskLists::Row MakeRunRow(const std::string& name, const std::string& version);
// A running 2.0 task with every list element; a BitTorrent one also gets two files and the
// fourteen detail elements.
LegacyTaskLists::Task MakeV2Task(int64_t id, const std::string& name, bool bitTorrent);

} // namespace trevlo::fakenas
