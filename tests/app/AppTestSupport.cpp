/*
 * Implements the test doubles the header declares and wires them to one CMainFrameCore. The loop
 * and the timers hand messages and expiries to the core, and each timer expiry runs the loop
 * afterwards. The link records every request it sends, builds replies and queues them. The frame
 * learns of a reply only through a posted WM_TRV_IPC_RECEIVED, so a test sends a request, replies
 * (or lets onRequest reply) and then pumps. A shown wait may run that same loop until it closes,
 * which makes the loop nest inside itself.
 */
#include "tests/app/AppTestSupport.h"

#include "Common/IpcCommandTable.h"
#include "Common/TaskRecords.h"

#include "Common/IpcCommands.h"
#include "Common/ServerRecordTags.h"
#include "Common/TrevloIpcClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace apptest {

// Adds every argument the command's table row names, so encoding meets no missing key. A command
// with no row gets only the host, port and the name "t1".
SendCmd_Info CompleteEntry(uint32_t type, const wxString& host, int port)
{
    SendCmd_Info info(host, port, type);
    info.strTaskName = "t1"; // the name the error texts of the task requests use
    const IpcCommandInfo* row = FindIpcCommand(type);
    for (const IpcArgField& field : row ? row->args.Fields() : std::span<const IpcArgField>()) {
        switch (field.kind) {
        case IpcArgKind::Text: info.params.Add(field.key, wxString("t1")); break;
        case IpcArgKind::UInt:
            // IPCKEY_BLOCK_SIZE carries the size of a settings block, matching the zeroed block
            // the Block fields get.
            info.params.Add(field.key, field.key == IPCKEY_BLOCK_SIZE
                                           ? static_cast<uint32_t>(sizeof(tagV3SettingInfo))
                                           : 1u);
            break;
        case IpcArgKind::IdList: info.params.Add(field.key, std::vector<uint32_t>{1, 2}); break;
        case IpcArgKind::Block: {
            tagV3SettingInfo block{};
            info.params.Add(field.key, IpcBlock(&block, sizeof block));
            break;
        }
        }
    }
    return info;
}

// ----- FakeLoop

bool FakeLoop::PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Posting always succeeds. history keeps every post even after it has run, which is what
    // CountPosted counts.
    queue.push_back({message, wParam, lParam, {}});
    history.push_back(message);
    return true;
}

bool FakeLoop::PostCall(std::function<void()> call)
{
    // A call is recorded as message 0, so CountPosted(0) counts the calls.
    queue.push_back({0, 0, 0, std::move(call)});
    history.push_back(0);
    return true;
}

bool FakeLoop::RunOne()
{
    if (queue.empty())
        return false;
    // The entry is copied and popped before it runs, so a nested RunOne started from inside it
    // never runs it again.
    Posted p = queue.front();
    queue.pop_front();
    // Counts how deeply RunOne is nested. A message that runs the loop itself, such as a wait's
    // Show, raises maxDepth to 2 or more. The destructor undoes the count even when the call
    // throws.
    struct Depth {
        FakeLoop& loop;
        explicit Depth(FakeLoop& l) : loop(l)
        {
            loop.maxDepth = std::max(loop.maxDepth, ++loop.depth);
        }
        ~Depth() { --loop.depth; }
    } depthNow(*this);
    intptr_t result = 0;
    // A posted call runs itself. Otherwise handler takes the message if set, else the core does.
    // With neither, the message is dropped, and the core's result is discarded.
    if (p.call)
        p.call();
    else if (handler)
        handler(p);
    else if (core)
        core->OnFrameMessage(p.message, p.wParam, p.lParam, result);
    return true;
}

void FakeLoop::RunAll()
{
    // Bounded, so a message that keeps posting itself fails the test instead of hanging it.
    for (int i = 0; i < 100000 && RunOne(); ++i) {
    }
    // Fails if 100000 messages ran and some are still queued.
    EXPECT_TRUE(queue.empty()) << "the message queue never ran empty";
}

size_t FakeLoop::CountPosted(uint32_t message) const
{
    return static_cast<size_t>(std::count(history.begin(), history.end(), message));
}

// ----- SentRequest

