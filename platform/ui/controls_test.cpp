/*
 * Exercises MFC-style control wrappers that are backed by Qt widgets, checking both the values the
 * wrappers return and, where it matters, the widget underneath. A test registers a static dialog
 * template, creates a dialog from it, and then reaches a control by its id or binds its own
 * wrapper object to it with DDX_Control. From there it calls the wrapper, sends keys, clicks or
 * events, or grabs a picture and reads pixels. Small form classes with message maps record the
 * notifications that come back to the parent. Registration has to come before Create, and Create
 * before any lookup or binding.
 */
#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/edit_limit.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/typed_text.h"
#include "testing/gui_test_support.h"

namespace {

// The order of the entries matters. An auto-buddy spin takes the control before it, so 16 belongs
// to edit 15 and 24 to edit 23, while 22 has no UDS_AUTOBUDDY. WS_GROUP on 17 and 19 splits the
// radio buttons into the pairs 17-18 and 19-20. The tests use these ids as plain numbers, so an
// entry inserted between a spin and its edit, or an id changed, breaks them.
const DialogControl kHostControls[] = {
    {CtlKind::kComboBox, 10, nullptr, 5, 5, 80, 60, CBS_DROPDOWNLIST | CBS_SORT},
    {CtlKind::kListBox, 11, nullptr, 5, 20, 80, 40},
    {CtlKind::kListCtrl, 12, nullptr, 90, 5, 150, 60, LVS_REPORT | LVS_OWNERDRAWFIXED},
    {CtlKind::kTreeCtrl, 13, nullptr, 90, 70, 150, 60, TVS_HASLINES | TVS_LINESATROOT},
    {CtlKind::kProgress, 14, nullptr, 5, 70, 80, 8},
    {CtlKind::kEdit, 15, nullptr, 5, 85, 40, 12},
    {CtlKind::kSpin, 16, nullptr, 45, 85, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT},
    {CtlKind::kRadioButton, 17, "1a", 5, 100, 20, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {CtlKind::kRadioButton, 18, "1b", 25, 100, 20, 10, BS_AUTORADIOBUTTON},
    {CtlKind::kRadioButton, 19, "2a", 45, 100, 20, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {CtlKind::kRadioButton, 20, "2b", 65, 100, 20, 10, BS_AUTORADIOBUTTON},
    {CtlKind::kAnimate, 21, nullptr, 5, 115, 80, 20, ACS_TRANSPARENT},
    {CtlKind::kSpin, 22, nullptr, 90, 135, 10, 12, UDS_WRAP},
    {CtlKind::kEdit, 23, nullptr, 105, 135, 30, 12},
    {CtlKind::kSpin, 24, nullptr, 135, 135, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},
    {CtlKind::kEdit, 25, nullptr, 150, 135, 40, 12, ES_PASSWORD},
    {CtlKind::kStatic, 26, "5 dBµV", 195, 135, 40, 10},
};
const DialogTemplate kHost{9400, "Controls", 8, "MS Sans Serif", 250, 150, WS_CHILD, kHostControls, std::size(kHostControls)};

// A host window: a form made from a template, inside a plain window.
class HostTest : public GuiTest {
protected:
    // An ASSERT leaves only this function, not its caller. The fixtures call Open as the last step
    // of SetUp, and GoogleTest skips the test body after a fatal failure there, so no test runs on
    // a dialog that was not created.
    void Open(const DialogTemplate& host) {
        AfxRegisterDialog(host);
        ASSERT_TRUE(m_dlg.Create(host.id));
        m_dlg.ShowWindow(SW_SHOW);
    }
    // Runs after the test body's locals are gone, so a wrapper bound there with DDX_Control is
    // destroyed while the dialog still stands. One test destroys the dialog itself, which makes
    // this a second DestroyWindow on the same object. The dialog has to go before the base fixture
    // cleans up.
    void TearDown() override {
        m_dlg.DestroyWindow();
        GuiTest::TearDown();
    }
    CDialog m_dlg;
};

class ControlsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Open(kHost);
    }
    // Finds a control by id and checks that its wrapper has the class the test expects. EXPECT is
    // used because ASSERT needs a function that returns void, so after a failure, reported with
    // the id, the caller receives null.
    template <class T>
    T* Item(int id) {
        auto* item = dynamic_cast<T*>(m_dlg.GetDlgItem(id));
        EXPECT_NE(item, nullptr) << id;
        return item;
    }
};

TEST_F(ControlsTest, ComboBoxKeepsTheListsIndicesAndErrors) {
    CComboBox* c = Item<CComboBox>(10);
    EXPECT_EQ(c->GetCurSel(), CB_ERR);
    EXPECT_EQ(c->AddString("ODD"), 0);
    EXPECT_EQ(c->AddString("even"), 0);  // sorted without regard to case
    // Sorting gives even, NONE, ODD, so the new entry lands at 1 and ODD moves to 2.
    EXPECT_EQ(c->AddString("NONE"), 1);
    EXPECT_EQ(c->GetCurSel(), CB_ERR);   // adding selects nothing
    // Index -1 appends without sorting, even in a sorted box, so SPACE goes to 3. Index 9 lies
    // past the four entries and is refused rather than taken as an append.
    EXPECT_EQ(c->InsertString(-1, "SPACE"), 3);
    EXPECT_EQ(c->InsertString(9, "MARK"), CB_ERR);
    EXPECT_EQ(c->GetCount(), 4);
    EXPECT_EQ(c->SetItemData(2, 300), 0);
    EXPECT_EQ(c->GetItemData(2), 300u);
    // A bad index reports the error value; as a 16-bit number that is 65535.
    EXPECT_EQ(static_cast<WORD>(c->GetItemData(c->GetCurSel())), 65535);
    // FindStringExact ignores case but needs the whole text, so "NON" does not find NONE.
    // SelectString is content with a beginning: "SP" finds SPACE at 3 and selects it.
    EXPECT_EQ(c->FindStringExact(-1, "none"), 1);
    EXPECT_EQ(c->FindStringExact(-1, "NON"), CB_ERR);
    EXPECT_EQ(c->SelectString(-1, "SP"), 3);
    EXPECT_EQ(c->GetCurSel(), 3);
    CString text;
    // The result is the length of the text, 3 for ODD, not an index.
    EXPECT_EQ(c->GetLBText(2, text), 3);
    EXPECT_EQ(text, "ODD");
    EXPECT_EQ(c->GetLBText(7, text), CB_ERR);
    // A bad index returns the error and also clears the selection that SelectString left on 3.
    EXPECT_EQ(c->SetCurSel(8), CB_ERR);
    EXPECT_EQ(c->GetCurSel(), CB_ERR);
    // DeleteString returns the number of entries left. Three remain, at 0 to 2, so index 3 is an
    // error on the next call.
    EXPECT_EQ(c->DeleteString(0), 3);
    EXPECT_EQ(c->DeleteString(3), CB_ERR);
    c->ResetContent();
    EXPECT_EQ(c->GetCount(), 0);
}

TEST_F(ControlsTest, ListBoxKeepsTheListsIndicesAndErrors) {
    CListBox* l = Item<CListBox>(11);
    // The item data is the number after "COM": s + 3 skips the three letters, giving 1, 3 and 12.
    // AddString's own result is used as the index, so each number stays with its text wherever the
    // entry lands.
    for (const char* s : {"COM1", "COM3", "COM12"}) l->SetItemData(l->AddString(s), static_cast<DWORD_PTR>(std::atoi(s + 3)));
    EXPECT_EQ(l->GetCount(), 3);
    EXPECT_EQ(l->GetCurSel(), LB_ERR);
    EXPECT_EQ(l->SetCurSel(1), 1);
    EXPECT_EQ(l->GetItemData(l->GetCurSel()), 3u);
    // The insertion moves the others down, giving COM0, COM1, COM3, COM12. The new entry starts
    // with item data 0, and COM12 is now at 3.
    EXPECT_EQ(l->InsertString(0, "COM0"), 0);
    EXPECT_EQ(l->GetItemData(0), 0u);
    EXPECT_EQ(l->FindStringExact(-1, "com12"), 3);
    // The search begins at index 2: COM3 does not start with "COM1", COM12 at 3 does, so 3 is
    // returned ahead of the exact match at index 1.
    EXPECT_EQ(l->FindString(1, "COM1"), 3);  // searching after an index wraps round
    EXPECT_EQ(l->GetItemData(7), static_cast<DWORD_PTR>(LB_ERR));
    CString text;
    EXPECT_EQ(l->GetText(3, text), 5);
    EXPECT_EQ(text, "COM12");
}

TEST_F(ControlsTest, ListControlRowsColumnsAndSelection) {
    CListCtrl* list = Item<CListCtrl>(12);
    EXPECT_EQ(list->InsertColumn(0, "Name", LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(list->InsertColumn(1, "Freq", LVCFMT_CENTER, 60), 1);
    // Inserting at 1 pushes Freq to column 2, which is why the width 60 is read from column 2 and
    // why the rows below put their frequency text there.
    EXPECT_EQ(list->InsertColumn(1, "Ch", LVCFMT_LEFT, 30), 1);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(2), 60);
    for (int i = 0; i < 3; ++i) {
        CString name;
        name.Format("R%d", i);
        EXPECT_EQ(list->InsertItem(i, name), i);
        list->SetItemText(i, 2, "474.00");
        list->SetItemData(i, 100 + i);
    }
    EXPECT_EQ(list->InsertItem(99, "last"), 3);  // past the end appends
    EXPECT_EQ(list->GetItemText(1, 0), "R1");
    EXPECT_EQ(list->GetItemText(1, 2), "474.00");
    EXPECT_FALSE(list->SetItemText(9, 0, "x"));
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), -1);
    // The second argument holds the new state bits and the third says which bits to change.
    // Selecting row 3 afterwards leaves row 1 selected, so the control takes a multiple selection,
    // while the focus sits on one row.
    list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    // GetNextItem looks after the index it is given, so -1 starts at row 0 and passing the last
    // hit back walks the selection: 1, then 3.
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list->GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 3);
    EXPECT_EQ(list->GetItemState(3, LVIS_FOCUSED), static_cast<UINT>(LVIS_FOCUSED));
    // R1 moves up to row 0 and brings its item data 101 with it. A row that does not exist gives 0
    // here, unlike the list box, which gives LB_ERR.
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemData(0), 101u);
    EXPECT_EQ(list->GetItemData(9), 0u);
    EXPECT_TRUE(list->DeleteAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);
}

