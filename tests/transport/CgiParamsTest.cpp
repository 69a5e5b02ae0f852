/*
 * Tests CgiParams, the builder of a query string, with a table of cases. Each case builds a query
 * through one lambda and gives the joined text and whether the builder ended up failed. The cases
 * cover text values (encoded once, '%' included), raw UTF-8, numbers, constants, pre-encoded
 * tokens, choices from a fixed set, and a client's run of pairs. In failed cases the expected text
 * shows what the builder kept: the refused value adds nothing, and earlier entries stay.
 */
#include "TrevloServer/Transport/CgiParams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a wxString from UTF-8, so the non-ASCII case keeps its exact bytes.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// The allowed values for Choice and the allowed names for Pairs.
constexpr const char* kStatuses[] = {"run", "pause", "finish"};
constexpr const char* kEngineNames[] = {"engine", "enable"};

// Every kind of value the builder takes, and the query it joins: free texts encoded once
// (reserved, control and already-escaped characters alike), UTF-8 left for the request, numbers
// from integers, fixed sets checked, client runs taken apart.
TEST(CgiParams, JoinsEachValueEncodedOnce)
{
    using Build = std::function<void(CgiParams&)>;
    // Worked cases: in "%41%2" each '%' becomes "%25", giving "%2541%252". The Pairs run decodes
    // "1%25%26x%3D" to "1%&x=" and encodes it back once. The empty segment between "&&" is
    // dropped, while Empty() entries keep their ampersands, giving "&a=1&". The number 4294967296
    // shows that values past 32 bits pass.
    const struct {
        const char* what;
        Build build;
        const char* query;
        bool failed;
    } cases[] = {
        {"reserved characters", [](CgiParams& q) { q.Text("t", W("a&b=c?d/e+f#g%h")); },
         "t=a%26b%3Dc%3Fd%2Fe%2Bf%23g%25h", false},
        {"control characters cannot end the line",
         [](CgiParams& q) { q.Text("t", W("x\r\nHost: y\t\x7f")); }, "t=x%0D%0AHost%3A%20y%09%7F",
         false},
        {"UTF-8 stays raw", [](CgiParams& q) { q.Text("t", W("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC")); },
         "t=Gr\xC3\xBC\xC3\x9F%20\xE2\x82\xAC", false},
        {"an escape is encoded as text, once", [](CgiParams& q) { q.Text("t", W("%41%2")); },
         "t=%2541%252", false},
        {"constants and numbers in order",
         [](CgiParams& q) { q.Fixed("todo", "set").Number("id", -1).Number("n", 4294967296); },
         "todo=set&id=-1&n=4294967296", false},
        {"a session id is encoded", [](CgiParams& q) { q.SessionId("a+b/c=").Fixed("ver", "2.0"); },
         "sid=a%2Bb%2Fc%3D&ver=2.0", false},
        {"an encoded token is taken as it is", [](CgiParams& q) { q.Encoded("pwd", "YQ%3D%3D"); },
         "pwd=YQ%3D%3D", false},
        {"an encoded token with a bare delimiter is refused",
         [](CgiParams& q) { q.Encoded("pwd", "a&b=1"); }, "", true},
        {"a broken escape is refused", [](CgiParams& q) { q.Encoded("pwd", "a%4"); }, "", true},
        {"a value of the set", [](CgiParams& q) { q.Choice("status", "pause", kStatuses); },
         "status=pause", false},
        {"a value outside the set", [](CgiParams& q) { q.Choice("status", "run&x=1", kStatuses); },
         "", true},
        {"a client's run: each value decoded, then encoded once",
         [](CgiParams& q) { q.Pairs(W("engine=a b&&enable=1%25%26x%3D"), kEngineNames); },
         "engine=a%20b&enable=1%25%26x%3D", false},
        {"a client's run with a broken escape",
         [](CgiParams& q) { q.Pairs(W("engine=a&enable=1%"), kEngineNames); }, "engine=a", true},
        {"a client's run with an unknown name",
         [](CgiParams& q) { q.Pairs("engine=a&sid=x", kEngineNames); }, "engine=a", true},
        {"empty entries keep their ampersands",
         [](CgiParams& q) { q.Empty().Fixed("a", "1").Empty(); }, "&a=1&", false},
    };
    // A fresh builder for each case, so one case's failure cannot carry into the next.
    for (const auto& c : cases) {
        CgiParams q;
        c.build(q);
        EXPECT_EQ(q.Join(), c.query) << c.what;
        EXPECT_EQ(q.Failed(), c.failed) << c.what;
    }
}

} // namespace
