/*
 * Runs three fake NAS servers, one each for protocol generations 1.0, 2.0 and 3.0, each with the
 * demo login and a sample set of tasks, and registers them with the server program over IPC. Start
 * builds each FakeNas, installs its modules, fills its state, starts it on the httplib engine and
 * records its port. m_Entries and m_Nas keep the same order, and that order is the index
 * AddOneToServer and RemoveFromServer take. Those calls read m_Entries with at(), so they need a
 * successful Start first; otherwise they throw std::out_of_range.
 */
#include "tests/support/DemoNas.h"

#include "Common/IpcCommands.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"

namespace trevlo::test {

namespace {

using fakenas::FakeNas;
using fakenas::LegacyRssAndFolders;
using fakenas::LegacyService;
using fakenas::LegacyTaskLists;
using fakenas::Protocol30Service;
using fakenas::V30Task;

// How long the server may take to reach a NAS it is told about.
constexpr uint32_t kServerReplyMs = 90000;

// The NAS's own service of the generations before 3.0, with the demo login (state lock held).
LegacyService& SetUpLegacyService(FakeNas& nas, const char* version, const char* name)
{
    // The caller must already hold the state lock. The returned reference lets each fill derive
    // its tokens or session id from this login.
    auto& service = nas.State<LegacyService>();
    service.version = version;
    service.name = name;
    service.user = DemoNasSet::kUser;
    service.password = DemoNasSet::kPassword;
    return service;
}

void FillV1(FakeNas& nas)
{
    // The lock covers every State write of the fill, including those in SetUpLegacyService.
    auto lock = nas.LockState();
    LegacyService& service = SetUpLegacyService(nas, "1.0", "NAS-1.0");
    auto& lists = nas.State<LegacyTaskLists>();
    // The token is derived from the service set up just above, so that call must come first.
    lists.basicToken = fakenas::LegacyBasicToken(service);
    // Fewer tasks than the NAS holds at most (its "Task_Max_Count"), so that the user can add
    // and start tasks from the first moment; two in the run list, to move one above the other.
    lists.run = {{"debian-12.iso", "Downloading", "3.7 GB", "42", "512 KB/s", "12 KB/s", "3/7",
                  "1:02:03", "0.75", "on"},
                 {"holiday-photos.zip", "Seeding", "820 MB", "100", "0 KB/s", "64 KB/s", "9/2",
                  "0:00:00", "1.20", "on"}};
    lists.pause = {{"music-album.flac", "1 GB", "63", "640 MB", "---", "20 m", "2024/03/02", "on"}};
    lists.finish = {{"manual.pdf", "2 MB", "2024/02/11", "2 MB", "1 MB", "2 h", "2024/02/10"}};
    // The RSS and folder module gets the same token, so one login works for both modules.
    nas.State<LegacyRssAndFolders>().basicToken = lists.basicToken;
}

// The sizes of the BT lists are in KB, those of the HTTP/FTP list in bytes; a sample's size is
// that of a file of its kind, so that the lists look like a real NAS's.
LegacyTaskLists::Task V2BT(int id, const std::string& name, uint64_t sizeKb, bool downloading,
                           bool completed, bool active, int progress, bool paused)
{
    const std::string size = std::to_string(sizeKb);
    // The multiplication comes before the division, in 64 bits. For example, 2'240'512 KB at 35
    // gives 78'417'920 / 100 = 784'179 KB done.
    const std::string done = std::to_string(sizeKb * static_cast<uint64_t>(progress) / 100);
    LegacyTaskLists::Task task;
    task.downloading = downloading;
    task.completed = completed;
    task.active = active;
    const std::string start = "2024/01/01 00:00";
    // Status and Finish_Time follow `completed`, DL_Rate and Time_Left follow `downloading`, and
    // UL_Rate follows `active`.
    task.elements = {
        {"ID", std::to_string(id)},
        {"Name", name},
        {"Current_Tracker", "http://tracker.example/announce"},
        {"Status", completed ? LegacyTaskLists::kBtFinished : LegacyTaskLists::kBtDownloading},
        {"Size", size},
        {"Total_Wanted_Done", done},
        {"Total_Wanted", size},
        {"Progress", std::to_string(progress)},
        {"All_Time_Download", done},
        {"All_Time_Upload", std::to_string(sizeKb / 20)},
        {"DL_Rate", downloading ? "204800" : "0"},
        {"UL_Rate", active ? "10240" : "0"},
        {"Seed", "4"},
        {"Peer", "11"},
        {"Announce_Interval", "1800"},
        {"Start_Time", start},
        {"Finish_Time", completed ? "2024/01/02 00:00" : ""},
        {"Rating", "0.5"},
        {"Time_Left", downloading ? "00:42:00" : "---"},
        {"Is_Paused", paused ? "1" : "0"},
        {"Label", "0"}};
    // Each BT task gets two files inside a folder named after the task.
    task.files = {{true, 0, name + "/part1.bin"}, {true, 1, name + "/part2.bin"}};
    return task;
}

LegacyTaskLists::Task V2Http(int id, const std::string& name, uint64_t bytes, bool downloading,
                             bool paused)
{
    // Progress is fixed at 30 while downloading and 0 otherwise. For example, 24'117'248 bytes
    // give 7'235'174 downloaded.
    const int progress = downloading ? 30 : 0;
    LegacyTaskLists::Task task;
    // This marks the task as belonging to the HTTP/FTP list, whose sizes are in bytes.
    task.bitTorrent = false;
    task.downloading = downloading;
    task.active = downloading;
    task.elements = {
        {"ID", std::to_string(id)},
        {"Name", name},
        {"Status", paused ? LegacyTaskLists::kHttpStopped : LegacyTaskLists::kHttpDownloading},
        {"Size", std::to_string(bytes)},
        {"Progress", std::to_string(progress)},
        {"Downloaded", std::to_string(bytes * progress / 100)},
        {"DL_Rate", downloading ? "102400" : "0"},
        {"Start_Time", "2024/01/01 00:00"},
        {"Finish_Time", ""},
        {"Time_Left", "---"},
        {"Is_Paused", paused ? "1" : "0"},
        {"Type", "0"},
        {"Move_Folder", ""}};
    return task;
}

void FillV2(FakeNas& nas)
{
    auto lock = nas.LockState();
    LegacyService& service = SetUpLegacyService(nas, "2.0", "NAS-2.0");
    auto& lists = nas.State<LegacyTaskLists>();
    // Lists and RSS take the service's session id, so requests made with the demo login's session
    // reach both.
    lists.sessionId = service.sessionId;
    // The set covers a task downloading and active, one paused, one finished, one downloading but
    // inactive, an HTTP download under way and a paused FTP one.
    lists.tasks = {V2BT(1, "fedora-39.iso", 2'240'512, true, false, true, 35, false),
                   V2BT(2, "concert.mkv", 4'613'734, false, false, false, 12, true),
                   V2BT(3, "ebooks.zip", 356'352, false, true, true, 100, false),
                   V2BT(4, "game-patch.bin", 12'845'056, true, false, false, 78, false),
                   V2Http(5, "http://files.example/driver.exe", 24'117'248, true, false),
                   V2Http(6, "ftp://files.example/archive.7z", 671'088'640, false, true)};
    auto& rss = nas.State<LegacyRssAndFolders>();
    rss.sessionId = service.sessionId;
    // Two items share one feed and a third has a feed of its own, so the feed view shows grouping.
    rss.feeds = {{"Podcasts", "http://feeds.example/pod.rss", "", "11", "Episode 11",
                  "http://feeds.example/e11.torrent", "0"},
                 {"Podcasts", "http://feeds.example/pod.rss", "", "12", "Episode 12",
                  "http://feeds.example/e12.torrent", "1"},
                 {"Linux", "http://feeds.example/linux.rss", "", "21", "Kernel 6.7",
                  "http://feeds.example/k67.torrent", "0"}};
}

void FillV3(FakeNas& nas)
{
    auto lock = nas.LockState();
    auto& service = nas.State<Protocol30Service>();
    service.name = "NAS-3.0";
    service.user = DemoNasSet::kUser;
    service.password = DemoNasSet::kPassword;
    // The sample set of the service, one more task in each state.
    auto add = [&service](int id, const std::string& name, const std::string& type,
                          const std::string& status, int64_t sizeKb, int progress, int rate) {
        V30Task task;
        task.id = id;
        task.name = name;
        task.type = type;
        task.status = status;
        task.size = sizeKb;
        task.progress = progress;
        task.dlRate = rate;
        service.tasks.push_back(task);
    };
    add(20, "archlinux.iso", "bt", "downloading", 1'171'456, 64, 900);
    add(21, "lecture-notes.tar", "bt", "seeding", 49'152, 100, 0);
    add(22, "http://files.example/tool.deb", "http", "downloading", 7'475, 22, 120);
    add(23, "ftp://files.example/dataset.csv", "ftp", "paused", 524'288, 5, 0);
    // Ids of tasks added during a test start at 100, above the sample ids 20 to 23.
    service.nextId = 100;
}

} // namespace

DemoNasSet::DemoNasSet() = default;

DemoNasSet::~DemoNasSet() { Stop(); }

bool DemoNasSet::Start()
{
    // Stopping first means a second Start replaces the servers rather than adding three more.
    Stop();
    struct Kind {
        const char* version;
        const char* name;
        void (*fill)(FakeNas&);
    };
    const Kind kinds[] = {
        {"1.0", "NAS-1.0", FillV1}, {"2.0", "NAS-2.0", FillV2}, {"3.0", "NAS-3.0", FillV3}};
    for (const Kind& kind : kinds) {
        auto nas = std::make_unique<FakeNas>();
        // Each module installs what it builds on; the 3.0 service also answers the older CGI
        // programs' generation query with 404.
        fakenas::InstallLegacyRssAndFolders(*nas);
        fakenas::InstallLegacyTaskLists(*nas);
        fakenas::InstallLegacyTaskOptions(*nas);
        fakenas::InstallLegacySiteAccounts(*nas);
        // The 3.0 NAS keeps the legacy modules too, and under the lock its legacy version is
        // overwritten to "3.0".
        if (std::string(kind.version) == "3.0") {
            fakenas::InstallProtocol30Service(*nas);
            auto lock = nas->LockState();
            nas->State<LegacyService>().version = "3.0";
        }
        // Filling happens after the modules are installed and before the server starts.
        kind.fill(*nas);
        fakenas::FakeNasOptions options;
        options.engine = fakenas::Engine::Httplib;
        // On failure, servers already started stay in m_Nas until Stop or the destructor ends
        // them.
        if (!nas->Start(options))
            return false;
        // Both vectors are pushed together, so index i in m_Entries matches the server at index i
        // in m_Nas.
        m_Entries.push_back({kind.version, kind.name, nas->Port()});
        m_Nas.push_back(std::move(nas));
    }
    return true;
}

void DemoNasSet::Stop()
{
    // Each server is stopped before the vectors are cleared.
    for (auto& nas : m_Nas)
        nas->Stop();
    m_Nas.clear();
    m_Entries.clear();
}

namespace {

// Sends one request to the server program and waits for its answer; false with the reason in
// `error` unless the answer is a success.
bool RequestSucceeds(uint32_t serverPort, const CIPCCmd& request, const std::string& what,
                     std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    IpcTestClient client;
    // A new client is made for each request.
    if (!client.ConnectServed(serverPort))
        return fail("the server program does not answer");
    if (!client.Send(request))
        return fail("the request could not be sent");
    auto reply = client.WaitReply(kServerReplyMs);
    // If the reply is missing or has no result, this start value stays and appears in the failure
    // text.
    uint32_t result = 0xFFFF;
    // Only a result of 0 counts as success.
    if (!reply || !reply->GetParamUInt(IPCKEY_RESULT, result) || result != 0)
        return fail(what + " failed (result " + std::to_string(result) + ")");
    return true;
}

} // namespace

bool DemoNasSet::AddOneToServer(uint32_t serverPort, size_t index, std::string* error)
{
    // An index past the entries throws std::out_of_range.
    const DemoNasEntry& entry = m_Entries.at(index);
    const TestArg host = TestArg::S(IPCKEY_HOST, "127.0.0.1");
    const TestArg port = TestArg::U(IPCKEY_PORT, entry.port);
    const TestArg user = TestArg::S(IPCKEY_USER, kUser);
    // Because of the && below, the login request goes out only after the add succeeded, and
    // `error` holds the reason of the first request that failed.
    const TestArg password = TestArg::S(IPCKEY_PASSWORD, kPassword);
    // Added, then logged in with the password remembered, as a user who ticks "remember" in the
    // password prompt does: the server program keeps it in its list, so a restarted server logs
    // in again without asking.
    return RequestSucceeds(serverPort,
                           *MakeRequest(IPCCMD_ADD_SERVER,
                                        {host, port, TestArg::U(IPCKEY_SECURE, 0), user, password}),
                           "adding " + entry.name, error) &&
           RequestSucceeds(serverPort,
                           *MakeRequest(IPCCMD_CONFIRM_PASS, {host, port, user, password,
                                                              TestArg::U(IPCKEY_SAVE_PASSWORD, 1)}),
                           "logging in to " + entry.name, error);
}

bool DemoNasSet::AddToServer(uint32_t serverPort, std::string* error)
{
    // The loop stops at the first failure, and the NAS already added stay in the server program.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!AddOneToServer(serverPort, i, error))
            return false;
    return true;
}

bool DemoNasSet::RemoveFromServer(uint32_t serverPort, size_t index, std::string* error)
{
    // The NAS is named to the server program only by loopback host and port, with no login.
    const DemoNasEntry& entry = m_Entries.at(index);
    return RequestSucceeds(serverPort,
                           *MakeRequest(IPCCMD_DEL_SERVER, {TestArg::S(IPCKEY_HOST, "127.0.0.1"),
                                                            TestArg::U(IPCKEY_PORT, entry.port)}),
                           "removing " + entry.name, error);
}

} // namespace trevlo::test
