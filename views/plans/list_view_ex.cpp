/*
 * Paints a report list row by row and keeps the highlight in step with selection and focus. The
 * styles set before the window exists ask for owner drawing, so rows arrive in DrawItem, which
 * fills the background, draws the images and then walks the columns, shortening texts through
 * FitTextToColumn. The background setters keep a copy of the colour before passing it to the list
 * control, because DrawItem paints from the copies. OnSize records the client width out to which
 * the highlight reaches, and the focus handlers invalidate the rows whose look depends on the
 * focus.
 */
#include "views/plans/list_view_ex.h"

#include <QWidget>

#include "platform/ui/qt_bridge.h"

namespace {

constexpr int kOffsetFirst = 2;   // text margin of the first column
constexpr int kOffsetOther = 6;   // text margin of the other columns
constexpr UINT kAllStates = 0xFFFF;
// DT_NOPREFIX draws an "&" in a name as it is. DT_NOCLIP leaves it to FitTextToColumn alone to
// keep a text inside its column.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_VCENTER;
const char kDots[] = "...";

}  // namespace

IMPLEMENT_DYNCREATE(CListViewEx, CListView)

CListViewEx::CListViewEx()
    : m_clrText(GetSysColor(COLOR_WINDOWTEXT)),
      m_clrTextBk(GetSysColor(COLOR_WINDOW)),
      m_clrBkgnd(GetSysColor(COLOR_WINDOW)) {}

CListViewEx::~CListViewEx() = default;

BOOL CListViewEx::PreCreateWindow(CREATESTRUCT& cs) {
    // The list type is a number in two bits, not a set of flags, so the old type is cleared first:
    // LVS_SMALLICON (2) with LVS_REPORT (1) added would read as LVS_LIST (3).
    cs.style &= ~LVS_TYPEMASK;
    cs.style |= LVS_REPORT | LVS_OWNERDRAWFIXED;
    m_bFullRowSel = TRUE;
    return CListView::PreCreateWindow(cs);
}

BOOL CListViewEx::IsReportList() const { return (GetListCtrl().GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }

BOOL CListViewEx::SetFullRowSelection(BOOL on) {
    CListCtrl& list = GetListCtrl();
    list.LockWindowUpdate();
    m_bFullRowSel = on;
    const BOOL changed = on ? list.ModifyStyle(0, LVS_OWNERDRAWFIXED) : list.ModifyStyle(LVS_OWNERDRAWFIXED, 0);
    if (changed && IsReportList()) Invalidate(TRUE);
    list.UnlockWindowUpdate();
    return changed;
}

CString CListViewEx::FitTextToColumn(const TextMeasure& measure, const CString& text, int width, int margin) {
    const int length = text.GetLength();
    if (length == 0 || measure(text.GetString(), length) + margin <= width) return text;
    const int dots = measure(kDots, 4);  // the part measures the dots with their terminating zero
    // The whole text is known not to fit, so the search starts one character shorter. At 7 pixels
    // a character, width 60, margin 12 and dots 28, three characters need 61 and two need 54, so
    // two are kept.
    int kept = length - 1;
    for (; kept > 1; --kept)
        if (measure(text.GetString(), kept) + margin + dots <= width) break;
    // A one-character text enters with kept at 0; the maximum brings it back to 1, so "P" becomes
    // "P...".
    return text.Left(std::max(kept, 1)) + kDots;
}

CString CListViewEx::FitTextToColumn(CDC* dc, const CString& text, int width, int margin) {
    return FitTextToColumn(
        [dc](const char* t, int count) {
            // Stops at the terminating zero, so a count of 4 for the dots measures three
            // characters on a real device context.
            const int n = static_cast<int>(strnlen(t, static_cast<size_t>(count)));
            return static_cast<int>(dc->GetTextExtent(CString(t, n)).cx);
        },
        text, width, margin);
}

void CListViewEx::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rcItem(dis->rcItem);
    const int item = static_cast<int>(dis->itemID);
    const BOOL focus = GetFocus() == this;
    CListCtrl& list = GetListCtrl();

    LVITEM lvi;
    lvi.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    lvi.iItem = item;
    lvi.stateMask = kAllStates;
    if (!list.GetItem(&lvi)) return;
    const UINT state = lvi.state;

    // Without the focus, a selected row is highlighted only when the list has LVS_SHOWSELALWAYS. A
    // drop target, added below, is highlighted in either case.
    BOOL selected = (focus || (list.GetStyle() & LVS_SHOWSELALWAYS)) && (state & LVIS_SELECTED);
    selected = selected || (state & LVIS_DROPHILITED);

    CRect rcAllLabels;
    list.GetItemRect(item, rcAllLabels, LVIR_BOUNDS);
    CRect rcLabel;
    list.GetItemRect(item, rcLabel, LVIR_LABEL);
    rcAllLabels.left = rcLabel.left;
    // Only ever widens: columns ending at 240 in a 500-pixel window give a highlight up to 500,
    // while columns wider than the window keep their own edge.
    if (m_bClientWidthSel && rcAllLabels.right < m_cxClient) rcAllLabels.right = m_cxClient;

    COLORREF oldText = 0;
    COLORREF oldBk = 0;
    if (selected) {
        oldText = dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldBk = dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        CBrush brush(GetSysColor(COLOR_HIGHLIGHT));
        dc->FillRect(rcAllLabels, &brush);
    } else {
        CBrush brush(m_clrTextBk);
        dc->FillRect(rcAllLabels, &brush);
    }

    COLORREF imageColor = m_clrBkgnd;
    UINT imageFlags = ILD_TRANSPARENT;
    // Cut wins over selected: the image of a cut row is blended towards the list background even
    // when the row is highlighted.
    if (state & LVIS_CUT) {
        imageFlags |= ILD_BLEND50;
    } else if (selected) {
        imageColor = GetSysColor(COLOR_HIGHLIGHT);
        imageFlags |= ILD_BLEND50;
    }

    // Bits 12 to 15 hold the state image counted from one, with 0 for none: 0x2000 gives 2 and so
    // image 1 of the list.
    if (state & LVIS_STATEIMAGEMASK) {
        if (CImageList* states = list.GetImageList(LVSIL_STATE))
            states->Draw(dc, static_cast<int>(((state & LVIS_STATEIMAGEMASK) >> 12) - 1), rcItem.TopLeft(), ILD_TRANSPARENT);
    }
    if (CImageList* small = list.GetImageList(LVSIL_SMALL); small && rcItem.Width() > 1) {
        CRect rcIcon;
        list.GetItemRect(item, rcIcon, LVIR_ICON);
        small->DrawEx(dc, lvi.iImage, rcIcon.TopLeft(), SIZE{16, 16}, m_clrBkgnd, imageColor,
                      imageFlags | (state & LVIS_OVERLAYMASK));
    }

    // The first column, then the others side by side.
    rcItem = rcLabel;
    rcItem.right -= m_cxStateImageOffset;
    // The margin is counted twice because DeflateRect below takes the offset off both sides.
    const CString first = FitTextToColumn(dc, lvi.text, rcItem.Width(), 2 * kOffsetFirst);
    if (!first.IsEmpty()) {
        CRect rcText = rcItem;
        rcText.DeflateRect(kOffsetFirst, 0);
        dc->DrawText(first, rcText, DT_LEFT | kTextFormat);
    }
    LVCOLUMN lvc;
    lvc.mask = LVCF_FMT | LVCF_WIDTH;
    for (int column = 1; list.GetColumn(column, &lvc); ++column) {
        // The rectangle moves on before the test for an empty text, so an empty cell still takes
        // up its width and the next one stays in its own column.
        rcItem.left = rcItem.right;
        rcItem.right += lvc.cx;
        const CString text = list.GetItemText(item, column);
        if (text.IsEmpty()) continue;
        const CString shown = FitTextToColumn(dc, text, rcItem.Width(), 2 * kOffsetOther);
        UINT justify = DT_LEFT;
        // The column's alignment holds only for a text shown whole; a shortened one starts at the
        // left edge.
        if (shown == text) justify = lvc.fmt == LVCFMT_RIGHT ? DT_RIGHT : lvc.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
        CRect rcText = rcItem;
        rcText.DeflateRect(kOffsetOther, 0);
        dc->DrawText(shown, rcText, justify | kTextFormat);
    }

    if ((state & LVIS_FOCUSED) && focus) dc->DrawFocusRect(rcAllLabels);
    if (selected) {
        dc->SetTextColor(oldText);
        dc->SetBkColor(oldBk);
    }
}

