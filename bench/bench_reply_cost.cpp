// What NAS replies within every limit cost the built TrevloServer once they have come: test NAS
// devices that answer one kind of request with a body the server must refuse or read, in the
// shapes that cost a parser the most for their size (long: millions of tiny values; wide: an
// object or element of countless members; deep: values nested as deep as a parser goes), for
// one NAS and for ten at once. For each: the server's peak resident memory (VmHWM) over the
// whole run and how long it takes to end after SIGTERM sent while a hostile reply is being read.
// And ten NAS that stream their task lists without end: how long the end takes then.
// Goals: a peak under 300 MiB, an end within 1000 ms. A server whose resident memory passes
// 1.5 GiB is ended there and then (the figures then say "at least"), so that a regression cannot
// take the machine's memory.
//
// One case alone: bench_reply_cost NAME (as printed). It runs in a network namespace of its own
// (tests/support/netns-run), so the server's fixed ports are free and nothing else reaches the
// programs.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerState.h"
#include "Common/ServerStateDecoder.h"
#include "bench/BenchSupport.h"
#include "bench/NasBenchSupport.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace trevlo::test;
using namespace trevlo::fakenas;
using trevlo::bench::AddServer;
using trevlo::bench::StatusMiB;
using trevlo::bench::WithoutEnd;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kPeakGoalMiB = 300;
constexpr double kEndGoalMs = 1000;
constexpr double kAbortMiB = 1536;

// ----- the bodies

// head, then piece again and again up to about `bytes`, then tail.
std::string Repeat(const std::string& head, const std::string& piece, size_t bytes,
                   const std::string& tail)
{
    std::string out;
    out.reserve(bytes + head.size() + piece.size() + tail.size());
    out += head;
    while (out.size() < bytes)
        out += piece;
    out += tail;
    return out;
}

// An array of zeros (the long shape).
std::string JsonLong(size_t bytes) { return Repeat("[", "0,", bytes, "0]"); }
// One object of numbered members (the wide shape).
std::string JsonWide(size_t bytes)
{
    std::string out = "{";
    out.reserve(bytes + 32);
    for (size_t i = 0; out.size() < bytes; ++i) {
        out += '"';
        out += std::to_string(i);
        out += "\":0,";
    }
    out += "\"end\":0}";
    return out;
}
// Arrays nested as deep as the parser takes them, side by side (the deep shape).
std::string JsonDeep(size_t bytes)
{
    std::string nest(60, '[');
    nest += '0';
    nest.append(60, ']');
    nest += ',';
    return Repeat("[", nest, bytes, "0]");
}
// A task whose name is one text of lone-surrogate escapes, each three bytes once decoded.
std::string JsonSurrogateName(size_t bytes)
{
    return Repeat(R"({"result":"success","taskList":[{"id":1,"name":")", "\\udc00", bytes, "\"}]}");
}
// A task whose id is one number of that many digits, past a double's range.
std::string JsonLongNumber(size_t bytes)
{
    return Repeat(R"({"result":"success","taskList":[{"id":)", "1", bytes, "}]}");
}
// A task whose rating's fraction has that many digits.
std::string JsonLongFraction(size_t bytes)
{
    return Repeat(R"({"result":"success","taskList":[{"id":1,"rating":0.)", "0", bytes, "1}]}");
}
const std::string kXmlHead =
    "<?xml version=\"1.0\"?><Gathermill><Version>2.0</Version><Result>success</Result>"
    "<Errcode>0</Errcode><Errmsg></Errmsg><Task_List>";
