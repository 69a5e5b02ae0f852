/*
 * Drives the program under test through a helper script started as /usr/bin/python3 with the
 * program's pid, speaking one compact JSON object per line over its stdin and stdout. Each public
 * method builds a request with a "cmd", and Call sends it through Request. Request starts the
 * helper on first use, writes the line and waits for one newline-ended answer. Call then parses it
 * and fails with the answer's "error" unless "ok" is true. Failures leave their reason in m_error.
 * A helper that ends or stays silent past the guard is stopped, and the next request spawns a
 * fresh one. QueryJson turns queries into requests and NodeFromJson turns answers back into nodes.
 */
#include "tests/support/AtspiDriver.h"

#include "tests/support/GuiProcess.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trevlo::test {
namespace {

// An empty indentation keeps the whole object on one line. That matters because the helper reads
// one request per line, and a newline inside one would split it.
std::string ToJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Only the fields that are set are sent. exactName chooses between the keys "name" and "contains",
// and index is always included, even when it is 0.
Json::Value QueryJson(const AtspiQuery& q)
{
    Json::Value v(Json::objectValue);
    if (!q.role.empty())
        v["role"] = q.role;
    if (!q.name.empty())
        v[q.exactName ? "name" : "contains"] = q.name;
    if (!q.window.empty())
        v["window"] = q.window;
    if (q.showing)
        v["showing"] = true;
    if (q.enabled)
        v["enabled"] = true;
    v["index"] = q.index;
    return v;
}

// Missing optional strings become empty. A missing or non-integer "chosen" becomes -1, and absent
// "states" leave the list empty.
AtspiNode NodeFromJson(const Json::Value& v)
{
    AtspiNode node;
    node.role = v["role"].asString();
    node.name = v["name"].asString();
    node.window = v["window"].isString() ? v["window"].asString() : "";
    node.text = v["text"].isString() ? v["text"].asString() : "";
    node.description = v["description"].isString() ? v["description"].asString() : "";
    for (const auto& s : v["states"])
        node.states.push_back(s.asString());
    node.chosen = v["chosen"].isInt() ? v["chosen"].asInt() : -1;
    return node;
}

// What a process has done so far, for a failing test's message: whether it still runs, the CPU
// time it used and the time its main thread waited for a CPU.
std::string Describe(pid_t pid)
{
    // The process's entries under /proc; an unreadable stat line means the process has already
    // been reaped or never existed.
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return "the program is gone";
    std::ifstream schedstat(proc + "/schedstat");
    long long runNs = 0, waitNs = 0;
    // The first two numbers of schedstat are nanoseconds spent on a CPU and waiting for one. They
    // stay 0 if the file cannot be read.
    schedstat >> runNs >> waitNs;
    // The command name in parentheses may itself hold spaces or ')', so the state letter is found
    // two characters after the last ')'. For "1234 (gui) S 1", the ')' sits at index 9 and the
    // state 'S' at 11.
    const size_t close = line.rfind(')');
    const char state =
        close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    // snprintf truncates anything longer than the buffer instead of overrunning it.
    char text[160];
    std::snprintf(
        text, sizeof text,
        "the program is in state %c, its main thread ran %.1f s and waited %.1f s for a CPU", state,
        static_cast<double>(runNs) / 1e9, static_cast<double>(waitNs) / 1e9);
    return text;
}

} // namespace

bool AtspiNode::Has(const std::string& state) const
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Only the pid is stored; the helper is spawned on the first request.
AtspiDriver::AtspiDriver(pid_t program) : m_program(program) {}

AtspiDriver::~AtspiDriver() { StopTool(); }