// An owner-drawn list bound to the control by id gets one request per visible row.
class RecordingList : public CListCtrl {
public:
    // Runs inside the paint of the widget, once for a row that needs drawing. A failed check here
    // counts against the test that caused the paint, and the ASSERT returns before a null device
    // context is used.
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        rows.push_back(dis->itemID);
        data.push_back(dis->itemData);
        EXPECT_GT(dis->rcItem.right - dis->rcItem.left, 0);
        ASSERT_NE(dis->hDC, nullptr);
        dis->hDC->FillSolidRect(&dis->rcItem, RGB(255, 0, 0));
    }
    std::vector<UINT> rows;
    std::vector<DWORD_PTR> data;
};

TEST_F(ControlsTest, OwnerDrawnListAsksItsOwnerToDrawEachRow) {
    RecordingList list;
    CDataExchange dx(&m_dlg, FALSE);
    // FALSE is the direction from program to dialog. DDX_Control attaches the local list to the
    // window the template already made, so the overridden DrawItem takes part; the next check
    // confirms that both wrappers share one widget.
    DDX_Control(&dx, 12, list);
    ASSERT_EQ(AfxGetWidget(&list), AfxGetWidget(m_dlg.GetDlgItem(12)));
    list.InsertColumn(0, "A", LVCFMT_LEFT, 70);
    list.InsertColumn(1, "B", LVCFMT_LEFT, 70);
    for (int i = 0; i < 2; ++i) {
        list.InsertItem(i, "x");
        list.SetItemData(i, 7 + i);
    }
    // grab() paints the dialog and its children at once, so the draw requests have arrived when it
    // returns, with no need to run the event loop.
    AfxGetWidget(&m_dlg)->grab();
    ASSERT_FALSE(list.rows.empty());
    // Looks for the rows anywhere in the record, since a row may be painted more than once. The
    // value 8 sought below is row 1's item data, 7 + 1.
    EXPECT_NE(std::find(list.rows.begin(), list.rows.end(), 0u), list.rows.end());
    EXPECT_NE(std::find(list.rows.begin(), list.rows.end(), 1u), list.rows.end());
    EXPECT_NE(std::find(list.data.begin(), list.data.end(), DWORD_PTR{8}), list.data.end());
}

