// The list control's items with image and state, its columns as records, its image lists,
// colours and style changes: what an owner that draws the rows itself asks of the list.
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"

namespace {

// Kept on column 0 of a row. A row that was never given an image has no value here, which
// ShowPicture tells apart from image 0.
constexpr int kRoleImage = Qt::UserRole + 2;
// Style, colours and image lists are kept as dynamic properties of the widget, so they last as
// long as the widget does.
const char kPropStyle[] = "kavloStyle";
// Indexed directly by the LVSIL_ kind, so the order must follow those constants.
const char* const kPropImageLists[] = {"kavloImageNormal", "kavloImageSmall", "kavloImageState"};
const char kPropTextColor[] = "kavloTextColor";
const char kPropTextBkColor[] = "kavloTextBkColor";
const char kPropBkColor[] = "kavloBkColor";

// Null when the list has no widget or the widget is not a tree; the callers below rely on that
// instead of checking first.
QTreeWidget* TreeOf(const CListCtrl* list) { return qobject_cast<QTreeWidget*>(AfxGetWidget(list)); }

// Accepts a null tree and any index, and answers null for whatever is not a top-level row.
QTreeWidgetItem* ItemAt(QTreeWidget* t, int index) {
    return t && index >= 0 && index < t->topLevelItemCount() ? t->topLevelItem(index) : nullptr;
}

// A colour that was never set falls back to the system colour, which is looked up at each call and
// not stored.
COLORREF ColorProperty(const QTreeWidget* t, const char* name, int sysColor) {
    const QVariant v = t ? t->property(name) : QVariant();
    return v.isValid() ? static_cast<COLORREF>(v.toUInt()) : GetSysColor(sysColor);
}

// Answers the colour in force before, which is the system colour on the first call, or 0 without a
// widget.
COLORREF SetColorProperty(QTreeWidget* t, const char* name, int sysColor, COLORREF color) {
    if (!t) return 0;
    const COLORREF before = ColorProperty(t, name, sysColor);
    t->setProperty(name, static_cast<uint>(color));
    // The rows are painted in the viewport, so that is the widget to repaint.
    t->viewport()->update();
    return before;
}

// A row shows its picture of the small image list beside its first column's text.
void ShowPicture(const QTreeWidget* t, QTreeWidgetItem* row) {
    const QVariant image = row->data(0, kRoleImage);
    row->setIcon(0, image.isValid() ? QIcon(AfxImageListPicture(AfxListSmallImages(t), image.toInt())) : QIcon());
}

}  // namespace

// The property holds just the address as a number, without ownership, so the image list must stay
// alive while it is set. An unset property reads as 0 and gives null.
CImageList* AfxListSmallImages(const QWidget* list) {
    return list ? reinterpret_cast<CImageList*>(
                      static_cast<uintptr_t>(list->property(kPropImageLists[LVSIL_SMALL]).toULongLong()))
                : nullptr;
}

// Fills only the fields named in the mask and leaves the others as they were.
BOOL CListCtrl::GetItem(LVITEM* item) const {
    QTreeWidget* t = TreeOf(this);
    // A null item becomes index -1, which yields no row, so the next line returns before touching
    // item.
    QTreeWidgetItem* row = ItemAt(t, item ? item->iItem : -1);
    // Column 0 is accepted even when the tree has no columns.
    if (!row || item->iSubItem < 0 || item->iSubItem >= std::max(1, t->columnCount())) return FALSE;
    if (item->mask & LVIF_TEXT) item->text = GetItemText(item->iItem, item->iSubItem);
    // The image belongs to the whole row, whichever column is asked for. A row without one reports
    // 0.
    if (item->mask & LVIF_IMAGE) item->iImage = row->data(0, kRoleImage).toInt();
    if (item->mask & LVIF_STATE) item->state = GetItemState(item->iItem, item->stateMask);
    if (item->mask & LVIF_PARAM) item->lParam = static_cast<LPARAM>(GetItemData(item->iItem));
    return TRUE;
}

BOOL CListCtrl::SetItemImage(int index, int image) {
    QTreeWidgetItem* row = ItemAt(TreeOf(this), index);
    if (!row) return FALSE;
    // Stored before ShowPicture runs, since that reads the number back from the row.
    row->setData(0, kRoleImage, image);
    ShowPicture(TreeOf(this), row);
    return TRUE;
}

