#pragma once
// What the node tests share: a node log that collects its lines, waiting for a condition, a
// record's text field as UTF-8, and a node aimed at a test NAS of the old generations or logged
// in to one of generation 3.0.
#include "Common/TaskRecords.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevlo::test {

struct LogSink {
    std::mutex m;
    std::vector<wxString> lines;

    static void Write(void* ctx, const wxString& line)
    {
        auto* self = static_cast<LogSink*>(ctx);
        std::lock_guard lock(self->m);
        self->lines.push_back(line);
    }
    // The lines so far in UTF-8; the log is emptied.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m);
        std::vector<std::string> out;
        out.reserve(lines.size());
        for (const wxString& line : lines)
            out.push_back(line.utf8_string());
        lines.clear();
        return out;
    }
    // Lines that end with the text.
    bool Has(const wxString& tail)
    {
        std::lock_guard lock(m);
        for (const auto& l : lines)
            if (l.EndsWith(tail))
                return true;
        return false;
    }
    // Lines that contain the text.
    size_t Count(const wxString& part)
    {
        std::lock_guard lock(m);
        size_t n = 0;
        for (const auto& l : lines)
            n += l.Find(part) != wxNOT_FOUND;
        return n;
    }
};

// A record's text field in UTF-8.
template <size_t N> std::string Text(const char16_t (&field)[N])
{
    return std::string(GetRecordText(field).utf8_str());
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// How the node's log lines about the test NAS begin: "[127.0.0.1:port] ".
inline wxString LogPrefix(const fakenas::FakeNas& nas)
{
    return wxString::Format("[127.0.0.1:%d] ", nas.Port());
}

// Starts `nas` and aims `node` at it with the generation 1.0 login already done: the Basic
// `token` and, when given, the `sessionId`. The node logs into `log`.
inline void AimLegacyNode(CSvrNodeBase& node, fakenas::FakeNas& nas, LogSink& log,
                          const char* token, const char* sessionId = nullptr)
{
    ASSERT_TRUE(nas.Start());
    node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
    node.State().SetWireHost("127.0.0.1");
    node.State().SetAuthToken(token);
    if (sessionId)
        node.State().SetSessionId(sessionId);
    node.SetVersion("1.0");
    node.SetLogCallback(&LogSink::Write, &log);
}

// Makes `nas` a generation 3.0 NAS and starts it.
inline void StartV30Nas(fakenas::FakeNas& nas)
{
    fakenas::InstallLegacyService(nas);
    fakenas::InstallProtocol30Service(nas);
    nas.State<fakenas::LegacyService>().version = "3.0";
    ASSERT_TRUE(nas.Start());
}

// A generation 3.0 NAS started and `node` logged in to it as "admin"/"secret", the login's
// requests forgotten. The node logs into `log`.
inline void ConnectV30Node(CSvrNodeBase& node, fakenas::FakeNas& nas, LogSink& log)
{
    ASSERT_NO_FATAL_FAILURE(StartV30Nas(nas));
    node.SetLogCallback(&LogSink::Write, &log);
    ASSERT_EQ(node.ConnectServer("127.0.0.1", "admin", nas.Port(), "secret", 0), NODE_RESULT_OK);
    nas.ClearRequests();
}

// The test NAS restarts (RestartNas) and from then on takes `password` for its service of that
// type; the requests it recorded are forgotten.
template <typename Service> void RestartNasWithPassword(fakenas::FakeNas& nas, const char* password)
{
    auto lock = nas.LockState();
    fakenas::RestartNas(nas);
    nas.State<Service>().password = password;
    nas.ClearRequests();
}

} // namespace trevlo::test
