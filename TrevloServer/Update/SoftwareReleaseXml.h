#pragma once
// The maker's release catalogue: which versions of which products exist for which platforms,
// and where to download them.
//
//   docRoot / utility* / application* (applicationName, companyName, productName,
//   internalProductName, platform*) / platform (platformName, software*) / software (version,
//   buildNumber, releaseDate, downloadURL*)
//
// The catalogue comes from the network: its texts are cut to kMaxText characters, and the
// counts are bounded (kMaxApplications, and the per-record limits below).
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <wx/string.h>

#include <vector>

struct SoftwareRelease {
    wxString version;
    wxString buildNumber;
    wxString releaseDate;
    std::vector<wxString> downloadUrls; // at most kMaxLinks, none empty
};

struct SoftwarePlatform {
    wxString platformName;
    std::vector<SoftwareRelease> releases; // at most kMaxReleases
};

struct SoftwareApplication {
    wxString applicationName;
    wxString companyName;
    wxString productName;
    wxString internalProductName;
    std::vector<SoftwarePlatform> platforms; // at most kMaxPlatforms, none unnamed
};

class VkSoftwareReleaseXml : public VkXmlParserBase {
public:
    static constexpr size_t kMaxText = 255;
    static constexpr size_t kMaxPlatforms = 16;
    static constexpr size_t kMaxReleases = 3;
    static constexpr size_t kMaxLinks = 3;
    static constexpr size_t kMaxApplications = 4096;

    // 1 when the body is a catalogue (root "docRoot"), -1 when not; what an earlier Parse read is
    // dropped first.
    int Parse(const XmlBody& body) override;
    void Reset() { m_applications.clear(); }

    const std::vector<SoftwareApplication>& Applications() const { return m_applications; }
    // The first application of that identifier and company (exact comparison), or null.
    const SoftwareApplication* FindApplication(const wxString& application,
                                               const wxString& company) const;
    // The first platform of the application named exactly "Windows", or null. The catalogue
    // names the platform the product's releases are published under.
    static const SoftwarePlatform* FindWindowsPlatform(const SoftwareApplication& application);

private:
    std::vector<SoftwareApplication> m_applications;
};
