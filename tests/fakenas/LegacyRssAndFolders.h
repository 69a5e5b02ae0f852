#pragma once
// The default share folder and the RSS feed list of the test NAS for download services of
// generations 0.0 to 2.0:
//  - "cfg.cgi?type=getdefshare" (generations 0.0 to 1.0): an XML reply whose "Share" element
//    holds the folder in "Name", one element per line;
//  - "GM_RSS_Option.cgi?todo=get_feed&ver=2.0&sid=..." (generation 2.0): an XML document with
//    the common reply head and one "RSS" element per feed item under "RSS_List", each with the
//    item's "User_Title", "URL", "Keyword", "ID", "Title", "Enclosure_URL" and "Downloaded".
//
// "cfg.cgi" is LegacyService's program (generation query, NAS name); it hands "getdefshare" on
// to this module. Installing this module installs LegacyService too.
//
// The data live in the NAS's state (LegacyRssAndFolders, taken with FakeNas::State under
// FakeNas::LockState), kept in the NAS's own terms: a feed item is the texts of its elements.
#include "tests/fakenas/FakeNas.h"

#include <string>
#include <vector>

namespace trevlo::fakenas {

struct LegacyRssAndFolders {
    // ----- "getdefshare" (generations 0.0 to 1.0)
    std::string defaultShare = "Download";
    // Leave the folder out of the reply (a NAS that has none).
    bool omitShareName = false;
    // When not empty, the Basic token the requests must carry; others get 401.
    std::string basicToken;

    // ----- the feed list (generation 2.0)
    struct FeedItem {
        std::string userTitle;
        std::string url;
        std::string keyword;
        std::string id;
        std::string title;
        std::string enclosureUrl;
        std::string downloaded = "0";
    };
    std::vector<FeedItem> feeds;
    // When not empty, the session id the requests must carry; others get a failed head with
    // Errcode 903 (the session is no longer valid).
    std::string sessionId;
    // When not 0, the feed list is refused with a failed head carrying this code.
    int feedErrcode = 0;
};

// Routes both CGI programs to the NAS's LegacyRssAndFolders state (see above for "cfg.cgi").
void InstallLegacyRssAndFolders(FakeNas& nas);

// The "getdefshare" answer alone, for a handler of "cfg.cgi" that serves other requests too.
FakeReply ServeDefaultShare(FakeNas& nas, const RecordedRequest& request);

// The reply bodies as the handlers write them (for tests that want a body without a NAS).
std::string FormatDefaultShareReply(const std::string& folder, bool omitName);
std::string FormatFeedListXml(const std::vector<LegacyRssAndFolders::FeedItem>& feeds);

} // namespace trevlo::fakenas
