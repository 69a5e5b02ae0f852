// The nested modal dialogs: an end asked for a dialog with another one running over it is kept
// until that one has returned, so the loops end from the inside out and none runs on unended.
#include "App/Core/Base/ModalNesting.h"

#include <gtest/gtest.h>

namespace {

struct Dialog {
    const char* name;
};

using Nesting = TModalNesting<Dialog>;

TEST(ModalNesting, TheInnermostDialogEndsAtOnce)
{
    Nesting nesting;
    Dialog wait{"wait"}, box{"box"};
    nesting.Enter(&wait);
    EXPECT_EQ(nesting.AskEnd(&wait, 1), Nesting::EndAsked::Now);
    nesting.Enter(&box);
    EXPECT_EQ(nesting.AskEnd(&box, 2), Nesting::EndAsked::Now);
    EXPECT_FALSE(nesting.Leave(&box));
    EXPECT_FALSE(nesting.Leave(&wait));
    EXPECT_TRUE(nesting.Empty());
}

TEST(ModalNesting, AnEndUnderAnotherDialogIsKeptUntilEveryDialogOverItHasReturned)
{
    // A wait's time-out under a box the wait's reply opened, which itself opened another.
    Nesting nesting;
    Dialog wait{"wait"}, box{"box"}, inner{"inner"};
    nesting.Enter(&wait);
    nesting.Enter(&box);
    nesting.Enter(&inner);
    EXPECT_EQ(nesting.AskEnd(&wait, 999), Nesting::EndAsked::Kept);
    // A later end (the reply's close after the box) does not replace the first.
    EXPECT_EQ(nesting.AskEnd(&wait, 1), Nesting::EndAsked::Kept);
    EXPECT_EQ(nesting.Innermost(), &inner);

    EXPECT_FALSE(nesting.Leave(&inner));
    const auto due = nesting.Leave(&box);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->pDialog, &wait);
    EXPECT_EQ(due->nCode, 999);
    // Ended once: asking again neither ends it twice nor keeps another end for it.
    EXPECT_EQ(nesting.AskEnd(&wait, 2), Nesting::EndAsked::Kept);
    EXPECT_FALSE(nesting.Leave(&wait));
    EXPECT_TRUE(nesting.Empty());
}

TEST(ModalNesting, ADialogNotRunHereIsLeftToItsCallerAndTheClosingEndIsTheInnermosts)
{
    Nesting nesting;
    Dialog wait{"wait"}, box{"box"}, elsewhere{"elsewhere"};
    int waitEnds = 0;
    nesting.Enter(&wait, [&] { ++waitEnds; });
    EXPECT_EQ(nesting.AskEnd(&elsewhere, 1), Nesting::EndAsked::NotHere);
    ASSERT_TRUE(nesting.InnermostEnd());
    nesting.InnermostEnd()();
    EXPECT_EQ(waitEnds, 1);
    nesting.Enter(&box);
    EXPECT_EQ(nesting.Innermost(), &box);
    EXPECT_FALSE(nesting.InnermostEnd()) << "the box ends as any other end";
}

} // namespace
