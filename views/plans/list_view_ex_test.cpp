/*
 * Checks the shortening of texts with a made-up measure, and the look of drawn rows by reading
 * pixels from an offscreen picture. The table of FitCase values needs no window. The row tests
 * share a fixture that opens a plan view with three 80-pixel columns and a client width of 500,
 * then call DrawItem directly, so no paint event is involved. Tests that need the focus move it
 * between the view and a small edit control, and two of them skip their remaining checks where the
 * platform gives the view no focus.
 */
#include "views/plans/list_view_ex.h"

#include <gtest/gtest.h>

#include <string>

#include "views/plans/plans_test_support.h"

namespace {

// 7 pixels a character; the dots are measured with their terminating zero, as four.
int SevenPixels(const char*, int count) { return 7 * count; }

// The width includes the margin. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct FitCase {
    const char* name;
    std::string text;
    int width;
    int margin;
    std::string expected;
};
// Lets a failing case print its name instead of the raw bytes of the structure.
std::ostream& operator<<(std::ostream& os, const FitCase& c) { return os << c.name; }

class FitTextTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTextTest, ShortensToTheWidestPrefixThatFits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(std::string(CListViewEx::FitTextToColumn(SevenPixels, CString(c.text.c_str()), c.width, c.margin).GetString()),
              c.expected);
}

// 300 characters: longer than the 259 the old fixed buffers held.
const std::string kLong(300, 'x');

// Widths are written as sums of text, margin and dots so that the limit can be seen. 12 + 28 + 21
// = 61 just holds three characters; 700 + 4 + 28 = 732 holds a hundred, where one more would need
// 739.
INSTANTIATE_TEST_SUITE_P(
    Table, FitTextTest,
    ::testing::Values(FitCase{"Fits", "Channel", 7 * 7 + 4, 4, "Channel"},
                      FitCase{"Empty", "", 0, 4, ""},
                      // 60 - 12 - 28 = 20 pixels: two characters
                      FitCase{"Long", "Programme", 60, 12, "Pr..."},
                      FitCase{"ExactlyThreeCharacters", "Programme", 12 + 28 + 21, 12, "Pro..."},
                      FitCase{"BelowOneCharacter", "Programme", 5, 12, "P..."},
                      FitCase{"OneCharacterThatDoesNotFit", "P", 3, 4, "P..."},
                      FitCase{"ThreeHundredCharacters", kLong, 7 * 100 + 4 + 28, 4, std::string(100, 'x') + "..."},
                      FitCase{"ThreeHundredThatFit", kLong, 7 * 300 + 4, 4, kLong}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// ---- rows drawn on a picture ----
class RowDrawingTest : public PlanViewTest {
protected:
    void SetUp() override {
        PlanViewTest::SetUp();
        auto* record = new CLoggingRecord(13, 4, 100, 3);
        // Rows 2 and 3 are the special ones: an empty cell in column 1, and a text too long for 80
        // pixels in column 2. The other rows read "Name" and "12", and tests pick their row
        // accordingly.
        record->m_cell = [](int row, int column) -> CString {
            if (row == 2 && column == 1) return "";  // an empty cell
            if (row == 3 && column == 2) return "A text much too long for its narrow column";
            return column == 0 ? "Name" : "12";
        };
        ASSERT_NE(Open(record, 13), nullptr);
        CListCtrl& list = m_view->GetListCtrl();
        for (int c = 0; c < 3; ++c) list.SetColumnWidth(c, 80);
        // Called directly to fix the client width that the highlight reaches to. It is smaller
        // than the 520-pixel picture, which leaves room to look beyond the edge.
        m_view->OnSize(SIZE_RESTORED, 500, 300);
        kHighlight = GetSysColor(COLOR_HIGHLIGHT);
        kWindow = GetSysColor(COLOR_WINDOW);
    }
    // Draws row onto a fresh picture of the list's size and answers it.
    std::unique_ptr<CImageDC> Draw(int row) {
        auto dc = std::make_unique<CImageDC>(520, 320);
        CListCtrl& list = m_view->GetListCtrl();
        CRect bounds;
        list.GetItemRect(row, bounds, LVIR_BOUNDS);
        // DrawItem reads only the row number, the device context and the rectangle; the other
        // fields are filled as a list control would.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTVIEW;
        dis.itemID = static_cast<UINT>(row);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hDC = dc.get();
        dis.rcItem = bounds;
        m_view->DrawItem(&dis);
        return dc;
    }
    CRect Bounds(int row) {
        CRect r;
        m_view->GetListCtrl().GetItemRect(row, r, LVIR_BOUNDS);
        return r;
    }
    void TakeFocus(bool focus) {
        if (focus) {
            m_view->SetFocus();
        } else {
            // Created on first use, so tests that leave the focus alone get no extra child window.
            if (!m_other.GetSafeHwnd()) m_other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), m_frame, 4000);
            m_other.SetFocus();
        }
        // Lets pending focus events run before a test asks who has the focus.
        AfxProcessEvents();
    }
    CEdit m_other;  // takes the focus away from the view
    // Read once the Qt application (whose palette gives them) exists.
    COLORREF kHighlight = 0;
    COLORREF kWindow = 0;
};

