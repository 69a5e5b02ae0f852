/*
 * Fetches the release catalogue over plain HTTP and picks the first catalogue release newer than
 * this build. Run sends one GET on a VkHttpTran while a watchdog thread waits out the total budget
 * and aborts the transport if the exchange outlasts it. It then parses the body with
 * VkSoftwareReleaseXml and hands the result to FindNewerRelease. FindNewerRelease ranks versions
 * with CompareVersions, which splits each dotted part into a number and a text rest through
 * SplitPart.
 */
#include "TrevloServer/Update/UpdateCheck.h"

#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Transport/HttpReplyRead.h"
#include "TrevloServer/Transport/NasHost.h"
#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Update/SoftwareReleaseXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#ifndef TREVLO_BUILD_VERSION
// With this fallback, a release such as "1.0" compares as newer.
#define TREVLO_BUILD_VERSION "0.0"
#endif

UpdateSource ReadUpdateSource(const CMorvaneRegistry& store)
{
    UpdateSource source;
    source.host = store.GetString("", "ReleaseHost", wxString());
    const uint32_t port = store.GetInt("", "ReleasePort", 80);
    // A stored 0 or 70000 falls back to 80, since both lie outside 1..65535.
    source.port = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 80;
    // The struct's defaults are passed as fallbacks, so an absent value keeps them.
    source.application = store.GetString("", "ReleaseApplication", source.application);
    source.company = store.GetString("", "ReleaseCompany", source.company);
    return source;
}

wxString InstalledVersion() { return TREVLO_BUILD_VERSION; }