const std::string kXmlTail = "</Task_List></Gathermill>";
// Small elements with attributes (the long shape): 3,000,000 of them in 48 MB.
std::string XmlLong(size_t bytes)
{
    return Repeat(kXmlHead, "<x a=\"1\" b=\"2\"/>", bytes, kXmlTail);
}
// Elements of as many attributes as the parser is given (the wide shape).
std::string XmlWide(size_t bytes)
{
    std::string element = "<x";
    for (int i = 0; i < 60; ++i) {
        element += " a";
        element += std::to_string(i);
        element += "=\"1\"";
    }
    element += "/>";
    return Repeat(kXmlHead, element, bytes, kXmlTail);
}
// Elements nested deep, side by side (the deep shape).
std::string XmlDeep(size_t bytes)
{
    std::string nest;
    for (int i = 0; i < 100; ++i)
        nest += "<d>";
    for (int i = 0; i < 100; ++i)
        nest += "</d>";
    return Repeat(kXmlHead, nest, bytes, kXmlTail);
}

constexpr size_t kMiB = size_t{1} << 20;

// ----- one case

struct Case {
    std::string name;
    const char* generation;
    // The request answered with the body: the generation query when the NAS is added, or a
    // task list once it is polled.
    bool atVersionQuery;
    int devices;
    std::function<std::string()> body;
    // Every reply without end instead.
    bool endless = false;
};

// The NAS added and answered (whatever the answer).
bool Added(IpcTestClient& c, uint16_t nasPort)
{
    return c.Send(*AddServer(nasPort)) && c.WaitReply(120000) != nullptr;
}

// The task list program of a generation.
std::string ListProgram(const std::string& generation)
{
    return generation == "3.0"   ? "/cgi-bin/Pelnor/gmReq.cgi"
           : generation == "2.0" ? "/cgi-bin/Pelnor/GM_Get_List.cgi"
                                 : "/cgi-bin/Pelnor/Get_DL_List.cgi";
}

bool IsListRequest(const RecordedRequest& r, const std::string& generation)
{
    return r.path == ListProgram(generation) &&
           (generation != "3.0" || r.Param("operation") == "getTaskListEx");
}

// Every listed NAS shown as polled (standby or downloading); false after timeoutMs.
bool WaitPolled(IpcTestClient& c, size_t devices, int timeoutMs)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        CServerArray servers;
        auto reply = c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)) ? c.WaitReply(30000) : nullptr;
        int polled = 0;
        if (reply && ReadServerList(*reply, servers) == 1)
            for (int i = 0; i < servers.GetCount(); ++i)
                polled += IsUsableState(servers.GetAt(i)->m_nState.load());
        if (polled >= static_cast<int>(devices))
            return true;
        std::this_thread::sleep_for(milliseconds(200));
    }
    return false;
}

struct Figures {
    bool ok = false;
    bool aborted = false; // the server passed kAbortMiB and was ended there
    double peakMiB = 0;
    double endMs = 0;
};

