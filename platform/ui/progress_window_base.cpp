#include "platform/ui/progress_window_base.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <chrono>

#include "platform/base/link_loss.h"
#include "platform/ui/qt_bridge.h"

namespace {

// How long the first showing waits for the window system to map a new window.
constexpr int kExposeWaitMs = 1000;

constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

CProgressWindowBase::PaintClock g_paintClock;

long long PaintClockMs() {
    if (g_paintClock) return g_paintClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CProgressWindowBase::~CProgressWindowBase() { DestroyProgressWindow(); }

void CProgressWindowBase::DestroyProgressWindow() {
    m_animate.Stop();
    m_animate.Close();
    if (IsWindowCreated()) DestroyWindow();
}

BOOL CProgressWindowBase::OpenWindow(UINT templateId, int placeholderId, UINT clipId, DWORD animationStyle) {
    if (!Create(templateId, nullptr)) return FALSE;
    StartAnimation(placeholderId, clipId, animationStyle);
    WaitUntilMapped();
    return TRUE;
}

void CProgressWindowBase::FocusWindow() {
    if (QWidget* w = AfxGetWidget(this)) {
        w->raise();
        w->activateWindow();
    }
}

void CProgressWindowBase::SetPaintClock(PaintClock clock) { g_paintClock = std::move(clock); }

long long CProgressWindowBase::PaintClockNowMs() { return PaintClockMs(); }

void CProgressWindowBase::SetBar(int id, int range, int position, BOOL paintNow, BOOL frequent) {
    // Even setting a bar's position paints it at once: a step that comes too soon after the
    // last one shown is left for the next (before the bar is looked for: that is most steps).
    const long long now = PaintClockMs();
    const auto shown = m_barsShown.find(id);
    if (frequent && shown != m_barsShown.end() && shown->second.range == range && position > 0 && position < range &&
        now >= shown->second.shownAt && now - shown->second.shownAt < kBarPaintIntervalMs)
        return;
    auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(id));
    if (!bar) return;
    m_barsShown[id] = {range, now};
    bar->SetRange32(0, range);
    if (!paintNow) {
        // The window's repaint that follows takes the bar along.
        bar->SetPosUnpainted(position);
        return;
    }
    bar->SetPos(position);
    RepaintNow(bar);
}

void CProgressWindowBase::RepaintNow(CWnd* control) { (control != nullptr ? control : this)->RedrawWindow(nullptr, kRedrawNow); }

void CProgressWindowBase::StartAnimation(int placeholderId, UINT clipId, DWORD animationStyle) {
    m_pPlaceholder = GetDlgItem(placeholderId);
    if (!m_pPlaceholder) return;
    m_pPlaceholder->GetClientRect(&m_placeholderRect);
    if (!m_animate.Create(animationStyle | WS_CHILD, m_placeholderRect, m_pPlaceholder, placeholderId)) return;
    m_animate.MoveWindow(&m_placeholderRect);
    m_animate.ShowWindow(SW_SHOWNA);
    m_animate.Open(clipId);
    InvalidateRect(&m_placeholderRect);
    UpdateWindow();
    m_animate.Play(0, 0xFFFF, static_cast<UINT>(-1));
}

// A new window is painted only once the window system has mapped it, and the operation that
// opened it does not return to the event loop until it ends. Window events are taken here
// (user input stays queued) until it is mapped, so every later step shows.
void CProgressWindowBase::WaitUntilMapped() {
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    QDeadlineTimer deadline(kExposeWaitMs);
    const CNestedLoopScope nested;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!w->isVisible() || !w->windowHandle() || w->windowHandle()->isExposed() || deadline.hasExpired()) break;
        QThread::msleep(2);
    }
    UpdateWindow();
}
