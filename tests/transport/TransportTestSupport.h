#pragma once
// A NAS node as the transports see it (INasTransportOwner), a way to run an exchange on another
// thread while the test stops it, and a session node's exchange with its body in one string.
#include "TrevloServer/Protocol30/FunctionNodeBase.h"
#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/NasTransportOwner.h"
#include "TrevloServer/Transport/TransportList.h"
#include "tests/fakenas/FakeNas.h"

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevlo::test {

// An exchange of a session node with its body in one string, for the checks that compare it.
inline int SendJoined(CFunctionNodeBase& node, std::string_view request, std::string& body)
{
    ReplyBody pieces;
    const int result = node.SendRequest(request, pieces);
    body = std::move(pieces).Join();
    return result;
}
inline int UploadJoined(CFunctionNodeBase& node, std::string_view line, const wxString& path,
                        std::string& body)
{
    ReplyBody pieces;
    const int result = node.UploadFile(line, path, pieces);
    body = std::move(pieces).Join();
    return result;
}

class TestOwner : public INasTransportOwner {
public:
    TestOwner(uint16_t port, bool secure, std::string host = "127.0.0.1")
        : m_host(std::move(host)), m_port(port), m_secure(secure)
    {
    }

    std::string GetNasHost() const override { return m_host; }
    uint16_t GetNasPort() const override { return m_port; }
    bool IsNasSecure() const override { return m_secure; }
    const std::atomic<bool>& GetStopFlag() const override { return stop; }
    ICertPinStore& GetCertPinStore() override { return pins; }
    void RegisterTransport(VkHttpTran& t) override { transports.Add(t); }
    void UnregisterTransport(VkHttpTran& t) override { transports.Remove(t); }
    void LogTransport(const wxString& text) override
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.push_back(text);
    }

    std::vector<wxString> Log() const
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    bool LogContains(const wxString& part) const
    {
        for (const wxString& line : Log())
            if (line.Contains(part))
                return true;
        return false;
    }
    std::string PinKey() const { return MakeNasPinKey(m_host, m_port); }

    std::atomic<bool> stop{false};
    CMemoryCertPinStore pins;
    CTransportList transports;

private:
    std::string m_host;
    uint16_t m_port;
    bool m_secure;
    mutable std::mutex m_logMutex;
    std::vector<wxString> m_log;
};

inline fakenas::FakeNasOptions NasOptions(bool tls, fakenas::Engine engine = fakenas::Engine::Raw)
{
    fakenas::FakeNasOptions o;
    o.tls = tls;
    o.engine = engine;
    return o;
}

// Runs work on another thread; Finish waits for it (at most limitMs) and says how long the wait
// took, so a test can tell "it ended" from "it hung" with a generous bound.
template <typename T> class Background {
public:
    explicit Background(std::function<T()> work)
        : m_future(std::async(std::launch::async, std::move(work)))
    {
    }
    bool EndsWithin(int limitMs)
    {
        return m_future.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
    }
    T Get() { return m_future.get(); }

private:
    std::future<T> m_future;
};

} // namespace trevlo::test
