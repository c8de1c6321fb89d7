/*
 * Runs the dialog modally once per case, with a hook acting as the user, and compares the DoModal
 * result, the stored choice and the texts shown. The expected choices are plain numbers, so
 * renumbering the dialog's enum makes the cases fail.
 */
#include "app/logger_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_resources.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct OptionsCase {
    const char* name;
    std::function<void(CDialog&)> user;
    INT_PTR ended;
    int32_t result;
};

class LoggerOptionsEnds : public testing::TestWithParam<OptionsCase> {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        RegisterShellResources();
    }
};

TEST_P(LoggerOptionsEnds, WithTheChoiceOfItsButtonOrNone) {
    CLoggerOptions dialog;
    EXPECT_EQ(dialog.m_nResult, 0);
    CString caption, open, exportText;
    // The hook must be in place before DoModal, which returns only once the dialog has ended. It
    // reads the texts first, because the user's action at its end closes the dialog.
    const ModalDialogHook previous = AfxSetModalDialogHook([&](CDialog& d) {
        d.GetWindowText(caption);
        d.GetDlgItemText(1103, open);
        d.GetDlgItemText(1455, exportText);
        GetParam().user(d);
    });
    const INT_PTR ended = dialog.DoModal();
    AfxSetModalDialogHook(previous);
    EXPECT_EQ(ended, GetParam().ended);
    EXPECT_EQ(dialog.m_nResult, GetParam().result);
    EXPECT_EQ(caption, CString("Logger options"));
    EXPECT_EQ(open, CString("Open Logger Files"));
    EXPECT_EQ(exportText, CString("Export Logger Files"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerOptionsEnds,
    testing::Values(OptionsCase{"Open", [](CDialog& d) { EXPECT_TRUE(AfxClickDlgButton(&d, 1103)); }, IDOK, 1},
                    OptionsCase{"Export", [](CDialog& d) { EXPECT_TRUE(AfxClickDlgButton(&d, 1455)); }, IDOK, 2},
                    OptionsCase{"Escape", [](CDialog& d) { AfxSendKey(&d, VK_ESCAPE); }, IDCANCEL, 0}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
