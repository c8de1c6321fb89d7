/*
 * Checks CColorGridList in three ways: through its return codes, through the columns and texts the
 * control then holds, and through pixels read back from drawing. Fixture tests build their lists
 * on one shared host window, usually with columns of 80, 120 and 200 pixels, and the expected x
 * positions follow from those widths. The cell tests call DrawItem directly on an off-screen
 * picture. The grid line test grabs the Qt widget behind the list, because those lines come from
 * the widget's own painting. ChooseLook is static and is tested as a plain table without a window.
 */
#include "platform/ui/color_grid_list.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTreeWidget>
#include <climits>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"

namespace {

const DialogTemplate kGridHost{9410, "Grid host", 8, "MS Sans Serif", 320, 200, WS_POPUP, nullptr, 0};

constexpr DWORD kListStyle = LVS_REPORT | LVS_OWNERDRAWFIXED | WS_CHILD | WS_VISIBLE;

CStringArray Texts(std::initializer_list<const char*> texts) {
    CStringArray a;
    for (const char* t : texts) a.Add(t);
    return a;
}

CByteArray Percents(std::initializer_list<int> percents) {
    CByteArray a;
    for (int p : percents) a.Add(static_cast<BYTE>(p));
    return a;
}

// A window holding one grid list of a given width in pixels.
class GridListTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The template has to be registered before Create, which finds it by its number 9410.
        AfxRegisterDialog(kGridHost);
        ASSERT_TRUE(m_host.Create(9410));
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The lists go first, while the host window that is their parent still exists; the host
        // follows, and the base fixture is torn down last.
        m_lists.clear();
        m_host.DestroyWindow();
        GuiTest::TearDown();
    }
    // Creates a list without columns or rows. The number handed to the constructor is the column
    // count that SetColumnWidths and InsertRow check against. The list is pushed before its id is
    // computed, so the first list gets id 101 and the second 102.
    CColorGridList& MakeList(int columns, int width = 420, DWORD style = kListStyle) {
        m_lists.push_back(std::make_unique<CColorGridList>(columns));
        CColorGridList& list = *m_lists.back();
        EXPECT_TRUE(list.Create(style, CRect(0, 0, width, 200), &m_host, 100 + static_cast<UINT>(m_lists.size())));
        return list;
    }
    // Three columns of 80, 120 and 200 pixels.
    CColorGridList& MakeFilledList(int rows, DWORD style = kListStyle) {
        // The width of 420 less the margin of 20 leaves 400 pixels, and 20, 30 and 50 percent of
        // that give 80, 120 and 200. Every pixel position in the drawing tests depends on these
        // numbers.
        CColorGridList& list = MakeList(3, 420, style);
        CStringArray heads = Texts({"Channel", "Level", "Verdict"});
        CByteArray widths = Percents({20, 30, 50});
        EXPECT_EQ(list.SetColumnWidths(&heads, &widths), 0);
        for (int i = 0; i < rows; ++i) {
            CStringArray row = Texts({"C21", "62.5", "OK"});
            // Position -1 appends, so the returned index has to equal the loop counter.
            EXPECT_EQ(list.InsertRow(&row, -1), i);
        }
        return list;
    }

    CDialog m_host;
    // Held by pointer so that the references MakeList returns stay valid when a later call makes
    // the vector grow.
    std::vector<std::unique_ptr<CColorGridList>> m_lists;
};