BOOL CListCtrl::GetColumn(int col, LVCOLUMN* column) const {
    QTreeWidget* t = TreeOf(this);
    if (!t || !column || col < 0 || col >= t->columnCount()) return FALSE;
    if (column->mask & LVCF_WIDTH) column->cx = t->columnWidth(col);
    if (column->mask & LVCF_TEXT) column->text = AfxFromQString(t->headerItem()->text(col));
    if (column->mask & LVCF_FMT) {
        const int align = t->headerItem()->textAlignment(col);
        // Right is tested before centre; a header with neither flag counts as left.
        column->fmt = (align & Qt::AlignRight) ? LVCFMT_RIGHT : (align & Qt::AlignHCenter) ? LVCFMT_CENTER : LVCFMT_LEFT;
    }
    return TRUE;
}

// Measured in pixels with the tree's own font, with no margin added for the cell.
int CListCtrl::GetStringWidth(const char* text) const {
    QTreeWidget* t = TreeOf(this);
    if (!t || !text) return 0;
    return t->fontMetrics().horizontalAdvance(AfxToQString(CString(text)));
}

// The kind is checked first because it indexes the property names. The list replaced is handed
// back, not deleted.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    QTreeWidget* t = TreeOf(this);
    if (!t || kind < LVSIL_NORMAL || kind > LVSIL_STATE) return nullptr;
    CImageList* before = GetImageList(kind);
    t->setProperty(kPropImageLists[kind], QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(list)));
    // Rows hold finished icons made from the small list, so these must be rebuilt when it changes;
    // for the other kinds a repaint is enough.
    if (kind == LVSIL_SMALL)
        for (int i = 0; i < t->topLevelItemCount(); ++i) ShowPicture(t, t->topLevelItem(i));
    t->viewport()->update();
    return before;
}

CImageList* CListCtrl::GetImageList(int kind) const {
    QTreeWidget* t = TreeOf(this);
    if (!t || kind < LVSIL_NORMAL || kind > LVSIL_STATE) return nullptr;
    return reinterpret_cast<CImageList*>(static_cast<uintptr_t>(t->property(kPropImageLists[kind]).toULongLong()));
}

// Bits are removed before others are added, so a bit in both ends up set: 0x5 with remove 0x4 and
// add 0x6 gives 0x7. FALSE also means that nothing changed.
BOOL CListCtrl::ModifyStyle(DWORD remove, DWORD add) {
    QTreeWidget* t = TreeOf(this);
    if (!t) return FALSE;
    const DWORD before = t->property(kPropStyle).toUInt();
    const DWORD after = (before & ~remove) | add;
    if (after == before) return FALSE;
    t->setProperty(kPropStyle, static_cast<uint>(after));
    t->viewport()->update();
    return TRUE;
}

// Locks are not counted: a single UnlockWindowUpdate ends any number of them. Until then the tree
// does not repaint.
BOOL CListCtrl::LockWindowUpdate() {
    QTreeWidget* t = TreeOf(this);
    if (!t) return FALSE;
    t->setUpdatesEnabled(false);
    return TRUE;
}

void CListCtrl::UnlockWindowUpdate() {
    // Qt schedules a repaint when updates are switched on again, so changes made meanwhile appear
    // without a further call.
    if (QTreeWidget* t = TreeOf(this)) t->setUpdatesEnabled(true);
}

// The system colour passed here must be the one the matching getter uses, or the first call would
// report a wrong previous colour.
COLORREF CListCtrl::SetTextColor(COLORREF color) { return SetColorProperty(TreeOf(this), kPropTextColor, COLOR_WINDOWTEXT, color); }
COLORREF CListCtrl::SetTextBkColor(COLORREF color) { return SetColorProperty(TreeOf(this), kPropTextBkColor, COLOR_WINDOW, color); }
COLORREF CListCtrl::SetBkColor(COLORREF color) { return SetColorProperty(TreeOf(this), kPropBkColor, COLOR_WINDOW, color); }
COLORREF CListCtrl::GetTextColor() const { return ColorProperty(TreeOf(this), kPropTextColor, COLOR_WINDOWTEXT); }
COLORREF CListCtrl::GetTextBkColor() const { return ColorProperty(TreeOf(this), kPropTextBkColor, COLOR_WINDOW); }
COLORREF CListCtrl::GetBkColor() const { return ColorProperty(TreeOf(this), kPropBkColor, COLOR_WINDOW); }
