// Texts in template controls at their positions: a form keeps its template's text widths when
// given the GUI font, a long text in a combo box's edit shows from its start, and texts that are
// wider than their control are found.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <iterator>

#include "platform/ui/controls.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"

namespace {

// Controls of the instrument file form: the button's text fits at the template's font, the wide
// box's text fits, the second button and the narrow box are too narrow for theirs.
const DialogControl kFormControls[] = {
    {CtlKind::kStatic, 30, "File type", 11, 72, 32, 12, SS_LEFT},
    {CtlKind::kComboBox, 31, nullptr, 51, 72, 120, 50, CBS_DROPDOWN | WS_VSCROLL},
    {CtlKind::kButton, 32, "Instrument -> PC", 321, 51, 58, 14, BS_PUSHBUTTON},
    {CtlKind::kButton, 33, "Instrument -> PC", 321, 69, 30, 14, BS_PUSHBUTTON},
    {CtlKind::kComboBox, 34, nullptr, 51, 88, 40, 50, CBS_DROPDOWN | WS_VSCROLL},
};
const DialogTemplate kForm{9410, "", 8, "MS Sans Serif", 393, 103, WS_CHILD, kFormControls, std::size(kFormControls)};

const char kFileType[] = "Instrument File (*.*)";

class ControlTextsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        AfxRegisterDialog(kForm);
        ASSERT_TRUE(m_form.Create(kForm.id));
        m_form.ShowWindow(SW_SHOW);
        for (int id : {31, 34}) {
            auto* combo = dynamic_cast<CComboBox*>(m_form.GetDlgItem(id));
            ASSERT_NE(combo, nullptr);
            combo->InsertString(0, kFileType);
            combo->SetCurSel(0);
        }
    }
    void TearDown() override {
        m_form.DestroyWindow();
        GuiTest::TearDown();
    }
    int TextWidth(int id) {
        QWidget* w = AfxGetWidget(m_form.GetDlgItem(id));
        return w->fontMetrics().horizontalAdvance(AfxToQString(m_form.GetDlgItem(id)->GetWindowText()));
    }

    CDialog m_form;
};

TEST_F(ControlTextsTest, OnlyTheTextsTooWideForTheirControlsAreCut) {
    EXPECT_THAT(AfxCutControlTexts(&m_form), testing::UnorderedElementsAre(CString("Instrument -> PC"), CString(kFileType)));
    m_form.GetDlgItem(33)->ShowWindow(SW_HIDE);
    m_form.GetDlgItem(34)->ShowWindow(SW_HIDE);
    EXPECT_THAT(AfxCutControlTexts(&m_form), testing::IsEmpty());
}

TEST_F(ControlTextsTest, TheGuiFontKeepsTheTemplatesTextWidths) {
    const int before = TextWidth(32);
    CFont font;
    ASSERT_TRUE(font.CreateStockObject(DEFAULT_GUI_FONT));
    m_form.SetFont(&font, TRUE);
    EXPECT_EQ(TextWidth(32), before);
    m_form.GetDlgItem(33)->ShowWindow(SW_HIDE);
    m_form.GetDlgItem(34)->ShowWindow(SW_HIDE);
    EXPECT_THAT(AfxCutControlTexts(&m_form), testing::IsEmpty());
}

TEST_F(ControlTextsTest, AComboBoxEditShowsItsTextFromTheStart) {
    // The narrow box: its edit cannot show the whole text; the first characters show.
    auto* edit = qobject_cast<QComboBox*>(AfxGetWidget(m_form.GetDlgItem(34)))->lineEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->cursorPosition(), 0);
    m_form.GetDlgItem(34)->SetWindowText("Another long file type (*.bin)");
    EXPECT_EQ(edit->cursorPosition(), 0);
}

}  // namespace
