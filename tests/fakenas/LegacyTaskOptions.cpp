/*
 * Serves the task operations of the test NAS for generations 0.0 to 2.0 and installs the programs
 * a legacy NAS answers. The 0.0-1.0 program names a task by its list and index and edits the
 * quoted rows of LegacyTaskLists, moving rows between run, pause and finish and refitting them to
 * the field count of the NAS's generation. Per-task values without a column live in
 * LegacyTaskOptions. The 2.0 program names a task by kind and ID element and changes its flags and
 * elements in place. Both check access first, then the forced error code.
 */
#include "tests/fakenas/LegacyTaskOptions.h"

#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/TorrentReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

namespace trevlo::fakenas {

namespace {

// ----- replies

FakeReply XmlReply(std::string body) { return FakeReply::Text(std::move(body), "text/xml"); }

// The version is escaped. An errcode of 0 writes "success" and any other "failure", so Success and
// Failure heads differ only in these fields.
std::string Head(const std::string& version, int errcode, const std::string& errmsg)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n<Version>" +
           XmlEscape(version) + "</Version>\n<Result>" + (errcode == 0 ? "success" : "failure") +
           "</Result>\n<Errcode>" + std::to_string(errcode) + "</Errcode>\n<Errmsg>" +
           XmlEscape(errmsg) + "</Errmsg>\n";
}

FakeReply Success(const std::string& version, const std::string& content = std::string())
{
    return XmlReply(Head(version, 0, std::string()) + content + "</Gathermill>\n");
}

// Codes without a text of their own, such as a forced errcode, get the generic message.
FakeReply Failure(const std::string& version, int errcode)
{
    const char* text = "Operation failed";
    switch (errcode) {
    case kTaskErrUnknownRequest: text = "Unknown request"; break;
    case kTaskErrBadParameter: text = "Invalid parameter"; break;
    case kTaskErrNoSuchTask: text = "Task not found"; break;
    case kTaskErrSessionExpired: text = "Session expired"; break;
    default: break;
    }
    return XmlReply(Head(version, errcode, text) + "</Gathermill>\n");
}

std::string Element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + XmlEscape(text) + "</" + name + ">";
}

// ----- reading requests

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A signed decimal number and nothing else.
bool ToInt(const std::string& text, int64_t& value)
{
    // The limit counts the sign too, so the result always fits int64_t. "-7" gives -7, while "",
    // "-", "+7" and " 7" fail and leave value as it was.
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == first || text.size() > 18)
        return false;
    int64_t number = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        number = number * 10 + (text[i] - '0');
    }
    value = first ? -number : number;
    return true;
}

bool IntParam(const RecordedRequest& r, const char* name, int64_t& value)
{
    // A missing parameter fails rather than being read as empty.
    return r.HasParam(name) && ToInt(r.Param(name), value);
}

// ----- sizes of new tasks