// Closing the pipes first lets the helper see end of input and exit on its own. Dropping m_pending
// keeps a half-read answer from being taken for the next request's.
void AtspiDriver::StopTool()
{
    if (m_toTool >= 0)
        close(m_toTool);
    if (m_fromTool >= 0)
        close(m_fromTool);
    m_toTool = m_fromTool = -1;
    m_pending.clear();
    if (m_tool > 0) {
        // Its input is closed, so it ends by itself; a stuck one is ended.
        bool ended = false;
        // Up to 50 tries of 20 ms, so about one second, before the helper is killed and reaped.
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = waitpid(m_tool, nullptr, WNOHANG) == m_tool;
            if (!ended)
                usleep(20000);
        }
        if (!ended) {
            kill(m_tool, SIGKILL);
            waitpid(m_tool, nullptr, 0);
        }
    }
    m_tool = -1;
}

// Does nothing while a helper runs. The pipe in carries requests to the helper's stdin, and out
// carries answers from its stdout.
bool AtspiDriver::StartTool()
{
    if (m_tool > 0)
        return true;
    int in[2], out[2];
    if (pipe(in) != 0)
        return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin and stdout become its pipe ends, and the parent's ends are closed in the
    // child. The child therefore holds no write end of out, and its exit shows up as end of file.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string tool = TREVLO_ATSPI_TOOL;
    std::string python = "/usr/bin/python3";
    std::string pid = std::to_string(m_program);
    char* argv[] = {python.data(), tool.data(), pid.data(), nullptr};
    const int rc = posix_spawn(&m_tool, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends whether or not the spawn worked. Keeping the write end of
    // out open here would stop read from ever seeing the helper's exit.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        m_tool = -1;
        m_error = "the AT-SPI driver (python3 with pyatspi) could not be started";
        return false;
    }
    m_toTool = in[1];
    m_fromTool = out[0];
    return true;
}