namespace {

// Rebuilds a command from the bytes Send copied: the header first, then the payload into the
// receive area. Bytes shorter than a header, or a failed Allocate, give back the empty command, so
// the readers find nothing in it.
std::unique_ptr<CIPCCmd> Parse(const std::vector<uint8_t>& bytes)
{
    auto cmd = std::make_unique<CIPCCmd>();
    if (bytes.size() < kIpcHeaderSize || !cmd->Allocate(static_cast<uint32_t>(bytes.size())))
        return cmd;
    IpcMessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    cmd->LoadHeader(header);
    uint32_t room = 0;
    uint8_t* area = cmd->ReceiveArea(room);
    std::memcpy(area, bytes.data() + kIpcHeaderSize, bytes.size() - kIpcHeaderSize);
    cmd->CommitReceived(static_cast<uint32_t>(bytes.size() - kIpcHeaderSize));
    return cmd;
}

} // namespace

// Each reader parses the bytes anew; nothing is cached between calls.
wxString SentRequest::Text(uint32_t key) const
{
    wxString text;
    Parse(bytes)->GetParamString(key, text);
    return text;
}

uint32_t SentRequest::UInt(uint32_t key) const
{
    uint32_t value = 0;
    Parse(bytes)->GetParamUInt(key, value);
    return value;
}

// Presence is tested by asking for the key's length, so it works for any argument kind.
bool SentRequest::Has(uint32_t key) const
{
    uint32_t length = 0;
    return Parse(bytes)->GetParamLength(key, length);
}

// The caller owns the returned command. A failed build fails the test but the command is still
// returned.
CIPCCmd* BuildMessage(uint32_t vendorKey, uint32_t command, const std::vector<IpcArg>& args)
{
    auto* cmd = new CIPCCmd;
    EXPECT_TRUE(BuildIpcRequest(*cmd, vendorKey, command, args));
    return cmd;
}

// ----- FakeLink

FakeLink::~FakeLink() = default;

void FakeLink::Start(uint32_t p, uint32_t key)
{
    port = p;
    vendorKey = key;
}

bool FakeLink::Connect()
{
    // Attempts are counted even when the link is not listening. Only a successful connect gets a
    // new connection number, which Reply then uses.
    ++connectAttempts;
    if (!listening)
        return false;
    connected = true;
    ++m_nConnection;
    return true;
}

void FakeLink::Stop()
{
    connected = false;
    // As the real connection: whatever nobody took is freed with it.
    m_Kept.Clear();
    m_Lists.Clear();
}

bool FakeLink::Send(const CIPCCmd& request)
{
    // A failed send records nothing and does not call the scripted server.
    if (!connected || !sendSucceeds)
        return false;
    SentRequest r;
    r.command = request.GetCommand();
    r.bytes.assign(request.GetBuffer(), request.GetBuffer() + request.GetUsed());
    sent.push_back(r);
    // Called after the request is stored, so the scripted server sees it in sent, and any Reply it
    // makes is queued before Send returns.
    if (onRequest)
        onRequest(sent.back());
    return true;
}

OwnedIpcCmd FakeLink::TakeReply(uintptr_t connection)
{
    // Passes the current connection number along with the one asked for.
    return m_Kept.Take(connection, m_nConnection);
}

std::unique_ptr<CServerArray> FakeLink::TakeServerList(const CIPCCmd& reply, int& read)
{
    return m_Lists.Take(reply, read);
}

void FakeLink::GiveBackServerList(std::unique_ptr<CServerArray> list)
{
    m_Lists.GiveBack(std::move(list));
}

void FakeLink::Reply(uint32_t command, const std::vector<IpcArg>& args)
{
    ReplyOn(m_nConnection, command, args);
}

void FakeLink::ReplyOn(uintptr_t connection, uint32_t command, const std::vector<IpcArg>& args)
{
    // Replies sent while disconnected are dropped.
    if (!connected)
        return;
    OwnedIpcCmd message(BuildMessage(vendorKey, command, args));
    // The server list is read from the reply before it is kept, as the reader thread would, and
    // the reply is announced with the connection number as wParam.
    m_Lists.Read(*message);
    m_Kept.Keep(connection, std::move(message),
                [&] { return m_Loop.PostFrameMessage(WM_TRV_IPC_RECEIVED, connection, 0); });
}

void FakeLink::ReplyResult(uint32_t command, uint32_t result)
{
    Reply(command, {IpcArg::U(IPCKEY_RESULT, result)});
}

void FakeLink::Drop()
{
    // Only posts the loss; connected stays true until the frame calls Stop.
    if (connected)
        m_Loop.PostFrameMessage(WM_TRV_IPC_DISCONNECTED, m_nConnection, 0);
}

