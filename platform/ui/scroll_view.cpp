/*
 * Shows a drawing larger than its window by means of two child scroll bars. SetScrollSizes,
 * SetDisplayScale and OnSize lead to UpdateBars, which turns the logical total into pixels and
 * fits the bars to the window; a moved bar leads to OnScrolled. Both store the position in
 * m_scrollDevice, in pixels, from which OnPrepareDC sets the viewport origin and GetScrollPosition
 * works out logical units. Without a widget there are no bars, and sizes and scale are merely
 * stored.
 */
#include "platform/ui/scroll_view.h"

#include <QObject>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt_bridge.h"

namespace {

constexpr const char kHorizontalBar[] = "kavloHorizontalBar";
constexpr const char kVerticalBar[] = "kavloVerticalBar";

QScrollBar* Bar(const CWnd* view, const char* name) {
    QWidget* w = AfxGetWidget(view);
    return w ? w->findChild<QScrollBar*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// MM_LOMETRIC counts in tenths of a millimetre, 254 to the inch, so at 96 dpi a unit is about
// 0.378 pixels; in other modes a unit is one pixel.
double PixelsPerUnit(int mapMode, int dpi) { return mapMode == MM_LOMETRIC ? dpi / 254.0 : 1.0; }

}  // namespace

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

BOOL CScrollView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    if (!CView::Create(parent, id, context)) return FALSE;
    QWidget* w = AfxGetWidget(this);
    if (!w) return TRUE;
    for (auto [name, orientation] : {std::pair{kHorizontalBar, Qt::Horizontal}, std::pair{kVerticalBar, Qt::Vertical}}) {
        auto* bar = new QScrollBar(orientation, w);
        bar->setObjectName(name);
        bar->hide();
        // The bar is the context object, so the connection ends with it. The view must outlive its
        // bars, since the lambda holds this.
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int) { OnScrolled(); });
    }
    UpdateBars();
    return TRUE;
}

void CScrollView::SetScrollSizes(int mapMode, SIZE total, SIZE page, SIZE line) {
    m_nMapMode = mapMode;
    m_totalLog = CSize(std::max<LONG>(0, total.cx), std::max<LONG>(0, total.cy));
    // Only a page of 0 by 0 takes the default: a total of 2000 by 3000 gives a page of 200 by 300,
    // and from that a line of 20 by 30.
    m_pageLog = page.cx == 0 && page.cy == 0 ? CSize(m_totalLog.cx / 10, m_totalLog.cy / 10) : CSize(page);
    m_lineLog = line.cx == 0 && line.cy == 0 ? CSize(m_pageLog.cx / 10, m_pageLog.cy / 10) : CSize(line);
    UpdateBars();
}

void CScrollView::SetDisplayScale(double scale) {
    // The negated test turns away NaN along with zero and negative factors; GetScrollPosition
    // later divides by a value that contains the scale.
    if (!(scale > 0) || scale == m_displayScale) return;
    m_displayScale = scale;
    UpdateBars();
    Invalidate(TRUE);
}

double CScrollView::PixelsX() const {
    QWidget* w = AfxGetWidget(this);
    const double scale = m_nMapMode == MM_LOMETRIC ? m_displayScale : 1.0;
    return PixelsPerUnit(m_nMapMode, w ? w->logicalDpiX() : 96) * scale;
}

double CScrollView::PixelsY() const {
    QWidget* w = AfxGetWidget(this);
    const double scale = m_nMapMode == MM_LOMETRIC ? m_displayScale : 1.0;
    return PixelsPerUnit(m_nMapMode, w ? w->logicalDpiY() : 96) * scale;
}

CSize CScrollView::TotalDevice() const {
    return CSize(static_cast<int>(std::lround(m_totalLog.cx * PixelsX())),
                 static_cast<int>(std::lround(m_totalLog.cy * PixelsY())));
}

