// A form docked at the frame's right edge: built from its template or refused, its controls
// reached through the bar, their notifications handed to the bar's owner.
#include "platform/ui/dialog_bar.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "testing/gui_test_support.h"

namespace {

// Ids 7001 and 7002 are registered in SetUp; 7999, used below, is not.
constexpr UINT kDialogBarForm = 7001;
constexpr UINT kPopupForm = 7002;
constexpr UINT kStyle = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS;

// Both templates share these controls. The tests address only ids 10 to 14; labels and the group
// box carry -1.
const DialogControl kDialogBarFormControls[] = {
    {CtlKind::kGroupBox, -1, "Properties:", 0, 0, 0, 0},
    {CtlKind::kStatic, -1, "Name", 0, 0, 0, 0},
    {CtlKind::kEdit, 10, "", 0, 0, 0, 0, ES_AUTOHSCROLL | WS_TABSTOP},
    {CtlKind::kStatic, -1, "Number", 0, 0, 0, 0},
    {CtlKind::kComboBox, 11, nullptr, 0, 0, 0, 0, CBS_DROPDOWNLIST | WS_TABSTOP},
    {CtlKind::kCheckBox, 12, "Read only", 0, 0, 0, 0, BS_AUTOCHECKBOX | WS_TABSTOP},
    {CtlKind::kButton, 13, "Send", 0, 0, 0, 0, BS_PUSHBUTTON | WS_TABSTOP},
    {CtlKind::kEdit, 14, "", 0, 0, 0, 0, ES_READONLY, kCtlHidden},
};

// Records every notification it receives as "id:code".
class CNotifyLog : public CCmdTarget {
public:
    std::vector<std::string> log;
    BOOL OnCmdMsg(UINT id, int code, void*, AFX_CMDHANDLERINFO* info) override {
        // The bar passes a null info with a real notification, so calls that do carry an info are
        // left out of the log.
        if (!info) log.push_back(std::to_string(id) + ":" + std::to_string(code));
        return TRUE;
    }
};

class DialogBarTest : public GuiTest {
protected:
    // Each test gets fresh registrations and its own visible frame.
    void SetUp() override {
        GuiTest::SetUp();
        AfxRegisterDialog({kDialogBarForm, "", 8, "MS Sans Serif", 0, 0, WS_CHILD, kDialogBarFormControls, std::size(kDialogBarFormControls)});
        // Differs from the first template only in id and style, so a refusal of this one comes
        // down to the absent WS_CHILD.
        AfxRegisterDialog({kPopupForm, "", 8, "MS Sans Serif", 0, 0, WS_POPUP, kDialogBarFormControls, std::size(kDialogBarFormControls)});
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->LoadFrame(0));
        m_frame->MoveWindow(0, 0, 640, 400);
        m_frame->ShowWindow(SW_SHOW);
    }
    // Bars declared inside a test are gone by now, so their destructors have used the frame while
    // it still existed.
    void TearDown() override {
        m_frame->DestroyWindow();
        GuiTest::TearDown();
    }
    CFrameWnd* m_frame = nullptr;
};

TEST_F(DialogBarTest, RefusesIdZeroAMissingTemplateAndAPopupTemplate) {
    // Each id fails at a different point: 0 is never looked up, 7999 is looked up and not found,
    // and 7002 is found but has no WS_CHILD.
    for (UINT id : {0u, 7999u, kPopupForm}) {
        CDialogBar bar;
        EXPECT_FALSE(bar.Create(m_frame, id, kStyle, id)) << id;
        EXPECT_FALSE(bar.IsWindowCreated()) << id;
        EXPECT_EQ(bar.GetDlgItem(10), nullptr) << id;
        EXPECT_TRUE(m_frame->ControlBars().empty()) << id;
    }
}

TEST_F(DialogBarTest, FormIsDockedShownAndItsControlsAreReachedThroughTheBar) {
    CDialogBar bar;
    ASSERT_TRUE(bar.Create(m_frame, kDialogBarForm, kStyle, kDialogBarForm));
    // Lets the pending show and layout events run before visibility and positions are read.
    AfxProcessEvents();
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetDockingFrame(), m_frame);
    EXPECT_EQ(bar.GetTemplateId(), kDialogBarForm);
    ASSERT_NE(dynamic_cast<CEdit*>(bar.GetDlgItem(10)), nullptr);
    ASSERT_NE(dynamic_cast<CComboBox*>(bar.GetDlgItem(11)), nullptr);
    EXPECT_TRUE(bar.GetDlgItem(13)->IsWindowVisible());
    EXPECT_FALSE(bar.GetDlgItem(14)->IsWindowVisible());  // hidden in the template
    bar.SetDlgItemText(10, "NAME");
    CString text;
    bar.GetDlgItemText(10, text);
    EXPECT_EQ(text, CString("NAME"));
    // Docked at the right: the bar lies right of the frame's client area.
    CRect frameRect, barRect;
    m_frame->GetWindowRect(&frameRect);
    bar.GetWindowRect(&barRect);
    // The bar must begin in the right half: for a frame at 0 that is 640 wide, its left edge has
    // to be beyond 320.
    EXPECT_GT(barRect.left, frameRect.left + frameRect.Width() / 2);
    m_frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(bar.IsVisible());
}

TEST_F(DialogBarTest, NotificationsOfTheControlsReachTheOwner) {
    CDialogBar bar;
    ASSERT_TRUE(bar.Create(m_frame, kDialogBarForm, kStyle, kDialogBarForm));
    auto* combo = dynamic_cast<CComboBox*>(bar.GetDlgItem(11));
    // The combo box starts without items, so two are added to give the later choice of index 1
    // something to select.
    combo->AddString("1");
    combo->AddString("2");
    CNotifyLog owner;
    bar.SetOwner(&owner);
    ASSERT_TRUE(AfxTypeText(&bar, 10, "A"));
    // Moving the focus to the combo box makes the edit field report that it lost it, which puts
    // 10:512 before the combo's own entry.
    AfxSetFocusTo(&bar, 11);
    ASSERT_TRUE(AfxChooseComboItem(&bar, 11, 1));
    ASSERT_TRUE(AfxClickDlgButton(&bar, 12));
    ASSERT_TRUE(AfxClickDlgButton(&bar, 13));
    // Entries in the order of the steps above: typing gives EN_CHANGE (768), leaving the field
    // EN_KILLFOCUS (512), choosing an item CBN_SELCHANGE (1), and the check box and the button
    // BN_CLICKED (0) each. A change in the order of the steps changes this list.
    const std::vector<std::string> expected = {"10:768", "10:512", "11:1", "12:0", "13:0"};
    std::vector<std::string> seen;
    // Focus gains are not part of what this test asks for.
    for (const std::string& entry : owner.log)
        if (entry.find(":256") == std::string::npos) seen.push_back(entry);
    EXPECT_EQ(seen, expected);
}

TEST_F(DialogBarTest, DeletingTheBarTakesItOffTheFrame) {
    // On the heap, so that the test decides when the destructor runs while the frame is still
    // alive.
    auto* bar = new CDialogBar;
    ASSERT_TRUE(bar->Create(m_frame, kDialogBarForm, kStyle, kDialogBarForm));
    // Shows that Create entered the bar, without which the empty list at the end would prove
    // nothing.
    ASSERT_EQ(m_frame->ControlBars().size(), 1u);
    // No DestroyWindow call comes first: the destructor has to take the bar off the frame's list
    // by itself.
    delete bar;
    AfxProcessEvents();
    EXPECT_TRUE(m_frame->ControlBars().empty());
}

}  // namespace