TEST_F(RowDrawingTest, SelectedRowIsHighlightedOutToTheWindowsEdge) {
    Select({1});
    auto dc = Draw(1);
    const CRect r = Bounds(1);
    // One pixel below the top line, the probe misses a focus frame, which lies on the outermost
    // line of the row.
    EXPECT_EQ(dc->GetPixel(r.left + 40, r.top + 1), kHighlight);
    // Past the three 80-pixel columns, up to the client width of 500.
    EXPECT_EQ(dc->GetPixel(r.left + 300, r.top + 1), kHighlight);
    EXPECT_EQ(dc->GetPixel(499, r.top + 1), kHighlight);
    // Beyond the client width but still inside the picture: the highlight must have stopped by
    // here.
    EXPECT_NE(dc->GetPixel(505, r.top + 1), kHighlight);
    auto plain = Draw(0);
    EXPECT_EQ(plain->GetPixel(Bounds(0).left + 40, Bounds(0).top + 1), kWindow);
}

TEST_F(RowDrawingTest, WithoutShowSelAlwaysTheHighlightFollowsTheFocus) {
    Select({1});
    // With this style the highlight would stay without the focus and the test could not see it go.
    m_view->GetListCtrl().ModifyStyle(LVS_SHOWSELALWAYS, 0);
    TakeFocus(false);
    ASSERT_NE(CWnd::GetFocus(), m_view);
    EXPECT_EQ(Draw(1)->GetPixel(Bounds(1).left + 40, Bounds(1).top + 1), kWindow);
    TakeFocus(true);
    if (CWnd::GetFocus() != m_view) GTEST_SKIP() << "the platform gives no focus to offscreen windows";
    EXPECT_EQ(Draw(1)->GetPixel(Bounds(1).left + 40, Bounds(1).top + 1), kHighlight);
}

TEST_F(RowDrawingTest, WithShowSelAlwaysTheHighlightStaysWithoutFocus) {
    Select({1});
    TakeFocus(false);
    EXPECT_EQ(Draw(1)->GetPixel(Bounds(1).left + 40, Bounds(1).top + 1), kHighlight);
}

TEST_F(RowDrawingTest, DropHighlightedRowIsHighlightedWithoutSelection) {
    // With neither the style nor the focus, a selection would not show, so the highlight can only
    // come from the drop state.
    m_view->GetListCtrl().ModifyStyle(LVS_SHOWSELALWAYS, 0);
    TakeFocus(false);
    m_view->GetListCtrl().SetItemState(2, LVIS_DROPHILITED, LVIS_DROPHILITED);
    EXPECT_EQ(Draw(2)->GetPixel(Bounds(2).left + 40, Bounds(2).top + 1), kHighlight);
}

