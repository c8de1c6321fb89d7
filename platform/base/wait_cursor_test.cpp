/*
 * Checks that scoped and direct wait-cursor calls reach the installed handler one for one.
 */
#include "platform/base/wait_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WaitCursor, EveryShowAndRestoreReachesTheHandlerInOrder) {
    std::vector<bool> calls;
    WaitCursorHandler previous = SetWaitCursorHandler([&](bool busy) { calls.push_back(busy); });
    {
        CWaitCursor outer;
        CWaitCursor inner;
    }
    AfxBeginWaitCursor();
    AfxEndWaitCursor();
    // Takes the lambda out of use before calls, which it captures by reference, is destroyed.
    WaitCursorHandler mine = SetWaitCursorHandler(previous);
    EXPECT_TRUE(static_cast<bool>(mine));
    EXPECT_EQ(calls, (std::vector<bool>{true, true, false, false, true, false}));
}

}  // namespace