void CListViewEx::RepaintSelection() {
    CListCtrl& list = GetListCtrl();
    auto invalidateRow = [&](int row) {
        CRect bounds, label;
        list.GetItemRect(row, bounds, LVIR_BOUNDS);
        list.GetItemRect(row, label, LVIR_LABEL);
        bounds.left = label.left;
        InvalidateRect(bounds, FALSE);
    };
    if (const int focused = list.GetNextItem(-1, LVNI_FOCUSED); focused != -1) invalidateRow(focused);
    // With LVS_SHOWSELALWAYS the highlight does not depend on the focus, so the focused row with
    // its frame is enough.
    if (!(list.GetStyle() & LVS_SHOWSELALWAYS)) {
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(row, LVNI_SELECTED))
            invalidateRow(row);
    }
    // Painted by the event loop's next pass: painting at once would paint a window still being
    // shown and laid out, all of it, only for it to be painted again.
}

CImageList* CListViewEx::SetImageList(CImageList* images, int kind) {
    // The state-image offset only served window systems older than any this program runs on.
    return GetListCtrl().SetImageList(images, kind);
}

COLORREF CListViewEx::SetTextColor(COLORREF color) {
    m_clrText = color;
    return GetListCtrl().SetTextColor(color);
}

COLORREF CListViewEx::SetTextBkColor(COLORREF color) {
    m_clrTextBk = color;
    return GetListCtrl().SetTextBkColor(color);
}

COLORREF CListViewEx::SetBkColor(COLORREF color) {
    m_clrBkgnd = color;
    return GetListCtrl().SetBkColor(color);
}

void CListViewEx::OnSize(UINT type, int cx, int cy) {
    m_cxClient = cx;
    CListView::OnSize(type, cx, cy);
}

BOOL CListViewEx::FocusFromOutside(CWnd* other) const {
    const QWidget* self = AfxGetWidget(this);
    const QWidget* widget = AfxGetWidget(other);
    // Focus passing to a child widget of the list does not count as leaving it, so no rows are
    // repainted then.
    return !(self && widget && widget != self && self->isAncestorOf(widget));
}

void CListViewEx::OnSetFocus(CWnd* oldWnd) {
    CListView::OnSetFocus(oldWnd);
    if (FocusFromOutside(oldWnd) && m_bFullRowSel && IsReportList()) RepaintSelection();
}

void CListViewEx::OnKillFocus(CWnd* newWnd) {
    CListView::OnKillFocus(newWnd);
    if (FocusFromOutside(newWnd) && m_bFullRowSel && IsReportList()) RepaintSelection();
}

void CListViewEx::OnDestroy() {
    // The normal image list belongs to the view once set and must come from new. It is taken off
    // the control before it is deleted; a small image list stays with its owner.
    if (CImageList* normal = GetListCtrl().SetImageList(nullptr, LVSIL_NORMAL)) {
        normal->DeleteImageList();
        delete normal;
    }
    CListView::OnDestroy();
}
