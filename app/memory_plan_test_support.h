// Shared by the tests of memory plans in their window.
#pragma once

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/resources/commands.h"
#include "platform/ui/menu.h"

// While a memory plan is open: "Load KOJ Plans" gone from every menu, and none of Open Mem,
// Read Mem or the memory manager can be chosen.
inline void ExpectMemoryCommandsWhileAPlanIsOpen(CMainFrame* frame) {
    CMenu* bar = frame->GetMenu();
    ASSERT_NE(bar, nullptr);
    for (int p = 0; p < bar->GetMenuItemCount(); ++p)
        if (CMenu* popup = bar->GetSubMenu(p)) {
            EXPECT_EQ(popup->GetMenuState(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND), UINT(-1));
        }
    EXPECT_FALSE(CommandEnabled(frame, ID_OPEN_MEM));
    EXPECT_FALSE(CommandEnabled(frame, ID_READ_MEM));
    EXPECT_FALSE(CommandEnabled(frame, ID_MEMORY_MANAGER));
}