std::vector<uint32_t> FakeLink::Commands() const
{
    std::vector<uint32_t> out;
    for (const SentRequest& r : sent)
        out.push_back(r.command);
    return out;
}

// Returns the commands and forgets them, so a test can ignore what setup sent (AddFixture does
// this after Create).
std::vector<uint32_t> FakeLink::TakeCommands()
{
    std::vector<uint32_t> out = Commands();
    sent.clear();
    return out;
}

// ----- FakeTimers

void FakeTimers::StartTimer(int id, uint32_t intervalMs)
{
    // Starting an id that is already running restarts it, due one interval from now.
    running[id] = {now + intervalMs, intervalMs};
}

void FakeTimers::StopTimer(int id) { running.erase(id); }

uint64_t FakeTimers::IntervalOf(int id) const
{
    auto it = running.find(id);
    return it == running.end() ? 0 : it->second.interval;
}

// Each pass fires the earliest timer due by the target, so timers that a handler starts or stops
// are taken into account. On ties, the lowest id wins. Example: intervals 100 and 250 with
// Advance(300) fire at 100, 200, 250 and 300.
void FakeTimers::Advance(uint64_t ms)
{
    const uint64_t target = now + ms;
    for (;;) {
        auto next = running.end();
        for (auto it = running.begin(); it != running.end(); ++it)
            if (it->second.due <= target &&
                (next == running.end() || it->second.due < next->second.due))
                next = it;
        if (next == running.end())
            break;
        const int id = next->first;
        // The clock is set to the expiry before the handler runs, so a timer it starts counts from
        // that moment.
        now = next->second.due;
        // A timer repeats until stopped, as a window timer does.
        next->second.due = now + std::max<uint32_t>(next->second.interval, 1);
        fired.emplace_back(now, id);
        if (onTimer)
            onTimer(id);
        else if (core)
            core->OnTimer(id);
        if (loop)
            loop->RunAll();
    }
    // The clock reaches the target even when nothing fired.
    now = target;
}

// ----- FakeDialogs

FakeWait::~FakeWait() { std::erase(m_Owner.shownWaits, this); }

// With waitsRunTheLoop on, Show returns only after the wait has closed or 100000 passes have run.
// Each pass runs a queued message, or failing that onIdle. The first pass where neither had
// anything to do calls Stop; the next such pass gives up.
void FakeWait::Show(std::function<void(int)> ended)
{
    m_Ended = std::move(ended);
    m_Owner.shownWaits.push_back(this);
    if (!m_Owner.waitsRunTheLoop)
        return;
    // Copies: the wait is gone once its run has ended.
    const std::shared_ptr<bool> closed = m_pClosed;
    FakeDialogs& owner = m_Owner;
    bool stopped = false;
    for (int i = 0; i < 100000 && !*closed; ++i) {
        // Closed from another thread, which only marked it.
        if (closeCode != 0 && m_Ended)
            TellEnd();
        if (owner.loop.RunOne())
            continue;
        if (owner.onIdle && owner.onIdle())
            continue;
        // exchange returns the old flag: false the first idle time, so Stop runs; true the second
        // time, so the loop breaks.
        if (std::exchange(stopped, true))
            break;
        Stop();
    }
}

void FakeWait::Stop()
{
    // A wait with a time limit ends as a timeout and is not counted as stopped by the user.
    // Without a limit it is cancelled, and Close records 0 for it.
    m_bStoppedByUser = !timeLimit;
    PostClose(timeLimit ? WAIT_END_ADD_NAS_TIMEOUT : WAIT_END_CANCEL);
}

void FakeWait::PostClose(int code)
{
    int open = 0;
    // Only the first code is kept, since the exchange succeeds only from 0. The end is told at
    // once only on the test's thread and once a callback is set. Otherwise only the code is set,
    // and Show's loop tells the end on a later pass.
    if (!closeCode.compare_exchange_strong(open, code) || !m_Ended ||
        std::this_thread::get_id() != m_Thread)
        return;
    TellEnd();
}

void FakeWait::TellEnd()
{
    // A shown wait tells its end once, from the loop, as the dialog does.
    if (std::function<void(int)> ended = std::exchange(m_Ended, nullptr))
        m_Owner.loop.PostCall([ended = std::move(ended), code = closeCode.load()] { ended(code); });
}

