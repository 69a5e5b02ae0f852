#include "tests/fakenas/LegacyRssAndFolders.h"

#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"

#include <memory>

namespace trevlo::fakenas {

namespace {

FakeReply XmlReply(std::string body)
{
    return FakeReply::Text(std::move(body), "text/xml");
}

std::string Element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}

FakeReply ServeFeedList(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    if (!state.sessionId.empty() && request.Param("sid") != state.sessionId)
        return XmlReply(FormatFailureXml(903, "Session expired"));
    if (request.Param("todo") != "get_feed")
        return XmlReply(FormatFailureXml(1, "Unknown operation"));
    if (state.feedErrcode != 0)
        return XmlReply(FormatFailureXml(state.feedErrcode, "Feed list not available"));
    return XmlReply(FormatFeedListXml(state.feeds));
}

} // namespace

FakeReply ServeDefaultShare(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    if (!state.basicToken.empty()) {
        const std::string* auth = request.Header("Authorization");
        if (!auth || *auth != "Basic " + state.basicToken)
            return FakeReply::Status(401, "<html>401 Unauthorized</html>");
    }
    return XmlReply(FormatDefaultShareReply(state.defaultShare, state.omitShareName));
}

std::string FormatDefaultShareReply(const std::string& folder, bool omitName)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                      "<Version>1.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                      "<Errmsg></Errmsg>\n<Share>\n";
    if (!omitName)
        out += Element("Name", folder) + "\n";
    out += "</Share>\n</Gathermill>\n";
    return out;
}

std::string FormatFeedListXml(const std::vector<LegacyRssAndFolders::FeedItem>& feeds)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                      "<Version>2.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                      "<Errmsg></Errmsg>\n<RSS_List>\n";
    for (const LegacyRssAndFolders::FeedItem& item : feeds) {
        out += "<RSS>" + Element("User_Title", item.userTitle) + Element("URL", item.url) +
               Element("Keyword", item.keyword) + Element("ID", item.id) +
               Element("Title", item.title) + Element("Enclosure_URL", item.enclosureUrl) +
               Element("Downloaded", item.downloaded) + "</RSS>\n";
    }
    out += "</RSS_List>\n</Gathermill>\n";
    return out;
}

void InstallLegacyRssAndFolders(FakeNas& nas)
{
    FakeNas* owner = &nas;
    // "cfg.cgi" belongs to LegacyService, which hands "getdefshare" to ServeDefaultShare.
    InstallLegacyService(nas);
    nas.Route("/cgi-bin/Pelnor/GM_RSS_Option.cgi",
              [owner](const RecordedRequest& request) { return ServeFeedList(*owner, request); });
}

} // namespace trevlo::fakenas