TEST_F(GridListTest, ColumnWidthsArePercentagesOfTheWidthLessTwenty) {
    struct Case {
        const char* name;
        int columns;
        int width;
        std::vector<const char*> texts;
        std::vector<int> percents;
        int result;
        std::vector<int> pixels;  // the columns inserted
    };
    // Each refused case breaks one rule only: the two wrong sums have the right counts, and the
    // two wrong counts have percentages that add up to 100. A width of 15 less 20 would be
    // negative, and the columns are then expected to be 0 wide. A share of 0 percent is accepted
    // and still gives a column.
    const Case cases[] = {
        {"Thirds", 3, 420, {"A", "B", "C"}, {20, 30, 50}, 0, {80, 120, 200}},
        {"RoundedDown", 3, 420, {"A", "B", "C"}, {34, 33, 33}, 0, {136, 132, 132}},
        {"EmptyColumn", 2, 220, {"A", "B"}, {0, 100}, 0, {0, 200}},
        {"NarrowerThanTheMargin", 2, 15, {"A", "B"}, {50, 50}, 0, {0, 0}},
        {"SumBelowHundred", 3, 420, {"A", "B", "C"}, {20, 30, 40}, 4, {}},
        {"SumAboveHundred", 3, 420, {"A", "B", "C"}, {20, 30, 51}, 4, {}},
        {"TooFewTexts", 3, 420, {"A", "B"}, {20, 30, 50}, 2, {}},
        {"TooManyPercents", 2, 420, {"A", "B"}, {20, 30, 50}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that columns inserted by one case are not counted in the
        // next.
        CColorGridList& list = MakeList(c.columns, c.width);
        CStringArray texts;
        for (const char* t : c.texts) texts.Add(t);
        CByteArray percents;
        for (int p : c.percents) percents.Add(static_cast<BYTE>(p));
        EXPECT_EQ(list.SetColumnWidths(&texts, &percents), c.result);
        // Reads back what the control really holds. For a refused call the expected list is empty,
        // which shows that no column was inserted before the error was found.
        std::vector<int> pixels;
        for (int i = 0; i < list.GetColumnCount(); ++i) pixels.push_back(list.GetColumnWidth(i));
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST_F(GridListTest, MissingArgumentsAreRefusedFirst) {
    CColorGridList& list = MakeList(2);
    CStringArray texts = Texts({"A"});  // also the wrong count: the missing argument wins
    CByteArray percents = Percents({100});
    // One percentage for two columns would by itself give 3, yet the null texts are reported as 1.
    EXPECT_EQ(list.SetColumnWidths(nullptr, &percents), 1);
    EXPECT_EQ(list.SetColumnWidths(&texts, nullptr), 1);
    EXPECT_EQ(list.GetColumnCount(), 0);
}

TEST_F(GridListTest, RowsGoWhereAskedOrAtTheEnd) {
    struct Case {
        int position;
        int index;
    };
    // The list starts with rows 0 to 2, so position 3 is already past the end and appends just as
    // 99 and the negative positions do. Positions 1 and 0 insert before an existing row.
    const Case cases[] = {{99, 3}, {-1, 3}, {-7, 3}, {3, 3}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CColorGridList& list = MakeFilledList(3);
        // Marks the middle row, since the filled rows are otherwise identical and a shift could
        // not be seen.
        list.SetItemText(1, 0, "C22");
        CStringArray row = Texts({"C40", "48.0", "FAIL"});
        EXPECT_EQ(list.InsertRow(&row, c.position), c.index);
        ASSERT_EQ(list.GetItemCount(), 4);
        EXPECT_EQ(list.GetItemText(c.index, 0), "C40");
        EXPECT_EQ(list.GetItemText(c.index, 1), "48.0");
        EXPECT_EQ(list.GetItemText(c.index, 2), "FAIL");
        // The row that was at index 1 keeps its order among the others.
        EXPECT_EQ(list.GetItemText(c.index <= 1 ? 2 : 1, 0), "C22");
        // A new row must arrive neither selected nor focused, because either state would change
        // the look it is drawn with.
        EXPECT_EQ(list.GetItemState(c.index, LVIS_SELECTED | LVIS_FOCUSED), 0u);
    }
}

TEST_F(GridListTest, RowsWithTheWrongTextsAreRefused) {
    CColorGridList& list = MakeFilledList(1);
    CStringArray tooFew = Texts({"C40", "48.0"});
    CStringArray tooMany = Texts({"C40", "48.0", "OK", "x"});
    EXPECT_EQ(list.InsertRow(nullptr, 0), -1);
    EXPECT_EQ(list.InsertRow(&tooFew, 0), -1);
    EXPECT_EQ(list.InsertRow(&tooMany, 0), -1);
    // The refused calls must leave the list as it was, with no half-filled row.
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(GridListTest, TextColourNeedsARowWithColoursAndAnExistingColumn) {
    CColorGridList& list = MakeFilledList(2);
    // InsertItem goes straight to the list control, so the row exists and has text but no
    // RowColors behind it.
    list.InsertItem(2, "plain");  // a row not made by InsertRow has no colours
    struct Case {
        const char* name;
        int row;
        int column;
        int result;
    };
    // Rows 0 and 1 have colours, row 2 is the plain one and row 3 does not exist. Columns run from
    // 0 to 2, so column 3 is the first one refused.
    const Case cases[] = {
        {"FirstCell", 0, 0, 1},  {"LastCell", 1, 2, 1},     {"ColumnPastTheEnd", 0, 3, 0},
        {"NegativeColumn", 0, -1, 0}, {"RowWithoutColours", 2, 0, 0}, {"RowPastTheEnd", 3, 0, 0},
        {"NegativeRow", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.SetCellTextColor(10, c.row, c.column), c.result);
    }
    // The column limit is the count given to the constructor: this list never gets
    // SetColumnWidths, yet column 6 is accepted and column 7 refused.
    CColorGridList& seven = MakeList(7);
    CStringArray row = Texts({"1", "2", "3", "4", "5", "6", "7"});
    ASSERT_EQ(seven.InsertRow(&row, 0), 0);
    EXPECT_EQ(seven.SetCellTextColor(15, 0, 7), 0);
    EXPECT_EQ(seven.SetCellTextColor(15, 0, 6), 1);
}

TEST_F(GridListTest, ColourTableGivesDarkGreenForIndicesItDoesNotList) {
    struct Case {
        int index;
        COLORREF color;
    };
    // Indices 0 to 5 follow the system colours, so they are compared with GetSysColor and not with
    // fixed values. The last three cases lie just past the table, just below it and at the lowest
    // int, and expect the dark green fallback.
    const Case cases[] = {
        {0, GetSysColor(COLOR_WINDOW)},
        {1, GetSysColor(COLOR_WINDOWTEXT)},
        {2, GetSysColor(COLOR_ACTIVECAPTION)},
        {3, GetSysColor(COLOR_HIGHLIGHTTEXT)},
        {4, GetSysColor(COLOR_INACTIVECAPTION)},
        {5, GetSysColor(COLOR_INACTIVECAPTIONTEXT)},
        {6, RGB(0, 0, 0)},
        {7, RGB(0, 0, 255)},
        {10, RGB(255, 0, 0)},
        {13, RGB(255, 255, 255)},
        {14, RGB(0, 0, 128)},
        {15, RGB(0, 128, 0)},
        {16, RGB(0, 128, 128)},
        {22, RGB(166, 202, 240)},
        {23, RGB(255, 251, 240)},
        {24, RGB(160, 160, 164)},
        {25, RGB(0, 128, 0)},
        {-1, RGB(0, 128, 0)},
        {INT_MIN, RGB(0, 128, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(CColorGridList::GetColor(c.index), c.color) << c.index;
}

TEST(GridListLook, LookFollowsTheRequestTheRowStateAndTheFocus) {
    using L = CColorGridList;
    struct Case {
        const char* name;
        UINT action;
        UINT state;
        BOOL focused;
        BOOL showSelectionAlways;
        L::Look look;
    };
    // Short names for the row states, which the cases combine as bits.
    const UINT sel = LVIS_SELECTED, foc = LVIS_FOCUSED, drop = LVIS_DROPHILITED;
    // The request decides which state wins. For a row both selected and focused in a focused
    // control, a select request gives the highlighted look, but drawing the whole row gives the
    // focused look. A focus request in an unfocused control gives the inactive look even with no
    // state set. Otherwise an unfocused control shows a selection only when asked to show it
    // always, while a drop target shows as inactive regardless.
    const Case cases[] = {
        {"FocusRequestUnfocusedControl", ODA_FOCUS, 0, FALSE, FALSE, L::kLookInactive},
        {"FocusRequestFocusedRow", ODA_FOCUS, foc, TRUE, FALSE, L::kLookFocused},
        {"FocusRequestSelectedRow", ODA_FOCUS, sel, TRUE, FALSE, L::kLookHighlighted},
        {"FocusRequestPlainRow", ODA_FOCUS, 0, TRUE, FALSE, L::kLookNormal},
        {"SelectRequestUnfocusedShowAlways", ODA_SELECT, sel, FALSE, TRUE, L::kLookInactive},
        {"SelectRequestUnfocusedHidden", ODA_SELECT, sel, FALSE, FALSE, L::kLookNormal},
        {"SelectRequestFocused", ODA_SELECT, sel | foc, TRUE, FALSE, L::kLookHighlighted},
        {"SelectRequestDropTarget", ODA_SELECT, drop, FALSE, FALSE, L::kLookInactive},
        {"SelectRequestPlainRow", ODA_SELECT, foc, TRUE, FALSE, L::kLookNormal},
        {"WholeRowUnfocusedShowAlways", ODA_DRAWENTIRE, sel, FALSE, TRUE, L::kLookInactive},
        {"WholeRowUnfocusedHidden", ODA_DRAWENTIRE, sel | foc, FALSE, FALSE, L::kLookNormal},
        {"WholeRowUnfocusedDropTarget", ODA_DRAWENTIRE, drop, FALSE, FALSE, L::kLookInactive},
        {"WholeRowFocusedRow", ODA_DRAWENTIRE, sel | foc, TRUE, FALSE, L::kLookFocused},
        {"WholeRowFocusedRowUnselected", ODA_DRAWENTIRE, foc, TRUE, FALSE, L::kLookFocused},
        {"WholeRowSelected", ODA_DRAWENTIRE, sel, TRUE, FALSE, L::kLookHighlighted},
        {"WholeRowPlain", ODA_DRAWENTIRE, 0, TRUE, TRUE, L::kLookNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::ChooseLook(c.action, c.state, c.focused, c.showSelectionAlways), c.look) << c.name;
}

// Draws one row of a list that does not have the focus into a picture 400 x 20 pixels.
void DrawRowInto(CImageDC& dc, CColorGridList& list, int row) {
    // The braces zero the fields not set below, itemState among them. The selection tests still
    // expect a selected look, so the row's state has to come from the list and not from this
    // request.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTVIEW;
    dis.itemID = static_cast<UINT>(row);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = &dc;
    // 400 pixels is the sum of the three column widths, so the row fills the picture exactly.
    dis.rcItem = RECT{0, 0, 400, 20};
    list.DrawItem(&dis);
}

COLORREF DrawRow(CColorGridList& list, int row, int x, int y) {
    // Each call draws on a new picture, so a pixel cannot be left over from an earlier look or
    // frame setting.
    CImageDC dc(400, 20);
    DrawRowInto(dc, list, row);
    return dc.GetPixel(x, y);
}

// Whether any pixel of a cell (80 .. 199 is the middle column) has the colour.
bool CellHasColour(CColorGridList& list, int row, int left, int right, COLORREF color) {
    // Looks for an exact match in columns left up to but not including right, over the full
    // height. One pixel is enough, so the check does not depend on where the font puts its
    // strokes.
    CImageDC dc(400, 20);
    DrawRowInto(dc, list, row);
    for (int x = left; x < right; ++x)
        for (int y = 0; y < 20; ++y)
            if (dc.GetPixel(x, y) == color) return true;
    return false;
}

TEST_F(GridListTest, NormalRowsShowTheirCellColoursAndFrames) {
    CColorGridList& list = MakeFilledList(2);
    const COLORREF window = CColorGridList::GetColor(0);
    const COLORREF red = RGB(255, 0, 0);
    // The frames are expected in black, so on a black window colour the frame checks could not
    // tell an edge from the interior.
    ASSERT_NE(window, RGB(0, 0, 0));
    // Cell interiors take the background colour; without frames so do the cell edges.
    EXPECT_EQ(DrawRow(list, 0, 40, 10), window);
    // x = 80 is the left edge of the middle column, one of the places where a frame would show
    // once frames are on.
    EXPECT_EQ(DrawRow(list, 0, 80, 2), window);
    EXPECT_EQ(DrawRow(list, 0, 0, 0), window);
    // The verdict in red, only in its cell.
    EXPECT_EQ(list.SetCellTextColor(10, 0, 1), 1);
    EXPECT_TRUE(CellHasColour(list, 0, 80, 200, red));
    EXPECT_FALSE(CellHasColour(list, 0, 0, 80, red));
    // The colour was set for row 0 only; row 1 shows that colours are kept per row and not per
    // column.
    EXPECT_FALSE(CellHasColour(list, 1, 80, 200, red));
    // With cell frames, the current pen (black) frames every cell.
    list.SetCellFrames(TRUE);
    // These are the left edges of the three cells: 0, then 80, then 80 + 120 = 200.
    for (int edge : {0, 80, 200}) EXPECT_EQ(DrawRow(list, 0, edge, 10), RGB(0, 0, 0)) << edge;
    EXPECT_EQ(DrawRow(list, 0, 40, 0), RGB(0, 0, 0));
    EXPECT_EQ(DrawRow(list, 0, 40, 10), window);
}

TEST_F(GridListTest, SelectedRowOfAnUnfocusedListShowsTheInactiveLookWithoutFrames) {
    CColorGridList& always = MakeFilledList(2, kListStyle | LVS_SHOWSELALWAYS);
    always.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    always.SetCellFrames(TRUE);
    const COLORREF inactive = CColorGridList::GetColor(4);
    ASSERT_NE(inactive, RGB(0, 0, 0));
    // 0, 80 and 200 are the cell edges where a frame would be black, 40 is an interior and 399 the
    // last pixel of the row. The inactive colour at each of them shows that this look leaves the
    // frames out even though they are switched on.
    for (int x : {0, 40, 80, 200, 399}) EXPECT_EQ(DrawRow(always, 1, x, 10), inactive) << x;
    EXPECT_EQ(DrawRow(always, 1, 40, 0), inactive);
    // Without LVS_SHOWSELALWAYS the selection of an unfocused list is not shown.
    CColorGridList& hidden = MakeFilledList(2);
    hidden.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(DrawRow(hidden, 1, 40, 10), CColorGridList::GetColor(0));
}

// The rightmost pixel column of the row's picture (400 x 20) that has the colour; -1 for none.
int RightmostOfColour(CColorGridList& list, int row, COLORREF color) {
    CImageDC dc(400, 20);
    DrawRowInto(dc, list, row);
    // Scans from the right, so the first match is already the rightmost one.
    for (int x = 399; x >= 0; --x)
        for (int y = 0; y < 20; ++y)
            if (dc.GetPixel(x, y) == color) return x;
    return -1;
}

// A channel named "&&&&" is shown with its four ampersands: an ampersand in a cell is no
// mnemonic mark (which would show "&&" as one).
TEST_F(GridListTest, AmpersandsInACellAreDrawnAsTheyAre) {
    CColorGridList& list = MakeList(3);
    CStringArray heads = Texts({"Channel", "Level", "Verdict"});
    CByteArray widths = Percents({20, 30, 50});
    ASSERT_EQ(list.SetColumnWidths(&heads, &widths), 0);
    for (const char* name : {"&&", "&&&&"}) {
        CStringArray row = Texts({"x", name, "OK"});
        list.InsertRow(&row, -1);
    }
    const COLORREF red = RGB(255, 0, 0);
    // Only the middle cell is red, so the rightmost red pixel marks where the text of that cell
    // ends, whatever the neighbouring cells show.
    for (int row = 0; row < 2; ++row) ASSERT_EQ(list.SetCellTextColor(10, row, 1), 1);
    const int two = RightmostOfColour(list, 0, red);
    const int four = RightmostOfColour(list, 1, red);
    // The middle cell starts at 80. This also stops the test when no red was found and the result
    // is -1.
    ASSERT_GT(two, 80);
    // Compares text widths measured from the cell's left edge. If two ampersands end at 100, they
    // take 20 pixels, and four must end beyond 80 + 3 * 20 / 2 = 110.
    EXPECT_GT(four - 80, 3 * (two - 80) / 2) << "four ampersands take about twice the room of two";
}

TEST_F(GridListTest, RowsWithoutColoursAreNotDrawn) {
    CColorGridList& list = MakeFilledList(1);
    list.InsertItem(1, "plain");
    // White is what the picture holds before anything is drawn on it.
    EXPECT_EQ(DrawRow(list, 1, 40, 10), RGB(255, 255, 255));
}

// Columns (x) of the list's item area where a dotted grid line shows below the rows.
std::vector<int> GridLineColumns(CColorGridList& list) {
    // The grid lines are painted by the hook in the Qt widget and not by DrawItem, so the picture
    // has to come from the widget itself.
    auto* tree = qobject_cast<QTreeWidget*>(AfxGetWidget(&list));
    const QImage picture = tree->viewport()->grab().toImage();
    // Index 5 of the colour table is the colour of the grid lines.
    const QColor line(GetRValue(CColorGridList::GetColor(5)), GetGValue(CColorGridList::GetColor(5)),
                      GetBValue(CColorGridList::GetColor(5)));
    std::vector<int> columns;
    const int top = picture.height() - 40;  // below every row
    for (int x = 0; x < picture.width(); ++x) {
        int hits = 0;
        for (int y = top; y < picture.height(); ++y)
            if (picture.pixelColor(x, y) == line) ++hits;
        // The line is dotted, so only some of the 40 pixels examined can match. Asking for more
        // than 5 accepts the gaps and ignores a few stray matches.
        if (hits > 5) columns.push_back(x);
    }
    return columns;
}

TEST_F(GridListTest, GridLinesEndAtTheVisibleAreaAndMoveWithTheColumns) {
    CColorGridList& list = MakeFilledList(2);
    // A line lies on the last pixel of its column: the columns end at 80, 200 and 400, which gives
    // 79, 199 and 399.
    EXPECT_EQ(GridLineColumns(list), (std::vector<int>{79, 199, 399}));

    // The columns now end at 80, 380 and 580. The last edge lies outside the 420 pixel control, so
    // only two lines remain.
    list.SetColumnWidth(1, 300);  // the last edge now lies beyond the right edge
    EXPECT_EQ(GridLineColumns(list), (std::vector<int>{79, 379}));

    AfxProcessEvents();  // the scroll range follows the new width
    auto* tree = qobject_cast<QTreeWidget*>(AfxGetWidget(&list));
    tree->horizontalScrollBar()->setValue(50);
    // Qt limits a scroll value to the current range, so this makes sure the full 50 was accepted
    // before positions are compared.
    ASSERT_EQ(tree->horizontalScrollBar()->value(), 50);
    // Scrolling by 50 moves 79 to 29 and 379 to 329; the last line would be at 529 and stays out
    // of view.
    EXPECT_EQ(GridLineColumns(list), (std::vector<int>{29, 329}));
}

}  // namespace
