/*
 * Simulates the JSON programs of a generation 3.0 download service for tests, on two routes. One
 * route serves login, settings, accounts, tasks and feeds; the other serves torrent search. Both
 * read and change one shared Protocol30Service state. A request passes the 401 counter, then the
 * session check and the forced error code, and is then dispatched on operation and subfun to a
 * handler. The handler checks its parameters, changes the state and builds its reply with the
 * small JSON writer of Quote, Obj, Array, Success and Failure. New accounts, tasks, feeds and jobs
 * all take their ids from the single counter nextId, and a client must log in first to get the sid
 * that every later request carries.
 */
#include "tests/fakenas/Protocol30Service.h"

#include "tests/fakenas/TorrentReader.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

namespace trevlo::fakenas {

namespace {

// ----- writing JSON

std::string Quote(const std::string& text)
{
    static const char* kHex = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One JSON object, members in the order they are added.
class Obj {
public:
    Obj& Str(const std::string& key, const std::string& value) { return Raw(key, Quote(value)); }
    Obj& Int(const std::string& key, int64_t value) { return Raw(key, std::to_string(value)); }
    // Appends one member, with a comma only when an earlier member exists. The json text is
    // inserted verbatim, so it must already be valid JSON (a quoted string, number, array or
    // object). Duplicate keys are not checked.
    Obj& Raw(const std::string& key, const std::string& json)
    {
        m_text += (m_text.empty() ? "" : ",") + Quote(key) + ":" + json;
        return *this;
    }
    std::string Json() const { return "{" + m_text + "}"; }

private:
    std::string m_text;
};

// Joins already serialized elements with commas and adds no quoting, e.g. the texts 1 and 2 give
// [1,2].
std::string Array(const std::vector<std::string>& elements)
{
    std::string out = "[";
    for (size_t i = 0; i < elements.size(); ++i)
        out += (i ? "," : "") + elements[i];
    return out + "]";
}

// Puts "result":"success" first and splices the members after it by dropping their opening brace.
// Members {"a":1} give {"result":"success","a":1}; no members give the result alone.
FakeReply Success(const Obj& members = Obj())
{
    const std::string rest = members.Json();
    return FakeReply::Json(rest == "{}" ? std::string("{\"result\":\"success\"}")
                                        : "{\"result\":\"success\"," + rest.substr(1));
}

// The body carries the word ("fail" for the request program, "failure" for search), the numeric
// code and the text "error " plus that code, e.g. 903 gives errMsg "error 903".
FakeReply Failure(int errCode, const char* word = "fail")
{
    return FakeReply::Json(Obj()
                               .Str("result", word)
                               .Int("errCode", errCode)
                               .Str("errMsg", "error " + std::to_string(errCode))
                               .Json());
}

// ----- reading requests

std::vector<std::string> AllParams(const RecordedRequest& r, const std::string& name)
{
    // Collects every value of a repeated parameter in request order, for lists such as
    // checkedIndex or rss_id; the result is empty when the parameter is absent.
    std::vector<std::string> out;
    for (const auto& p : r.params)
        if (p.first == name)
            out.push_back(p.second);
    return out;
}

// A parameter that must be a decimal integer; false when it is missing or anything else.
bool IntParam(const RecordedRequest& r, const std::string& name, int64_t& value)
{
    if (!r.HasParam(name))
        return false;
    const std::string text = r.Param(name);
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared first so that only this call's overflow counts. The whole text must be
    // consumed, so "12abc" or "1.5" fails while "-3" passes. value is written even when false is
    // returned, so callers use it only on true.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// ----- settings

const char* const kGlobalText[] = {"schedule0", "schedule1", "schedule2", "schedule3",
                                   "schedule4", "schedule5", "schedule6", "dlFolder"};
// Keys whose values getConf writes as JSON numbers and setConf accepts only as decimal integers;
// kGlobalText and btRatio are the keys kept as text.
const char* const kIntegerKeys[] = {"scheduleEnable",
                                    "notifyEmail",
                                    "notifyIM",
                                    "notifyDesktop",
                                    "dht",
                                    "dhtPort",
                                    "portFrom",
                                    "portTo",
                                    "encrypt",
                                    "btMaxNum",
                                    "btMaxDownRate",
                                    "btMaxUpRate",
                                    "btMaxConn",
                                    "btTorrentMaxConn",
                                    "btTorrentMaxUp",
                                    "btUpnpPortForward",
                                    "btRatioTime",
                                    "btMaxRunningLimit",
                                    "httpEnable",
                                    "httpMaxNum",
                                    "httpMaxDownRate",
                                    "httpMaxRunningLimit",
                                    "httpRetry",
                                    "ftpEnable",
                                    "ftpMaxNum",
                                    "ftpMaxDownRate",
                                    "ftpMaxRunningLimit",
                                    "ftpRetry",
                                    "rssEnable",
                                    "rssCheckUpdateTime",
                                    "addonEnable",
                                    "btSearchEnable"};

bool IsIntegerKey(const std::string& key)
{
    return std::find(std::begin(kIntegerKeys), std::end(kIntegerKeys), key) !=
           std::end(kIntegerKeys);
}

bool IsTextKey(const std::string& key)
{
    // btRatio stays a text key, so a fractional value such as the default 1.5 is kept as written.
    return key == "btRatio" ||
           std::find(std::begin(kGlobalText), std::end(kGlobalText), key) != std::end(kGlobalText);
}

// Builds one settings group as a JSON object in the order of keys. Integer keys are parsed back to
// numbers, e.g. dhtPort "6881" gives "dhtPort":6881, while text keys stay quoted.
std::string Group(const Protocol30Service& s, std::initializer_list<const char*> keys)
{
    Obj group;
    for (const char* key : keys) {
        auto it = s.settings.find(key);
        // A setting the NAS does not hold is not in its reply.
        if (it == s.settings.end())
            continue;
        const std::string value = it->second;
        if (IsIntegerKey(key))
            group.Int(key, std::strtoll(value.c_str(), nullptr, 10));
        else
            group.Str(key, value);
    }
    return group.Json();
}

FakeReply GetConf(const Protocol30Service& s)
{
    // The reply nests six group objects beside result; a group whose keys are all unset appears as
    // {}.
    Obj reply;
    reply.Raw("global", Group(s, {"scheduleEnable", "schedule0", "schedule1", "schedule2",
                                  "schedule3", "schedule4", "schedule5", "schedule6", "notifyEmail",
                                  "notifyIM", "notifyDesktop", "dlFolder"}));
    reply.Raw("bt", Group(s, {"dht", "dhtPort", "portFrom", "portTo", "encrypt", "btMaxNum",
                              "btMaxDownRate", "btMaxUpRate", "btRatio", "btMaxConn",
                              "btTorrentMaxConn", "btTorrentMaxUp", "btUpnpPortForward",
                              "btMaxRunningLimit", "btRatioTime"}));
    // With the defaults only httpMaxNum is set in this group, so it is {"httpMaxNum":2}.
    reply.Raw("http", Group(s, {"httpMaxNum", "httpMaxDownRate", "httpMaxRunningLimit",
                                "httpEnable", "httpRetry"}));
    reply.Raw("ftp", Group(s, {"ftpMaxNum", "ftpMaxDownRate", "ftpMaxRunningLimit", "ftpEnable",
                               "ftpRetry"}));
    reply.Raw("RSS", Group(s, {"rssEnable", "rssCheckUpdateTime"}));
    reply.Raw("addon", Group(s, {"addonEnable", "btSearchEnable"}));
    return Success(reply);
}

FakeReply SetConf(Protocol30Service& s, const RecordedRequest& r)
{
    // Changes go into a copy that replaces the settings only at the end. One malformed integer
    // therefore fails the request with code 2 and leaves every setting as it was.
    std::map<std::string, std::string> next = s.settings;
    // Parameters that are neither integer nor text keys, such as operation or sid, are ignored.
    for (const auto& [key, value] : r.params) {
        if (IsIntegerKey(key)) {
            int64_t number = 0;
            if (!IntParam(r, key, number))
                return Failure(2);
            // Integers are stored in normalized decimal form, so "007" is kept as "7".
            next[key] = std::to_string(number);
        } else if (IsTextKey(key)) {
            next[key] = value;
        }
    }
    s.settings = std::move(next);
    return Success();
}

// ----- accounts

std::string AccountJson(const V30Account& a)
{
    // The id and the enable flag are both written as strings, enable as "1" or "0".
    return Obj()
        .Str("id", std::to_string(a.id))
        .Str("host", a.host)
        .Str("user", a.user)
        .Str("pass", a.pass)
        .Str("enable", a.enable ? "1" : "0")
        .Json();
}

// Handles the account operations of the conf subfunction: list, add, update and delete. The codes
// are 2 for bad parameters, 4 for an unknown id and 1 for any other operation.
FakeReply Accounts(Protocol30Service& s, const RecordedRequest& r, const std::string& op)
{
    if (op == "getAccAll") {
        std::vector<std::string> list;
        for (const auto& a : s.accounts)
            list.push_back(AccountJson(a));
        return Success(Obj().Raw("accountList", Array(list)));
    }
    int64_t id = 0, enable = 0;
    // The lambda reads id by reference, so it searches with the value IntParam has just parsed.
    auto found = [&]() {
        return std::find_if(s.accounts.begin(), s.accounts.end(),
                            [&](const V30Account& a) { return a.id == id; });
    };
    if (op == "addAcc" || op == "updateAcc") {
        // enable is required for both operations; updateAcc also needs an integer id.
        if (!IntParam(r, "enable", enable) || (op == "updateAcc" && !IntParam(r, "id", id)))
            return Failure(2);
        V30Account account;
        if (op == "updateAcc") {
            auto it = found();
            if (it == s.accounts.end())
                return Failure(4);
            // An update copies the old entry, removes it and re-appends it, so the account keeps
            // its id but moves to the end of the list.
            account = *it;
            s.accounts.erase(it);
        } else {
            // New ids come from nextId, the counter shared with tasks, feeds and jobs.
            account.id = s.nextId++;
        }
        account.host = r.Param("host");
        account.user = r.Param("user");
        account.pass = r.Param("pass");
        account.enable = enable != 0;
        s.accounts.push_back(account);
        return Success();
    }
    if (op == "delAcc") {
        // A missing or non-integer id counts as an unknown account and gives code 4, not 2.
        auto it = IntParam(r, "id", id) ? found() : s.accounts.end();
        if (it == s.accounts.end())
            return Failure(4);
        s.accounts.erase(it);
        return Success();
    }
    return Failure(1);
}

// ----- tasks

// The task state numbers a 3.0 NAS reports (those of its torrent engine: 1 queued for checking
// ... 4 downloading, 5 finished, 6 seeding, ... 9 failed). A paused task keeps the state it
// had and says so with its paused flag.
int StatusCode(const std::string& status)
{
    if (status == "completed")
        return 5;
    if (status == "seeding")
        return 6;
    return 4; // downloading, or paused while downloading
}

// completed includes seeding, active is downloading or seeding, and inactive is paused or
// completed. Any other list name matches no task.
bool InList(const V30Task& t, const std::string& list)
{
    if (list == "all")
        return true;
    if (list == "downloading")
        return t.status == "downloading";
    if (list == "completed")
        return t.status == "completed" || t.status == "seeding";
    if (list == "active")
        return t.status == "downloading" || t.status == "seeding";
    if (list == "inactive")
        return t.status == "paused" || t.status == "completed";
    if (list == "paused")
        return t.status == "paused";
    return false;
}

std::string TaskJson(const V30Task& t, int position)
{
    // id, status and isPaused are JSON numbers and the rest are strings. position is the 1-based
    // place in the whole task list, and only a completed task has a finishTime.
    return Obj()
        .Int("id", t.id)
        .Int("status", StatusCode(t.status))
        .Str("ulRate", "0")
        .Str("dlRate", std::to_string(t.dlRate))
        .Str("rating", "-1")
        .Str("size", std::to_string(t.size))
        .Str("progress", std::to_string(t.progress))
        .Int("isPaused", t.status == "paused" ? 1 : 0)
        .Str("queuePosition", std::to_string(position))
        .Str("name", t.name)
        .Str("finishTime", t.status == "completed" ? "2024-01-02 03:04:05" : "")
        .Str("user", t.user)
        .Str("type", t.type)
        .Json();
}

FakeReply TaskList(Protocol30Service& s, const RecordedRequest& r)
{
    // status must name one of the six lists, else code 2.
    const std::string status = r.Param("status");
    static const std::string kStatuses[] = {"all",    "downloading", "completed",
                                            "active", "inactive",    "paused"};
    if (std::find(std::begin(kStatuses), std::end(kStatuses), status) == std::end(kStatuses))
        return Failure(2);
    // from and to are optional, inclusive and 0-based over the whole task list, not over the
    // filtered tasks; when absent they cover everything.
    int64_t from = 0, to = INT64_MAX;
    if (r.HasParam("from") && !IntParam(r, "from", from))
        return Failure(2);
    if (r.HasParam("to") && !IntParam(r, "to", to))
        return Failure(2);
    std::vector<std::string> list;
    int position = 0;
    // Example with the default tasks 12, 13 and 14: status all with from 1 and to 1 returns only
    // task 13, with queuePosition 2 and total 1.
    for (const auto& t : s.tasks) {
        ++position;
        if (InList(t, status) && position - 1 >= from && position - 1 <= to)
            list.push_back(TaskJson(t, position));
    }
    // total counts only the entries returned, after the range is applied.
    return Success(Obj()
                       .Int("total", static_cast<int64_t>(list.size()))
                       .Str("pauseAllTime", std::to_string(s.pauseAllTime))
                       .Raw("taskList", Array(list)));
}

FakeReply TaskInfo(Protocol30Service& s, const RecordedRequest& r)
{
    int64_t id = 0;
    // The id is narrowed to int before the lookup. A missing, malformed or unknown id gives code
    // 4, and so does the id named by refuseDetailOf (0 means none).
    V30Task* t = IntParam(r, "id", id) ? s.FindTask(static_cast<int>(id)) : nullptr;
    if (!t || (s.refuseDetailOf != 0 && t->id == s.refuseDetailOf))
        return Failure(4);
    // A task whose type is not bt gets only httpData, and download reports half the size, e.g. 50
    // for size 100.
    if (t->type != "bt") {
        return Success(Obj().Raw(
            "taskInfo", Obj()
                            .Raw("httpData", Obj()
                                                 .Str("download", std::to_string(t->size / 2))
                                                 .Str("progress", std::to_string(t->progress))
                                                 .Int("isPaused", t->status == "paused")
                                                 .Str("dlRate", std::to_string(t->dlRate))
                                                 .Str("name", t->name)
                                                 .Str("moveFolder", t->moveFolder)
                                                 .Str("startTime", "2024-01-01 00:00:00")
                                                 .Str("finishTime", "")
                                                 .Str("timeLeft", "00:10:00")
                                                 .Json())
                            .Json()));
    }
    // A bt task gets infoData, btData and fileList; each file shows its index, its checked flag as
    // 0 or 1, and its path.
    std::vector<std::string> files;
    for (const auto& f : t->files)
        files.push_back(Obj()
                            .Int("index", f.index)
                            .Int("checked", f.checked ? 1 : 0)
                            .Str("path", f.path)
                            .Json());
    Obj info;
    info.Str("creationDate", "2024-01-01").Str("name", t->name).Str("comment", t->comment);
    info.Str("creator", "fakenas").Str("pieceLength", "262144").Str("numPieces", "4");
    info.Str("infohash", "0123456789abcdef0123456789abcdef01234567").Str("error", "");
    info.Str("nextAnnounce", "00:30:00").Str("seedingTime", "0");
    Obj bt;
    bt.Str("activeTime", "100").Str("movefilefolder", t->moveFolder);
    // operator[] on the settings map inserts an empty dlFolder when none is set, so a later
    // getConf lists dlFolder as empty.
    bt.Str("dlFolder", s.settings["dlFolder"]);
    bt.Str("dlRate", std::to_string(t->dlRate)).Str("ulRate", "0");
    bt.Str("size", std::to_string(t->size)).Str("totalWantedDone", std::to_string(t->size / 2));
    bt.Str("allTimeUpload", "0").Str("seed", "3").Str("peer", "7");
    bt.Str("startTime", "2024-01-01 00:00:00").Str("finishTime", "").Str("timeLeft", "00:10:00");
    FakeReply reply = Success(Obj().Raw("taskInfo", Obj()
                                                        .Raw("infoData", info.Json())
                                                        .Raw("btData", bt.Json())
                                                        .Raw("fileList", Array(files))
                                                        .Json()));
    // The task named by slowDetailOf gets its reply delayed by slowDetailMs; 0 names no task.
    if (s.slowDetailOf != 0 && t->id == s.slowDetailOf)
        reply.delayMs = s.slowDetailMs;
    return reply;
}

// Appends a task named by NameFromLink, with a size of 1000, and returns a reference to the stored
// element so that callers adjust it right away.
V30Task& AddTask(Protocol30Service& s, const std::string& url, const std::string& type)
{
    V30Task t;
    t.id = s.nextId++;
    t.url = url;
    t.name = NameFromLink(url);
    t.type = type;
    t.size = 1000;
    s.tasks.push_back(t);
    return s.tasks.back();
}

// Every operation but addTaskFile first needs a type of all, bt or http, even when it does not use
// the type.
FakeReply Tasks(Protocol30Service& s, const RecordedRequest& r, const std::string& op)
{
    const std::string type = r.Param("type");
    if (op == "addTaskFile") {
        // The torrent comes as the multipart part F_NAME, and the type must be bt.
        const std::optional<FormPart> upload = r.FindFormPart("F_NAME");
        if (type != "bt" || !upload)
            return Failure(2);
        const std::string& name = upload->filename;
        // The upload is recorded before it is parsed, so even a refused torrent appears in
        // uploadedNames and uploadedContents.
        s.uploadedNames.push_back(name);
        s.uploadedContents.push_back(upload->content);
        // A torrent it cannot read becomes no task.
        const std::optional<TorrentContents> torrent = ReadTorrent(upload->content);
        if (!torrent)
            return Failure(2);
        // The task's link is the upload's file name; its name and size then come from the torrent.
        // torrentFile keeps the file name so that setTaskFileList can find the task by it.
        V30Task& t = AddTask(s, name, "bt");
        t.moveFolder = r.Param("mvFolder");
        t.torrentFile = name;
        t.name = torrent->name;
        t.size = SizeInKB(*torrent);
        // Files are numbered from 0 in torrent order and all start checked.
        for (const TorrentFile& f : torrent->files)
            t.files.push_back({static_cast<int>(t.files.size()), true, f.path});
        // A non-empty uploadFiles replaces the torrent's own file list, numbered again from 0.
        if (!s.uploadFiles.empty()) {
            t.files.clear();
            for (const std::string& path : s.uploadFiles)
                t.files.push_back({static_cast<int>(t.files.size()), true, path});
        }
        std::vector<std::string> files;
        for (const auto& f : t.files)
            files.push_back(
                Obj().Int("index", f.index).Int("checked", 1).Str("path", f.path).Json());
        // The reply names the uploaded file rather than the torrent's name and lists every file as
        // checked.
        return Success(Obj().Str("fileName", name).Raw("fileList", Array(files)));
    }
    if (type != "all" && type != "bt" && type != "http")
        return Failure(2);
    if (op == "getTaskListEx")
        return TaskList(s, r);
    if (op == "getTaskInfo")
        return TaskInfo(s, r);
    // resumeAll turns every paused task into downloading and clears pauseAllTime. stopAll pauses
    // only downloading tasks, leaving seeding and completed ones, and records time (0 when
    // absent); e.g. time=30 makes later task lists report pauseAllTime 30.
    if (op == "resumeAll" || op == "stopAll") {
        int64_t minutes = 0;
        if (op == "stopAll" && r.HasParam("time") && !IntParam(r, "time", minutes))
            return Failure(2);
        for (auto& t : s.tasks)
            if (op == "resumeAll" ? t.status == "paused" : t.status == "downloading")
                t.status = op == "resumeAll" ? "downloading" : "paused";
        s.pauseAllTime = op == "resumeAll" ? 0 : static_cast<int>(minutes);
        return Success();
    }
    if (op == "addTaskUrl") {
        const std::string url = r.Param("url");
        // accID and mvFolder must be present but may be empty; the url must not be empty.
        if (url.empty() || !r.HasParam("accID") || !r.HasParam("mvFolder"))
            return Failure(2);
        // rfind from position 0 is a prefix test: a link starting with magnet: becomes a bt task,
        // anything else an http task.
        AddTask(s, url, url.rfind("magnet:", 0) == 0 ? "bt" : "http").moveFolder =
            r.Param("mvFolder");
        return Success();
    }
    if (op == "delAll") {
        const std::string status = r.Param("status");
        // The mere presence of delFile counts as 1 here, whatever its value, unlike delTask, which
        // needs exactly "1".
        s.lastDeleteFiles = r.HasParam("delFile") ? 1 : 0;
        // Tasks are removed by list membership; an unknown status matches nothing and still
        // succeeds.
        std::erase_if(s.tasks, [&](const V30Task& t) { return InList(t, status); });
        return Success();
    }
    int64_t id = 0;
    if (op == "setTaskFileList") {
        V30Task* t = nullptr;
        // The task is chosen by taskID, or by fileName when taskID is absent.
        if (r.HasParam("taskID")) {
            t = IntParam(r, "taskID", id) ? s.FindTask(static_cast<int>(id)) : nullptr;
        } else {
            // The upload's file name, else (a task the NAS was given otherwise) its own name.
            for (auto& candidate : s.tasks)
                if (candidate.torrentFile == r.Param("fileName"))
                    t = &candidate;
            // The torrentFile loop does not stop, so the last task with that upload name wins. The
            // name fallback keeps the first match because it acts only while t is still null.
            for (auto& candidate : s.tasks)
                if (!t && candidate.name == r.Param("fileName"))
                    t = &candidate;
        }
        if (!t)
            return Failure(4);
        // All checkedIndex values are applied before any uncheckedIndex, so an index given in both
        // ends up unchecked.
        for (const char* key : {"checkedIndex", "uncheckedIndex"})
            for (const auto& value : AllParams(r, key)) {
                int64_t index = -1;
                char* end = nullptr;
                index = std::strtoll(value.c_str(), &end, 10);
                // Each index must be a whole decimal inside the file list, e.g. 0 to 2 for the
                // default task 12. A bad index gives code 2, but indices already applied stay
                // changed.
                if (value.empty() || *end != '\0' || index < 0 ||
                    index >= static_cast<int64_t>(t->files.size()))
                    return Failure(2);
                // key[0] is 'c' only for checkedIndex, which marks the file checked.
                t->files[static_cast<size_t>(index)].checked = key[0] == 'c';
            }
        return Success();
    }
    // Every remaining operation needs an existing taskID, else code 4.
    V30Task* t = IntParam(r, "taskID", id) ? s.FindTask(static_cast<int>(id)) : nullptr;
    if (!t)
        return Failure(4);
    if (op == "delTask") {
        // Only the exact value "1" records a file deletion in lastDeleteFiles.
        s.lastDeleteFiles = r.Param("delFile") == "1" ? 1 : 0;
        std::erase_if(s.tasks, [&](const V30Task& x) { return x.id == id; });
        return Success();
    }
    if (op == "stopTask" || op == "resumeTask" || op == "restartTask") {
        // stopTask pauses the task. resumeTask and restartTask both set it downloading, even a
        // completed one, and restart also resets progress to 0.
        t->status = op == "stopTask" ? "paused" : "downloading";
        if (op == "restartTask")
            t->progress = 0;
        return Success();
    }
    if (op == "changePriority") {
        int64_t move = 0;
        const std::string priority = r.Param("priority");
        // "top" (the clients' "Set As First Priority") puts the task first, whatever the move.
        if (!IntParam(r, "move", move) ||
            (priority != "up" && priority != "down" && priority != "top"))
            return Failure(2);
        auto it = std::find_if(s.tasks.begin(), s.tasks.end(),
                               [&](const V30Task& x) { return x.id == id; });
        // it is found here because t was found by the same id. from is its index in the whole
        // list, across task types.
        const int64_t from = it - s.tasks.begin();
        const int64_t last = static_cast<int64_t>(s.tasks.size()) - 1;
        // up subtracts move and down adds it, clamped to the list. With three tasks, the task at
        // index 2 moved up by 5 lands at 0, and moved down by 5 stays at 2.
        const int64_t to =
            priority == "top"
                ? 0
                : std::clamp<int64_t>(priority == "up" ? from - move : from + move, 0, last);
        // The task is copied before the erase. After the erase the list holds last elements, so
        // inserting at to, which is at most last, is in range.
        V30Task moved = *it;
        s.tasks.erase(it);
        s.tasks.insert(s.tasks.begin() + to, moved);
        return Success();
    }
    // Any other operation gives code 1.
    return Failure(1);
}

// ----- RSS

FakeReply Rss(Protocol30Service& s, const RecordedRequest& r, const std::string& op)
{
    // Every feed operation requires type bt, else code 2.
    if (r.Param("type") != "bt")
        return Failure(2);
    if (op == "getUserDefTitleList") {
        std::vector<std::string> list;
        for (const auto& f : s.feeds)
            list.push_back(Obj().Str("userTitle", f.title).Json());
        // The member name rssFeedTileList is kept as written; each entry carries only the user
        // title.
        return Success(Obj().Raw("rssFeedTileList", Array(list)));
    }
    if (op == "getRssFeed") {
        // With ud_title, only feeds of exactly that title are listed.
        const bool one = r.HasParam("ud_title");
        std::vector<std::string> list;
        for (const auto& f : s.feeds) {
            if (one && f.title != r.Param("ud_title"))
                continue;
            // A feed is listed whether or not it has items yet: one without items is one
            // entry of its own, with its address, its keyword and its own id, so that a client
            // can name it to retitle, update or delete it.
            if (f.items.empty())
                list.push_back(Obj()
                                   .Str("userTitle", f.title)
                                   .Str("URL", f.url)
                                   .Str("keyword", f.keyword)
                                   .Str("id", std::to_string(f.id))
                                   .Json());
            // Each item is an entry of its own that repeats the feed's title, address and keyword;
            // its id is the item's id, not the feed's.
            for (const auto& item : f.items)
                list.push_back(Obj()
                                   .Str("userTitle", f.title)
                                   .Str("URL", f.url)
                                   .Str("keyword", f.keyword)
                                   .Str("id", std::to_string(item.id))
                                   .Str("downloaded", item.downloaded ? "1" : "0")
                                   .Str("title", item.title)
                                   .Str("enclosureURL", item.enclosureUrl)
                                   .Json());
        }
        return Success(Obj().Raw("rssFeedList", Array(list)));
    }
    // Feeds are matched by address, which decides duplicates, updates and deletion.
    auto byUrl = [&](const std::string& url) {
        return std::find_if(s.feeds.begin(), s.feeds.end(),
                            [&](const V30Feed& f) { return f.url == url; });
    };
    if (op == "addRssFeed") {
        // The url must be non-empty and not yet used, and keyword must be present but may be
        // empty; a second feed with the same address gives code 2.
        if (r.Param("url").empty() || !r.HasParam("keyword") ||
            byUrl(r.Param("url")) != s.feeds.end())
            return Failure(2);
        V30Feed feed;
        feed.id = s.nextId++;
        feed.url = r.Param("url");
        feed.title = r.Param("title");
        feed.keyword = r.Param("keyword");
        // Items published for that address are copied in when the feed is added, so items
        // published later do not reach this feed.
        if (auto items = s.published.find(feed.url); items != s.published.end())
            feed.items = items->second;
        s.feeds.push_back(feed);
        return Success();
    }
    if (op == "updateRssFeed" || op == "delRssFeed") {
        auto it = byUrl(r.Param("url"));
        if (it == s.feeds.end())
            return Failure(4);
        // delRssFeed removes the feed; updateRssFeed changes only its title.
        if (op == "delRssFeed")
            s.feeds.erase(it);
        else
            it->title = r.Param("title");
        return Success();
    }
    if (op == "updateRssFeedTitle") {
        const auto ids = AllParams(r, "rss_id");
        if (ids.empty() || !r.HasParam("title"))
            return Failure(2);
        // Clients name a feed by the ids of its items (the list shows no feed ids); the
        // feed's own id names it too.
        auto named = [&](const V30Feed& f) {
            // With the default feed 7 holding items 71 and 72, an rss_id of 71, 72 or 7 names it.
            // Several feeds can be named, and all of them get the title.
            for (const auto& idText : ids) {
                if (std::to_string(f.id) == idText)
                    return true;
                for (const auto& item : f.items)
                    if (std::to_string(item.id) == idText)
                        return true;
            }
            return false;
        };
        // Code 4 only when no id names any feed.
        if (std::none_of(s.feeds.begin(), s.feeds.end(), named))
            return Failure(4);
        for (auto& f : s.feeds)
            if (named(f))
                f.title = r.Param("title");
        return Success();
    }
    if (op == "downloadRssFeed") {
        int64_t feedId = 0;
        const std::string url = r.Param("e_url");
        // rss_id must be an integer but does not choose the item; the enclosure address e_url
        // does.
        if (url.empty() || !IntParam(r, "rss_id", feedId))
            return Failure(2);
        // The enclosure is the item's torrent, which the feed names as the item.
        std::string name;
        // Every item with that enclosure, in any feed, is marked downloaded, and the last such
        // item with a title names the task. E.g. the enclosure of item 71 gives a task named
        // Episode 1.
        for (auto& f : s.feeds)
            for (auto& item : f.items)
                if (item.enclosureUrl == url) {
                    item.downloaded = true;
                    if (!item.title.empty())
                        name = item.title;
                }
        // A task is added even when no item matches, and then it keeps the name taken from the
        // link.
        V30Task& t = AddTask(s, url, "bt");
        if (!name.empty())
            t.name = name;
        return Success();
    }
    if (op == "getRssJobList") {
        std::vector<std::string> list;
        // quality, interval and enableEpisode are sent as strings, and lastCheck is fixed.
        for (const auto& j : s.jobs)
            list.push_back(Obj()
                               .Str("id", std::to_string(j.id))
                               .Str("name", j.name)
                               .Str("filter", j.filter)
                               .Str("exclusionFilter", j.exclusion)
                               .Str("urlApplied", j.urlApplied)
                               .Str("lastCheck", "2024-01-01 00:00")
                               .Str("episode", j.episode)
                               .Str("quality", std::to_string(j.quality))
                               .Str("interval", std::to_string(j.intervalHours))
                               .Str("enableEpisode", std::to_string(j.enableEpisode))
                               .Json());
        return Success(Obj().Raw("rssJobList", Array(list)));
    }
    if (op == "addRssJob" || op == "updateRssJob") {
        V30RssJob job;
        int64_t quality = 0, enable = 0, id = 0;
        const std::string interval = r.Param("interval");
        // quality and enable_episode must be integers. interval must be at least two characters
        // ending in h. updateRssJob also needs an integer id.
        if (!IntParam(r, "quality", quality) || !IntParam(r, "enable_episode", enable) ||
            interval.size() < 2 || interval.back() != 'h' ||
            (op == "updateRssJob" && !IntParam(r, "id", id)))
            return Failure(2);
        // addRssJob always takes a new id from nextId and ignores any id sent.
        job.id = op == "addRssJob" ? s.nextId++ : static_cast<int>(id);
        job.name = r.Param("name");
        job.filter = r.Param("filter");
        job.exclusion = r.Param("exclusion");
        job.urlApplied = r.Param("url_applied");
        job.episode = r.Param("episode");
        job.quality = static_cast<int>(quality);
        // atoi reads the leading digits, so "6h" gives 6 and "xh" gives 0.
        job.intervalHours = std::atoi(interval.c_str());
        job.enableEpisode = static_cast<int>(enable);
        if (op == "addRssJob") {
            s.jobs.push_back(job);
            return Success();
        }
        // An update replaces every field of the job with that id; no such job gives code 4.
        for (auto& existing : s.jobs)
            if (existing.id == job.id) {
                existing = job;
                return Success();
            }
        return Failure(4);
    }
    if (op == "delRssJob") {
        int64_t id = 0;
        if (!IntParam(r, "id", id))
            return Failure(2);
        const size_t before = s.jobs.size();
        std::erase_if(s.jobs, [&](const V30RssJob& j) { return j.id == id; });
        // Succeeds only when some job was removed.
        return s.jobs.size() < before ? Success() : Failure(4);
    }
    return Failure(1);
}

// ----- the two programs

// The checks every request that needs a session passes first; an empty reply means go on.
bool SessionRefused(Protocol30Service& s, const RecordedRequest& r, const char* failWord,
                    FakeReply& reply)
{
    // An empty sessionId means no admin has logged in yet, so every request that needs a session
    // fails with 903 until one has. On refusal the reply is filled in and true is returned.
    if (s.sessionId.empty() || r.Param("sid") != s.sessionId) {
        reply = Failure(903, failWord);
        return true;
    }
    // forcedErrCode applies only after the session passes, so a wrong sid still reports 903.
    if (s.forcedErrCode) {
        reply = Failure(s.forcedErrCode, failWord);
        return true;
    }
    return false;
}

// Each call while unauthorizedReplies is positive uses up one. A value of 2 makes the next two
// requests get HTTP 401 before any other check, login included.
bool Unauthorized(Protocol30Service& s)
{
    if (s.unauthorizedReplies <= 0)
        return false;
    --s.unauthorizedReplies;
    return true;
}

FakeReply Login(Protocol30Service& s, const RecordedRequest& r)
{
    // A wrong user or password, or refuseLogin, still gives a success reply, with errorValue -1
    // and no session. pwd must equal the Base64 token of the password.
    if (s.refuseLogin || r.Param("user") != s.user || r.Param("pwd") != Protocol30PasswordToken(s))
        return Success(Obj().Int("errorValue", -1).Int("isAdmin", 0).Str("authSid", ""));
    // A valid user who is not an admin gets errorValue 0 but isAdmin 0 and no session.
    if (!s.isAdmin)
        return Success(Obj().Int("errorValue", 0).Int("isAdmin", 0).Str("authSid", ""));
    // Each admin login makes a new id from the login count, e.g. S30-1 then S30-2, and afterwards
    // only the newest id is accepted.
    s.sessionId = "S30-" + std::to_string(++s.logins);
    return Success(Obj().Int("errorValue", 0).Int("isAdmin", 1).Str("authSid", s.sessionId));
}

FakeReply Request(Protocol30Service& s, const RecordedRequest& r)
{
    // Checks run in order: the 401 counter, then getgmver and login, which need no session, then
    // the session and the forced code.
    if (Unauthorized(s))
        return FakeReply::Status(401);
    const std::string op = r.Param("operation");
    if (op == "getgmver")
        return Success(Obj().Str("version", "3.0"));
    if (op == "login")
        return Login(s, r);
    FakeReply refused;
    if (SessionRefused(s, r, "fail", refused))
        return refused;
    const std::string subfun = r.Param("subfun");
    // The server name is answered even while the service is disabled; everything after this needs
    // serviceEnabled, else code 907.
    if (subfun.empty() && op == "getServerName")
        return Success(Obj().Str("serverName", s.name));
    if (!s.serviceEnabled)
        return Failure(907);
    if (subfun.empty() && op == "getFolderList") {
        std::vector<std::string> names;
        // Share names are quoted here because Array adds no quoting.
        for (const auto& share : s.shares)
            names.push_back(Quote(share));
        return Success(Obj().Raw("shareName", Array(names)));
    }
    if (subfun == "conf" && op == "getConf")
        return GetConf(s);
    if (subfun == "conf" && op == "setConf")
        return SetConf(s, r);
    // Any other conf operation goes to the account handler, which gives code 1 for names it does
    // not know.
    if (subfun == "conf")
        return Accounts(s, r, op);
    if (subfun == "task")
        return Tasks(s, r, op);
    if (subfun == "rss")
        return Rss(s, r, op);
    return Failure(1);
}

// Handles the search program; every failure here uses the word failure instead of fail.
FakeReply Search(Protocol30Service& s, const RecordedRequest& r)
{
    if (Unauthorized(s))
        return FakeReply::Status(401);
    FakeReply refused;
    if (SessionRefused(s, r, "failure", refused))
        return refused;
    if (!s.serviceEnabled)
        return Failure(907, "failure");
    const std::string op = r.Param("operation");
    // subfun must be search, else code 1.
    if (r.Param("subfun") != "search")
        return Failure(1, "failure");
    if (op == "engineList") {
        std::vector<std::string> list;
        for (const auto& e : s.engines)
            list.push_back(Obj()
                               .Str("name", e.name)
                               .Str("version", e.version)
                               .Int("checked", e.checked)
                               .Json());
        return Success(
            Obj().Int("total", static_cast<int64_t>(list.size())).Raw("engineList", Array(list)));
    }
    if (op == "setEngine") {
        // Unknown engine names are ignored. Unchecked names are applied after checked ones, so a
        // name given in both ends up unchecked.
        for (const char* key : {"checkedName", "uncheckedName"})
            for (const auto& name : AllParams(r, key))
                for (auto& e : s.engines)
                    if (e.name == name)
                        e.checked = key[0] == 'c';
        return Success();
    }
    if (op == "torrent") {
        int64_t limit = 0;
        // limit must be an integer and word must not be empty.
        if (!IntParam(r, "limit", limit) || r.Param("word").empty())
            return Failure(2, "failure");
        s.lastSearchWord = r.Param("word");
        s.lastSearchEngine = r.Param("engine");
        std::vector<std::string> results;
        // One result; the torrent behind either of its links is the one it names.
        const auto found = [&](const std::string& name, const std::string& torrent,
                               const std::string& page, int n) {
            // Both links of a result map to its name in foundTorrents, so a later download of
            // either link names the new task.
            s.foundTorrents[torrent] = name;
            s.foundTorrents[page] = name;
            results.push_back(Obj()
                                  .Str("name", name)
                                  .Str("category", "Video")
                                  .Str("src", s.lastSearchEngine)
                                  .Str("enclosure_url", torrent)
                                  .Str("link", page)
                                  .Str("time", "1700000000")
                                  .Str("size", std::to_string(1000 * n))
                                  .Int("seeds", 10 * n)
                                  .Str("peers", std::to_string(n))
                                  .Json());
        };
        // At most three results are generated, and no more than limit. The word cats with limit 2
        // gives cats 1 and cats 2, with sizes 1000 and 2000 and 10 and 20 seeds; a limit of 0 or
        // less gives none.
        for (int i = 1; i <= 3 && i <= limit; ++i)
            found(s.lastSearchWord + " " + std::to_string(i),
                  "http://torrents.example/" + std::to_string(i) + ".torrent",
                  "http://torrents.example/" + std::to_string(i), i);
        // Entries of alsoFound are appended whatever the limit, each using its one link as both
        // torrent and page.
        for (size_t n = 0; n < s.alsoFound.size(); ++n)
            found(s.alsoFound[n].first, s.alsoFound[n].second, s.alsoFound[n].second,
                  static_cast<int>(n + 1));
        // A search reply carries no "result" member.
        FakeReply reply = FakeReply::Json(Obj()
                                              .Int("count", static_cast<int64_t>(results.size()))
                                              .Str("engine", s.lastSearchEngine)
                                              .Str("keyword", s.lastSearchWord)
                                              .Raw("retArray", Array(results))
                                              .Json());
        // The reply is delayed by searchDelayMs.
        reply.delayMs = s.searchDelayMs;
        return reply;
    }
    if (op == "download") {
        const std::string url = r.Param("url");
        if (url.empty() || r.Param("type") != "bt")
            return Failure(2, "failure");
        V30Task& t = AddTask(s, url, "bt");
        // A url seen in a search result names the task; otherwise the name from NameFromLink
        // stays.
        if (const auto found = s.foundTorrents.find(url); found != s.foundTorrents.end())
            t.name = found->second;
        return Success();
    }
    return Failure(1, "failure");
}

} // namespace

Protocol30Service::Protocol30Service()
{
    // Keys absent here, such as notifyEmail or httpRetry, are left out of getConf replies until
    // setConf adds them.
    settings = {{"scheduleEnable", "0"}, {"dlFolder", "Download"},
                {"btRatio", "1.5"},      {"dht", "1"},
                {"dhtPort", "6881"},     {"portFrom", "6881"},
                {"portTo", "6889"},      {"btMaxNum", "3"},
                {"httpMaxNum", "2"},     {"ftpMaxNum", "2"},
                {"rssEnable", "1"},      {"rssCheckUpdateTime", "24"},
                {"btSearchEnable", "1"}};
    // Each day's schedule is 24 characters, all '1'.
    for (int day = 0; day < 7; ++day)
        settings["schedule" + std::to_string(day)] = std::string(24, '1');
    // Three default tasks: 12 is half done with three files, the third unchecked; 13 is paused at
    // 10 percent; 14 is an http task, completed.
    V30Task bt;
    bt.id = 12;
    bt.name = "Ubuntu ISO";
    bt.size = 4000;
    bt.progress = 50;
    bt.dlRate = 300;
    bt.files = {
        {0, true, "ubuntu/ubuntu.iso"}, {1, true, "ubuntu/README"}, {2, false, "ubuntu/extra.txt"}};
    V30Task paused;
    paused.id = 13;
    paused.name = "Paused Movie";
    paused.status = "paused";
    paused.size = 8000;
    paused.progress = 10;
    V30Task done;
    done.id = 14;
    done.name = "manual.pdf";
    done.type = "http";
    done.status = "completed";
    done.size = 100;
    done.progress = 100;
    tasks = {bt, paused, done};
    // One account with id 3, one feed 7 with items 71 and 72 (only 72 already downloaded), one job
    // 5, and two search engines with only the first checked.
    accounts = {{3, "files.example", "fileuser", "filepass", true}};
    feeds = {{7,
              "News",
              "http://feeds.example/news.rss",
              "",
              {{71, "Episode 1", "http://feeds.example/e1.torrent", false},
               {72, "Episode 2", "http://feeds.example/e2.torrent", true}}}};
    jobs = {{5, "Shows", "show", "cam", "http://feeds.example/news.rss", "S01E01", 1, 6, 0}};
    engines = {{"mininova", "1.0", true}, {"piratebay", "2.1", false}};
}

V30Task* Protocol30Service::FindTask(int id)
{
    // A linear search by id; the pointer points into tasks, and null means no such task.
    for (auto& t : tasks)
        if (t.id == id)
            return &t;
    return nullptr;
}

std::string Protocol30PasswordToken(const Protocol30Service& service)
{
    // Login compares the pwd parameter with this Base64 form of the password.
    return Base64(service.password);
}

void InstallProtocol30Service(FakeNas& nas)
{
    // The handlers capture the NAS by pointer and fetch the state on each request. The NAS must
    // therefore outlive its routes, and state changes made by a test show in the next reply.
    FakeNas* n = &nas;
    nas.Route("/cgi-bin/Pelnor/gmReq.cgi",
              [n](const RecordedRequest& r) { return Request(n->State<Protocol30Service>(), r); });
    nas.Route("/cgi-bin/Pelnor/gmSearch.cgi",
              [n](const RecordedRequest& r) { return Search(n->State<Protocol30Service>(), r); });
}

} // namespace trevlo::fakenas