namespace {

// One dotted part: its leading number (saturated) and what follows it.
struct VersionPart {
    uint64_t number = 0;
    wxString rest;
};

VersionPart SplitPart(const wxString& part)
{
    VersionPart p;
    size_t i = 0;
    for (; i < part.length() && part[i] >= '0' && part[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(part[i].GetValue() - '0');
        // The number is checked against (UINT64_MAX - digit) / 10 before multiplying. Past that it
        // pins at UINT64_MAX and stays there, so a 30-digit part compares as the largest number
        // instead of wrapping.
        p.number = p.number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : p.number * 10 + digit;
    }
    // Example: "12rc1" gives 12 and "rc1", while "rc1" gives 0 and "rc1".
    p.rest = part.Mid(i);
    return p;
}

bool IsWebLink(const wxString& link)
{
    const wxString lower = link.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://");
}

} // namespace

int CompareVersions(const wxString& a, const wxString& b)
{
    // Trimming makes " 1.2 " equal "1.2".
    const wxString left = wxString(a).Trim(true).Trim(false);
    const wxString right = wxString(b).Trim(true).Trim(false);
    size_t i = 0, j = 0;
    // A position one past the length marks a version as used up, and the loop runs until both are,
    // feeding "0" for the shorter. Trace "1.0" against "1": both first parts are 1, then "0" meets
    // the supplied "0", and the result is 0.
    while (i <= left.length() || j <= right.length()) {
        auto next = [](const wxString& text, size_t& pos) {
            if (pos > text.length())
                return wxString("0");
            size_t dot = text.find('.', pos);
            if (dot == wxString::npos)
                dot = text.length();
            wxString part = text.Mid(pos, dot - pos);
            // Stepping past the dot or past the end means a trailing dot, as in "1.", yields one
            // more empty part, which counts as 0.
            pos = dot + 1;
            return part;
        };
        const VersionPart x = SplitPart(next(left, i));
        const VersionPart y = SplitPart(next(right, j));
        if (x.number != y.number)
            return x.number < y.number ? -1 : 1;
        // The rest compares as text by character code, so "1.0rc" ranks after "1.0" (empty rest)
        // and "1.2a" ranks before "1.2b".
        if (x.rest != y.rest)
            return x.rest < y.rest ? -1 : 1;
    }
    return 0;
}

bool FindNewerRelease(const VkSoftwareReleaseXml& catalogue, const UpdateSource& source,
                      const wxString& installed, wxString& link, wxString& version)
{
    link.clear();
    version.clear();
    const SoftwareApplication* app = catalogue.FindApplication(source.application, source.company);
    const SoftwarePlatform* platform =
        app ? VkSoftwareReleaseXml::FindWindowsPlatform(*app) : nullptr;
    if (!platform)
        return false;
    // The first newer release in catalogue order wins, not the highest one.
    for (const auto& release : platform->releases) {
        if (CompareVersions(release.version, installed) <= 0)
            continue;
        version = release.version;
        // Only the first link is looked at. If it isn't http or https, the release is still
        // reported, with an empty link.
        if (!release.downloadUrls.empty() && IsWebLink(release.downloadUrls.front()))
            link = release.downloadUrls.front();
        return true;
    }
    return false;
}

uint32_t UpdateCheck::Run(const UpdateSource& source, const wxString& installed, wxString& version,
                          wxString& link, const std::atomic<bool>* stopFlag)
{
    version.clear();
    link.clear();
    // Without a host, nothing touches the network.
    if (source.host.empty())
        return kUpdateNotConfigured;
    const std::string host = source.host.utf8_string();
    if (!IsValidNasHost(host))
        return IPCRESULT_SERVER_DISCONNECT;

    // The "Host:" line names a port other than HTTP's own, as a host behind it may serve
    // several sites by their names and ports.
    const std::string hostLine =
        source.port == 80 ? host : host + ":" + std::to_string(source.port);
    const std::string request = "GET /SoftwareRelease.xml HTTP/1.1\r\n"
                                "User-Agent: Vksetup\r\n"
                                "Host: " +
                                hostLine +
                                "\r\n"
                                "Connection: Keep-Alive\r\n"
                                "Cache-Control: no-cache\r\n"
                                "Pragma: no-cache\r\n\r\n";
    VkHttpTran tran(stopFlag);
    // The whole check ends after its budget, however the host behaves.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // The watchdog holds tran by reference, so it must be joined before tran goes out of scope;
    // Abort is its only call on the transport.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns false only when the budget ran out with finished still
        // false; then Abort ends whatever wait the transport is in.
        if (!done.wait_for(lock, std::chrono::milliseconds(kTotalBudgetMs),
                           [&] { return finished; }))
            tran.Abort();
    });

    HttpReplyReader reader(kMaxCatalogueBytes);
    // Each read phase may use the whole budget, so it is the watchdog that caps their sum at
    // kTotalBudgetMs.
    HttpReplyBudgets budgets{kTotalBudgetMs, kTotalBudgetMs, kTotalBudgetMs};
    int connectBudget = 10000;
    int sendBudget = 10000;
    // The && chain stops at the first failure, so a refused connect skips the send and the reads.
    // Any status other than 200 counts as a failed fetch.
    bool fetched = tran.Create() && tran.Connect(host.c_str(), source.port, &connectBudget) &&
                   tran.Send(request.data(), static_cast<int>(request.size()), &sendBudget) &&
                   ReadHttpStatusLine(tran, reader, budgets) == HttpReadResult::Ok &&
                   ReadHttpRest(tran, reader, budgets) == HttpReadResult::Ok &&
                   reader.GetStatus() == 200;
    tran.Close();
    {
        std::lock_guard lock(mutex);
        // Setting finished under the mutex keeps the watchdog from missing it between testing the
        // predicate and sleeping.
        finished = true;
    }
    done.notify_all();
    watchdog.join();

    if (!fetched)
        return IPCRESULT_SERVER_DISCONNECT;
    VkSoftwareReleaseXml catalogue;
    const std::string body = reader.TakeBody();
    // A body that isn't a docRoot catalogue fails the check just as a failed fetch does.
    if (catalogue.Parse(body.c_str()) != 1)
        return IPCRESULT_SERVER_DISCONNECT;
    // Its result is ignored: finding nothing newer is still a successful check, with version and
    // link left empty.
    FindNewerRelease(catalogue, source, installed, link, version);
    return IPCRESULT_SUCCESS;
}
