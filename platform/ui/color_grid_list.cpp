/*
 * Draws a report list whose cells have their own text and background colours, given as indexes
 * into a fixed colour table. InsertRow creates a colour record for each row and stores its address
 * as the item data, which is how DrawItem and SetCellTextColor find it again. DrawItem picks one
 * look for the whole row from its state and the keyboard focus, and uses the cell colours only in
 * the normal look. Column grid lines are drawn separately, by an event filter that HookWidget puts
 * on the Qt tree widget after the list has painted.
 */
#include "platform/ui/color_grid_list.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/qt_bridge.h"

namespace {

// The colour table. A row names a system colour (sysColor >= 0) or a fixed colour.
struct GridColor {
    int index;
    int sysColor;
    COLORREF rgb;
};
// Searched by the index field, not by array position: 15 is left out, so from 16 on the two differ
// by one.
const GridColor kGridColors[] = {
    {0, COLOR_WINDOW, 0},
    {1, COLOR_WINDOWTEXT, 0},
    {2, COLOR_ACTIVECAPTION, 0},
    {3, COLOR_HIGHLIGHTTEXT, 0},
    {4, COLOR_INACTIVECAPTION, 0},
    {5, COLOR_INACTIVECAPTIONTEXT, 0},
    {6, -1, RGB(0, 0, 0)},
    {7, -1, RGB(0, 0, 255)},
    {8, -1, RGB(0, 255, 0)},
    {9, -1, RGB(0, 255, 255)},
    {10, -1, RGB(255, 0, 0)},
    {11, -1, RGB(255, 0, 255)},
    {12, -1, RGB(255, 255, 0)},
    {13, -1, RGB(255, 255, 255)},
    {14, -1, RGB(0, 0, 128)},
    {16, -1, RGB(0, 128, 128)},
    {17, -1, RGB(128, 0, 0)},
    {18, -1, RGB(128, 0, 128)},
    {19, -1, RGB(128, 128, 0)},
    {20, -1, RGB(128, 128, 128)},
    {21, -1, RGB(192, 192, 192)},
    {22, -1, RGB(166, 202, 240)},
    {23, -1, RGB(255, 251, 240)},
    {24, -1, RGB(160, 160, 164)},
};
constexpr COLORREF kOtherColor = RGB(0, 128, 0);  // index 15 and every index not listed

constexpr UINT kAllStateBits = 0xFFFFFFFF;
// A cell shows its text as it is: an "&" in a channel or programme name is no mnemonic mark.
constexpr UINT kCellTextFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// Paints the grid lines over the list once the list has painted itself, and redraws the rows
// when the focus comes or goes, since their look depends on it.
class GridListHook : public QObject {
public:
    // The tree is the parent and so deletes the hook; callers keep no pointer to it.
    GridListHook(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

    bool eventFilter(QObject* obj, QEvent* ev) override {
        // Looked up each time: while the list is being destroyed it is no longer a tree.
        auto* tree = qobject_cast<QTreeWidget*>(m_tree.data());
        if (!tree) return false;
        QWidget* viewport = tree->viewport();
        // Sending the event again lets the list paint first, so the lines land on top of the rows.
        // m_painting makes the nested call fall through to normal handling; without it the filter
        // would call itself without end.
        if (obj == viewport && ev->type() == QEvent::Paint && !m_painting) {
            m_painting = true;
            QCoreApplication::sendEvent(viewport, ev);
            m_painting = false;
            if (auto* list = dynamic_cast<CColorGridList*>(AfxWndFromWidget(tree))) {
                QPainter painter(viewport);
                CDC dc;
                AfxBindDC(&dc, &painter, viewport, FALSE);
                list->PaintGridLines(&dc, tree->header()->offset(), viewport->width(), viewport->height());
            }
            // The viewport has already had this event through the nested send, so it must not be
            // delivered again.
            return true;
        }
        if (obj == tree && (ev->type() == QEvent::FocusIn || ev->type() == QEvent::FocusOut))
            viewport->update();
        return false;
    }

private:
    QPointer<QWidget> m_tree;
    bool m_painting = false;
};

}  // namespace

// The defaults are colour 0, the window background, and colour 1, the window text. Background and
// Text answer the same two for a column out of range.
CColorGridList::RowColors::RowColors(int n) : backgrounds(n, 0), texts(n, 1), columns(n) {}

int CColorGridList::RowColors::Background(int column) const {
    return column >= 0 && column < columns ? backgrounds[column] : 0;
}

int CColorGridList::RowColors::Text(int column) const {
    return column >= 0 && column < columns ? texts[column] : 1;
}

CColorGridList::CColorGridList(int columnCount) : m_nColumns(std::max(0, columnCount)) {}

CColorGridList::~CColorGridList() = default;

COLORREF CColorGridList::GetColor(int index) {
    for (const GridColor& c : kGridColors)
        if (c.index == index) return c.sysColor >= 0 ? GetSysColor(c.sysColor) : c.rgb;
    return kOtherColor;
}

void CColorGridList::HookWidget() {
    auto* tree = qobject_cast<QTreeWidget*>(AfxGetWidget(this));
    // The property marks a tree that already has its hook, so both SetColumnWidths and InsertRow
    // can call this freely. A second hook would paint the lines twice.
    if (!tree || tree->property("kavloGridHook").toBool()) return;
    tree->setProperty("kavloGridHook", true);
    // Cells are measured in column order, so the columns stay where they were inserted.
    tree->header()->setSectionsMovable(false);
    auto* hook = new GridListHook(tree);
    tree->installEventFilter(hook);
    tree->viewport()->installEventFilter(hook);
    tree->viewport()->update();
}

// Returns 0 on success, 1 for a missing array, 2 or 3 when the texts or the percentages do not
// number m_nColumns, and 4 when the percentages do not add up to 100. All checks come before the
// first column is inserted, so a refused call changes nothing.
int CColorGridList::SetColumnWidths(const CStringArray* texts, const CByteArray* percents) {
    if (!texts || !percents) return 1;
    if (texts->GetSize() != m_nColumns) return 2;
    if (percents->GetSize() != m_nColumns) return 3;
    int sum = 0;
    for (INT_PTR i = 0; i < percents->GetSize(); ++i) sum += percents->GetAt(i);
    if (sum != 100) return 4;
    CRect window;
    GetWindowRect(&window);
    // 20 pixels of the window width are kept out of the columns. A window 420 wide leaves 400, so
    // 25 percent gives a column of 100; fractions are cut off.
    const int usable = std::max(0, window.Width() - 20);
    for (int i = 0; i < m_nColumns; ++i)
        InsertColumn(i, texts->GetAt(i), LVCFMT_CENTER, percents->GetAt(i) * usable / 100, 0);
    HookWidget();
    return 0;
}

int CColorGridList::InsertRow(const CStringArray* texts, int position) {
    if (!texts || texts->GetSize() != m_nColumns) return -1;
    const int count = GetItemCount();
    // A negative position, or one past the end, appends the row.
    const int wanted = position < 0 || position > count ? count : position;
    const int row = InsertItem(wanted, "");
    if (row < 0) return -1;
    for (int i = 0; i < m_nColumns; ++i) SetItemText(row, i, texts->GetAt(i));
    // Clears every state bit of the new row. If that fails the row is taken out again, so the
    // caller never gets -1 with a row left behind.
    if (!SetItemState(row, 0, kAllStateBits)) {
        DeleteItem(row);
        return -1;
    }
    auto colors = std::make_unique<RowColors>(m_nColumns);
    // The key is taken before the pointer is moved into m_rows, which owns the record. Because it
    // travels as item data, the colours stay with their row when others are inserted above it.
    // Overwriting the item data elsewhere would cut the row off from its colours.
    const auto key = reinterpret_cast<DWORD_PTR>(colors.get());
    SetItemData(row, key);
    m_rows.emplace(key, std::move(colors));
    HookWidget();
    return row;
}

CColorGridList::RowColors* CColorGridList::Colors(int row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    auto it = m_rows.find(GetItemData(row));
    return it == m_rows.end() ? nullptr : it->second.get();
}

// Returns 1 when the colour was set and 0 for an unknown row or column. The colour index itself is
// not checked; one outside the table shows as kOtherColor.
int CColorGridList::SetCellTextColor(int colorIndex, int row, int column) {
    RowColors* colors = Colors(row);
    if (!colors || column < 0 || column >= colors->columns) return 0;
    colors->texts[column] = colorIndex;
    RedrawItems(row, row);
    return 1;
}

void CColorGridList::SetCellFrames(BOOL on) {
    m_bCellFrames = on;
    // Before the first DrawItem there is nothing on screen to refresh.
    if (m_bDrawn) Invalidate();
}

// The same row state can give different looks depending on the action. With the control focused, a
// row both focused and selected is kLookFocused for ODA_FOCUS but kLookHighlighted for ODA_SELECT,
// which ignores the row's focus. Without control focus, ODA_FOCUS gives kLookInactive even to an
// unselected row, while the other actions need the row to be highlighted. A selected row counts as
// highlighted without control focus only if showSelectionAlways is set; a drop target always
// counts.
CColorGridList::Look CColorGridList::ChooseLook(UINT itemAction, UINT rowState, BOOL controlFocused,
                                                BOOL showSelectionAlways) {
    const bool focusedRow = (rowState & LVIS_FOCUSED) != 0;
    const bool highlighted = (rowState & LVIS_DROPHILITED) ||
                             ((rowState & LVIS_SELECTED) && (controlFocused || showSelectionAlways));
    const bool unfocused = !controlFocused;
    if (itemAction == ODA_FOCUS) {
        if (unfocused) return kLookInactive;
        if (focusedRow) return kLookFocused;
        return highlighted ? kLookHighlighted : kLookNormal;
    }
    if (itemAction == ODA_SELECT) {
        if (highlighted) return unfocused ? kLookInactive : kLookHighlighted;
        return kLookNormal;
    }
    if (unfocused) return highlighted ? kLookInactive : kLookNormal;
    if (focusedRow) return kLookFocused;
    return highlighted ? kLookHighlighted : kLookNormal;
}

namespace {

void DottedFrame(CDC* dc, const CRect& rect, COLORREF color) {
    CPen pen(PS_DOT, 1, color);
    CPen* oldPen = dc->SelectObject(&pen);
    // The null brush leaves the inside of the rectangle unpainted, so what was filled before stays
    // visible.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(rect);
    // The old pen goes back before the local one is destroyed at the end of the function.
    dc->SelectObject(oldPen);
    if (auto* brush = dynamic_cast<CBrush*>(oldBrush)) dc->SelectObject(brush);
}

}  // namespace

void CColorGridList::DrawItem(LPDRAWITEMSTRUCT dis) {
    m_bDrawn = TRUE;
    const int row = static_cast<int>(dis->itemID);
    const UINT state = GetItemState(row, kAllStateBits);
    const RowColors* colors = Colors(row);
    // A row without a colour record is left undrawn.
    if (!colors) return;
    QWidget* widget = AfxGetWidget(this);
    const BOOL focused = widget && widget->hasFocus();
    const Look look = ChooseLook(dis->itemAction, state, focused, (GetStyle() & LVS_SHOWSELALWAYS) != 0);

    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect rowRect(dis->rcItem);
    std::vector<CRect> cells;
    int left = rowRect.left;
    // The control has no columns until SetColumnWidths has run, so the smaller count keeps the
    // loops within columns that exist.
    const int columns = std::min(m_nColumns, GetColumnCount());
    for (int i = 0; i < columns; ++i) {
        const int width = GetColumnWidth(i);
        // Cells sit edge to edge: from left 0, widths 100 and 60 give 0 to 100 and 100 to 160.
        // This holds only while columns are shown in index order, which is why HookWidget stops
        // them from being moved.
        cells.emplace_back(left, rowRect.top, left + width, rowRect.bottom);
        left += width;
    }
    auto drawText = [&](int column) {
        CRect textRect = cells[column];
        textRect.DeflateRect(1, 1);
        dc->DrawText(GetItemText(row, column), textRect, kCellTextFormat);
    };
    // Transparent mode keeps the text from painting its own background over the fill. Mode and
    // text colour are put back at the end, as the device context belongs to the caller.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->GetTextColor();

    switch (look) {
        case kLookFocused:
        case kLookHighlighted:
            dc->FillSolidRect(rowRect, GetColor(2));
            dc->SetTextColor(GetColor(3));
            if (look == kLookFocused) {
                if (m_bFocusFrame) DottedFrame(dc, rowRect, GetColor(3));
                else dc->DrawFocusRect(rowRect);
            }
            for (int i = 0; i < columns; ++i) drawText(i);
            break;
        case kLookNormal:
            for (int i = 0; i < columns; ++i) {
                dc->FillSolidRect(cells[i], GetColor(colors->Background(i)));
                dc->SetTextColor(GetColor(colors->Text(i)));
                if (m_bCellFrames) {
                    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
                    dc->Rectangle(cells[i]);
                    if (auto* brush = dynamic_cast<CBrush*>(oldBrush)) dc->SelectObject(brush);
                }
                drawText(i);
            }
            break;
        case kLookInactive:
            dc->FillSolidRect(rowRect, GetColor(4));
            dc->SetTextColor(GetColor(5));
            if (!m_bCellFrames) DottedFrame(dc, rowRect, GetColor(4));
            for (int i = 0; i < columns; ++i) drawText(i);
            break;
    }
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
}

void CColorGridList::PaintGridLines(CDC* dc, int scrollX, int clientWidth, int clientHeight) {
    if (!m_bGridLines || !(GetStyle() & LVS_REPORT)) return;
    CPen pen(PS_DOT, 1, GetColor(5));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    // Starts left of the viewport by the scrolled distance. With scrollX 30 and widths 100 and 60,
    // the lines fall at 69 and 129, the last pixel of each column.
    int x = -scrollX;
    for (int i = 0; i < GetColumnCount(); ++i) {
        x += GetColumnWidth(i);
        // Later columns lie still further right, so none of them can be visible.
        if (x >= clientWidth) break;
        dc->MoveTo(x - 1, 0);
        dc->LineTo(x - 1, clientHeight);
    }
    dc->SelectObject(oldPen);
    if (auto* brush = dynamic_cast<CBrush*>(oldBrush)) dc->SelectObject(brush);
}

void CColorGridList::OnDestroy() {
    DeleteAllItems();
    CListCtrl::OnDestroy();
}