// Waits until `done` holds, following the server's memory; false when it passed kAbortMiB or
// timeoutMs went by.
bool Follow(ServerProcess& server, Figures& f, int timeoutMs, const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (!done()) {
        if (StatusMiB(server.Pid(), "VmRSS") > kAbortMiB) {
            f.aborted = true;
            return false;
        }
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

Figures Measure(const Case& c)
{
    Figures f;
    const bool v3 = std::string(c.generation) == "3.0";
    ServerProcess server;
    if (!server.Start())
        return f;
    const uint32_t port = server.WaitListening();
    IpcTestClient admin;
    if (port == 0 || !admin.ConnectServed(port))
        return f;
    const auto body = std::make_shared<const std::string>(c.endless ? std::string() : c.body());
    const double startMiB = StatusMiB(server.Pid(), "VmRSS");
    std::vector<std::unique_ptr<FakeNas>> devices;
    for (int i = 0; i < c.devices; ++i) {
        devices.push_back(std::make_unique<FakeNas>());
        InstallNasOfGeneration(*devices.back(), c.generation);
        {
            // One task that downloads, as a NAS in use has.
            auto lock = devices.back()->LockState();
            if (v3)
                devices.back()->State<Protocol30Service>().tasks.push_back(
                    V30Task{.id = 1, .name = "Held"});
            else if (std::string(c.generation) == "2.0")
                devices.back()->State<LegacyTaskLists>().tasks.push_back(
                    MakeV2Task(1, "Held", true));
        }
        if (!devices.back()->Start())
            return f;
    }
    const auto hostile = [&] {
        if (c.endless)
            return WithoutEnd();
        return FakeReply::Text(*body, v3 ? "application/json" : "text/xml");
    };
    // Hostile requests each device has been sent.
    const auto asked = [&](FakeNas& nas) {
        size_t n = 0;
        for (const RecordedRequest& r : nas.Requests())
            n += c.atVersionQuery || IsListRequest(r, c.generation);
        return n;
    };
    std::vector<std::unique_ptr<IpcTestClient>> adders;
    std::vector<bool> answered(devices.size(), false);
    if (c.atVersionQuery) {
        // The devices answer everything with the body, the generation query first. The server
        // has ten connection slots: the admin's connection adds the first device.
        for (auto& nas : devices) {
            nas->ForceReply(hostile());
            if (adders.empty()) {
                adders.push_back(nullptr);
                if (!admin.Send(*AddServer(nas->Port())))
                    return f;
                continue;
            }
            adders.push_back(std::make_unique<IpcTestClient>());
            if (!adders.back()->ConnectServed(port) ||
                !adders.back()->Send(*AddServer(nas->Port())))
                return f;
        }
    } else {
        for (auto& nas : devices)
            if (!Added(admin, nas->Port()))
                return f;
        if (!admin.Send(*MakeRequest(IPCCMD_TREVLO_APP_CONNECTED)) || !admin.WaitReply(30000) ||
            !WaitPolled(admin, devices.size(), 120000)) {
            std::fprintf(stderr, "%s: the NAS were not polled\n", c.name.c_str());
            return f;
        }
        for (auto& nas : devices) {
            nas->ClearRequests();
            const std::string path = ListProgram(c.generation);
            const std::string generation = c.generation;
            const Handler serve = nas->RouteOf(path);
            const FakeReply reply = c.endless ? hostile() : FakeReply();
            nas->Route(path, [serve, body, reply, generation, v3](const RecordedRequest& r) {
                if (!IsListRequest(r, generation))
                    return serve(r);
                return body->empty() ? reply
                                     : FakeReply::Text(*body, v3 ? "application/json" : "text/xml");
            });
        }
    }
    // Every device was sent its hostile reply.
    bool reached = Follow(server, f, 300000, [&] {
        for (auto& nas : devices)
            if (asked(*nas) < 1)
                return false;
        return true;
    });
    if (reached && c.atVersionQuery) {
        reached = Follow(server, f, 300000, [&] {
            for (size_t i = 0; i < adders.size(); ++i)
                if (!answered[i])
                    answered[i] = (adders[i] ? *adders[i] : admin).WaitReply(1) != nullptr;
            for (bool a : answered)
                if (!a)
                    return false;
            return true;
        });
        // Once more, and the end while it is read.
        if (reached) {
            devices[0]->ClearRequests();
            reached = admin.Send(*AddServer(devices[0]->Port()));
        }
        if (reached)
            reached = Follow(server, f, 300000, [&] { return asked(*devices[0]) >= 1; });
    }
    // The end is asked once a reply has come (the server holds half of its body) and while it
    // and the others are read; a list refused is asked again only at the next poll.
    const double bodyMiB = double(body->size()) / double(kMiB);
    if (reached && !c.endless)
        Follow(server, f, 60000,
               [&] { return StatusMiB(server.Pid(), "VmHWM") >= startMiB + bodyMiB / 2; });
    if (reached)
        reached = !Follow(server, f, c.endless ? 2000 : 300, [] { return false; }) && !f.aborted;
    if (!reached && !f.aborted) {
        std::fprintf(stderr, "%s: the NAS were not asked\n", c.name.c_str());
        return f;
    }
    f.peakMiB = StatusMiB(server.Pid(), "VmHWM");
    const auto start = Clock::now();
    kill(server.Pid(), SIGTERM);
    int code = -1;
    const bool ended = server.WaitExit(60000, &code);
    f.endMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ended)
        return f;
    f.ok = true;
    return f;
}

std::vector<Case> Cases()
{
    // One NAS sends the most a reply of its kind may have; ten at once 8 MiB each (80 MiB in
    // all, within what all replies may hold at once), and four 2.0 NAS 48 MB each.
    struct Size {
        int devices;
        size_t json, xml;
    };
    std::vector<Case> cases;
    for (const Size& size :
         {Size{1, 60 * kMiB, 48000000}, Size{10, 8 * kMiB, 8 * kMiB}, Size{4, 0, 48000000}}) {
        const int n = size.devices;
        const size_t json = size.json, xml = size.xml;
        const std::string of = " x" + std::to_string(n);
        const std::string jsonMiB = std::to_string(json / kMiB) + " MiB";
        const std::string xmlMB = xml == 48000000 ? "48 MB" : std::to_string(xml / kMiB) + " MiB";
        if (json) {
            cases.push_back({"3.0 generation query, " + jsonMiB + " of JSON zeros" + of, "3.0",
                             true, n, [json] { return JsonLong(json); }});
            cases.push_back({"3.0 task list, " + jsonMiB + " of JSON zeros" + of, "3.0", false, n,
                             [json] { return JsonLong(json); }});
            cases.push_back({"3.0 task list, " + jsonMiB + " of one wide JSON object" + of, "3.0",
                             false, n, [json] { return JsonWide(json); }});
            cases.push_back({"3.0 task list, " + jsonMiB + " of deep JSON arrays" + of, "3.0",
                             false, n, [json] { return JsonDeep(json); }});
            if (n == 1) {
                cases.push_back(
                    {"3.0 task list, a name of " + jsonMiB + " of lone-surrogate escapes" + of,
                     "3.0", false, n, [json] { return JsonSurrogateName(json); }});
                cases.push_back({"3.0 task list, one number of " + jsonMiB + " of digits" + of,
                                 "3.0", false, n, [json] { return JsonLongNumber(json); }});
                cases.push_back({"3.0 task list, a fraction of " + jsonMiB + " of digits" + of,
                                 "3.0", false, n, [json] { return JsonLongFraction(json); }});
            }
        }
        cases.push_back({"2.0 generation query, " + xmlMB + " of small XML elements" + of, "2.0",
                         true, n, [xml] { return XmlLong(xml); }});
        cases.push_back({"2.0 task list, " + xmlMB + " of small XML elements" + of, "2.0", false, n,
                         [xml] { return XmlLong(xml); }});
        cases.push_back({"2.0 task list, " + xmlMB + " of wide XML elements" + of, "2.0", false, n,
                         [xml] { return XmlWide(xml); }});
        cases.push_back({"2.0 task list, " + xmlMB + " of deep XML elements" + of, "2.0", false, n,
                         [xml] { return XmlDeep(xml); }});
    }
    cases.push_back({"1.0 task lists without end x10", "1.0", false, 10, nullptr, true});
    return cases;
}

int Run(const std::string& only)
{
    bool met = true;
    for (const Case& c : Cases()) {
        if (!only.empty() && c.name != only)
            continue;
        const Figures f = Measure(c);
        if (!f.ok) {
            std::printf("%s: the measure failed\n", c.name.c_str());
            met = false;
            continue;
        }
        const bool peakMet = !f.aborted && f.peakMiB < kPeakGoalMiB;
        const bool endMet = f.endMs < kEndGoalMs;
        std::printf("%s: peak %s%.0f MiB (goal < %.0f), SIGTERM to exit %.0f ms (goal < %.0f): "
                    "%s\n",
                    c.name.c_str(), f.aborted ? "at least " : "", f.peakMiB, kPeakGoalMiB, f.endMs,
                    kEndGoalMs, peakMet && endMet ? "met" : "NOT MET");
        std::fflush(stdout);
        met = met && peakMet && endMet;
    }
    std::printf("replies within their limits: %s\n", met ? "every goal met" : "NOT MET");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    return trevlo::bench::RunProgramsInOwnNamespace(argv, TREVLO_NETNS_RUN,
                                                    [&] { return Run(only); });
}
