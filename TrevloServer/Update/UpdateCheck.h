#pragma once
// The check for a newer release: one GET of the release catalogue from the release host, and the
// comparison of its releases with the running build's version.
//
// The release host is a setting of the server's store and empty unless someone sets it; without
// one the check makes no network access and says that it could not check. A check takes at most
// kTotalBudgetMs and reads at most kMaxCatalogueBytes.
#include <wx/string.h>

#include <atomic>
#include <cstdint>

class CMorvaneRegistry;
class VkSoftwareReleaseXml;

struct UpdateSource {
    // A DNS name or IPv4 address; empty: no check.
    wxString host;
    uint16_t port = 80;
    // What selects this product in the catalogue.
    wxString application = "Trevlo";
    wxString company = "Morvane";
};

// The values "ReleaseHost", "ReleasePort", "ReleaseApplication" and "ReleaseCompany" of the
// store's own section, or the defaults above.
UpdateSource ReadUpdateSource(const CMorvaneRegistry& store);

// The version of this build ("1.0.0").
wxString InstalledVersion();

// Compares dotted versions part by part: the leading numbers of the parts as numbers ("1.10"
// after "1.9"), then the rest of the part as text; a missing part counts as "0". <0, 0, >0.
int CompareVersions(const wxString& a, const wxString& b);

// The first release of this product's "Windows" platform, in catalogue order, that is newer than
// the installed version: its version and its first download link (only an http or https link;
// otherwise the link stays empty). False, both empty, when there is none.
bool FindNewerRelease(const VkSoftwareReleaseXml& catalogue, const UpdateSource& source,
                      const wxString& installed, wxString& link, wxString& version);

class UpdateCheck {
public:
    static constexpr int kTotalBudgetMs = 30000;
    static constexpr size_t kMaxCatalogueBytes = size_t{1} << 20;

    // The IPC result: 0 when the catalogue was read (version and link empty when nothing is
    // newer), kUpdateNotConfigured without a release host, 11 when the fetch or the catalogue
    // failed; version and link stay empty unless it is 0. A raised stop flag (the program's, which
    // must outlive the call) ends every wait of the check within one wait slice, as a failure.
    static uint32_t Run(const UpdateSource& source, const wxString& installed, wxString& version,
                        wxString& link, const std::atomic<bool>* stopFlag);
};
