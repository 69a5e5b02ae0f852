// Feeds arbitrary bytes to the release catalogue reader and the version comparison, and checks
// what they promise whatever the release host sends: the record limits hold, no text passes its
// length, no link is empty, and a newer release found is really newer than the installed one.
#include "TrevloServer/Update/SoftwareReleaseXml.h"
#include "TrevloServer/Update/UpdateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    VkSoftwareReleaseXml catalogue;
    if (catalogue.Parse(body.c_str()) != 1) {
        if (!catalogue.Applications().empty())
            std::abort();
        return 0;
    }
    if (catalogue.Applications().size() > VkSoftwareReleaseXml::kMaxApplications)
        std::abort();
    for (const auto& app : catalogue.Applications()) {
        if (app.platforms.size() > VkSoftwareReleaseXml::kMaxPlatforms ||
            app.applicationName.length() > VkSoftwareReleaseXml::kMaxText)
            std::abort();
        for (const auto& platform : app.platforms) {
            if (platform.platformName.empty() ||
                platform.releases.size() > VkSoftwareReleaseXml::kMaxReleases)
                std::abort();
            for (const auto& release : platform.releases) {
                if (release.downloadUrls.size() > VkSoftwareReleaseXml::kMaxLinks)
                    std::abort();
                for (const auto& url : release.downloadUrls)
                    if (url.empty() || url.length() > VkSoftwareReleaseXml::kMaxText)
                        std::abort();
                // The comparison is an order: antisymmetric on every pair it sees.
                const int forward = CompareVersions(release.version, "1.0");
                const int backward = CompareVersions("1.0", release.version);
                if ((forward > 0) != (backward < 0) || (forward == 0) != (backward == 0))
                    std::abort();
            }
        }
    }
    UpdateSource source;
    if (!catalogue.Applications().empty()) {
        source.application = catalogue.Applications().front().applicationName;
        source.company = catalogue.Applications().front().companyName;
    }
    wxString link, version;
    if (FindNewerRelease(catalogue, source, "1.0", link, version) &&
        CompareVersions(version, "1.0") <= 0)
        std::abort();
    return 0;
}
