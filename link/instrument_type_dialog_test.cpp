/*
 * Drives the dialog through its real modal loop and checks the list contents, the preselected
 * line, and the code left in m_nModelCode after each way of closing. Run stores the preset and
 * installs a hook that plays the user's part while DoModal is running. The tests read controls
 * inside that hook and check the results once DoModal has returned. The expected numbers depend on
 * the search order in the model table, so a change there has to be followed here.
 */
#include "link/instrument_type_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "link/model_table.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"

namespace {

class InstrumentTypeDialogTest : public testing::Test {
protected:
    void SetUp() override { AfxEnsureGuiApplication(); }
    // The hook holds a callback that refers to locals of the finished test, so it must not survive
    // into the next one.
    void TearDown() override { AfxSetModalDialogHook(nullptr); }

    // Runs the dialog preset to the code; the user's actions come from `user` (none: the
    // dialog is cancelled).
    INT_PTR Run(CInstrumentTypeDlg& dialog, int presetCode, std::function<void(CDialog&)> user = nullptr) {
        dialog.m_nModelCode = presetCode;
        // The callback is captured by value, so the hook keeps its own copy; an empty one is
        // skipped.
        AfxSetModalDialogHook([user](CDialog& d) {
            if (user) user(d);
        });
        return dialog.DoModal();
    }

    static CComboBox& List(CDialog& dialog) {
        return *dynamic_cast<CComboBox*>(dialog.GetDlgItem(CInstrumentTypeDlg::IDC_MODEL_LIST));
    }
};

TEST_F(InstrumentTypeDialogTest, ListsTheSearchOrderWithoutCode56) {
    CInstrumentTypeDlg dialog;
    std::vector<CString> lines;
    Run(dialog, 3, [&](CDialog& d) {
        for (int i = 0; i < List(d).GetCount(); ++i) {
            CString text;
            List(d).GetLBText(i, text);
            lines.push_back(text);
        }
    });

    // ASSERT stops the test here, because a shorter list would make the indexing below run past
    // the vector's end.
    ASSERT_EQ(lines.size(), 104u);
    EXPECT_EQ(lines[0], ModelDisplayName(3));
    EXPECT_EQ(lines[1], ModelDisplayName(1));
    EXPECT_EQ(lines[8], ModelDisplayName(4));
    EXPECT_EQ(lines[9], ModelDisplayName(10));
    EXPECT_EQ(lines[54], ModelDisplayName(55));
    EXPECT_EQ(lines[55], ModelDisplayName(57));
    EXPECT_EQ(lines[103], ModelDisplayName(105));
}

// The name becomes part of the test's name, so it must be unique and alphanumeric.
struct PresetCase {
    const char* name;
    int presetCode;
    int selectedLine;
    int codeOnOk;  // OK pressed without changing the selection
};

class InstrumentTypePresetTest : public InstrumentTypeDialogTest, public testing::WithParamInterface<PresetCase> {};

TEST_P(InstrumentTypePresetTest, PreselectsTheLineOfTheCodeAndOkAnswersItsCode) {
    const PresetCase& c = GetParam();
    CInstrumentTypeDlg dialog;
    // A value GetCurSel does not return, so a hook that never ran cannot pass for a selection.
    int selected = -2;
    const INT_PTR result = Run(dialog, c.presetCode, [&](CDialog& d) {
        selected = List(d).GetCurSel();
        AfxClickDlgButton(&d, CInstrumentTypeDlg::IDC_OK_BUTTON);
    });

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(selected, c.selectedLine);
    EXPECT_EQ(dialog.m_nModelCode, c.codeOnOk);
}

INSTANTIATE_TEST_SUITE_P(Presets, InstrumentTypePresetTest,
                         testing::Values(PresetCase{"FirstInOrder", 3, 0, 3}, PresetCase{"SecondInOrder", 1, 1, 1},
                                         PresetCase{"CodeFour", 4, 8, 4}, PresetCase{"Code55", 55, 54, 55},
                                         // Code 56 is not listed: its place shows code 57.
                                         PresetCase{"Code56", 56, 55, 57}, PresetCase{"Code57", 57, 55, 57},
                                         PresetCase{"Code58", 58, 56, 58}, PresetCase{"LastCode", 105, 103, 105},
                                         PresetCase{"NoModel", 0, 0, 3}, PresetCase{"Code1000", 1000, 0, 3},
                                         PresetCase{"Code1001", 1001, 0, 3}, PresetCase{"Unknown", 777, 0, 3}),
                         [](const testing::TestParamInfo<PresetCase>& info) { return info.param.name; });

TEST_F(InstrumentTypeDialogTest, ChoosingTheLastLineAnswers105) {
    CInstrumentTypeDlg dialog;
    const INT_PTR result = Run(dialog, 3, [](CDialog& d) {
        List(d).SetCurSel(List(d).GetCount() - 1);
        AfxClickDlgButton(&d, CInstrumentTypeDlg::IDC_OK_BUTTON);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nModelCode, 105);
}

TEST_F(InstrumentTypeDialogTest, CancelLeavesTheCodeAsItWasSet) {
    CInstrumentTypeDlg dialog;
    const INT_PTR result = Run(dialog, 42, [](CDialog& d) {
        List(d).SetCurSel(0);
        AfxClickDlgButton(&d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_nModelCode, 42);
}

TEST_F(InstrumentTypeDialogTest, EnterChoosesThroughTheDefaultButtonOnly) {
    CInstrumentTypeDlg dialog;
    bool stillOpenAfterIdOk = false;
    const INT_PTR result = Run(dialog, 9, [&](CDialog& d) {
        // The dialog's own OK does nothing; the OK button (1004) is the one that chooses.
        d.OnCommand(IDOK);
        // A modal result of -1 means that EndDialog has not been called yet.
        stillOpenAfterIdOk = d.GetModalResult() == -1;
        AfxSendKey(&d, VK_RETURN);
    });
    EXPECT_TRUE(stillOpenAfterIdOk);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nModelCode, 9);
}

}  // namespace