TEST_F(ControlsTest, TreeControlInsertsAndWalksItsItems) {
    CTreeCtrl* tree = Item<CTreeCtrl>(13);
    HTREEITEM root = tree->InsertItem("Instrument Files");
    // Without a position an item goes last. The children grow as B; then A, B with TVI_FIRST; then
    // A, B, C with C placed after b; then TVI_SORT puts Ba between B and C.
    HTREEITEM b = tree->InsertItem("B", root);
    HTREEITEM a = tree->InsertItem("A", root, TVI_FIRST);
    HTREEITEM c = tree->InsertItem("C", root, b);
    HTREEITEM sorted = tree->InsertItem("Ba", root, TVI_SORT);
    EXPECT_EQ(tree->GetRootItem(), root);
    EXPECT_EQ(tree->GetChildItem(root), a);
    std::vector<CString> order;
    for (HTREEITEM h = tree->GetChildItem(root); h; h = tree->GetNextSiblingItem(h)) order.push_back(tree->GetItemText(h));
    EXPECT_EQ(order, (std::vector<CString>{"A", "B", "Ba", "C"}));
    EXPECT_EQ(tree->GetParentItem(c), root);
    EXPECT_EQ(tree->GetParentItem(root), nullptr);
    EXPECT_EQ(tree->GetPrevSiblingItem(sorted), b);
    tree->SetItemData(c, 0xABCD);
    EXPECT_EQ(tree->GetItemData(c), 0xABCDu);
    EXPECT_TRUE(tree->SelectItem(c));
    EXPECT_EQ(tree->GetSelectedItem(), c);
    EXPECT_TRUE(tree->GetItemState(root, TVIS_EXPANDED));  // selecting opens the way to it
    EXPECT_TRUE(tree->Expand(root, TVE_COLLAPSE));
    EXPECT_FALSE(tree->GetItemState(root, TVIS_EXPANDED));
    // The root and its four children; collapsed items count too.
    EXPECT_EQ(tree->GetCount(), 5u);
    EXPECT_TRUE(tree->DeleteItem(b));
    EXPECT_EQ(tree->GetNextSiblingItem(a), sorted);
    EXPECT_TRUE(tree->DeleteAllItems());
    EXPECT_EQ(tree->GetRootItem(), nullptr);
    EXPECT_EQ(tree->GetCount(), 0u);
}

