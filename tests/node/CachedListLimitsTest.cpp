// The longest site account and download filter lists a node keeps, on both generations: a list
// at the limit is kept whole, a longer one is refused and the cached list stays as it was.
#include "Common/IpcReplyShape.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace trevlo::fakenas;

namespace {

// Every XmlList body starts with this successful 2.0 head, and the list element follows right
// after the empty Errmsg.
const std::string kXmlHead = "<Gathermill><Version>2.0</Version><Result>success</Result>"
                             "<Errcode>0</Errcode><Errmsg></Errmsg>";

// A list reply of n entries whose ids count from 0.
using ListReply = std::function<FakeReply(uint32_t n)>;

// The names are captured as pointers, so callers pass string literals that outlive the returned
// factory; for example, XmlList("Account_List", "Account")(2) gives the head, then
// <Account_List><Account><ID>0</ID></Account><Account><ID>1</ID></Account></Account_List></Gathermill>.
ListReply XmlList(const char* list, const char* entry)
{
    return [=](uint32_t n) {
        std::string body = kXmlHead + "<" + list + ">";
        for (uint32_t i = 0; i < n; ++i)
            body +=
                std::string("<") + entry + "><ID>" + std::to_string(i) + "</ID></" + entry + ">";
        return FakeReply::Text(body + "</" + list + "></Gathermill>", "text/xml");
    };
}

// Ids go out as JSON strings, and the comma is written before every entry but the first, so n = 0
// gives an empty array; for example, JsonList("rssJobList")(2) gives
// {"result":"success","rssJobList":[{"id":"0"},{"id":"1"}]}.
ListReply JsonList(const char* member)
{
    return [=](uint32_t n) {
        std::string body = std::string(R"({"result":"success",")") + member + "\":[";
        for (uint32_t i = 0; i < n; ++i)
            body += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(i) + "\"}";
        return FakeReply::Json(body + "]}");
    };
}

// One cached list: how the node reads it, and its ids as the cache holds them.
struct ListKind {
    // Returns the node result code of one query against the fake NAS.
    std::function<int(CSvrNodeBase&)> query;
    std::function<std::vector<uint32_t>(CSvrNodeBase&)> ids;
    std::function<void(CSvrNodeBase&, uint32_t)> seed; // one record of that id
};

// Both lambdas capture get by value and hold State().Locked() for as long as caches lives, so each
// read or write of the cache happens under that lock.
template <class GetCache> ListKind KindOf(std::function<int(CSvrNodeBase&)> query, GetCache get)
{
    return {query,
            [get](CSvrNodeBase& node) {
                const auto caches = node.State().Locked();
                auto& cache = get(caches);
                std::vector<uint32_t> ids;
                for (int i = 0; i < cache.GetCount(); ++i)
                    ids.push_back(cache.GetAt(i)->ID);
                return ids;
            },
            [get](CSvrNodeBase& node, uint32_t id) {
                const auto caches = node.State().Locked();
                auto& cache = get(caches);
                // An ASSERT failure here returns from this lambda only, not from the test.
                ASSERT_TRUE(cache.SetCount(1));
                cache.GetAt(0)->ID = id;
            }};
}

} // namespace

TEST(CachedListLimits, ListAtTheLimitIsKeptWholeALongerOneIsRefused)
{
    // One ListKind serves both generations; the version set in the loop decides whether the XML or
    // the JSON reply is asked for.
    const ListKind accounts = KindOf([](CSvrNodeBase& n) { return n.QueryAccount(nullptr); },
                                     [](const auto& caches) -> auto& { return caches.Accounts(); });
    const ListKind filters = KindOf([](CSvrNodeBase& n) { return n.QueryRSSManager(nullptr); },
                                    [](const auto& caches) -> auto& { return caches.Filters(); });
    const struct {
        const char* name;
        const char* version;
        const ListKind& kind;
        ListReply reply;
        uint32_t limit;
    } cases[] = {
        {"2.0 accounts", "2.0", accounts, XmlList("Account_List", "Account"), kMaxAccountRecords},
        {"3.0 accounts", "3.0", accounts, JsonList("accountList"), kMaxAccountRecords},
        {"2.0 filters", "2.0", filters, XmlList("RSS_Job_List", "RSS_Job"), kMaxRssJobRecords},
        {"3.0 filters", "3.0", filters, JsonList("rssJobList"), kMaxRssJobRecords},
    };
    FakeNas nas;
    ASSERT_TRUE(nas.Start());
    CSvrNodeBase node;
    node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
    node.State().SetWireHost("127.0.0.1");
    node.State().SetSessionId("S20");
    ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("S30"));
    // The seeded record; after a refused reply, the cache must hold exactly this one id.
    constexpr uint32_t kOldId = 77777;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.SetVersion(c.version);

        // Seeding first shows that the reply at the limit replaces the cache entirely: the old id
        // must be gone and ids 0 to limit - 1 kept in order.
        c.kind.seed(node, kOldId);
        nas.ForceReply(c.reply(c.limit), 1);
        EXPECT_EQ(c.kind.query(node), NODE_RESULT_OK);
        const std::vector<uint32_t> kept = c.kind.ids(node);
        ASSERT_EQ(kept.size(), c.limit);
        for (uint32_t i = 0; i < c.limit; ++i)
            ASSERT_EQ(kept[i], i);

        // Reseeding makes the refusal check compare against a known single record, not against the
        // list just loaded.
        c.kind.seed(node, kOldId);
        nas.ForceReply(c.reply(c.limit + 1), 1);
        EXPECT_EQ(c.kind.query(node), NODE_RESULT_OPERATION_FAILED);
        // limit + 1 entries make the query fail, and the cached list keeps the seeded id.
        EXPECT_EQ(c.kind.ids(node), std::vector<uint32_t>{kOldId});
    }
}
