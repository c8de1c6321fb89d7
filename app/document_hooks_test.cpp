/*
 * Runs the page-setup dialog through the hook that InstallDocumentHooks sets, once confirmed and
 * once cancelled, and checks the caller's texts after each. A modal hook plays the user by typing
 * into controls by id and clicking a button.
 */
#include "app/document_hooks.h"

#include <gtest/gtest.h>

#include "app/app_resources.h"
#include "plan/program_doc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/unanswered_modals.h"

namespace {

class DocumentHooksTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        RegisterShellResources();
        InstallDocumentHooks();
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        SetPageSetupDialog(nullptr);
    }

    CFailUnansweredModals m_unanswered;
};

TEST_F(DocumentHooksTest, PageSetupOfADocumentEditsItsFiveTextsOnlyWhenConfirmed) {
    CString texts[kPageSetupTextCount] = {"Title", "One", "Two", "Three", "Four"};

    AfxSetModalDialogHook([](CDialog& d) {
        AfxTypeText(&d, 1031, "New title");
        AfxTypeText(&d, 1039, "New four");
        // Button 3 closes this dialog with IDOK, the answer expected below.
        EXPECT_TRUE(AfxClickDlgButton(&d, 3));
    });
    EXPECT_EQ(RunPageSetupDialog(texts), IDOK);
    EXPECT_EQ(texts[0], CString("New title"));
    EXPECT_EQ(texts[1], CString("One"));
    EXPECT_EQ(texts[4], CString("New four"));

    AfxSetModalDialogHook([](CDialog& d) {
        AfxTypeText(&d, 1033, "Changed");
        EXPECT_TRUE(AfxClickDlgButton(&d, IDCANCEL));
    });
    EXPECT_EQ(RunPageSetupDialog(texts), IDCANCEL);
    // Still the value from before the second run: RunPageSetup copies the fields back only after
    // IDOK, so "Changed" is lost.
    EXPECT_EQ(texts[1], CString("One"));
}

}  // namespace
