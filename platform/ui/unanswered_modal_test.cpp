// Modal windows that come up with no test hook to answer them: with the fallback set they are
// reported and closed as by Escape at once; an answering hook keeps them from the fallback.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/base/messagebox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/resources.h"
#include "testing/gui_test_support.h"

namespace {

// The middle line is empty on purpose: the reported text joins only lines that say something, so
// no blank part shows between the two expected ones.
const DialogControl kAskControls[] = {
    {CtlKind::kStatic, 1189, "Write the plan?", 14, 11, 150, 12, SS_CENTER},
    {CtlKind::kStatic, -1, "", 14, 24, 150, 12},
    {CtlKind::kStatic, -1, "It replaces the one stored.", 14, 36, 150, 12},
    {CtlKind::kButton, IDOK, "OK", 22, 54, 50, 14, BS_DEFPUSHBUTTON},
    {CtlKind::kButton, IDCANCEL, "Cancel", 81, 54, 50, 14},
};
const DialogTemplate kAsk{9401, "Write Plan", 8, "MS Sans Serif", 180, 74, 0, kAskControls, std::size(kAskControls)};

class UnansweredModalTest : public GuiTest {
protected:
    // The base set-up runs first, because a fallback set before it would be replaced by the
    // fixture's own. The template must be registered before a test builds a dialog from its id.
    void SetUp() override {
        GuiTest::SetUp();
        AfxRegisterDialog(kAsk);
        // This test's own fallback in place of the fixture's failing one.
        m_previous = AfxSetUnansweredModalHook([this](const UnansweredModal& shown) { m_shown.push_back(shown); });
    }
    // The fallback captures this fixture, so it is taken out before the fixture goes away.
    void TearDown() override {
        AfxSetUnansweredModalHook(std::move(m_previous));
        GuiTest::TearDown();
    }

    std::vector<UnansweredModal> m_shown;
    UnansweredModalHook m_previous;
};

// The expected text holds the static lines joined by " | ", without the captions of the buttons.
TEST_F(UnansweredModalTest, DialogIsNamedAndCancelled) {
    CDialog dialog(kAsk.id);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_STREQ(m_shown[0].kind, "dialog");
    EXPECT_EQ(m_shown[0].id, 9401);
    EXPECT_EQ(m_shown[0].title, CString("Write Plan"));
    EXPECT_EQ(m_shown[0].text, CString("Write the plan? | It replaces the one stored."));
}

// The hook presses OK inside the modal loop, so DoModal ends with IDOK and nothing is recorded.
TEST_F(UnansweredModalTest, HookThatAnswersKeepsTheDialogFromTheFallback) {
    AfxSetModalDialogHook([](CDialog& d) { AfxClickDlgButton(&d, IDOK); });
    CDialog dialog(kAsk.id);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(m_shown.empty());
}

// With no file chosen, the report's text is the file name that the dialog proposed.
TEST_F(UnansweredModalTest, FileDialogChoosesNothing) {
    CFileDialog dialog(TRUE, "txt", "plan.txt", 0, "Text Files (*.txt)|*.txt||");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_STREQ(m_shown[0].kind, "file dialog");
    EXPECT_EQ(m_shown[0].text, CString("plan.txt"));
}

TEST_F(UnansweredModalTest, QtMessageBoxAnswersAsEscapeOrItsDefault) {
    struct Case {
        UINT type;
        int answer;
    };
    // With MB_YESNO | MB_DEFBUTTON2 the default is the second button, No, hence IDNO.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        // No button that Escape gives: the default one.
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below means one report per box.
        m_shown.clear();
        EXPECT_EQ(AfxQtMessageBox("Delete the file?", "Files", c.type), c.answer) << c.type;
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_STREQ(m_shown[0].kind, "message box");
        EXPECT_EQ(m_shown[0].title, CString("Files"));
        EXPECT_EQ(m_shown[0].text, CString("Delete the file?"));
    }
}

// "&Delete\tDel" is reported as "&Delete": the ampersand stays, the shortcut after the tab is
// dropped, and the separator adds no part.
TEST_F(UnansweredModalTest, PopupMenuChoosesNothingAndNamesItsItems) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 2001, "&Open");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 2002, "&Delete\tDel");
    // TPM_RETURNCMD makes the result the chosen command, so 0 means that none was chosen.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, nullptr), 0);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_STREQ(m_shown[0].kind, "popup menu");
    EXPECT_EQ(m_shown[0].text, CString("&Open | &Delete"));
}

}  // namespace
