/*
 * Checks what tip and prompt a command gets: the built-in texts for framework commands, and
 * otherwise a tip taken from the registered menu.
 */
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kMenuOnlyCommand = 61901;  // a command with no string of its own

const MenuEntry kTestMenu[] = {
    MENU_POPUP("&Instrument"),
    MENU_ITEM(kMenuOnlyCommand, "&Get Screen\tCtrl+G"),
    MENU_END,
};

TEST(CommandPrompts, FrameworkCommandsBringTheirOwnPromptAndTip) {
    EXPECT_EQ(AfxCommandTip(ID_EDIT_CUT), CString("Cut"));
    EXPECT_EQ(AfxCommandPrompt(ID_EDIT_CUT), CString("Cut the selection to the clipboard"));
    EXPECT_EQ(AfxCommandTip(ID_FILE_PRINT), CString("Print"));
}

TEST(CommandPrompts, ACommandWithoutAStringIsNamedByItsMenuItem) {
    AfxRegisterMenu(MenuResource{61900, kTestMenu, sizeof(kTestMenu) / sizeof(kTestMenu[0])});
    // The tip drops the ampersand and the tab with its shortcut; a command found nowhere gives an
    // empty one.
    EXPECT_EQ(AfxCommandTip(kMenuOnlyCommand), CString("Get Screen"));
    EXPECT_EQ(AfxCommandPrompt(kMenuOnlyCommand), CString());
    EXPECT_EQ(AfxCommandTip(61999), CString());
}

}  // namespace
