// The owner-drawn list view under the channel-plan and memory-plan lists: a report list that
// draws each row itself, so the highlight covers the whole row (out to the window's right
// edge when the columns end earlier) and texts that do not fit their column end in "...".
// It keeps presentation state only; rows and texts come from the derived views.
#pragma once

#include <functional>

#include "platform/ui/doc_view.h"
#include "platform/ui/image_list.h"

class CListViewEx : public CListView {
    DECLARE_DYNCREATE(CListViewEx)
public:
    CListViewEx();
    ~CListViewEx() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

    // Owner drawing on or off; answers whether the style changed.
    BOOL SetFullRowSelection(BOOL on);
    BOOL GetFullRowSelection() const { return m_bFullRowSel; }

    // Width of the first count characters of text.
    using TextMeasure = std::function<int(const char* text, int count)>;
    // The text itself when it fits width with margin, else its widest prefix that fits with
    // "..." after it; at least the first character and "...".
    static CString FitTextToColumn(const TextMeasure& measure, const CString& text, int width, int margin);
    static CString FitTextToColumn(CDC* dc, const CString& text, int width, int margin);

    // Invalidates the rows whose look depends on the focus.
    void RepaintSelection();

    // The list's image lists and colours go through the view, which keeps what it draws with.
    CImageList* SetImageList(CImageList* list, int kind);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetTextBkColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);

    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnDestroy() override;

protected:
    BOOL m_bFullRowSel = FALSE;
    BOOL m_bClientWidthSel = TRUE;
    int m_cxClient = 0;
    int m_cxStateImageOffset = 0;
    COLORREF m_clrText;
    COLORREF m_clrTextBk;
    COLORREF m_clrBkgnd;

private:
    BOOL IsReportList() const;
    // The focus moved between this view and a window that is not one of its children.
    BOOL FocusFromOutside(CWnd* other) const;
};