// A size as the 1.0 lists write it: a number and its unit.
std::string SizeText(int64_t kb)
{
    // Below 1024 KB the count is printed as is. From 1024 KB it is divided by 1024 into MB, and
    // from 1048576 KB by 1048576 into GB, with two decimals: 500 gives "500 KB", 1536 gives "1.50
    // MB" and 2097152 gives "2.00 GB".
    if (kb < 1024)
        return std::to_string(kb) + " KB";
    const char* unit = kb < 1024 * 1024 ? "MB" : "GB";
    const double value = static_cast<double>(kb) / (kb < 1024 * 1024 ? 1024.0 : 1024.0 * 1024.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", value, unit);
    return text;
}

// ----- generations 0.0 to 1.0

using Row = LegacyTaskLists::Row;

size_t RunFields(const std::string& version)
{
    // Fields per run line: 8 for "0.0", 9 for "0.5", and 10 for "1.0" or any other version; only
    // the tenth holds DHT.
    return version == "0.0" ? 8 : version == "0.5" ? 9 : 10;
}

size_t PauseFields(const std::string& version)
{
    // Pause lines have 7 fields on 0.0 and 0.5 and 8 otherwise, the eighth being the DHT column.
    return version == "0.0" || version == "0.5" ? 7 : 8;
}

// A field of a row the test may have made shorter than its list's lines.
std::string Field(const Row& row, size_t index, const std::string& fallback = std::string())
{
    return index < row.size() ? row[index] : fallback;
}

Row Fit(Row row, size_t count)
{
    // Drops extra texts or pads with empty ones, so every row built here has its list's field
    // count.
    row.resize(count);
    return row;
}

// The DHT use as the 1.0 lists show it.
const char kDhtOn[] = "on";
const char kDhtOff[] = "off";

// A list's DHT text read as the flag the option request reports.
bool DhtOn(const std::string& shown)
{
    int64_t number = 0;
    // The word "on" in any case, or a non-zero integer, counts as on: "ON" and "2" are on, while
    // "off", "0" and "yes" are off.
    return EqualsNoCase(shown, kDhtOn) || (ToInt(shown, number) && number != 0);
}

Row RunRow(const std::string& name, const std::string& size, const std::string& progress,
           const std::string& dht, const std::string& version)
{
    // These are the full ten texts of a 1.0 run line; Fit cuts away the trailing columns an older
    // generation lacks.
    return Fit({name, "Downloading", size, progress, "0 KB/s", "0 KB/s", "0/0", "---", "0.00", dht},
               RunFields(version));
}

Row PauseFromRun(const Row& run, const std::string& version)
{
    // Keeps the run line's name, size and progress and reuses its DHT text (index 9), or "on" when
    // the run row is too short to have one.
    return Fit({Field(run, 0), Field(run, 2), Field(run, 3), "0 MB", "0 MB", "0:00:00",
                "2024/01/01 00:00", Field(run, 9, kDhtOn)},
               PauseFields(version));
}

Row RunFromPause(const Row& pause, const std::string& version)
{
    // A paused row's name, size and progress go back into a run line; its DHT text sits at index
    // 7.
    return RunRow(Field(pause, 0), Field(pause, 1), Field(pause, 2), Field(pause, 7, kDhtOn),
                  version);
}

Row RunFromFinish(const Row& finish, const std::string& version)
{
    // A restarted finished task starts over at progress "0" with DHT on.
    return RunRow(Field(finish, 0), Field(finish, 1), "0", kDhtOn, version);
}

bool IsVerb(const std::string& todo)
{
    return todo == "restart" || todo == "pause" || todo == "stop" || todo == "up" ||
           todo == "down" || todo == "resume";
}

// Moves one row to the end of another list.
void MoveRow(std::vector<Row>& from, size_t index, std::vector<Row>& to, Row row)
{
    // The caller builds row from the entry being erased; since it is passed by value, it is
    // complete before the erase runs.
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
    to.push_back(std::move(row));
}

bool IsTaskValue(const std::string& todo)
{
    return todo == "sstime" || todo == "dht" || todo == "get_task_share";
}

// The value of one task that the reply carries on a line of its own, and, for a write, the
// value it now has.
FakeReply ServeTaskValue(FakeNas& nas, const RecordedRequest& r, const std::string& todo,
                         std::vector<Row>& list, bool running, bool paused, size_t at)
{
    LegacyTaskOptions& options = nas.State<LegacyTaskOptions>();
    const LegacyService& service = nas.State<LegacyService>();
    // Values are kept by task name, the row's first text. They therefore follow a task when it
    // moves between lists, and tasks with the same name share them.
    const std::string name = Field(list[at], 0);
    int64_t value = 0;
    if (todo == "get_task_share") {
        auto it = options.saveTo.find(name);
        // A task without a save folder of its own reports the NAS's default share.
        const std::string folder =
            it != options.saveTo.end() ? it->second : nas.State<LegacyRssAndFolders>().defaultShare;
        return XmlReply(Head(service.version, 0, std::string()) + "<SaveTo>" + XmlEscape(folder) +
                        "</SaveTo>\n</Gathermill>\n");
    }
    if (todo == "sstime") {
        if (r.HasParam("time")) {
            // A written share time must be a non-negative integer. It is stored as decimal text,
            // so "007" is read back as "7".
            if (!IntParam(r, "time", value) || value < 0)
                return Failure(service.version, kTaskErrBadParameter);
            options.shareTimes[name] = std::to_string(value);
            return Success(service.version);
        }
        auto it = options.shareTimes.find(name);
        auto configured = service.settings.find("Configuration/SHARETIME");
        // Lookup order: this task's written time, then the configured SHARETIME, then "0".
        const std::string hours = it != options.shareTimes.end()         ? it->second
                                  : configured != service.settings.end() ? configured->second
                                                                         : "0";
        return XmlReply(Head(service.version, 0, std::string()) + "<ShareTime>" + XmlEscape(hours) +
                        "</ShareTime>\n</Gathermill>\n");
    }
    // dht: a 1.0 row shows the flag in its DHT column (run: the tenth text, pause: the eighth).
    const size_t column = running ? 9 : paused ? 7 : SIZE_MAX;
    // A finished row, or a row shorter than the column, has no place for the flag, so the value
    // goes to or comes from dhtFlags instead.
    std::string* shown = column < list[at].size() ? &list[at][column] : nullptr;
    if (r.HasParam("value")) {
        if (!IntParam(r, "value", value))
            return Failure(service.version, kTaskErrBadParameter);
        // The column shows "on" or "off" while the map keeps "1" or "0"; any non-zero value sets
        // the flag.
        if (shown)
            *shown = value != 0 ? kDhtOn : kDhtOff;
        else
            options.dhtFlags[name] = value != 0 ? "1" : "0";
        return Success(service.version);
    }
    auto it = options.dhtFlags.find(name);
    // Read order: the row's column, then the stored flag, then "1", so a task never written counts
    // as using DHT.
    const std::string flag = shown                          ? (DhtOn(*shown) ? "1" : "0")
                             : it != options.dhtFlags.end() ? it->second
                                                            : "1";
    return XmlReply(Head(service.version, 0, std::string()) + "<DHT>" + XmlEscape(flag) +
                    "</DHT>\n</Gathermill>\n");
}

FakeReply ServeV1(FakeNas& nas, const RecordedRequest& r)
{
    LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
    LegacyTaskOptions& options = nas.State<LegacyTaskOptions>();
    const std::string version = nas.State<LegacyService>().version;
    // The 0.0-1.0 programs share the list program's Basic token. When a token is set, a request
    // without the exact header gets 401 before any error or change.
    if (!lists.basicToken.empty()) {
        const std::string* auth = r.Header("Authorization");
        if (!auth || *auth != "Basic " + lists.basicToken)
            return FakeReply::Status(401, "<html>401 Unauthorized</html>");
    }
    if (options.forcedErrcode != 0)
        return Failure(version, options.forcedErrcode);

    const std::string todo = r.Param("todo");
    if (todo == "add") {
        const std::optional<FormPart> upload = r.FindFormPart("F_NAME");
        if (!upload || upload->content.empty())
            return Failure(version, kTaskErrBadParameter);
        // The upload is recorded before the torrent is read, so even an unreadable one shows up in
        // uploadedNames and uploadedContents.
        options.uploadedNames.push_back(upload->filename);
        options.uploadedContents.push_back(upload->content);
        // The task is the torrent's, named and sized by it; a torrent the NAS cannot read
        // becomes no task.
        const std::optional<TorrentContents> torrent = ReadTorrent(upload->content);
        if (!torrent)
            return Failure(version, kTaskErrBadParameter);
        lists.run.push_back(
            RunRow(torrent->name, SizeText(SizeInKB(*torrent)), "0", kDhtOn, version));
        return Success(version);
    }
    if (todo == "add_trevlo") {
        const std::string url = r.Param("url");
        // saveto must be present but may be empty. An empty one stores nothing, so the task
        // reports the default share.
        if (url.empty() || !r.HasParam("saveto"))
            return Failure(version, kTaskErrBadParameter);
        const std::string name = NameFromLink(url);
        if (!r.Param("saveto").empty())
            options.saveTo[name] = r.Param("saveto");
        lists.run.push_back(MakeRunRow(name, version));
        return Success(version);
    }
    // Unknown verbs fail before status and index are read, so they get the unknown-request code
    // even without a valid task.
    if (todo != "diagnostic" && todo != "delete" && !IsVerb(todo) && !IsTaskValue(todo))
        return Failure(version, kTaskErrUnknownRequest);

    // Everything else names one task by its list and its position there.
    const std::string status = r.Param("status");
    std::vector<Row>* list = status == "run"      ? &lists.run
                             : status == "pause"  ? &lists.pause
                             : status == "finish" ? &lists.finish
                                                  : nullptr;
    int64_t index = -1;
    // A missing or unknown status or a malformed index is a bad parameter; a well-formed index
    // outside the list is no such task.
    if (!list || !IntParam(r, "task_index", index))
        return Failure(version, kTaskErrBadParameter);
    if (index < 0 || index >= static_cast<int64_t>(list->size()))
        return Failure(version, kTaskErrNoSuchTask);
    const size_t at = static_cast<size_t>(index);

    if (IsTaskValue(todo))
        return ServeTaskValue(nas, r, todo, *list, list == &lists.run, list == &lists.pause, at);
    if (todo == "diagnostic") {
        // Not a plain head: the reader looks for the one line that holds both tags.
        return XmlReply(Head(version, 0, std::string()) + "<ErrMsg>" + options.diagnosis +
                        "</ErrMsg>\n</Gathermill>\n");
    }
    if (todo == "delete") {
        int64_t deleteFile = 0;
        // delete_file must be an integer; its value is only recorded in lastDeleteFile for the
        // test to check.
        if (!IntParam(r, "delete_file", deleteFile))
            return Failure(version, kTaskErrBadParameter);
        options.lastDeleteFile = static_cast<int>(deleteFile);
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
        return Success(version);
    }
    if (todo == "up" || todo == "down") {
        // A task at the end of its list stays where it is.
        const size_t other = todo == "up" ? at - 1 : at + 1;
        if ((todo == "up" && at > 0) || (todo == "down" && other < list->size()))
            std::swap((*list)[at], (*list)[other]);
        return Success(version);
    }
    if (todo == "pause" || todo == "stop") {
        // Stopping keeps the task on the NAS like a pause; both show it in the paused list.
        if (list == &lists.finish)
            return Failure(version, kTaskErrBadParameter);
        if (list == &lists.run)
            MoveRow(*list, at, lists.pause, PauseFromRun((*list)[at], version));
        return Success(version);
    }
    // resume, restart: a paused task runs again; restart also downloads a finished one anew.
    if (list == &lists.pause)
        MoveRow(*list, at, lists.run, RunFromPause((*list)[at], version));
    else if (list == &lists.finish && todo == "restart")
        MoveRow(*list, at, lists.run, RunFromFinish((*list)[at], version));
    else if (list == &lists.finish)
        return Failure(version, kTaskErrBadParameter);
    // Also reached for a running task, which resume and restart leave as it is.
    return Success(version);
}

// ----- generation 2.0

const char kV2[] = "2.0";

// The next id is one more than the largest readable ID element; unreadable ids count as -1 and do
// not matter. No tasks give 1, and ids 3 and 7 give 8, so deleting the highest task lets its id be
// used again.
int64_t NextTaskId(const LegacyTaskLists& lists)
{
    int64_t most = 0;
    for (const auto& task : lists.tasks)
        most = std::max(most, task.Id());
    return most + 1;
}

// The task of that id among the tasks of one kind; null when there is none.
LegacyTaskLists::Task* FindTask(LegacyTaskLists& lists, int64_t id, bool bitTorrent)
{
    // The lookup matches the kind as well as the id, so a request naming the other type does not
    // find the task.
    for (auto& task : lists.tasks)
        if (task.bitTorrent == bitTorrent && task.Id() == id)
            return &task;
    return nullptr;
}

// "type" of a request that names a task: "bt" or "http_ftp"; false for anything else.
bool TaskType(const RecordedRequest& r, bool& bitTorrent)
{
    const std::string type = r.Param("type");
    bitTorrent = type == "bt";
    return bitTorrent || type == "http_ftp";
}

std::string FileListXml(const LegacyTaskLists::Task& task)
{
    std::string out = "<File_List>\n";
    // Files appear in stored order with Checked as "1" or "0"; Index is the stored torrent number,
    // not the position in this list.
    for (const auto& file : task.files)
        out += "<File>" + Element("Checked", file.checked ? "1" : "0") +
               Element("Index", std::to_string(file.index)) + Element("Path", file.path) +
               "</File>\n";
    return out + "</File_List>\n";
}

std::string InfoDataXml(const LegacyTaskLists::Task& task)
{
    std::string out = "<Info_Data>\n";
    for (const auto& [name, text] : task.details)
        out += Element(name, text) + "\n";
    return out + "</Info_Data>\n";
}

void ApplyVerb(LegacyTaskLists& lists, LegacyTaskLists::Task& task, const std::string& verb)
{
    // Pausing keeps a BitTorrent task's Status and a completed HTTP/FTP task's Status; only an
    // unfinished HTTP/FTP task shows the stopped code.
    if (verb == "pause" || verb == "stop") {
        task.downloading = false;
        task.active = false;
        task.Set("Is_Paused", "1");
        if (!task.bitTorrent && !task.completed)
            task.Set("Status", LegacyTaskLists::kHttpStopped);
    } else if (verb == "resume") {
        // Resuming a completed task makes it active again but not downloading, and its Status
        // stays as it was.
        task.downloading = !task.completed;
        task.active = true;
        task.Set("Is_Paused", "0");
        if (!task.completed)
            task.Set("Status", LegacyTaskLists::DownloadingCode(task.bitTorrent));
    } else if (verb == "restart") {
        // Restart clears completed and resets Progress to "0", whatever state the task was in.
        task.completed = false;
        task.downloading = true;
        task.active = true;
        task.Set("Is_Paused", "0");
        task.Set("Status", LegacyTaskLists::DownloadingCode(task.bitTorrent));
        task.Set("Progress", "0");
    } else {
        // up and down move the task past its neighbour of the same kind; at the end it stays.
        auto& tasks = lists.tasks;
        // The task is found by address, as the caller passed a reference into this vector.
        const auto at = std::find_if(tasks.begin(), tasks.end(),
                                     [&](const LegacyTaskLists::Task& t) { return &t == &task; });
        const bool bt = task.bitTorrent;
        auto sameKind = [bt](const LegacyTaskLists::Task& t) { return t.bitTorrent == bt; };
        if (verb == "up") {
            // A reverse iterator made from at starts at the element before it, so the search runs
            // back toward the front, and iter_swap swaps with that element. Example: with tasks
            // B1, H1, B2, "up" on B2 skips H1 and gives B2, H1, B1.
            const auto before =
                std::find_if(std::make_reverse_iterator(at), tasks.rend(), sameKind);
            if (before != tasks.rend())
                std::iter_swap(at, before);
        } else {
            const auto after = std::find_if(at + 1, tasks.end(), sameKind);
            if (after != tasks.end())
                std::iter_swap(at, after);
        }
    }
}

FakeReply ServeV2(FakeNas& nas, const RecordedRequest& r)
{
    LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
    LegacyTaskOptions& options = nas.State<LegacyTaskOptions>();
    // The session check comes before the forced error code, so an old session reads as expired
    // even while a failure is forced.
    if (!lists.sessionId.empty() && r.Param("sid") != lists.sessionId)
        return Failure(kV2, kTaskErrSessionExpired);
    if (options.forcedErrcode != 0)
        return Failure(kV2, options.forcedErrcode);

    const std::string todo = r.Param("todo");
    if (todo == "add") {
        const std::optional<FormPart> upload = r.FindFormPart("F_NAME");
        // Only BitTorrent uploads become tasks; a type other than "bt" or an empty F_NAME part
        // fails before anything is recorded.
        if (r.Param("type") != "bt" || !upload || upload->content.empty())
            return Failure(kV2, kTaskErrBadParameter);
        options.uploadedNames.push_back(upload->filename);
        options.uploadedContents.push_back(upload->content);
        // The task is the torrent's: its name, its files and their size; a torrent the NAS
        // cannot read becomes no task.
        const std::optional<TorrentContents> torrent = ReadTorrent(upload->content);
        if (!torrent)
            return Failure(kV2, kTaskErrBadParameter);
        LegacyTaskLists::Task task = MakeV2Task(NextTaskId(lists), torrent->name, true);
        // The BitTorrent lists give sizes in KB.
        const std::string size = std::to_string(SizeInKB(*torrent));
        task.Set("Size", size);
        task.Set("Total_Wanted", size);
        task.files.clear();
        for (const TorrentFile& f : torrent->files)
            task.files.push_back({true, static_cast<int32_t>(task.files.size()), f.path});
        lists.tasks.push_back(std::move(task));
        return Success(kV2);
    }
    if (todo == "add_http_ftp" || todo == "add_magnet_link" || todo == "add_rs") {
        const std::string url = r.Param("url");
        int64_t account = 0;
        // All three link kinds must say type "http_ftp". acc_id is optional but must be an integer
        // when given; its value is not kept.
        if (r.Param("type") != "http_ftp" || url.empty() ||
            (r.HasParam("acc_id") && !IntParam(r, "acc_id", account)))
            return Failure(kV2, kTaskErrBadParameter);
        lists.tasks.push_back(
            MakeV2Task(NextTaskId(lists), NameFromLink(url), todo == "add_magnet_link"));
        lists.tasks.back().url = url;
        return Success(kV2);
    }

    const bool fileRequest =
        todo == "get_file_list" || todo == "get_info_data" || todo == "set_download";
    if (!fileRequest && todo != "delete" && !IsVerb(todo))
        return Failure(kV2, kTaskErrUnknownRequest);
    int64_t id = 0;
    bool bitTorrent = true;
    // Files and details are BitTorrent things; the file requests carry no type but the detail
    // request, which must say "bt".
    const bool typeOk =
        fileRequest ? todo != "get_info_data" || r.Param("type") == "bt" : TaskType(r, bitTorrent);
    if (!typeOk || !IntParam(r, "task_id", id))
        return Failure(kV2, kTaskErrBadParameter);
    // For file requests bitTorrent keeps its initial true, so they only ever find BitTorrent
    // tasks.
    LegacyTaskLists::Task* task = FindTask(lists, id, bitTorrent);
    if (!task)
        return Failure(kV2, kTaskErrNoSuchTask);

    if (todo == "get_file_list")
        return Success(kV2, FileListXml(*task));
    if (todo == "get_info_data")
        return Success(kV2, InfoDataXml(*task));
    if (todo == "set_download") {
        // checked_index wins when both are given. A missing index, or one that no file has, fails
        // without changing any file.
        const bool checked = r.HasParam("checked_index");
        int64_t index = 0;
        if (!IntParam(r, checked ? "checked_index" : "unchecked_index", index))
            return Failure(kV2, kTaskErrBadParameter);
        for (auto& file : task->files)
            if (file.index == index) {
                file.checked = checked;
                return Success(kV2);
            }
        return Failure(kV2, kTaskErrBadParameter);
    }
    if (todo == "delete") {
        int64_t deleteFile = 0;
        if (!IntParam(r, "delete_file", deleteFile))
            return Failure(kV2, kTaskErrBadParameter);
        options.lastDeleteFile = static_cast<int>(deleteFile);
        // task points into lists.tasks, so its offset from data() is its index.
        lists.tasks.erase(lists.tasks.begin() + (task - lists.tasks.data()));
        return Success(kV2);
    }
    ApplyVerb(lists, *task, todo);
    return Success(kV2);
}

} // namespace