// Writes the whole line, retrying partial writes and EINTR. It then returns the first complete
// line buffered in m_pending and keeps any bytes after it for the next request.
bool AtspiDriver::Request(const std::string& json, std::string& answer)
{
    if (!StartTool())
        return false;
    std::string line = json + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = write(m_toTool, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            StopTool();
            m_error = "the AT-SPI driver is gone";
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    // Every request is bounded by its own time-out in the driver, on the program's time as
    // this guard against a driver that hangs in the accessibility bus is.
    const std::chrono::milliseconds guard = std::chrono::seconds(120);
    // The guard is counted on ProgramClock, started here for this request.
    ProgramClock clock(m_program);
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        // The remaining time is recomputed on every pass, so interrupted or spurious wake-ups do
        // not extend the wait.
        const auto left = guard - clock.Elapsed();
        if (left.count() <= 0) {
            // Its late answer would be taken for the next request's: the next one gets a
            // driver of its own.
            StopTool();
            m_error = "the AT-SPI driver did not answer";
            return false;
        }
        pollfd p{m_fromTool, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll timeout loops back to the time check above, which then ends the request.
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = read(m_fromTool, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes is end of file: the helper has exited.
        if (n <= 0) {
            StopTool();
            m_error = "the AT-SPI driver ended (is python3-pyatspi installed?)";
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

// answerOut is filled only on success. A parsed answer whose "ok" is missing or false fails with
// its "error" text, which may be empty.
bool AtspiDriver::Call(const std::string& json, std::string* answerOut)
{
    std::string answer;
    if (!Request(json, answer))
        return false;
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(answer.data(), answer.data() + answer.size(), &v, &errors)) {
        m_error = "unreadable answer from the AT-SPI driver: " + answer;
        return false;
    }
    if (!v["ok"].asBool()) {
        m_error = v["error"].asString();
        return false;
    }
    if (answerOut)
        *answerOut = answer;
    return true;
}

namespace {
// Parse errors are ignored; callers use it only on answers Call has already parsed successfully.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &v, &errors);
    return v;
}
} // namespace

// It pings until the helper reports the program as "found", sleeping 200 ms between tries, and
// gives up early once the process is gone. The do-while makes at least one attempt even with a
// timeout of 0. The last error from Call is kept if there is one, and the process's state is
// appended either way.
bool AtspiDriver::WaitForProgram(int timeoutMs)
{
    // Starting takes the program seconds of CPU: the budget is its own time.
    ProgramClock clock(m_program);
    do {
        std::string answer;
        if (Call(R"({"cmd":"ping"})", &answer) && Parse(answer)["found"].asBool())
            return true;
        if (ProcessGone(m_program))
            break;
        usleep(200000);
    } while (clock.Elapsed() < std::chrono::milliseconds(timeoutMs));
    if (m_error.empty())
        m_error = "the program never showed up on the accessibility bus";
    m_error += " (" + Describe(m_program) + ")";
    return false;
}

bool AtspiDriver::KeepOutOfLists() { return Call(R"({"cmd":"keep_out_of_lists","on":true})"); }

// An empty result means either no match or a failed call; only m_error tells the two apart. Nodes
// before query.index are skipped, and a negative index counts as 0.
std::vector<AtspiNode> AtspiDriver::Find(const AtspiQuery& query)
{
    Json::Value req;
    req["cmd"] = "find";
    req["query"] = QueryJson(query);
    std::string answer;
    std::vector<AtspiNode> nodes;
    if (!Call(ToJson(req), &answer))
        return nodes;
    const Json::Value v = Parse(answer);
    const int from = std::max(0, query.index);
    for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(from); i < v["nodes"].size(); ++i)
        nodes.push_back(NodeFromJson(v["nodes"][i]));
    return nodes;
}

// The helper takes its timeout in seconds; for example, 2500 ms is sent as 2.5. The node is filled
// from the first node of the answer, and left untouched if the answer has none.
bool AtspiDriver::WaitFor(const AtspiQuery& query, int timeoutMs, AtspiNode* node)
{
    Json::Value req;
    req["cmd"] = "wait";
    req["query"] = QueryJson(query);
    req["timeout"] = timeoutMs / 1000.0;
    std::string answer;
    if (!Call(ToJson(req), &answer))
        return false;
    if (node) {
        const Json::Value v = Parse(answer);
        if (!v["nodes"].empty())
            *node = NodeFromJson(v["nodes"][0]);
    }
    return true;
}

// The same wait request with "gone" set, so it succeeds once nothing matches the query.
bool AtspiDriver::WaitGone(const AtspiQuery& query, int timeoutMs)
{
    Json::Value req;
    req["cmd"] = "wait";
    req["gone"] = true;
    req["query"] = QueryJson(query);
    req["timeout"] = timeoutMs / 1000.0;
    return Call(ToJson(req));
}

// Without an action, the "action" key is left out of the request.
bool AtspiDriver::Click(const AtspiQuery& query, const std::string& action)
{
    Json::Value req;
    req["cmd"] = "action";
    req["query"] = QueryJson(query);
    if (!action.empty())
        req["action"] = action;
    return Call(ToJson(req));
}

bool AtspiDriver::Menu(const std::vector<std::string>& path, const std::string& window)
{
    Json::Value req;
    req["cmd"] = "menu";
    req["path"] = Json::Value(Json::arrayValue);
    for (const auto& p : path)
        req["path"].append(p);
    if (!window.empty())
        req["window"] = window;
    return Call(ToJson(req));
}

// The field is found through a label query built from the label text and the window, not through a
// query of the field itself.
bool AtspiDriver::TypeAfterLabel(const std::string& label, const std::string& text,
                                 const std::string& window)
{
    Json::Value req;
    req["cmd"] = "set_text";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    req["text"] = text;
    return Call(ToJson(req));
}

bool AtspiDriver::SetText(const AtspiQuery& query, const std::string& text)
{
    Json::Value req;
    req["cmd"] = "set_text";
    req["query"] = QueryJson(query);
    req["text"] = text;
    return Call(ToJson(req));
}

bool AtspiDriver::EntryAfterLabel(const std::string& label, AtspiNode& node,
                                  const std::string& window)
{
    Json::Value req;
    req["cmd"] = "entry";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    std::string answer;
    if (!Call(ToJson(req), &answer))
        return false;
    node = NodeFromJson(Parse(answer)["nodes"][0]);
    return true;
}

// out is reset only after a successful call, then filled with the header texts and every row's
// cell texts in the answer's order.
bool AtspiDriver::ReadTable(const AtspiQuery& table, AtspiTable& out)
{
    Json::Value req;
    req["cmd"] = "rows";
    req["query"] = QueryJson(table);
    std::string answer;
    if (!Call(ToJson(req), &answer))
        return false;
    const Json::Value v = Parse(answer);
    out = AtspiTable{};
    for (const auto& h : v["headers"])
        out.headers.push_back(h.asString());
    for (const auto& row : v["rows"]) {
        out.rows.emplace_back();
        for (const auto& cell : row)
            out.rows.back().push_back(cell.asString());
    }
    return true;
}

// cut is cleared only on success; after a failure it keeps what it held.
bool AtspiDriver::CutTexts(const AtspiQuery& query, std::vector<std::string>& cut, bool visible)
{
    Json::Value req;
    req["cmd"] = "cut_texts";
    req["query"] = QueryJson(query);
    req["visible"] = visible;
    std::string answer;
    if (!Call(ToJson(req), &answer))
        return false;
    cut.clear();
    const Json::Value v = Parse(answer);
    for (const auto& text : v["cut"])
        cut.push_back(text.asString());
    return true;
}

// add is passed on with the row text, for the helper to add the row to the selection rather than
// replace it.
bool AtspiDriver::SelectRow(const AtspiQuery& table, const std::string& cellText, bool add)
{
    Json::Value req;
    req["cmd"] = "select_row";
    req["query"] = QueryJson(table);
    req["text"] = cellText;
    req["add"] = add;
    return Call(ToJson(req));
}

bool AtspiDriver::ChooseAfterLabel(const std::string& label, const std::string& item,
                                   const std::string& window)
{
    Json::Value req;
    req["cmd"] = "choose";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    req["item"] = item;
    return Call(ToJson(req));
}

bool AtspiDriver::Choose(const AtspiQuery& combo, const std::string& item)
{
    Json::Value req;
    req["cmd"] = "choose";
    req["query"] = QueryJson(combo);
    req["item"] = item;
    return Call(ToJson(req));
}

// The row is found by its text; column and the optional action are passed as given.
bool AtspiDriver::CellAction(const AtspiQuery& table, const std::string& rowText, int column,
                             const std::string& action)
{
    Json::Value req;
    req["cmd"] = "cell_action";
    req["query"] = QueryJson(table);
    req["text"] = rowText;
    req["column"] = column;
    if (!action.empty())
        req["action"] = action;
    return Call(ToJson(req));
}

bool AtspiDriver::SelectChild(const AtspiQuery& query)
{
    Json::Value req;
    req["cmd"] = "select_child";
    req["query"] = QueryJson(query);
    return Call(ToJson(req));
}

bool AtspiDriver::Focus(const AtspiQuery& query)
{
    Json::Value req;
    req["cmd"] = "focus";
    req["query"] = QueryJson(query);
    return Call(ToJson(req));
}

bool AtspiDriver::FocusAfterLabel(const std::string& label, const std::string& window)
{
    Json::Value req;
    req["cmd"] = "focus";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    return Call(ToJson(req));
}

bool AtspiDriver::Box(const AtspiQuery& query, AtspiBox& out)
{
    Json::Value req;
    req["cmd"] = "box";
    req["query"] = QueryJson(query);
    return BoxOf(ToJson(req), out);
}

bool AtspiDriver::BoxAfterLabel(const std::string& label, const std::string& window, AtspiBox& out)
{
    Json::Value req;
    req["cmd"] = "box";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    return BoxOf(ToJson(req), out);
}

// Coordinates missing from the answer become 0 through asInt.
bool AtspiDriver::BoxOf(const std::string& json, AtspiBox& out)
{
    std::string answer;
    if (!Call(json, &answer))
        return false;
    const Json::Value v = Parse(answer);
    out = {v["x"].asInt(), v["y"].asInt(), v["width"].asInt(), v["height"].asInt()};
    return true;
}

// dx is sent only when non-zero. MouseClick uses "b3c" for a right click and "b1c" otherwise,
// DoubleClick uses "b1d" and Hover uses "abs".
bool AtspiDriver::Pointer(const AtspiQuery& query, const char* button, int dx)
{
    Json::Value req;
    req["cmd"] = "mouse";
    req["query"] = QueryJson(query);
    req["button"] = button;
    if (dx != 0)
        req["dx"] = dx;
    return Call(ToJson(req));
}

bool AtspiDriver::MouseClickBeside(const AtspiQuery& query, int dx)
{
    return Pointer(query, "b1c", dx);
}

bool AtspiDriver::MouseClick(const AtspiQuery& query, bool right)
{
    return Pointer(query, right ? "b3c" : "b1c");
}

bool AtspiDriver::MouseDrag(int fromX, int fromY, const AtspiQuery& to)
{
    Json::Value req;
    req["cmd"] = "drag";
    req["query"] = QueryJson(to);
    req["x"] = fromX;
    req["y"] = fromY;
    return Call(ToJson(req));
}

bool AtspiDriver::MouseDragAfterLabel(int fromX, int fromY, const std::string& label,
                                      const std::string& window)
{
    Json::Value req;
    req["cmd"] = "drag";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    req["x"] = fromX;
    req["y"] = fromY;
    return Call(ToJson(req));
}

bool AtspiDriver::MiddleClickAfterLabel(const std::string& label, const std::string& window)
{
    Json::Value req;
    req["cmd"] = "mouse";
    req["label"] = QueryJson(AtspiQuery("label", label, window));
    req["button"] = "b2c";
    return Call(ToJson(req));
}

bool AtspiDriver::DoubleClick(const AtspiQuery& query) { return Pointer(query, "b1d"); }

bool AtspiDriver::Hover(const AtspiQuery& query) { return Pointer(query, "abs"); }

// control is sent only when set.
bool AtspiDriver::Key(const std::string& keysym, bool control)
{
    Json::Value req;
    req["cmd"] = "key";
    req["keysym"] = keysym;
    if (control)
        req["control"] = true;
    return Call(ToJson(req));
}

// One request per character, stopping at the first failure. For example, 'a' is sent as "97".
bool AtspiDriver::Keys(const std::string& text)
{
    // The X keysym of a printable ASCII character is its code.
    for (char c : text)
        if (!Key(c == ' ' ? "space" : std::to_string(static_cast<int>(c))))
            return false;
    return true;
}

// A failed call returns a placeholder with the error instead of the tree, so it can go straight
// into a failure message.
std::string AtspiDriver::Dump()
{
    std::string answer;
    if (!Call(R"({"cmd":"dump"})", &answer))
        return "(no tree: " + m_error + ")";
    return Parse(answer)["text"].asString();
}

// Screenshots are taken when TREVLO_SCREENSHOTS is set and non-empty, or when the current test has
// already failed.
bool ScreenshotsWanted()
{
    const char* wanted = std::getenv("TREVLO_SCREENSHOTS");
    return (wanted && *wanted) || ::testing::Test::HasFailure();
}

// The file goes under TREVLO_TEST_TMP, or /tmp without it, in a screenshots folder created as
// needed, with errors ignored. An empty result means no screenshot was wanted or the call failed.
std::string AtspiDriver::Screenshot(const std::string& name)
{
    if (!ScreenshotsWanted())
        return "";
    const char* root = std::getenv("TREVLO_TEST_TMP");
    const std::string path = std::string(root ? root : "/tmp") + "/screenshots/" + name;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    Json::Value req;
    req["cmd"] = "screenshot";
    req["path"] = path;
    if (!Call(ToJson(req)))
        return "";
    return path;
}

} // namespace trevlo::test
