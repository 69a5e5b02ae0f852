#pragma once
// The task lists of the test NAS for download services of generations 0.0 to 2.0:
//  - "Get_DL_List.cgi?status=run|pause|finish" (generations 0.0, 0.5, 1.0): one task per line,
//    every value in double quotes, separated by commas;
//  - "GM_Get_List.cgi?status=...&type=http_ftp|bt&ver=2.0&sid=..." (generation 2.0): an XML
//    document with the common reply head and one "Task" element per task under "Task_List".
//
// The tasks live in the NAS's state (LegacyTaskLists, taken with FakeNas::State under
// FakeNas::LockState). They are kept in the NAS's own terms: a generation 0.0-1.0 task is the
// row of texts its list line shows, a generation 2.0 task the elements of its "Task" element in
// order, with the lists it belongs to.
#include "tests/fakenas/FakeNas.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trevlo::fakenas {

struct LegacyTaskLists {
    // ----- generations 0.0 to 1.0
    // One line's texts. They go out as they are: the format has no escape for a quote.
    using Row = std::vector<std::string>;
    std::vector<Row> run;
    std::vector<Row> pause;
    std::vector<Row> finish;
    // What ends each line ("\r\n" for a NAS that writes CR LF).
    std::string lineEnd = "\n";
    // Leave the last line without its line end.
    bool dropLastLineEnd = false;
    // When not empty, the Basic token the requests must carry; others get 401.
    std::string basicToken;

    // ----- generation 2.0
    using Elements = std::vector<std::pair<std::string, std::string>>;
    // One file of a BitTorrent task, as "GM_Task_Option.cgi?todo=get_file_list" shows it.
    struct File {
        bool checked = true; // downloaded
        int32_t index = 0;   // the file's number in the torrent
        std::string path;
    };
    // The "Status" codes of each list: a BitTorrent task reports its torrent engine's, an
    // HTTP/FTP task those of its own list.
    static constexpr const char* kBtDownloading = "4";
    static constexpr const char* kBtFinished = "5";
    static constexpr const char* kHttpWaiting = "1";
    static constexpr const char* kHttpDownloading = "2";
    static constexpr const char* kHttpFinished = "3";
    static constexpr const char* kHttpStopped = "4";
    static const char* DownloadingCode(bool bitTorrent)
    {
        return bitTorrent ? kBtDownloading : kHttpDownloading;
    }

    struct Task {
        bool bitTorrent = true; // "bt", else "http_ftp"
        bool downloading = false;
        bool completed = false;
        bool active = false; // not active: in the "inactive" list
        // Element name and text, in reply order; texts are escaped when the reply is written.
        // The task operations find a task by its "ID" element.
        Elements elements;
        // BitTorrent tasks: the torrent's files, and the detail elements of
        // "todo=get_info_data" (under "Info_Data", in reply order).
        std::vector<File> files;
        Elements details;
        // The link the task was added from; empty for an uploaded torrent.
        std::string url{};

        // The text of the element of that name, or null.
        const std::string* Find(const std::string& name) const;
        // Replaces the element's text, or appends the element when the task has none.
        void Set(const std::string& name, const std::string& text);
        // The "ID" element as a number; -1 when there is none or it is not a decimal number.
        int64_t Id() const;
    };
    std::vector<Task> tasks;
    // When not empty, the session id the requests must carry; others get a failed head with
    // Errcode 903 (the session is no longer valid).
    std::string sessionId;
    // Errcode of a request whose status or type the NAS does not know.
    int badRequestErrcode = 1;
};

// Routes both CGI programs of the test NAS to the lists in its LegacyTaskLists state.
void InstallLegacyTaskLists(FakeNas& nas);

// The reply bodies as the handlers write them (for tests that want a body without a NAS).
std::string FormatQuotedLines(const std::vector<LegacyTaskLists::Row>& rows,
                              const std::string& lineEnd, bool dropLastLineEnd);
std::string FormatTaskListXml(const std::vector<const LegacyTaskLists::Task*>& tasks);
std::string FormatFailureXml(int errcode, const std::string& errmsg);
// Escapes & < > " ' for element text.
std::string XmlEscape(const std::string& text);

} // namespace trevlo::fakenas
