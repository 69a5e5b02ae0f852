// Two texts are ordered by what they say, never by where their buffers lie: wxString turns into a
// pointer unasked, and C++20's three-way comparison would take that road for pairs, tuples and
// defaulted comparisons (the build deletes it, cmake/WxStringOrder.h).
#include <wx/string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

static_assert(!std::three_way_comparable<wxString>,
              "two wxStrings must not compare by their buffers' addresses");

namespace {

// A defaulted `<=>` over a wxString does not build.
template <class T>
concept DefaultOrdered = requires(const T& a, const T& b)
{
    a <=> b;
};
struct DefaultedOrder {
    wxString name;
    auto operator<=>(const DefaultedOrder&) const = default;
};
static_assert(!DefaultOrdered<DefaultedOrder>);

// Each text made afresh, so no two share a buffer.
wxString Text(const char* text) { return wxString::FromUTF8(text); }

} // namespace

TEST(WxStringOrder, KeysHoldingTextAreFoundFromAnotherBuffer)
{
    std::map<std::pair<wxString, int>, int> byPair;
    std::set<std::tuple<wxString, wxString>> byTuple;
    std::vector<std::pair<wxString, int>> sorted;
    const char* const hosts[] = {"nas-b", "nas-a", "nas-c"};
    for (int i = 0; i < 3; ++i) {
        byPair[{Text(hosts[i]), 8080}] = i;
        byTuple.insert({Text(hosts[i]), Text("x")});
        sorted.emplace_back(Text(hosts[i]), i);
    }
    for (int i = 0; i < 3; ++i) {
        const auto found = byPair.find({Text(hosts[i]), 8080});
        ASSERT_NE(found, byPair.end()) << hosts[i];
        EXPECT_EQ(found->second, i);
        EXPECT_EQ(byTuple.count({Text(hosts[i]), Text("x")}), 1u) << hosts[i];
    }
    EXPECT_EQ(byPair.count({Text("nas-a"), 8081}), 0u);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.front().first, "nas-a");
    EXPECT_EQ(sorted.back().first, "nas-c");
}
