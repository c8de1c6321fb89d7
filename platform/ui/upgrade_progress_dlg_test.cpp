#include "platform/ui/upgrade_progress_dlg.h"

#include <gtest/gtest.h>

namespace {

TEST(UpgradeProgressDlg, GlobalBarStartsAtOneAndStopsAtItsRange) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    dlg.SetGlobalRange(5);
    EXPECT_EQ(dlg.GetGlobalPosition(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.Step(), 1);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
    EXPECT_EQ(dlg.Step(), 1);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
}

TEST(UpgradeProgressDlg, StepsDoNothingBeforeShowAndAfterClose) {
    CUpgradeProgressDlg dlg;
    dlg.SetGlobalRange(10);
    dlg.SetFunction("Erasing", 10);
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.StepBy(3), 0);
    EXPECT_EQ(dlg.GetGlobalPosition(), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 0);

    dlg.Show("Upgrade");
    EXPECT_EQ(dlg.Step(), 1);
    dlg.Close();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.StepBy(3), 0);
    EXPECT_EQ(dlg.GetFunctionPosition(), 1);
}

TEST(UpgradeProgressDlg, StepByBeyondTheRangeFillsBothBars) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    dlg.SetGlobalRange(100);
    dlg.SetFunction("Programming", 20);
    EXPECT_EQ(dlg.StepBy(15), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 15);
    EXPECT_EQ(dlg.GetGlobalPosition(), 16);
    EXPECT_EQ(dlg.StepBy(0x7FFFFFFF), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 20);
    EXPECT_EQ(dlg.GetGlobalPosition(), 100);
}

TEST(UpgradeProgressDlg, SecondShowKeepsTheFirstTitle) {
    CUpgradeProgressDlg dlg;
    dlg.Show("First");
    dlg.SetGlobalRange(3);
    dlg.Step();
    dlg.Show("Second");
    EXPECT_EQ(dlg.GetTitle(), CString("First"));
    EXPECT_EQ(dlg.GetGlobalPosition(), 2);
}

TEST(UpgradeProgressDlg, FunctionResetsItsBarAndLabelButNotTheGlobalBar) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    EXPECT_EQ(dlg.GetLabel(), CString("Function"));
    dlg.SetGlobalRange(50);
    dlg.SetFunction("Erasing", 10);
    dlg.StepBy(4);
    dlg.SetFunction("Programming", 30);
    EXPECT_EQ(dlg.GetLabel(), CString("Programming"));
    EXPECT_EQ(dlg.GetFunctionRange(), 30);
    EXPECT_EQ(dlg.GetFunctionPosition(), 0);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
}

}  // namespace

// ---- the window of dialog 185, under the offscreen platform ----

#include <QApplication>
#include <QWidget>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"

namespace {

class UpgradeProgressWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(AfxInstallUpgradeProgressWindow());
    }
    void TearDown() override {
        CUpgradeProgressDlg::SetWindowFactory(nullptr);
        GuiTest::TearDown();
    }
    static CWnd* WindowTitled(const char* title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) return AfxWndFromWidget(w);
        return nullptr;
    }
};

TEST_F(UpgradeProgressWindowTest, BarsAndLabelFollowTheDialogAndTheWindowGoesWithClose) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Deleting");
    CWnd* wnd = WindowTitled("Deleting");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetDlgItem(1009)->GetWindowText(), "Function");
    EXPECT_EQ(wnd->GetDlgItem(1008)->GetWindowText(), "Global progress");
    auto* functionBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1007));
    auto* globalBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1088));
    ASSERT_NE(functionBar, nullptr);
    ASSERT_NE(globalBar, nullptr);

    dlg.SetGlobalRange(4);
    dlg.SetFunction("Erasing", 3);
    EXPECT_EQ(wnd->GetDlgItem(1009)->GetWindowText(), "Erasing");
    EXPECT_EQ(globalBar->GetPos(), 1);
    dlg.Step();
    dlg.StepBy(5);
    EXPECT_EQ(functionBar->GetPos(), 3);
    EXPECT_EQ(globalBar->GetPos(), 4);
    int lower = -1, upper = -1;
    globalBar->GetRange(lower, upper);
    EXPECT_EQ(upper, 4);

    dlg.Show("Other");  // only focuses
    EXPECT_EQ(wnd->GetWindowText(), "Deleting");
    EXPECT_FALSE(AfxSaveWindowPicture(wnd, "kavlo_upgrade_progress.png").IsEmpty());
    dlg.Close();
    EXPECT_EQ(WindowTitled("Deleting"), nullptr);
    EXPECT_EQ(dlg.Step(), 0);
}

TEST_F(UpgradeProgressWindowTest, TheGlobalLabelTakesItsTextOnlyWhileShown) {
    CUpgradeProgressDlg dlg;
    dlg.SetGlobalLabel("Too early");
    EXPECT_EQ(dlg.GetGlobalLabel(), CString("Global progress"));
    dlg.Show("Working...");
    dlg.SetGlobalLabel("Working...");
    CWnd* wnd = WindowTitled("Working...");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetDlgItem(1008)->GetWindowText(), "Working...");
    EXPECT_EQ(dlg.GetGlobalLabel(), CString("Working..."));
    dlg.Close();
}

}  // namespace
