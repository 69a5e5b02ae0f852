/*
 * Checks that NasGeneration::FromText accepts only the exact texts "0.0", "0.5", "1.0" (legacy)
 * and "2.0", "3.0" (modern), and that any near miss, such as a trailing space, a missing ".0", an
 * extra zero or an unlisted version, gives Unknown, which is neither legacy nor modern.
 */
#include "Common/NasGeneration.h"

#include <gtest/gtest.h>

namespace {

TEST(NasGeneration, ReadsEachVersionTextAndNothingElse)
{
    // One row per input text: the Kind it should yield and the two flags expected from that Kind.
    struct Case {
        const char* text;
        NasGeneration::Kind kind;
        bool legacy, modern;
    };
    for (const Case& c : {Case{"0.0", NasGeneration::V00, true, false},
                          Case{"0.5", NasGeneration::V05, true, false},
                          Case{"1.0", NasGeneration::V10, true, false},
                          Case{"2.0", NasGeneration::V20, false, true},
                          Case{"3.0", NasGeneration::V30, false, true},
                          Case{"", NasGeneration::Unknown, false, false},
                          Case{"4.0", NasGeneration::Unknown, false, false},
                          Case{"2.0 ", NasGeneration::Unknown, false, false},
                          Case{"2", NasGeneration::Unknown, false, false},
                          Case{"3.00", NasGeneration::Unknown, false, false}}) {
        // Every text goes through both the std::string_view and the wxString overloads, which must
        // agree on the result.
        for (const NasGeneration g : {NasGeneration::FromText(std::string_view(c.text)),
                                      NasGeneration::FromText(wxString::FromUTF8(c.text))}) {
            EXPECT_EQ(g.Value(), c.kind) << c.text;
            EXPECT_EQ(g.IsLegacy(), c.legacy) << c.text;
            EXPECT_EQ(g.IsModern(), c.modern) << c.text;
            // IsKnown is true exactly when the Kind is not Unknown.
            EXPECT_EQ(g.IsKnown(), c.kind != NasGeneration::Unknown) << c.text;
        }
    }
    // A text that only looks like a version once narrowed is not one.
    EXPECT_FALSE(NasGeneration::FromText(wxString::FromUTF8("2\xE2\x80\xA4"
                                                            "0"))
                     .IsKnown());
}

} // namespace
