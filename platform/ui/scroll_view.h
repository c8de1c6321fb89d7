// CScrollView: a view that is larger than its window. The view states its total size in the
// units of a mapping mode (SetScrollSizes); scroll bars appear when the window is smaller, and
// OnPrepareDC sets the mapping mode with the origin moved by the scroll position, so OnDraw
// paints in the view's own coordinates whatever part is shown.
#pragma once

#include "platform/ui/doc_view.h"

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    // The class library's "default" page and line sizes: a tenth and a hundredth of the total.
    static const SIZE sizeDefault;

    CScrollView();
    ~CScrollView() override;

    BOOL Create(CWnd* parent, UINT id, CCreateContext* context) override;

    // mapMode: MM_TEXT or MM_LOMETRIC; sizes in logical units (positive).
    void SetScrollSizes(int mapMode, SIZE total, SIZE page = sizeDefault, SIZE line = sizeDefault);
    // The screen shows the MM_LOMETRIC page enlarged by this factor (1: true size); printing
    // keeps the true size. The bars, the scroll position and OnPrepareDC follow it.
    void SetDisplayScale(double scale);
    double GetDisplayScale() const { return m_displayScale; }
    CSize GetTotalSize() const { return m_totalLog; }
    CSize GetPageSize() const { return m_pageLog; }
    CSize GetLineSize() const { return m_lineLog; }
    int GetMapMode() const { return m_nMapMode; }
    // The top-left corner shown, in logical units (y negative or 0 under MM_LOMETRIC).
    CPoint GetScrollPosition() const;
    // Scrolls so that the logical point is the top-left corner shown (kept within the bars).
    void ScrollToPosition(POINT point);

    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnSize(UINT type, int cx, int cy) override;

    // Layer-private: the bars moved.
    void OnScrolled();

private:
    void UpdateBars();
    // The total size in pixels of the view's window.
    CSize TotalDevice() const;

    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_pageLog;
    CSize m_lineLog;
    CPoint m_scrollDevice;  // pixels scrolled right and down
    double m_displayScale = 1.0;
    // Pixels per logical unit on the screen, across and down.
    double PixelsX() const;
    double PixelsY() const;
};
