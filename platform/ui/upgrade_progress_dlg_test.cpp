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