LegacyTaskLists::Row MakeRunRow(const std::string& name, const std::string& version)
{
    // Fixed size "1.00 MB", progress "0" and DHT on, fitted to the version's run line.
    return RunRow(name, "1.00 MB", "0", kDhtOn, version);
}

LegacyTaskLists::Task MakeV2Task(int64_t id, const std::string& name, bool bitTorrent)
{
    // A new task is downloading and active but not completed, so it appears in the all,
    // downloading and active lists of its kind.
    LegacyTaskLists::Task task;
    task.bitTorrent = bitTorrent;
    task.downloading = true;
    task.active = true;
    const std::string idText = std::to_string(id);
    const std::string start = "2024/01/01 00:00";
    if (!bitTorrent) {
        // HTTP/FTP tasks get no files or details; this element order is the reply order.
        task.elements = {{"ID", idText},
                         {"Name", name},
                         {"Status", LegacyTaskLists::kHttpDownloading},
                         {"Size", "1048576"},
                         {"Progress", "0"},
                         {"Downloaded", "0"},
                         {"DL_Rate", "0"},
                         {"Start_Time", start},
                         {"Finish_Time", ""},
                         {"Time_Left", "---"},
                         {"Is_Paused", "0"},
                         {"Type", "0"},
                         {"Move_Folder", ""}};
        return task;
    }
    const std::string tracker = "http://tracker.example/announce";
    // Size and Total_Wanted are placeholders that a torrent upload overwrites with the torrent's
    // size in KB. An upload also replaces the two files below, while the details stay as made
    // here.
    task.elements = {{"ID", idText},
                     {"Name", name},
                     {"Current_Tracker", tracker},
                     {"Status", LegacyTaskLists::kBtDownloading},
                     {"Size", "1048576"},
                     {"Total_Wanted_Done", "0"},
                     {"Total_Wanted", "1048576"},
                     {"Progress", "0"},
                     {"All_Time_Download", "0"},
                     {"All_Time_Upload", "0"},
                     {"DL_Rate", "0"},
                     {"UL_Rate", "0"},
                     {"Seed", "0"},
                     {"Peer", "0"},
                     {"Announce_Interval", "1800"},
                     {"Start_Time", start},
                     {"Finish_Time", ""},
                     {"Rating", "0"},
                     {"Time_Left", "---"},
                     {"Is_Paused", "0"},
                     {"Label", "0"}};
    task.files = {{true, 0, name + "/part1.bin"}, {true, 1, name + "/part2.bin"}};
    task.details = {{"Creation_Date", "2024/01/01"},
                    {"Name", name},
                    {"Comment", "made by the test NAS"},
                    {"Creator", "fakenas"},
                    {"Piece_Length", "262144"},
                    {"Num_Pieces", "4"},
                    {"Infohash", "0123456789abcdef0123456789abcdef01234567"},
                    {"Trackers", tracker},
                    {"Error", ""},
                    {"Next_Announce", "00:30:00"},
                    {"Active_Time", "0"},
                    {"Seeding_Time", "0"},
                    {"movefilefolder", ""},
                    {"dl_folder", "Download"}};
    return task;
}