void CScrollView::UpdateBars() {
    QWidget* w = AfxGetWidget(this);
    QScrollBar* horizontal = Bar(this, kHorizontalBar);
    QScrollBar* vertical = Bar(this, kVerticalBar);
    if (!w || !horizontal || !vertical) return;
    const CSize total = TotalDevice();
    const int thickness = vertical->sizeHint().width();
    const bool needV = total.cy > w->height();
    const bool needH = total.cx > w->width() - (needV ? thickness : 0);
    const int width = w->width() - (needV ? thickness : 0);
    const int height = w->height() - (needH ? thickness : 0);

    // setRange can pull a bar's value in, and its signal would then run OnScrolled before the
    // bars' visibility is settled.
    const QSignalBlocker blockH(horizontal), blockV(vertical);
    // With a total 794 pixels wide and 484 left beside the vertical bar, the range ends at 310,
    // where the drawing's last pixel meets the edge.
    horizontal->setRange(0, std::max(0, static_cast<int>(total.cx) - width));
    horizontal->setPageStep(std::max(1, width));
    horizontal->setSingleStep(std::max(1, width / 10));
    vertical->setRange(0, std::max(0, static_cast<int>(total.cy) - height));
    vertical->setPageStep(std::max(1, height));
    vertical->setSingleStep(std::max(1, height / 10));
    horizontal->setGeometry(0, w->height() - thickness, width, thickness);
    vertical->setGeometry(w->width() - thickness, 0, thickness, height);
    horizontal->setVisible(needH);
    vertical->setVisible(needV);
    m_scrollDevice = CPoint(needH ? horizontal->value() : 0, needV ? vertical->value() : 0);
}

void CScrollView::OnScrolled() {
    QScrollBar* horizontal = Bar(this, kHorizontalBar);
    QScrollBar* vertical = Bar(this, kVerticalBar);
    m_scrollDevice = CPoint(horizontal && horizontal->isVisible() ? horizontal->value() : 0,
                            vertical && vertical->isVisible() ? vertical->value() : 0);
    Invalidate(TRUE);
}

CPoint CScrollView::GetScrollPosition() const {
    const double sx = PixelsX();
    const double sy = PixelsY();
    const int x = static_cast<int>(std::lround(m_scrollDevice.x / sx));
    const int y = static_cast<int>(std::lround(m_scrollDevice.y / sy));
    // Under MM_LOMETRIC y grows upwards, so 378 pixels down at 96 dpi and scale 1 are reported as
    // -1000.
    return CPoint(x, m_nMapMode == MM_LOMETRIC ? -y : y);
}

void CScrollView::ScrollToPosition(POINT point) {
    QWidget* w = AfxGetWidget(this);
    QScrollBar* horizontal = Bar(this, kHorizontalBar);
    QScrollBar* vertical = Bar(this, kVerticalBar);
    if (!w || !horizontal || !vertical) return;
    const double sx = PixelsX();
    const double sy = PixelsY();
    const int y = m_nMapMode == MM_LOMETRIC ? -point.y : point.y;
    horizontal->setValue(static_cast<int>(std::lround(point.x * sx)));
    vertical->setValue(static_cast<int>(std::lround(y * sy)));
    // setValue clamps to the range and signals only a change, so this call stores the position and
    // repaints even when neither bar moved.
    OnScrolled();
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    if (dc && m_nMapMode != 0) {
        dc->SetMapMode(m_nMapMode);
        if (!dc->IsPrinting()) {
            dc->SetViewportOrg(-m_scrollDevice.x, -m_scrollDevice.y);
            // In thousandths: the page's enlargement on the screen.
            if (m_nMapMode == MM_LOMETRIC && m_displayScale != 1.0) {
                // Has to follow SetMapMode, which sets the extents afresh; a scale of 1.5 becomes
                // 1500/1000.
                const int thousandths = static_cast<int>(std::lround(m_displayScale * 1000));
                dc->ScaleViewportExt(thousandths, 1000, thousandths, 1000);
            }
        }
    }
    CView::OnPrepareDC(dc, info);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    UpdateBars();
}