void FakeWait::Close(int code)
{
    // A second Close does nothing. The shared flag stays readable by Show's loop after the wait is
    // destroyed.
    if (*m_pClosed)
        return;
    *m_pClosed = true;
    int open = 0;
    // The code passed in is used only if no end was posted before.
    closeCode.compare_exchange_strong(open, code);
    // Stopped by the user: the end the old tests read as "nothing more happened".
    m_Owner.waitEnds.push_back(m_bStoppedByUser ? 0 : closeCode.load());
    std::erase(m_Owner.shownWaits, this);
}

std::unique_ptr<IWaitDialog> FakeDialogs::CreateWaitDialog(WaitParent parent, WaitOwner*)
{
    waitParents.push_back(parent);
    return std::make_unique<FakeWait>(*this, parent);
}

int FakeDialogs::ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                                BoxIcon icon, BoxButtons)
{
    // ownedByWait is true whenever any owner was passed, whether or not it is a wait.
    shown.push_back({"box", icon, text, title, owner != nullptr});
    if (std::function<void()> meanwhile = std::exchange(whileBoxUp, nullptr))
        meanwhile();
    // Only a FakeWait that still has its time limit is timed out under the box, and only when
    // boxesOutlastTimeLimits is set.
    if (auto* wait = dynamic_cast<FakeWait*>(owner);
        wait && boxesOutlastTimeLimits && wait->timeLimit)
        wait->PostClose(WAIT_END_ADD_NAS_TIMEOUT);
    return boxAnswer;
}

int FakeDialogs::ShowErrorDialog(IWaitDialog* owner, const wxString& message, const wxString& title)
{
    shown.push_back({"error-dialog", BoxIcon::Error, message, title, owner != nullptr});
    return errorDialogAnswer;
}

bool FakeDialogs::ConfirmPassword(const CServer& server, PasswordEntry& entry)
{
    passwordAsked.push_back(server.m_strHost);
    if (std::function<void()> meanwhile = std::exchange(whilePasswordUp, nullptr))
        meanwhile();
    // Answers are used up in order. An empty queue, or an empty answer, means Cancel, and entry is
    // left untouched.
    if (passwordAnswers.empty())
        return false;
    std::optional<PasswordEntry> answer = passwordAnswers.front();
    passwordAnswers.pop_front();
    if (!answer)
        return false;
    entry = *answer;
    return true;
}

bool FakeDialogs::ShowNoServerDialog()
{
    ++noServerDialogs;
    return noServerAnswer;
}

// ----- records

namespace {

// Writes little-endian: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Tag, length 4, value: 12 bytes in all.
void PutInt(std::vector<uint8_t>& b, uint32_t tag, uint32_t value)
{
    Put32(b, tag);
    Put32(b, 4);
    Put32(b, value);
}

// Text is written as 16-bit little-endian units, with the terminating 0 included in the length:
// "ab" is written with length 6.
void PutText(std::vector<uint8_t>& b, uint32_t tag, const wxString& text)
{
    std::u16string units;
    for (wxUniChar c : text)
        units.push_back(static_cast<char16_t>(c.GetValue()));
    units.push_back(0);
    Put32(b, tag);
    Put32(b, static_cast<uint32_t>(units.size() * 2));
    for (char16_t u : units) {
        b.push_back(static_cast<uint8_t>(u & 0xFF));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
}

} // namespace

// The user, password and share folder are always the same, whatever the record says.
std::vector<uint8_t> StateRecord(const NasRecord& nas)
{
    std::vector<uint8_t> b;
    PutText(b, SRT_NAME, nas.name);
    PutText(b, SRT_HOST, nas.host);
    PutInt(b, SRT_PORT, nas.port);
    PutInt(b, SRT_SECURE, 0);
    PutInt(b, SRT_STATE, nas.state);
    PutText(b, SRT_USER, "admin");
    PutText(b, SRT_PASSWORD, "secret");
    PutText(b, SRT_VERSION, nas.version);
    PutText(b, SRT_SHARE_FOLDER, "share");
    // Only generation "1.0" gets the three counts, plus a zeroed 96-byte block written directly
    // with its tag and length.
    if (nas.version == "1.0") {
        PutInt(b, SRT_RUN_COUNT, 0);
        PutInt(b, SRT_PAUSE_COUNT, 0);
        PutInt(b, SRT_FINISH_COUNT, 0);
        Put32(b, SRT_V1_BLOCK);
        Put32(b, 96);
        b.insert(b.end(), 96, 0);
    }
    // The two counts are written only when tasksHeld is not 0; tasksShown alone is never written.
    if (nas.tasksHeld != 0) {
        PutInt(b, SRT_TASKS_HELD, nas.tasksHeld);
        PutInt(b, SRT_TASKS_SHOWN, nas.tasksShown);
    }
    return b;
}

std::vector<IpcArg> ServerListArgs(const std::vector<std::vector<uint8_t>>& records,
                                   uint32_t result)
{
    // The record count goes under key 1, and each record under consecutive keys from
    // IPCKEY_SERVER_RECORD. The blocks point into records, so records must outlive the reply that
    // is built from them.
    std::vector<IpcArg> args{IpcArg::U(IPCKEY_RESULT, result),
                             IpcArg::U(1, static_cast<uint32_t>(records.size()))};
    for (size_t i = 0; i < records.size(); ++i)
        args.push_back(IpcArg::B(IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i), records[i].data(),
                                 static_cast<uint32_t>(records[i].size())));
    return args;
}