FakeReply ServeFeedDownload(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& feeds = nas.State<LegacyRssAndFolders>();
    // A forced download error fails before the parameters are checked; no session id is checked
    // here.
    if (feeds.downloadErrcode != 0)
        return Failure(kV2, feeds.downloadErrcode);
    const std::string url = request.Param("e_url");
    int64_t feedId = 0;
    // rss_id must be an integer, though the item is found by its enclosure link alone.
    if (url.empty() || !IntParam(request, "rss_id", feedId))
        return Failure(kV2, kTaskErrBadParameter);
    // The enclosure is the item's torrent, which the feed names as the item.
    std::string name = NameFromLink(url);
    // Every item with that enclosure is marked downloaded. The last one with a non-empty title
    // names the task; otherwise the name comes from the link.
    for (auto& item : feeds.feeds)
        if (item.enclosureUrl == url) {
            item.downloaded = "1";
            if (!item.title.empty())
                name = item.title;
        }
    LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
    lists.tasks.push_back(MakeV2Task(NextTaskId(lists), name, true));
    lists.tasks.back().url = url;
    return Success(kV2);
}

void InstallLegacyTaskOptions(FakeNas& nas)
{
    // Installs the list, account and feed programs as well, so one call serves all of them.
    InstallLegacyTaskLists(nas);
    InstallLegacySiteAccounts(nas);
    InstallLegacyRssAndFolders(nas);
    FakeNas* owner = &nas;
    nas.Route("/cgi-bin/Pelnor/DL_Task_Option.cgi",
              [owner](const RecordedRequest& request) { return ServeV1(*owner, request); });
    nas.Route("/cgi-bin/Pelnor/GM_Task_Option.cgi",
              [owner](const RecordedRequest& request) { return ServeV2(*owner, request); });
}

void InstallLegacyNas(FakeNas& nas, const std::string& version)
{
    InstallLegacyTaskOptions(nas);
    // The lock is taken after routing and held while the version and token are written.
    auto lock = nas.LockState();
    LegacyService& service = nas.State<LegacyService>();
    service.version = version;
    // From here on, the list program and the 0.0-1.0 task options require the Basic token of the
    // service's user and password.
    nas.State<LegacyTaskLists>().basicToken = LegacyBasicToken(service);
}

} // namespace trevlo::fakenas