TEST_F(RowDrawingTest, CutRowImageIsBlendedIntoTheBackground) {
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1));
    ASSERT_EQ(images.AddPicture(IDB_FOLDER_CLOSED), 0);
    m_view->SetImageList(&images, LVSIL_SMALL);
    // A white background makes the blended colour below predictable.
    m_view->SetBkColor(RGB(255, 255, 255));
    CListCtrl& list = m_view->GetListCtrl();
    list.SetItemImage(0, 0);
    list.SetItemImage(1, 0);
    list.SetItemState(1, LVIS_CUT, LVIS_CUT);
    CRect icon;
    ASSERT_TRUE(list.GetItemRect(0, icon, LVIR_ICON));
    // Row 5 of the closed folder: black outline at x 0, yellow inside.
    EXPECT_EQ(Draw(0)->GetPixel(icon.left + 3, icon.top + 5), RGB(255, 214, 92));
    CRect cutIcon;
    list.GetItemRect(1, cutIcon, LVIR_ICON);
    // Half image, half white: (255 + 255) / 2 = 255, (214 + 255) / 2 = 234 and (92 + 255) / 2 =
    // 173, rounded down.
    EXPECT_EQ(Draw(1)->GetPixel(cutIcon.left + 3, cutIcon.top + 5), RGB(255, 234, 173));
    // The image list is a local variable, so it is taken off the view before it goes out of scope.
    m_view->SetImageList(nullptr, LVSIL_SMALL);
}

TEST_F(RowDrawingTest, FocusRectangleOnlyOnTheFocusedRowWhileFocused) {
    CListCtrl& list = m_view->GetListCtrl();
    list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    TakeFocus(true);
    if (CWnd::GetFocus() != m_view) GTEST_SKIP() << "the platform gives no focus to offscreen windows";
    const CRect r = Bounds(0);
    // The dotted frame marks some pixel of the row's top line; the unfocused row has none.
    auto countMarked = [&](CImageDC& dc, const CRect& row) {
        int marked = 0;
        for (int x = row.left; x < row.left + 200; ++x) marked += dc.GetPixel(x, row.top) != kWindow;
        return marked;
    };
    auto focused = Draw(0);
    EXPECT_GT(countMarked(*focused, r), 0);
    auto other = Draw(1);
    EXPECT_EQ(countMarked(*other, Bounds(1)), 0);
    TakeFocus(false);
    ASSERT_NE(CWnd::GetFocus(), m_view);
    // Row 0 still has its focused state here; only the view has lost the focus, and that alone
    // must remove the frame.
    auto unfocused = Draw(0);
    EXPECT_EQ(countMarked(*unfocused, r), 0);
}

TEST_F(RowDrawingTest, ShortenedCellIsLeftAlignedInARightAlignedColumn) {
    CListCtrl& list = m_view->GetListCtrl();
    list.DeleteColumn(2);
    list.InsertColumn(2, "Right", LVCFMT_RIGHT, 80);
    // Deleting the column took its texts with it, so the rows are filled again.
    m_view->FillList();
    const CRect r = Bounds(3);
    auto drawn = Draw(3);
    // Column 2 starts after two columns of 80 pixels. With 6 pixels of margin on each side, its
    // text may lie between 6 and 74 from here.
    const int cellLeft = r.left + 160;
    auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = r.top; y < r.bottom; ++y) ink += drawn->GetPixel(x, y) != kWindow;
        return ink;
    };
    EXPECT_GT(inkIn(cellLeft + 6, cellLeft + 20), 0);  // shortened: starts at the left margin
    // A fitting text in the same column sits at its right edge.
    auto fitting = Draw(0);
    int leftInk = 0, rightInk = 0;
    const CRect r0 = Bounds(0);
    for (int y = r0.top; y < r0.bottom; ++y) {
        for (int x = cellLeft + 6; x < cellLeft + 40; ++x) leftInk += fitting->GetPixel(x, y) != kWindow;
        for (int x = cellLeft + 50; x < cellLeft + 74; ++x) rightInk += fitting->GetPixel(x, y) != kWindow;
    }
    // "12" is narrow and ends near pixel 74, so the left part of the cell has to stay blank.
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 0);
}

TEST_F(RowDrawingTest, EmptyCellIsSkippedAndTheNextStaysInPlace) {
    const CRect r = Bounds(2);
    auto drawn = Draw(2);
    auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = r.top; y < r.bottom; ++y) ink += drawn->GetPixel(x, y) != kWindow;
        return ink;
    };
    // The range spans the whole 80-pixel cell, so a text shifted over from a neighbouring column
    // would be noticed.
    EXPECT_EQ(inkIn(r.left + 80, r.left + 160), 0);   // column 1 is empty
    EXPECT_GT(inkIn(r.left + 160, r.left + 240), 0);  // column 2 drawn in its own place
}

}  // namespace
