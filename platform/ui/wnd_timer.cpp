// Window timers: a Qt timer that lives on the window's widget, so it goes with the window.
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_test_support.h"

namespace {

QString TimerName(UINT_PTR id) { return QStringLiteral("kavloTimer%1").arg(static_cast<qulonglong>(id)); }

QTimer* FindTimer(const CWnd* wnd, UINT_PTR id) {
    QWidget* widget = AfxGetWidget(wnd);
    return widget ? widget->findChild<QTimer*>(TimerName(id), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    QWidget* widget = AfxGetWidget(this);
    if (!widget || id == 0) return 0;
    QTimer* timer = FindTimer(this, id);
    if (!timer) {
        timer = new QTimer(widget);
        timer->setObjectName(TimerName(id));
        // The window is found again through its widget at each tick: a window that has gone
        // took its widget and this timer with it.
        QObject::connect(timer, &QTimer::timeout, widget, [widget, id] {
            if (CWnd* wnd = AfxWndFromWidget(widget)) wnd->OnTimer(id);
        });
    }
    timer->start(static_cast<int>(elapse));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    QTimer* timer = FindTimer(this, id);
    if (!timer || !timer->isActive()) return FALSE;
    timer->stop();
    return TRUE;
}

BOOL AfxIsTimerRunning(const CWnd* window, UINT_PTR id) {
    const QTimer* timer = FindTimer(window, id);
    return timer && timer->isActive();
}

BOOL AfxFireTimer(CWnd* window, UINT_PTR id) {
    if (!AfxIsTimerRunning(window, id)) return FALSE;
    window->OnTimer(id);
    return TRUE;
}