// ----- Harness

Harness::Harness()
{
    // The settings are opened before the core, which is given them when it is made.
    settings.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "Trevlo");
    core = std::make_unique<CMainFrameCore>(view, link, timers, dialogs, loop, settings);
    // The loop and the timers feed the core, and the timers run the loop after every expiry.
    loop.core = core.get();
    timers.core = core.get();
    timers.loop = &loop;
}

Harness::~Harness()
{
    // Replies still queued point into the link; drop them before the core goes.
    loop.queue.clear();
    core.reset();
}

RunOutcome Harness::RunQueue(CQueueRun& run)
{
    std::optional<RunOutcome> end;
    // The outcome is caught in a local. Pump runs the loop to empty, and a run that never ended
    // fails the test and returns a default outcome.
    core->Session().StartQueue(run, WaitParent::Frame, nullptr,
                               [&end](RunOutcome outcome) { end = outcome; });
    Pump();
    EXPECT_TRUE(end.has_value()) << "the run never ended";
    return end.value_or(RunOutcome());
}

RunOutcome Harness::RunDirect(uint32_t command,
                              const std::function<int(CLinkRequestEncoder&)>& send)
{
    std::optional<RunOutcome> end;
    core->Session().StartDirect(command, WaitParent::Frame, nullptr, send, {},
                                [&end](RunOutcome outcome, int) { end = outcome; });
    Pump();
    EXPECT_TRUE(end.has_value()) << "the request never ended";
    return end.value_or(RunOutcome());
}

void Harness::Create()
{
    // OnCreate makes the first connection attempt; pumping then runs whatever that posted.
    core->OnCreate();
    Pump();
}

void Harness::ServerListReply(const std::vector<NasRecord>& nas)
{
    std::vector<std::vector<uint8_t>> records;
    for (const NasRecord& n : nas)
        records.push_back(StateRecord(n));
    // A list answers a poll: the server sends none unasked.
    if (!core->Session().IsAwaiting(IPCCMD_QUERY_SERVER)) {
        // The poll's request is dropped from sent, so the test only sees the requests it made
        // itself.
        core->Session().QueryServerList();
        link.TakeCommands();
    }
    // The blocks of the arguments point into `records`, which lives until the reply is built.
    link.Reply(IPCCMD_QUERY_SERVER, ServerListArgs(records));
    Pump();
}

CServer* Harness::ComeBack(const char* version)
{
    // Advancing by the reconnect interval lets the reconnect timer fire before the list is sent.
    Advance(kReconnectIntervalMs);
    NasRecord nas;
    nas.version = "9.9";
    ServerListReply({nas});
    CServer* server = core->GetTreeModel().GetAt(0);
    // The tree's first record is freshly made by the reply; only its version is then set from the
    // argument.
    server->m_strVersion = version;
    return server;
}

RssFiltersOutcome ApplyFiltersNow(const FrameParts& parts, const RssFiltersRequest& request,
                                  FakeLoop& loop)
{
    std::optional<RssFiltersOutcome> ended;
    // Same pattern as RunQueue: the end is caught, the loop is run to empty, and an end that never
    // came fails the test.
    CRssCommands::ApplyFilters(parts, request,
                               [&ended](const RssFiltersOutcome& outcome) { ended = outcome; });
    loop.RunAll();
    EXPECT_TRUE(ended) << "the changes never ended";
    return ended.value_or(RssFiltersOutcome{});
}

} // namespace apptest
