/*
 * Drives dialogs built from control tables and checks how they look, exchange data and end. Tables
 * of controls describe the forms, the fixture registers them by number, and a CDialog subclass
 * picks its form by passing that number to its base constructor. A test installs a hook, then
 * calls DoModal; the hook runs while the dialog is open and plays the user, clicking, typing or
 * sending keys. Expectations inside the hook look at live controls, those after DoModal at the
 * result code and the dialog's members. The hook must be installed before DoModal, and a dialog it
 * leaves open is cancelled.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

// A form like the delete-choice question: a text and four buttons, "Yes" the default.
const DialogControl kChoiceControls[] = {
    {CtlKind::kStatic, 1189, "Are you sure?", 14, 11, 248, 19, SS_CENTER},
    {CtlKind::kButton, 6, "Yes", 22, 34, 50, 14, BS_DEFPUSHBUTTON},
    {CtlKind::kButton, 7, "No", 81, 34, 50, 14},
    {CtlKind::kButton, 8, "Yes to All", 141, 34, 50, 14},
    {CtlKind::kButton, 9, "No to All", 201, 34, 50, 14},
};
// The number 9240 links this form to ChoiceDialog. Its size, 276 by 61, is in dialog units like
// the rectangles of the controls, not in pixels.
const DialogTemplate kChoice{9240, "Popup Message", 8, "MS Sans Serif", 276, 61, 0, kChoiceControls, std::size(kChoiceControls)};

// A form whose OK button is not IDOK and whose own OK does nothing (Enter must not close it).
const DialogControl kSetupControls[] = {
    {CtlKind::kStatic, 1032, "Title", 10, 10, 60, 10},
    {CtlKind::kEdit, 1031, nullptr, 80, 10, 150, 15, ES_AUTOHSCROLL},
    {CtlKind::kButton, 3, "OK", 40, 155, 50, 14},
    {CtlKind::kButton, IDCANCEL, "Cancel", 150, 155, 50, 14},
};
// No button here has BS_DEFPUSHBUTTON, and that is what makes Enter arrive as IDOK in the key
// test. Giving button 3 that style would change what the test exercises.
const DialogTemplate kSetup{9157, "Page SetUp", 8, "MS Sans Serif", 247, 181, 0, kSetupControls, std::size(kSetupControls)};

// Every kind of value that data exchange moves.
const DialogControl kFieldControls[] = {
    {CtlKind::kEdit, 100, nullptr, 5, 5, 80, 12},
    {CtlKind::kEdit, 101, nullptr, 5, 20, 80, 12},
    {CtlKind::kEdit, 102, nullptr, 5, 35, 80, 12},
    {CtlKind::kEdit, 103, nullptr, 5, 50, 80, 12},
    {CtlKind::kCheckBox, 104, "Check", 5, 65, 80, 12, BS_AUTOCHECKBOX},
    {CtlKind::kRadioButton, 105, "A", 5, 80, 30, 12, BS_AUTORADIOBUTTON | WS_GROUP},
    {CtlKind::kRadioButton, 106, "B", 40, 80, 30, 12, BS_AUTORADIOBUTTON},
    {CtlKind::kRadioButton, 107, "C", 75, 80, 30, 12, BS_AUTORADIOBUTTON},
    {CtlKind::kComboBox, 108, nullptr, 5, 95, 80, 60, CBS_DROPDOWNLIST | WS_GROUP},
    {CtlKind::kComboBox, 109, nullptr, 5, 110, 80, 60, CBS_DROPDOWN},
    {CtlKind::kListBox, 110, nullptr, 90, 5, 60, 50},
    {CtlKind::kProgress, 111, nullptr, 90, 60, 60, 8, 0, kCtlHidden},
    {CtlKind::kButton, IDOK, "OK", 90, 120, 50, 14, BS_DEFPUSHBUTTON},
};
// WS_GROUP on 105 starts the radio group and WS_GROUP on 108 ends it, so the group is 105 to 107.
// The data exchange numbers the buttons in it from zero: 105 is 0 and 107 is 2.
const DialogTemplate kFields{9300, "Fields", 8, "MS Sans Serif", 160, 140, 0, kFieldControls, std::size(kFieldControls)};

// A template without positions.
const DialogControl kLooseControls[] = {
    {CtlKind::kStatic, 200, "Name", 0, 0, 0, 0},
    {CtlKind::kEdit, 201, nullptr, 0, 0, 0, 0},
    {CtlKind::kCheckBox, 202, "Remember", 0, 0, 0, 0, BS_AUTOCHECKBOX},
    {CtlKind::kButton, IDOK, "OK", 0, 0, 0, 0},
    {CtlKind::kButton, IDCANCEL, "Cancel", 0, 0, 0, 0},
};
// The form's own width and height are zero too, so both the controls and the window get their
// sizes from the automatic layout.
const DialogTemplate kLoose{9301, "Loose", 8, "MS Sans Serif", 0, 0, 0, kLooseControls, std::size(kLooseControls)};

// A modeless form that is shown when created.
const DialogControl kDialogFormControls[] = {{CtlKind::kStatic, 300, "Working", 5, 5, 100, 10}};
// WS_VISIBLE matters here: the modeless test calls Create and expects a visible window without a
// separate call to show it.
const DialogTemplate kDialogForm{9302, "Working", 8, "MS Sans Serif", 120, 40, WS_VISIBLE, kDialogFormControls, std::size(kDialogFormControls)};

// Templates without positions: two groups of fields and a button; a tab over a form.
const DialogControl kGroupedControls[] = {
    {CtlKind::kGroupBox, -1, "Parameters:", 0, 0, 0, 0},
    {CtlKind::kStatic, 400, "Name", 0, 0, 0, 0},
    {CtlKind::kEdit, 401, nullptr, 0, 0, 0, 0},
    {CtlKind::kStatic, 402, "Type", 0, 0, 0, 0},
    {CtlKind::kComboBox, 403, nullptr, 0, 0, 0, 0, CBS_DROPDOWNLIST},
    {CtlKind::kGroupBox, 404, "Quick selection:", 0, 0, 0, 0},
    {CtlKind::kStatic, 405, "Country:", 0, 0, 0, 0},
    {CtlKind::kComboBox, 406, nullptr, 0, 0, 0, 0, CBS_DROPDOWNLIST},
    {CtlKind::kCheckBox, 407, "Remember", 0, 0, 0, 0, BS_AUTOCHECKBOX},
    {CtlKind::kButton, IDOK, "OK", 0, 0, 0, 0},
};
// Membership in a group follows from row order alone: 400 to 403 belong to the first box, 405 to
// 407 to box 404. Moving a row to the other side of box 404 changes its group, and the layout test
// lists the expected members by hand.
const DialogTemplate kGrouped{9303, "Grouped", 8, "MS Sans Serif", 0, 0, 0, kGroupedControls, std::size(kGroupedControls)};
const DialogControl kTabbedControls[] = {
    {CtlKind::kTab, 500, nullptr, 0, 0, 0, 0},
    {CtlKind::kStatic, 501, "Name", 0, 0, 0, 0},
    {CtlKind::kEdit, 502, nullptr, 0, 0, 0, 0},
    {CtlKind::kButton, IDOK, "OK", 0, 0, 0, 0},
};
// The tab control starts without a single tab, so its first height has to come from the layout and
// not from its contents.
const DialogTemplate kTabbed{9304, "Tabbed", 8, "MS Sans Serif", 0, 0, 0, kTabbedControls, std::size(kTabbedControls)};

// Four buttons share one result code, so a caller must read m_choice to learn which was pressed.
// Even "No" ends the dialog with IDOK; IDCANCEL means that no button was chosen.
class ChoiceDialog : public CDialog {
public:
    ChoiceDialog() : CDialog(9240) {}
    // Zero means no choice yet and stays so after Escape; the buttons store 1 to 4.
    BYTE m_choice = 0;
    void OnYes() { Choose(1); }
    void OnNo() { Choose(2); }
    void OnYesToAll() { Choose(3); }
    void OnNoToAll() { Choose(4); }

private:
    void Choose(BYTE c) {
        m_choice = c;
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ChoiceDialog, CDialog)
    ON_BN_CLICKED(6, &ChoiceDialog::OnYes)
    ON_BN_CLICKED(7, &ChoiceDialog::OnNo)
    ON_BN_CLICKED(8, &ChoiceDialog::OnYesToAll)
    ON_BN_CLICKED(9, &ChoiceDialog::OnNoToAll)
END_MESSAGE_MAP()

class SetupDialog : public CDialog {
public:
    SetupDialog() : CDialog(9157) {}
    CString m_title;
    // The length check comes after the transfer, so on the way back from the control it tests the
    // text just read into m_title. With a limit of 80, a text of 81 characters makes
    // UpdateData(TRUE) fail and one of 80 passes.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1031, m_title);
        DDV_MaxChars(dx, m_title, 80);
    }
    void OnOK() override {}  // Enter does nothing; only button 3 closes
    // The dialog ends only when the exchange succeeds. After a refused text it stays open, so the
    // user can correct the field and press the button again.
    void OnOkButton() {
        if (UpdateData(TRUE)) EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SetupDialog, CDialog)
    ON_BN_CLICKED(3, &SetupDialog::OnOkButton)
END_MESSAGE_MAP()

class FieldsDialog : public CDialog {
public:
    FieldsDialog() : CDialog(9300) {}
    CString m_text;
    int m_int = 0;
    UINT m_uint = 0;
    double m_real = 0;
    int m_check = 0;
    // Minus one means that nothing is selected, here and in the two list indexes below; zero
    // already names the first entry.
    int m_radio = -1;
    int m_cbIndex = -1;
    CString m_cbString;
    int m_lbIndex = -1;
    // The lists are filled before the base call because CDialog::OnInitDialog copies the members
    // into the controls. In the other order, an index such as m_cbIndex = 1 would be applied to an
    // empty list and select nothing. The casts rely on the kinds that the template gives to 108,
    // 109 and 110.
    BOOL OnInitDialog() override {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(108));
        auto* edit = static_cast<CComboBox*>(GetDlgItem(109));
        auto* list = static_cast<CListBox*>(GetDlgItem(110));
        for (const char* s : {"EVEN", "ODD", "NONE"}) {
            combo->AddString(s);
            edit->AddString(s);
            list->AddString(s);
        }
        return CDialog::OnInitDialog();
    }
    // The same calls serve both directions; dx tells whether values go to the controls or come
    // back. Order matters: the list box is last, so a number refused in 101, 102 or 103 stops the
    // exchange before m_lbIndex is written, and the refusal test depends on that.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 100, m_text);
        DDX_Text(dx, 101, m_int);
        DDX_Text(dx, 102, m_uint);
        DDX_Text(dx, 103, m_real);
        DDX_Check(dx, 104, m_check);
        DDX_Radio(dx, 105, m_radio);
        DDX_CBIndex(dx, 108, m_cbIndex);
        DDX_CBString(dx, 109, m_cbString);
        DDX_LBIndex(dx, 110, m_lbIndex);
    }
};

// Confirms itself while it is still being initialised. It borrows the form of FieldsDialog but has
// no data exchange of its own, so no field can refuse the OK.
class AutoConfirmDialog : public CDialog {
public:
    AutoConfirmDialog() : CDialog(9300) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        OnOK();
        return TRUE;
    }
};

// Dialog 179's layout: a drop-down list whose rectangle (120 units high, its dropped list) reaches
// over the buttons below it and past the dialog's bottom; beside it the other two kinds of combo box.
const DialogControl kDropControls[] = {
    {CtlKind::kStatic, -1, "Instrument Type", 6, 16, 60, 8, SS_LEFT},
    {CtlKind::kComboBox, 1077, nullptr, 74, 16, 140, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kButton, 1004, "OK", 56, 46, 50, 18, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {CtlKind::kButton, IDCANCEL, "Cancel", 130, 46, 50, 18, BS_PUSHBUTTON | WS_TABSTOP},
    {CtlKind::kComboBox, 1078, nullptr, 6, 66, 60, 60, CBS_DROPDOWN | WS_TABSTOP},
    {CtlKind::kComboBox, 1079, nullptr, 130, 66, 60, 30, CBS_SIMPLE | WS_TABSTOP},
};
// In numbers: list 1077 spans 16 to 136 vertically in a form 100 units high, and the buttons lie
// between 46 and 64. Horizontally it spans 74 to 214, which overlaps both buttons, so using its
// rectangle unchanged would cover them.
const DialogTemplate kDrop{9179, "Instrument Type", 8, "MS Sans Serif", 229, 100, 0, kDropControls, std::size(kDropControls)};

// Chooses a line with its OK button (1004); the dialog's own OK (Enter) does nothing.
class DropDialog : public CDialog {
public:
    DropDialog() : CDialog(9179) {}
    int m_line = -1;
    // The four lines go in before the base call, which then selects the one at m_line; a starting
    // value of 0 shows "GXE2".
    BOOL OnInitDialog() override {
        for (const char* s : {"GXE2", "GZE2_3", "GZE5", "ZK4J"}) static_cast<CComboBox*>(GetDlgItem(1077))->AddString(s);
        return CDialog::OnInitDialog();
    }
    // Moves the selected position, not its text, so m_line counts from zero and -1 means that no
    // line is selected.
    void DoDataExchange(CDataExchange* dx) override { DDX_CBIndex(dx, 1077, m_line); }
    void OnOK() override {}
    void OnOkButton() {
        UpdateData(TRUE);
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DropDialog, CDialog)
    ON_BN_CLICKED(1004, &DropDialog::OnOkButton)
END_MESSAGE_MAP()

QRect Frame(CWnd* dialog, int id) { return AfxGetWidget(dialog->GetDlgItem(id))->geometry(); }

class DialogTest : public GuiTest {
protected:
    // Runs before each test of this fixture, after the base class has done its own preparation. A
    // form added above has to be listed here as well; otherwise its number is unknown and DoModal
    // returns -1, as it does for 4711 in the missing-template test.
    void SetUp() override {
        GuiTest::SetUp();
        for (const DialogTemplate* t : {&kChoice, &kSetup, &kFields, &kLoose, &kDialogForm, &kDrop, &kGrouped, &kTabbed})
            AfxRegisterDialog(*t);
    }
};


TEST(DialogUnits, ConvertWithTheFontsBaseUnits) {
    struct Case {
        RECT units;
        CSize base;
        CRect pixels;
    } cases[] = {
        {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},
        {{19, 20, 194, 56}, {6, 13}, {28, 32, 291, 91}},  // integer division truncates each edge
        {{7, 86, 207, 94}, {7, 15}, {12, 161, 362, 176}},
    };
    for (const Case& c : cases) EXPECT_EQ(AfxDialogUnitsToPixels(c.units, c.base), c.pixels);
}

TEST_F(DialogTest, TemplateControlsAreBuiltAtTheirIdsAndPositions) {
    FieldsDialog dlg;
    // An ASSERT that fails in a hook returns from the lambda alone, not from the test. DoModal
    // still comes back afterwards, and the lines below it still run.
    AfxSetModalDialogHook([](CDialog& d) {
        CSize base = AfxGetDialogBaseUnits("MS Sans Serif", 8);
        ASSERT_GT(base.cx, 0);
        ASSERT_GT(base.cy, 0);
        for (const DialogControl& c : kFieldControls) {
            CWnd* item = d.GetDlgItem(c.id);
            ASSERT_NE(item, nullptr) << c.id;
            QWidget* w = AfxGetWidget(item);
            // Right and bottom are formed in dialog units first and converted afterwards, since
            // each edge is truncated by itself. Adding a converted width to a converted left edge
            // could miss by one pixel.
            CRect expected = AfxDialogUnitsToPixels(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
            // A drop-down combo box's rectangle includes its dropped list (see below).
            if (c.kind == CtlKind::kComboBox) expected.bottom = expected.top + w->sizeHint().height();
            // The far edges are built from position plus size because QRect::right() and bottom()
            // lie one pixel short of them, while CRect counts its right and bottom as just
            // outside.
            EXPECT_EQ(CRect(w->x(), w->y(), w->x() + w->width(), w->y() + w->height()), expected) << c.id;
        }
        // The static casts in the dialogs above are valid only if GetDlgItem hands out the control
        // class that matches the template's kind, which these five casts verify.
        EXPECT_NE(dynamic_cast<CEdit*>(d.GetDlgItem(100)), nullptr);
        EXPECT_NE(dynamic_cast<CButton*>(d.GetDlgItem(104)), nullptr);
        EXPECT_NE(dynamic_cast<CComboBox*>(d.GetDlgItem(108)), nullptr);
        EXPECT_NE(dynamic_cast<CListBox*>(d.GetDlgItem(110)), nullptr);
        EXPECT_NE(dynamic_cast<CProgressCtrl*>(d.GetDlgItem(111)), nullptr);
        // Control 111 carries kCtlHidden in the template: it must exist and be found by its id,
        // yet not be shown.
        EXPECT_FALSE(d.GetDlgItem(111)->IsWindowVisible());
        EXPECT_TRUE(d.GetDlgItem(100)->IsWindowVisible());
        EXPECT_EQ(d.GetDlgItem(4242), nullptr);
        CRect client;
        d.GetClientRect(&client);
        EXPECT_EQ(client, AfxDialogUnitsToPixels(RECT{0, 0, 160, 140}, base));
        EXPECT_EQ(d.GetWindowText(), "Fields");
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, DataExchangeRoundTripsEveryKindOfValue) {
    FieldsDialog dlg;
    dlg.m_text = W1252("Señales");
    dlg.m_int = -42;
    // This value is above 2147483647, the largest int, so it survives only if the exchange treats
    // the field as unsigned throughout.
    dlg.m_uint = 4000000000u;
    dlg.m_real = 10.7;
    dlg.m_check = 1;
    dlg.m_radio = 2;
    dlg.m_cbIndex = 1;
    dlg.m_cbString = "NONE";
    dlg.m_lbIndex = 0;
    AfxSetModalDialogHook([](CDialog& d) {
        // What the members put into the controls...
        EXPECT_EQ(d.GetWindowText(), "Fields");
        CString text;
        d.GetDlgItemText(100, text);
        EXPECT_EQ(text, W1252("Señales"));
        d.GetDlgItemText(101, text);
        EXPECT_EQ(text, "-42");
        d.GetDlgItemText(102, text);
        EXPECT_EQ(text, "4000000000");
        d.GetDlgItemText(103, text);
        EXPECT_EQ(text, "10.7");
        EXPECT_EQ(d.IsDlgButtonChecked(104), 1u);
        EXPECT_EQ(d.GetCheckedRadioButton(105, 107), 107);
        EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(108))->GetCurSel(), 1);
        // The string "NONE" was the third one added, so setting the combo box by text must select
        // index 2.
        EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(109))->GetCurSel(), 2);
        EXPECT_EQ(static_cast<CListBox*>(d.GetDlgItem(110))->GetCurSel(), 0);
        // ...and what the user changes comes back.
        EXPECT_TRUE(AfxTypeText(&d, 100, "Canal"));
        // The blanks around the number are deliberate: reading must skip them and yield 17.
        EXPECT_TRUE(AfxTypeText(&d, 101, " 17 "));
        EXPECT_TRUE(AfxTypeText(&d, 103, "-0.25"));
        // The box starts checked from m_check = 1, so one click clears it and 0 is expected below.
        EXPECT_TRUE(AfxClickDlgButton(&d, 104));
        EXPECT_TRUE(AfxClickDlgButton(&d, 105));
        static_cast<CComboBox*>(d.GetDlgItem(108))->SetCurSel(2);
        // This text is not among the three lines of the list. Box 109 can hold it because
        // CBS_DROPDOWN has an edit field, unlike the CBS_DROPDOWNLIST style of 108.
        d.GetDlgItem(109)->SetWindowText("custom");
        static_cast<CListBox*>(d.GetDlgItem(110))->SetCurSel(2);
        EXPECT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_text, "Canal");
    EXPECT_EQ(dlg.m_int, 17);
    // The hook leaves field 102 alone, so this proves that an untouched value passes to text and
    // back unchanged.
    EXPECT_EQ(dlg.m_uint, 4000000000u);
    EXPECT_DOUBLE_EQ(dlg.m_real, -0.25);
    EXPECT_EQ(dlg.m_check, 0);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_EQ(dlg.m_cbIndex, 2);
    EXPECT_EQ(dlg.m_cbString, "custom");
    EXPECT_EQ(dlg.m_lbIndex, 2);
}

// Text that is no number and a number out of range get different prompts: "12x" is not an integer,
// while 99999999999 is one that does not fit into an int. An empty field is refused as well and
// does not count as zero.
TEST_F(DialogTest, UnreadableNumbersAreRefusedAndTheExchangeStopsThere) {
    struct Case {
        int id;
        const char* typed;
        const char* prompt;
    } cases[] = {
        {101, "12x", "Please enter an integer."},
        {101, "", "Please enter an integer."},
        {101, "99999999999", "Please enter an integer between -2147483648 and 2147483647."},
        {102, "-1", "Please enter a positive integer."},
        {103, "1.2.3", "Please enter a number."},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the count of boxes separate. It is made before the
        // dialog, so it is in place when the refusal message appears.
        CScriptedMessageBox boxes;
        FieldsDialog dlg;
        // The member starts at 1 and the control is set to 2 in the hook, so a member that is
        // still 1 after the click shows that the exchange never reached the list box.
        dlg.m_lbIndex = 1;
        AfxSetModalDialogHook([&](CDialog& d) {
            AfxTypeText(&d, c.id, c.typed);
            static_cast<CListBox*>(d.GetDlgItem(110))->SetCurSel(2);
            AfxClickDlgButton(&d, IDOK);
            // Still open: the member after the bad field was not read.
            EXPECT_TRUE(d.IsWindowCreated()) << c.typed;
            EXPECT_EQ(static_cast<FieldsDialog&>(d).m_lbIndex, 1) << c.typed;
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // Exactly one box is expected: the first bad field ends the exchange, and no further
        // message may follow.
        ASSERT_EQ(boxes.Texts().size(), 1u) << c.typed;
        EXPECT_EQ(boxes.Texts()[0], c.prompt);
    }
}

// Two separate rules are at work. The edit field limits what is typed, and the exchange limits
// what is accepted. The 81 characters set by the program get past the first rule and are stopped
// by the second; the 90 typed ones are cut to 80, and the second click succeeds.
TEST_F(DialogTest, LongerTextThanTheLimitIsRefusedAndTypingStopsAtIt) {
    CScriptedMessageBox boxes;
    SetupDialog dlg;
    dlg.m_title = CString('T', 81);  // set by the program: shown whole
    AfxSetModalDialogHook([](CDialog& d) {
        CString text;
        d.GetDlgItemText(1031, text);
        EXPECT_EQ(text.GetLength(), 81);
        AfxClickDlgButton(&d, 3);
        EXPECT_TRUE(d.IsWindowCreated());  // refused, still open
        AfxTypeText(&d, 1031, CString('x', 90));
        d.GetDlgItemText(1031, text);
        EXPECT_EQ(text.GetLength(), 80);
        AfxClickDlgButton(&d, 3);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_title, CString('x', 80));
    // The first click caused this single message. Cutting the typed text at the limit must happen
    // without one.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Enter no more than 80 characters.");
}

TEST_F(DialogTest, ButtonsByIdEndTheModalDialogWithTheirChoice) {
    struct Case {
        int button;
        BYTE choice;
    } cases[] = {{6, 1}, {7, 2}, {8, 3}, {9, 4}};
    for (const Case& c : cases) {
        ChoiceDialog dlg;
        AfxSetModalDialogHook([&](CDialog& d) { EXPECT_TRUE(AfxClickDlgButton(&d, c.button)); });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_choice, c.choice);
        // The dialog object outlives its window: after DoModal the window is gone, but m_choice
        // can still be read.
        EXPECT_FALSE(dlg.IsWindowCreated());
    }
}

TEST_F(DialogTest, KeysActAsInAWindowsDialog) {
    {  // Escape cancels and leaves the choice alone.
        ChoiceDialog dlg;
        AfxSetModalDialogHook([](CDialog& d) { AfxSendKey(&d, VK_ESCAPE); });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_choice, 0);
    }
    {  // Enter presses the default push button.
        ChoiceDialog dlg;
        AfxSetModalDialogHook([](CDialog& d) { AfxSendKey(&d, VK_RETURN); });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_choice, 1);
    }
    {  // Without a default button Enter is IDOK, which this form ignores.
        SetupDialog dlg;
        bool stayedOpen = false;
        AfxSetModalDialogHook([&](CDialog& d) {
            AfxSendKey(&d, VK_RETURN);
            // A modal result of -1 means that EndDialog has not been called yet. It is noted
            // inside the hook, because by the time DoModal returns the dialog has been closed
            // anyway.
            stayedOpen = d.IsWindowCreated() && d.GetModalResult() == -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // closed by the hook's safety cancel
        EXPECT_TRUE(stayedOpen);
    }
}

TEST_F(DialogTest, DropDownComboBoxesTakeTheStylesClosedHeightAndDropTheTemplatesList) {
    DropDialog dlg;
    AfxSetModalDialogHook([](CDialog& d) {
        const CSize base = AfxGetDialogBaseUnits("MS Sans Serif", 8);
        for (int id : {1077, 1078}) {
            auto* combo = qobject_cast<QComboBox*>(AfxGetWidget(d.GetDlgItem(id)));
            ASSERT_NE(combo, nullptr) << id;
            // The result is dereferenced without a test for the end because both ids are rows of
            // kDropControls. An id added to the loop must have a row there too.
            const DialogControl& c = *std::find_if(std::begin(kDropControls), std::end(kDropControls),
                                                   [id](const DialogControl& row) { return row.id == id; });
            const CRect dropped = AfxDialogUnitsToPixels(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
            // The closed box: the style's own height at the top of the template's rectangle...
            EXPECT_EQ(combo->height(), combo->sizeHint().height()) << id;
            EXPECT_LT(combo->height(), dropped.Height()) << id;
            EXPECT_EQ(combo->geometry(), QRect(dropped.left, dropped.top, dropped.Width(), combo->height())) << id;
            // ...and a list below it as many lines high as the rest of the rectangle leaves.
            const int line = combo->fontMetrics().height() + 2;
            EXPECT_EQ(combo->maxVisibleItems(), std::max(1, (dropped.Height() - combo->height()) / line)) << id;
        }
        EXPECT_GE(qobject_cast<QComboBox*>(AfxGetWidget(d.GetDlgItem(1077)))->maxVisibleItems(), 5);
        // Nothing covers the buttons, and everything lies inside the dialog.
        const QRect client = AfxGetWidget(&d)->rect();
        for (int button : {1004, static_cast<int>(IDCANCEL)}) {
            EXPECT_FALSE(Frame(&d, 1077).intersects(Frame(&d, button))) << button;
            EXPECT_TRUE(client.contains(Frame(&d, button))) << button;
        }
        EXPECT_TRUE(client.contains(Frame(&d, 1077)));
        // A simple combo box shows its list always: it fills its rectangle.
        const CRect simple = AfxDialogUnitsToPixels(RECT{130, 66, 190, 96}, base);
        // The rectangle repeats the template row of 1079 by hand, 130 + 60 = 190 and 66 + 30 = 96,
        // so the two must be changed together.
        EXPECT_EQ(Frame(&d, 1079), QRect(simple.left, simple.top, simple.Width(), simple.Height()));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The same height rule must hold for a box created in code with pixel coordinates: the width 110 -
// 10 = 100 is kept, while the 200 pixels of height give way to the height that the style asks for.
TEST_F(DialogTest, ComboBoxMadeByCreateTakesTheClosedHeightToo) {
    FieldsDialog dlg;
    AfxSetModalDialogHook([](CDialog& d) {
        CComboBox combo;
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 210), &d, 4000));
        QWidget* w = AfxGetWidget(&combo);
        EXPECT_EQ(w->geometry(), QRect(10, 10, 100, w->sizeHint().height()));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, KeysInAnOpenListActOnTheListOnly) {
    struct Case {
        Qt::Key key;
        int line;  // the line shown after Down and the key
    } cases[] = {{Qt::Key_Return, 1}, {Qt::Key_Escape, 0}};
    for (const Case& c : cases) {
        DropDialog dlg;
        dlg.m_line = 0;
        bool open = false;
        int shown = -1;
        AfxSetModalDialogHook([&](CDialog& d) {
            auto* combo = qobject_cast<QComboBox*>(AfxGetWidget(d.GetDlgItem(1077)));
            combo->setFocus();
            combo->showPopup();
            QWidget* list = QApplication::activePopupWidget();
            ASSERT_NE(list, nullptr);
            // Keys are sent straight to the widget that has the focus inside the popup, or to the
            // popup itself when none has, so the test does not depend on the desktop giving the
            // window focus.
            QWidget* target = list->focusWidget() ? list->focusWidget() : list;
            for (Qt::Key key : {Qt::Key_Down, c.key}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
            // Pending events are handled before the state is read, so that a close or a selection
            // that was merely queued is noticed too.
            AfxProcessEvents();
            open = d.IsWindowCreated() && d.GetModalResult() == -1;
            shown = combo->currentIndex();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.key;
        });
        // The hook's safety cancel ends the dialog that the key left open.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.key;
        EXPECT_TRUE(open) << c.key;
        EXPECT_EQ(shown, c.line) << c.key;
    }
}

TEST_F(DialogTest, DialogConfirmedDuringInitialisationEndsWithoutWaiting) {

    AutoConfirmDialog dlg;
    bool hookRan = false;
    // The hook stands for the user, and a dialog that ended during initialisation has nobody to
    // wait for, so the hook must not be called.
    AfxSetModalDialogHook([&](CDialog&) { hookRan = true; });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(hookRan);
}

TEST_F(DialogTest, MissingTemplateFailsTheDialog) {
    CDialog dlg(4711);
    // An unknown template yields -1, which is neither IDOK nor IDCANCEL, so a caller can tell it
    // from a user's answer.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(dlg.Create(4711));
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyedAndRefusesPostsAfter) {
    struct Form : CDialog {
        int posted = 0;
        void OnPostedMessage(UINT, WPARAM, LPARAM) override { ++posted; }
    } form;
    ASSERT_TRUE(form.Create(9302));
    EXPECT_TRUE(form.IsWindowVisible());
    HWND handle = form.GetSafeHwnd();
    ASSERT_NE(handle, 0u);
    form.SetDlgItemText(300, "Step 2");
    CString text;
    form.GetDlgItemText(300, text);
    EXPECT_EQ(text, "Step 2");
    EXPECT_TRUE(form.DestroyWindow());
    // Once the window is destroyed the handle reads 0, looking up a control gives null, and a
    // message posted to that handle is refused, although the form object itself still exists.
    EXPECT_EQ(form.GetSafeHwnd(), 0u);
    EXPECT_EQ(form.GetDlgItem(300), nullptr);
    EXPECT_FALSE(PostMessage(form.GetSafeHwnd(), 0xC123, 0, 0));
}

TEST_F(DialogTest, TemplateWithoutPositionsIsLaidOutInOrder) {
    CDialog dlg(9301);
    AfxSetModalDialogHook([](CDialog& d) {
        QWidget* name = AfxGetWidget(d.GetDlgItem(200));
        QWidget* edit = AfxGetWidget(d.GetDlgItem(201));
        QWidget* check = AfxGetWidget(d.GetDlgItem(202));
        QWidget* ok = AfxGetWidget(d.GetDlgItem(IDOK));
        QWidget* cancel = AfxGetWidget(d.GetDlgItem(IDCANCEL));
        // The template gives these controls no size at all, so a positive width and height can
        // only come from the layout.
        for (QWidget* w : {name, edit, check, ok, cancel}) {
            ASSERT_NE(w, nullptr);
            EXPECT_GT(w->width(), 0);
            EXPECT_GT(w->height(), 0);
        }
        EXPECT_LT(name->x(), edit->x());             // label beside its field
        EXPECT_LT(edit->y(), check->y());            // rows in template order
        EXPECT_LT(check->y(), ok->y());              // buttons at the bottom
        EXPECT_LT(ok->x(), cancel->x());
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "ui_dialog_laid_out.png").IsEmpty());
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A group frames the controls after it, up to the next group, below its title; buttons stay
// in the bottom row, outside.
TEST_F(DialogTest, TemplateWithoutPositionsPutsAGroupsControlsInsideItsFrame) {
    CDialog dlg(9303);
    AfxSetModalDialogHook([](CDialog& d) {
        QWidget* window = AfxGetWidget(&d);
        std::vector<QWidget*> groups;
        // The group boxes are found by their stored kind because the first has the id -1 and
        // cannot be told apart by number.
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->property("kavloKind").toInt() == static_cast<int>(CtlKind::kGroupBox)) groups.push_back(w);
        ASSERT_EQ(groups.size(), 2u);
        // The order in which Qt returns children says nothing about their place on screen, so they
        // are sorted from top to bottom; index 0 is then the upper group.
        std::sort(groups.begin(), groups.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        const int title = groups[0]->fontMetrics().height();
        const struct {
            int group;
            std::vector<int> ids;
        } members[] = {{0, {400, 401, 402, 403}}, {1, {405, 406, 407}}};
        // A control must lie inside its own frame, below the title line, and outside the other
        // frame. The index 1 - m.group finds that other frame and works for exactly two groups.
        for (const auto& m : members) {
            const QRect frame = groups[static_cast<size_t>(m.group)]->geometry();
            for (int id : m.ids) {
                const QRect at = Frame(&d, id);
                EXPECT_TRUE(frame.contains(at)) << "control " << id << " outside group " << m.group;
                EXPECT_GE(at.top(), frame.top() + title) << "control " << id << " over its group's title";
                EXPECT_FALSE(groups[static_cast<size_t>(1 - m.group)]->geometry().intersects(at)) << "control " << id;
            }
        }
        EXPECT_FALSE(groups[0]->geometry().intersects(groups[1]->geometry()));
        EXPECT_FALSE(groups[1]->geometry().intersects(Frame(&d, IDOK)));
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "ui_dialog_groups_laid_out.png").IsEmpty());
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A tab control is a tab high before the program inserts its tab, and heads the form it frames.
TEST_F(DialogTest, TabControlWithoutPositionsHeadsTheForm) {
    CDialog dlg(9304);
    AfxSetModalDialogHook([](CDialog& d) {
        // Taken before a tab is inserted and held as a copy, so that it can be compared with the
        // height afterwards.
        const QRect tab = Frame(&d, 500);
        EXPECT_GE(tab.height(), 10);
        EXPECT_GE(Frame(&d, 501).top(), tab.bottom());
        EXPECT_GE(Frame(&d, 502).top(), tab.bottom());
        // A label's text ends clear of its field.
        QWidget* name = AfxGetWidget(d.GetDlgItem(501));
        // The gap is measured from the end of the drawn text and not from the label's edge, so a
        // label that is wider than its text does not distort it.
        EXPECT_GE(Frame(&d, 502).left() - (name->x() + name->fontMetrics().horizontalAdvance("Name")), 4);
        ASSERT_EQ(dynamic_cast<CTabCtrl*>(d.GetDlgItem(500))->InsertItem(0, "PLAN A"), 0);
        AfxProcessEvents();
        EXPECT_GE(Frame(&d, 500).height(), tab.height());
        // The row kept before the tab came holds it whole, text and frame.
        auto* bar = qobject_cast<QTabBar*>(AfxGetWidget(d.GetDlgItem(500)));
        ASSERT_NE(bar, nullptr);
        EXPECT_GE(tab.height(), bar->tabRect(0).height());
        EXPECT_GE(Frame(&d, 500).height(), bar->tabRect(0).height());
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "ui_dialog_tab_laid_out.png").IsEmpty());
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// The guard watches a window object without owning it. Destroying the object makes the guard read
// null instead of leaving it with a dangling pointer, and it can be pointed at another window or
// cleared by hand.
TEST(WndGuardTest, ReadsNullOnceTheWindowObjectHasGone) {
    CWndGuard guard;
    EXPECT_EQ(guard.get(), nullptr);
    auto wnd = std::make_unique<CWnd>();
    guard = wnd.get();
    EXPECT_EQ(guard.get(), wnd.get());
    wnd.reset();
    EXPECT_EQ(guard.get(), nullptr);
    CWnd other;
    guard = &other;
    guard = nullptr;
    EXPECT_EQ(guard.get(), nullptr);
}

}  // namespace