// An item shows the picture its list holds now: pictures are drawn once and kept, but a list
// made again, or another list, never shows what was drawn from an earlier one.
TEST_F(ControlsTest, TreeItemsShowThePictureTheirListHoldsNow) {
    CTreeCtrl* tree = Item<CTreeCtrl>(13);
    // Reads a single pixel of the icon the item carries now. It relies on an HTREEITEM being the
    // QTreeWidgetItem pointer itself. The point (2, 5) is one where the folder, the page and the
    // magnifier have different colours, so one pixel tells them apart.
    const auto colourAt = [](HTREEITEM h) {
        const QImage image = reinterpret_cast<QTreeWidgetItem*>(h)->icon(0).pixmap(16, 16).toImage();
        const QRgb rgb = image.pixel(2, 5);
        return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
    };
    const COLORREF folderYellow = RGB(255, 214, 92), pageOutline = RGB(0, 0, 0), glassBlue = RGB(176, 208, 240);
    CImageList first;
    ASSERT_TRUE(first.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
    ASSERT_EQ(first.AddPicture(IDB_FOLDER_CLOSED), 0);
    tree->SetImageList(&first, TVSIL_NORMAL);
    HTREEITEM a = tree->InsertItem("A");
    HTREEITEM b = tree->InsertItem("B");
    tree->SetItemImage(a, 0, 0);
    tree->SetItemImage(b, 0, 0);
    EXPECT_EQ(colourAt(a), folderYellow);
    EXPECT_EQ(colourAt(b), folderYellow);

    // The same list object is made again and its new picture gets index 0 again. Anything
    // remembered by list address and index alone would still show the folder.
    ASSERT_TRUE(first.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
    ASSERT_EQ(first.AddPicture(IDB_PAGE_BLANK), 0);
    tree->SetItemImage(a, 0, 0);
    EXPECT_EQ(colourAt(a), pageOutline);
    {
        // The second list lives only in this block, so the tree is given no list before the block
        // ends and the pointer dies. Both items keep image index 0 throughout and change picture
        // through SetImageList alone.
        auto second = std::make_unique<CImageList>();
        ASSERT_TRUE(second->Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
        ASSERT_EQ(second->AddPicture(IDB_MAGNIFIER), 0);
        tree->SetImageList(second.get(), TVSIL_NORMAL);
        EXPECT_EQ(colourAt(a), glassBlue);
        EXPECT_EQ(colourAt(b), glassBlue);
        tree->SetImageList(nullptr, TVSIL_NORMAL);
    }
    tree->SetImageList(&first, TVSIL_NORMAL);
    EXPECT_EQ(colourAt(b), pageOutline);
    // The first list is a local of this test while the tree lives until TearDown, so the tree has
    // to let go of it here.
    tree->SetImageList(nullptr, TVSIL_NORMAL);
    tree->DeleteAllItems();
}

TEST_F(ControlsTest, ProgressBarHoldsItsPositionInTheRange) {
    CProgressCtrl* bar = Item<CProgressCtrl>(14);
    bar->SetRange32(0, 10);
    // SetPos returns the position before the call: 0 at first, then 4. The 12 is held at the top
    // of the range, so 10 is read back.
    EXPECT_EQ(bar->SetPos(4), 0);
    EXPECT_EQ(bar->SetPos(12), 4);
    EXPECT_EQ(bar->GetPos(), 10);
    // SetRange takes 16-bit values, so a larger bound wraps: 70000 - 65536 = 4464. SetRange32
    // keeps the full number.
    bar->SetRange(0, static_cast<short>(70000 & 0xFFFF));
    int lo = 0, hi = 0;
    bar->GetRange(lo, hi);
    EXPECT_EQ(hi, 4464);
    bar->SetRange32(5, 5);  // an empty range shows an empty bar, not a busy one
    bar->GetRange(lo, hi);
    EXPECT_LT(lo, hi);
}

TEST_F(ControlsTest, SpinStepsWithinItsRangeAndWritesItsBuddy) {
    CSpinButtonCtrl* spin = Item<CSpinButtonCtrl>(16);
    EXPECT_EQ(spin->GetBuddy(), m_dlg.GetDlgItem(15));  // the control before it
    spin->SetRange32(0, 10);
    spin->SetPos(9);
    spin->StepBy(1);
    EXPECT_EQ(spin->GetPos(), 10);
    CString text;
    m_dlg.GetDlgItemText(15, text);
    EXPECT_EQ(text, "10");
    spin->StepBy(1);
    EXPECT_EQ(spin->GetPos(), 10);  // held at the top without UDS_WRAP
    CSpinButtonCtrl* wrapping = Item<CSpinButtonCtrl>(22);
    // This spin has UDS_WRAP, so a step up from 10 comes round to 0 where the other one stayed at
    // 10.
    wrapping->SetRange32(0, 10);
    wrapping->SetPos(10);
    wrapping->StepBy(1);
    EXPECT_EQ(wrapping->GetPos(), 0);
}

// A spin control whose own stepping refuses every change, as a reflected handler can.
class RefusingSpin : public CSpinButtonCtrl {
public:
    int seenDelta = 0;
    // The header is the first part of a larger NMUPDOWN, hence the cast to reach iDelta. A nonzero
    // result refuses the step.
    void OnDeltaPos(NMHDR* hdr, LRESULT* result) {
        seenDelta = reinterpret_cast<NMUPDOWN*>(hdr)->iDelta;
        *result = 1;
    }
    DECLARE_MESSAGE_MAP()
};

// Reflection hands the control a notification that would otherwise go to its parent, so the class
// can decide about its own steps without help from the dialog.
BEGIN_MESSAGE_MAP(RefusingSpin, CSpinButtonCtrl)
    ON_NOTIFY_REFLECT(UDN_DELTAPOS, &RefusingSpin::OnDeltaPos)
END_MESSAGE_MAP()

TEST_F(ControlsTest, ReflectedDeltaHandlerCanRefuseAStep) {
    RefusingSpin spin;
    CDataExchange dx(&m_dlg, FALSE);
    DDX_Control(&dx, 16, spin);
    spin.SetRange32(0, 10);
    spin.SetPos(3);
    // The handler hears of the step, with its sign, before the position changes; its refusal
    // leaves the position at 3.
    spin.StepBy(-1);
    EXPECT_EQ(spin.seenDelta, -1);
    EXPECT_EQ(spin.GetPos(), 3);
}

TEST_F(ControlsTest, ArrowKeysInTheBuddyStepOnlyASpinThatAsksForThem) {
    CSpinButtonCtrl* spin = Item<CSpinButtonCtrl>(24);
    EXPECT_EQ(spin->GetBuddy(), m_dlg.GetDlgItem(23));
    spin->SetRange32(0, 10);
    spin->SetPos(5);
    // The key goes to the edit, not to the spin. With UDS_ARROWKEYS the buddy passes it on: 5 goes
    // up to 6, then two steps down give 4. Spin 16 has a buddy but not that style, so its position
    // stays at 5.
    AfxSendKey(m_dlg.GetDlgItem(23), VK_UP);
    EXPECT_EQ(spin->GetPos(), 6);
    AfxSendKey(m_dlg.GetDlgItem(23), VK_DOWN);
    AfxSendKey(m_dlg.GetDlgItem(23), VK_DOWN);
    EXPECT_EQ(spin->GetPos(), 4);
    CSpinButtonCtrl* plain = Item<CSpinButtonCtrl>(16);
    plain->SetRange32(0, 10);
    plain->SetPos(5);
    AfxSendKey(m_dlg.GetDlgItem(15), VK_UP);
    EXPECT_EQ(plain->GetPos(), 5);
}

TEST_F(ControlsTest, PasswordCharacterMasksAndZeroShowsTheText) {
    CEdit* secret = Item<CEdit>(25);
    EXPECT_EQ(secret->GetPasswordChar(), '*');
    secret->SetPasswordChar(0);
    EXPECT_EQ(secret->GetPasswordChar(), 0);
    // The widget is checked as well as the stored character, since the echo mode is what hides or
    // shows the text on screen.
    EXPECT_EQ(qobject_cast<QLineEdit*>(AfxGetWidget(secret))->echoMode(), QLineEdit::Normal);
    secret->SetPasswordChar('*');
    EXPECT_EQ(secret->GetPasswordChar(), '*');
    EXPECT_EQ(qobject_cast<QLineEdit*>(AfxGetWidget(secret))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Item<CEdit>(15)->GetPasswordChar(), 0);
}

TEST_F(ControlsTest, TemplateTextsAreUtf8Source) {
    CString text;
    m_dlg.GetDlgItemText(26, text);
    // The micro sign takes two bytes in the UTF-8 template text but is the single byte B5 in the
    // CString. The escape ends before the V because V is not a hexadecimal digit.
    EXPECT_EQ(text, CString("5 dB\xB5V"));
}

TEST_F(ControlsTest, RadioButtonsCheckWithinTheirGroupOnly) {
    // Checking 18 clears 17 but leaves 20 alone, because the WS_GROUP on 19 begins a new group
    // between them.
    AfxClickDlgButton(&m_dlg, 17);
    AfxClickDlgButton(&m_dlg, 20);
    AfxClickDlgButton(&m_dlg, 18);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(17), 0u);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(18), 1u);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(19), 0u);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(20), 1u);
    int first = 0, second = 0;
    CDataExchange dx(&m_dlg, TRUE);
    // TRUE reads from the dialog. DDX_Radio starts at the group's first button and gives the
    // zero-based place of the checked one, so 18 is 1 in the group from 17, and 20 is 1 in the
    // group from 19.
    DDX_Radio(&dx, 17, first);
    DDX_Radio(&dx, 19, second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(ControlsTest, AnimationPlaysOnlyOnceOpened) {
    CAnimateCtrl* anim = Item<CAnimateCtrl>(21);
    // In the Windows control, -1 as the end frame means the last one and -1 as the repeat count
    // means play without end, so the clip opened below cannot finish before IsPlaying is asked.
    EXPECT_FALSE(anim->Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
    EXPECT_TRUE(anim->Open(178));
    EXPECT_TRUE(anim->Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_TRUE(anim->Stop());
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_TRUE(anim->Close());
    EXPECT_FALSE(anim->Play(0, 5, 1));
}

TEST_F(ControlsTest, ControlsCreatedAtRunTimeSitInTheirParent) {
    CRect rect;
    m_dlg.GetDlgItem(21)->GetClientRect(&rect);
    CAnimateCtrl inner;
    // The parent is another control, not the dialog, so the new id is looked up through control
    // 21. The lookup returns the address of inner itself, not some other wrapper for the same
    // window.
    ASSERT_TRUE(inner.Create(WS_CHILD | WS_VISIBLE | ACS_CENTER, rect, m_dlg.GetDlgItem(21), 1003));
    EXPECT_EQ(inner.GetParent(), m_dlg.GetDlgItem(21));
    EXPECT_EQ(m_dlg.GetDlgItem(21)->GetDlgItem(1003), &inner);
    EXPECT_EQ(inner.GetDlgCtrlID(), 1003);
    EXPECT_FALSE(inner.Create(WS_CHILD, rect, &m_dlg, 1004));  // a window only once
}

TEST_F(ControlsTest, WrappersOutliveTheirWindowsSafely) {
    CEdit own;
    ASSERT_TRUE(own.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &m_dlg, 77));
    own.SetWindowText("abc");
    EXPECT_EQ(own.GetWindowText(), "abc");
    m_dlg.DestroyWindow();
    // Lets whatever the destruction left queued run before the wrappers are asked again.
    AfxProcessEvents();
    EXPECT_EQ(m_dlg.GetDlgItem(15), nullptr);
    // The window went with its dialog; the program's wrapper answers as a window that is gone.
    EXPECT_FALSE(own.IsWindowCreated());
    // Calls on a wrapper whose window is gone must do nothing: the text set here is not kept, and
    // reads give an empty string and a limit of 0.
    own.SetWindowText("x");
    EXPECT_EQ(own.GetWindowText(), "");
    own.LimitText(5);
    EXPECT_EQ(own.GetLimitText(), 0u);
}

// ---- group boxes ----

// A text longer than its field shows from its start, as a Windows edit shows it, not its tail.
TEST_F(ControlsTest, EditShowsTheStartOfATextLongerThanItself) {
    CWnd* edit = m_dlg.GetDlgItem(15);
    // QLineEdit leaves its cursor at the end of a text it is given and scrolls to it, so the
    // wrapper has to move the cursor back to 0 for the start to show.
    edit->SetWindowText("Installer: a name far longer than the field is wide");
    auto* line = qobject_cast<QLineEdit*>(AfxGetWidget(edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->cursorPosition(), 0);
}

// A form that counts what its edit 15 reports of the focus.
class FocusCountingForm : public CDialog {
public:
    int entered = 0;
    int left = 0;

private:
    void OnEnter() { ++entered; }
    void OnLeave() { ++left; }
    DECLARE_MESSAGE_MAP()
};

// Both entries name edit 15 alone, so focus changes of the other controls in the template do not
// reach the counters.
BEGIN_MESSAGE_MAP(FocusCountingForm, CDialog)
    ON_EN_SETFOCUS(15, &FocusCountingForm::OnEnter)
    ON_EN_KILLFOCUS(15, &FocusCountingForm::OnLeave)
END_MESSAGE_MAP()

// A field reports leaving and entering when the focus moves within its window; a message box
// opening over the window and closing again leaves it the window's focus and reports nothing,
// so a leave check whose message takes the focus does not run a second time.
TEST_F(GuiTest, EditReportsFocusMovesWithinItsWindowOnly) {
    AfxRegisterDialog(kHost);
    // The number of reports expected for one leave and one return with that reason. Only the
    // change of the active window gives none.
    const struct {
        Qt::FocusReason reason;
        int reports;
    } cases[] = {
        {Qt::TabFocusReason, 1},    {Qt::BacktabFocusReason, 1}, {Qt::MouseFocusReason, 1},
        {Qt::OtherFocusReason, 1},  {Qt::ActiveWindowFocusReason, 0},
    };
    for (const auto& c : cases) {
        // A new form for each case starts both counters at 0.
        FocusCountingForm form;
        ASSERT_TRUE(form.Create(kHost.id));
        QWidget* edit = AfxGetWidget(form.GetDlgItem(15));
        ASSERT_NE(edit, nullptr);
        // The events are built by hand and sent straight to the widget, so the reason is under the
        // test's control and the result does not depend on which window the desktop has made
        // active.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QCoreApplication::sendEvent(edit, &out);
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QCoreApplication::sendEvent(edit, &in);
        EXPECT_EQ(form.left, c.reports) << "reason " << c.reason;
        EXPECT_EQ(form.entered, c.reports) << "reason " << c.reason;
        form.DestroyWindow();
    }
}

// A group with a list 9 dialog units below its top, as the settings dialogs place them, and a
// second group to disable.
const DialogControl kGroupControls[] = {
    {CtlKind::kGroupBox, 30, "Meter settings", 7, 7, 180, 40},
    {CtlKind::kComboBox, 31, nullptr, 60, 16, 60, 50, CBS_DROPDOWNLIST},
    {CtlKind::kGroupBox, 32, "Meter settings", 7, 55, 180, 30},
};
const DialogTemplate kGroups{9401, "Groups", 8, "MS Sans Serif", 200, 95, WS_CHILD, kGroupControls,
                             std::size(kGroupControls)};

class GroupBoxTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Open(kGroups);
    }
    QWidget* Widget(int id) { return AfxGetWidget(m_dlg.GetDlgItem(id)); }
    // Grabs the whole dialog, so a control's geometry(), which is relative to its parent, can be
    // used directly as pixel coordinates. That holds for direct children and a device pixel ratio
    // of 1.
    QImage Picture() { return AfxGetWidget(&m_dlg)->grab().toImage(); }
    // The darkest grey level in the rows of the group's title, across the title's first columns.
    static int DarkestInTitle(const QImage& picture, const QRect& group, int titleHeight) {
        int darkest = 255;
        for (int y = group.top(); y < group.top() + titleHeight; ++y)
            for (int x = group.left() + 4; x < group.left() + 40; ++x) darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        return darkest;
    }
};

TEST_F(GroupBoxTest, FrameLineRunsThroughTheTitleAboveTheControlsUnderIt) {
    QWidget* group = Widget(30);
    QWidget* list = Widget(31);
    ASSERT_TRUE(group && list);
    const QImage picture = Picture();
    const QRect box = group->geometry();
    // Sampled just right of the group, in the dialog's own margin: the box ends at unit 187 of
    // 200.
    const QRgb background = picture.pixel(box.right() + 3, box.top());
    // A column right of the title and clear of the list: the first row drawn there is the line.
    const int x = box.right() - 6;
    ASSERT_GT(x, list->geometry().right() + 6);
    // Stays -1 until a row is found that is more than 16 grey levels darker than the background.
    // The loop stops at that first row, so the lower edge of the frame is not taken for the upper
    // one.
    int line = -1;
    for (int y = box.top(); y <= box.bottom() && line < 0; ++y)
        if (qGray(picture.pixel(x, y)) < qGray(background) - 16) line = y;
    ASSERT_GE(line, 0) << "no frame line";
    const int titleHeight = QFontMetrics(group->font()).height();
    EXPECT_LT(line - box.top(), titleHeight);
    EXPECT_LT(line, list->geometry().top());
    // The title is drawn, in the window text's colour.
    EXPECT_LT(DarkestInTitle(picture, box, titleHeight), qGray(background) - 96);
}

TEST_F(GroupBoxTest, DisabledGroupGreysItsTitle) {
    // One height serves for both groups. They also carry the same title, so the same strokes are
    // compared and a difference in darkness comes from the colour, not from the letters.
    const int titleHeight = QFontMetrics(Widget(30)->font()).height();
    m_dlg.GetDlgItem(32)->EnableWindow(FALSE);
    const QImage picture = Picture();
    EXPECT_GT(DarkestInTitle(picture, Widget(32)->geometry(), titleHeight),
              DarkestInTitle(picture, Widget(30)->geometry(), titleHeight) + 48);
}

// A check list and a date picker, and a form that counts the list's notifications.
const DialogControl kCheckControls[] = {
    {CtlKind::kListBox, 40, nullptr, 5, 5, 100, 60, WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kDateTime, 41, nullptr, 5, 70, 100, 14, DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN},
};
const DialogTemplate kChecks{9402, "Checks", 8, "MS Sans Serif", 120, 90, WS_CHILD, kCheckControls,
                             std::size(kCheckControls)};

class CheckCountingForm : public CDialog {
public:
    std::vector<int> notes;  // 1 for a selection change, 40 for a check change

private:
    // Both handlers append to one vector, so the test can check the order of the notifications as
    // well as their number.
    void OnSelection() { notes.push_back(LBN_SELCHANGE); }
    void OnCheck() { notes.push_back(CLBN_CHKCHANGE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CheckCountingForm, CDialog)
    ON_LBN_SELCHANGE(40, &CheckCountingForm::OnSelection)
    ON_CLBN_CHKCHANGE(40, &CheckCountingForm::OnCheck)
END_MESSAGE_MAP()

// The user's click on a box selects the entry and toggles its check, and says both; the
// program's own checks say nothing. Entries added before and after the style both carry boxes.
TEST_F(GuiTest, CheckListBoxTogglesOnTheUsersClickAndTellsTheParent) {
    AfxRegisterDialog(kChecks);
    CheckCountingForm form;
    ASSERT_TRUE(form.Create(kChecks.id));
    CCheckListBox checks;
    CDataExchange dx(&form, FALSE);
    // Attaches the check list to the plain list box the template made, so the entries and the
    // check style below go to that window.
    DDX_Control(&dx, 40, checks);
    checks.AddString("ROOF");
    checks.SetCheckStyle(BS_AUTOCHECKBOX);
    checks.AddString("FLAT 1");
    EXPECT_EQ(checks.GetCheckStyle(), static_cast<UINT>(BS_AUTOCHECKBOX));
    EXPECT_EQ(checks.GetCheck(0), BST_UNCHECKED);
    EXPECT_EQ(checks.GetCheck(1), BST_UNCHECKED);
    EXPECT_EQ(checks.GetCheck(2), LB_ERR);

    checks.SetCheck(0, BST_CHECKED);
    EXPECT_EQ(checks.GetCheck(0), BST_CHECKED);
    EXPECT_TRUE(form.notes.empty());

    // The click reports success only when it could toggle the box. The selection change arrives
    // before the check change, and a handler for the check can already rely on the new selection.
    ASSERT_TRUE(AfxClickListCheck(&form, 40, 1));
    EXPECT_EQ(checks.GetCheck(1), BST_CHECKED);
    EXPECT_EQ(checks.GetCurSel(), 1);
    EXPECT_EQ(form.notes, (std::vector<int>{LBN_SELCHANGE, CLBN_CHKCHANGE}));
    // The selected entry's box again: only its check changes.
    ASSERT_TRUE(AfxClickListCheck(&form, 40, 1));
    EXPECT_EQ(checks.GetCheck(1), BST_UNCHECKED);
    EXPECT_EQ(form.notes, (std::vector<int>{LBN_SELCHANGE, CLBN_CHKCHANGE, CLBN_CHKCHANGE}));
    EXPECT_FALSE(AfxClickListCheck(&form, 40, 2));

    // Boxes the user may not toggle.
    checks.SetCheckStyle(BS_CHECKBOX);
    // With BS_CHECKBOX the click is refused and entry 0 keeps the check the program gave it
    // earlier.
    EXPECT_FALSE(AfxClickListCheck(&form, 40, 0));
    EXPECT_EQ(checks.GetCheck(0), BST_CHECKED);
    form.DestroyWindow();
}

// The picker starts on today and shows the date it holds in the desktop's short date format.
TEST_F(GuiTest, DatePickerHoldsADateAndShowsIt) {
    AfxRegisterDialog(kChecks);
    CDialog form;
    ASSERT_TRUE(form.Create(kChecks.id));
    auto* picker = dynamic_cast<CDateTimeCtrl*>(form.GetDlgItem(41));
    ASSERT_NE(picker, nullptr);
    CTime shown;
    EXPECT_EQ(picker->GetTime(shown), GDT_VALID);
    const CTime now = CTime::GetCurrentTime();
    EXPECT_EQ(shown.GetYear(), now.GetYear());

    // The picker holds a date only: the time 15:30 is dropped, and the hour reads back as 0.
    EXPECT_TRUE(picker->SetTime(CTime(2026, 3, 7, 15, 30, 0)));
    EXPECT_EQ(picker->GetTime(shown), GDT_VALID);
    EXPECT_EQ(shown.GetYear(), 2026);
    EXPECT_EQ(shown.GetMonth(), 3);
    EXPECT_EQ(shown.GetDay(), 7);
    EXPECT_EQ(shown.GetHour(), 0);
    // Built from the same system locale, so the test does not depend on the date format of the
    // machine it runs on.
    const QString expected = QLocale::system().toString(QDate(2026, 3, 7), QLocale::ShortFormat);
    EXPECT_EQ(picker->GetWindowText(), AfxFromQString(expected));
    // Neither 2026 nor month 3 contains a 7, so finding one shows that the day is in the text.
    EXPECT_NE(picker->GetWindowText().Find('7'), -1);
    form.DestroyWindow();
}
}  // namespace

namespace {

// An edit with a limit, and a form that notes when the edit says its text was cut.
const DialogControl kLimitControls[] = {
    {CtlKind::kEdit, 50, nullptr, 5, 5, 100, 12, ES_AUTOHSCROLL | WS_TABSTOP},
};
const DialogTemplate kLimits{9403, "Limits", 8, "MS Sans Serif", 120, 30, WS_CHILD, kLimitControls,
                             std::size(kLimitControls)};

class CutNotingForm : public CDialog {
public:
    int cuts = 0;

private:
    // A range handler receives the control's id, which is not needed here because the range in the
    // map is 50 to 50.
    void OnCut(UINT) { ++cuts; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CutNotingForm, CDialog)
    ON_CONTROL_RANGE(EN_MAXTEXT, 50, 50, &CutNotingForm::OnCut)
END_MESSAGE_MAP()

struct EditLimitCase {
    const char* name;
    // Counted in characters, not in UTF-16 units; 0 stands for no limit.
    int limit;
    const char* before;  // UTF-8, the cursor at its end
    // Null asks for the long generated paste, and a null after then means that this paste must
    // arrive whole.
    const char* pasted;
    const char* after;
    bool told;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const EditLimitCase& c, std::ostream* out) { *out << c.name; }

// With limit 5, "ab" leaves room for three, so "cdefg" is cut to "cde". With limit 3, "a" leaves
// room for two: the emoji and 文, although together they take three UTF-16 units. The names become
// part of the test names, so they must be unique and hold only letters, digits and underscores.
const EditLimitCase kEditLimits[] = {
    {"PasteThatFits", 5, "ab", "cde", "abcde", false},
    {"PastePastTheLimitIsCut", 5, "ab", "cdefg", "abcde", true},
    {"CharactersBeyondSixteenBitsCountOneEach", 3, "", "😀😀😀😀", "😀😀😀", true},
    {"NoCharacterIsSplit", 3, "a", "😀文😀😀", "a😀文", true},
    {"AccentsAndEuroCountOneEach", 4, "é", "€£Жx", "é€£Ж", true},
    {"AFullEditTakesNothingAndSaysSo", 2, "ab", "c", "ab", true},
    {"NoLimitTakesMoreThanQtsOwnMaximum", 0, "", nullptr, nullptr, false},
};

class EditLimitTest : public GuiTest, public ::testing::WithParamInterface<EditLimitCase> {};

// The limit counts characters as the files and workbooks do: a paste past it is cut between two
// characters, never inside one, and the form hears of it.
TEST_P(EditLimitTest, APastePastTheLimitIsCutAtACharacterAndSaid) {
    const EditLimitCase& c = GetParam();
    AfxRegisterDialog(kLimits);
    CutNotingForm form;
    ASSERT_TRUE(form.Create(kLimits.id));
    CEdit edit;
    CDataExchange dx(&form, FALSE);
    DDX_Control(&dx, 50, edit);
    edit.LimitText(c.limit);
    auto* line = qobject_cast<QLineEdit*>(AfxGetWidget(&edit));
    ASSERT_NE(line, nullptr);
    line->setText(QString::fromUtf8(c.before));
    // Moves the cursor to the end without selecting, so the paste adds to the text and replaces
    // nothing.
    line->end(false);
    // Without a limit: 20,000 characters beyond 16 bits, more than Qt's default maximum holds.
    const QString pasted = c.pasted ? QString::fromUtf8(c.pasted) : QString::fromUtf8("😀").repeated(20000);
    QGuiApplication::clipboard()->setText(pasted);
    line->paste();
    EXPECT_EQ(line->text(), c.after ? QString::fromUtf8(c.after) : pasted);
    // One cut paste is reported exactly once, however many characters were lost.
    EXPECT_EQ(form.cuts, c.told ? 1 : 0);
    form.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Cases, EditLimitTest, ::testing::ValuesIn(kEditLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own text is not the user's typing: it stays whole past the limit, as in a
// Windows edit, and nothing is said.
TEST_F(GuiTest, TheProgramsTextStaysWholePastAnEditsLimit) {
    AfxRegisterDialog(kLimits);
    CutNotingForm form;
    ASSERT_TRUE(form.Create(kLimits.id));
    CEdit edit;
    CDataExchange dx(&form, FALSE);
    DDX_Control(&dx, 50, edit);
    // Both texts below have six characters, twice the limit. They go in by the two ways a program
    // can set text here, the CString call and the UTF-8 helper, and neither may shorten them or
    // raise EN_MAXTEXT.
    edit.LimitText(3);
    edit.SetWindowText("abcdef");
    EXPECT_EQ(edit.GetWindowText(), "abcdef");
    AfxSetEditTextUtf8(&edit, "Жабвгд");
    EXPECT_EQ(AfxGetWindowTextUtf8(&edit), "Жабвгд");
    EXPECT_EQ(form.cuts, 0);
    form.DestroyWindow();
}

}  // namespace
