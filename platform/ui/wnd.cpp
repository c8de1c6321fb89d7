/*
 * Ties each CWnd to a Qt widget in both directions: the CWnd keeps weak pointers in its CWndLink,
 * and the widget keeps the CWnd's address in dynamic properties. Calls on a CWnd go through the
 * link to the widget; Qt events travel back through WndEventFilter, which looks the CWnd up from
 * the widget and calls its On... methods. A widget must therefore be attached before window calls
 * have effect, and without one most methods do nothing or answer zero. Since the properties hold
 * raw addresses, destruction and detaching clear them before the CWnd goes away.
 */
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QUrl>
#include <QWidget>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"

// QPointer turns null by itself when Qt deletes the widget, so the link cannot dangle. A null
// client means that the widget is its own client area.
struct CWndLink {
    QPointer<QWidget> widget;
    QPointer<QWidget> client;
};

namespace {

// Two CWnds can share one widget: the first attached is recorded under kPropWnd, and one attached
// later as owner under kPropOwner. Control ids are read from kPropId.
const char kPropWnd[] = "kavloWnd";
const char kPropOwner[] = "kavloOwner";
const char kPropId[] = "kavloId";

// A property that was never set, or was cleared, yields 0 and so a null pointer. The stored
// address carries no ownership.
CWnd* WndProp(const QWidget* w, const char* name) {
    return reinterpret_cast<CWnd*>(w->property(name).value<quintptr>());
}

// The parent passed to the constructor frees the filter. The CWnd is looked up again at each
// event, so after a detach the events simply pass through to the widget.
class WndEventFilter : public QObject {
public:
    WndEventFilter(QObject* parent, UINT events) : QObject(parent), m_events(events) {}

    bool eventFilter(QObject* obj, QEvent* ev) override {
        auto* w = qobject_cast<QWidget*>(obj);
        CWnd* wnd = w ? AfxWndFromWidget(w) : nullptr;
        if (!wnd) return false;
        switch (ev->type()) {
            case QEvent::Resize:
                if (m_events & kFilterSize) {
                    auto* re = static_cast<QResizeEvent*>(ev);
                    // The size reported is the new one carried by the event. Returning false
                    // afterwards lets the widget still do its own resize handling.
                    wnd->OnSize(w->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, re->size().width(),
                                re->size().height());
                }
                break;
            case QEvent::Close:
                if (m_events & kFilterClose) {
                    // Ignoring the event and stopping it here keeps Qt from closing the widget by
                    // itself; OnClose alone decides whether the window goes.
                    ev->ignore();
                    wnd->OnClose();
                    return true;
                }
                break;
            case QEvent::DragEnter:
                // A drag without URLs, such as plain text, is left to the widget's own handling.
                if ((m_events & kFilterDrop) && static_cast<QDragEnterEvent*>(ev)->mimeData()->hasUrls()) {
                    static_cast<QDragEnterEvent*>(ev)->acceptProposedAction();
                    return true;
                }
                break;
            case QEvent::Drop:
                if (m_events & kFilterDrop) {
                    auto* de = static_cast<QDropEvent*>(ev);
                    CStringArray paths;
                    // URLs that are not local files are skipped, so OnDropFiles can receive an
                    // empty list.
                    for (const QUrl& url : de->mimeData()->urls())
                        if (url.isLocalFile()) paths.Add(AfxPathFromQString(url.toLocalFile()));
                    de->acceptProposedAction();
                    wnd->OnDropFiles(paths);
                    return true;
                }
                break;
            case QEvent::Show:
                if (m_events & kFilterShow) wnd->OnShowWindow(TRUE, 0);
                break;
            case QEvent::Hide:
                if (m_events & kFilterShow) wnd->OnShowWindow(FALSE, 0);
                break;
            default:
                break;
        }
        return false;
    }

private:
    UINT m_events;
};

// Breadth-first, so a dialog's own control wins over a same-numbered control deeper down.
QWidget* FindById(QWidget* root, int id) {
    // The root itself is not tested, only its descendants. Widgets without an id are still
    // searched, since numbered controls may sit inside plain containers.
    if (!root) return nullptr;
    QList<QWidget*> level{root};
    while (!level.isEmpty()) {
        QList<QWidget*> next;
        for (QWidget* w : level) {
            for (QObject* o : w->children()) {
                auto* c = qobject_cast<QWidget*>(o);
                if (!c) continue;
                QVariant v = c->property(kPropId);
                if (v.isValid() && v.toInt() == id) return c;
                next.append(c);
            }
        }
        level = next;
    }
    return nullptr;
}

}  // namespace

// ---- bridge ----
QWidget* AfxGetWidget(const CWnd* wnd) { return wnd && wnd->GetLink() ? wnd->GetLink()->widget.data() : nullptr; }

// Falls back to the outer widget when no separate client was set or when Qt has already deleted
// it.
QWidget* AfxGetClientWidget(const CWnd* wnd) {
    if (!wnd || !wnd->GetLink()) return nullptr;
    if (wnd->GetLink()->client) return wnd->GetLink()->client.data();
    return wnd->GetLink()->widget.data();
}

void AfxSetClientWidget(CWnd* wnd, QWidget* client) { wnd->GetLink()->client = client; }

// The link is always set, but an existing kPropWnd entry is not replaced. If A is attached first
// and B second with owner TRUE, events and AfxWndFromWidget reach B while GetDlgItem and GetParent
// still answer A. Without owner, B can use the widget but the widget does not lead back to B. A
// null widget only clears the link.
void AfxAttachWidget(CWnd* wnd, QWidget* widget, BOOL owner) {
    wnd->GetLink()->widget = widget;
    if (!widget) return;
    if (!WndProp(widget, kPropWnd)) widget->setProperty(kPropWnd, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
    else if (owner) widget->setProperty(kPropOwner, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
}

// The owner takes precedence over the first attached CWnd.
CWnd* AfxWndFromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    if (CWnd* owner = WndProp(widget, kPropOwner)) return owner;
    return WndProp(widget, kPropWnd);
}

// Cuts the connection but leaves the widget alive and shown, unlike DestroyWindow. Each property
// is cleared only if it names this CWnd, so another one sharing the widget stays reachable.
void AfxDetachWidget(CWnd* wnd) {
    QWidget* w = wnd->GetLink()->widget.data();
    if (w) {
        if (WndProp(w, kPropWnd) == wnd) w->setProperty(kPropWnd, QVariant());
        if (WndProp(w, kPropOwner) == wnd) w->setProperty(kPropOwner, QVariant());
    }
    wnd->GetLink()->widget = nullptr;
    wnd->GetLink()->client = nullptr;
}

// Each call adds another filter, so asking for the same size or show events twice on one widget
// would report them twice.
void AfxInstallWndFilter(QWidget* widget, UINT events) { widget->installEventFilter(new WndEventFilter(widget, events)); }

// ---- CWnd ----
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() : m_link(std::make_unique<CWndLink>()) {}

// OnDestroy and PostNcDestroy are not run from here. A child widget is left to its Qt parent, and
// a CWnd that was only the owner leaves the widget in place.
CWnd::~CWnd() {
    QWidget* w = m_link->widget.data();
    if (!w) return;
    if (WndProp(w, kPropOwner) == this) w->setProperty(kPropOwner, QVariant());
    if (WndProp(w, kPropWnd) == this) {
        // The window outlives its object only as a dead widget: hide it and let Qt free it.
        w->setProperty(kPropWnd, QVariant());
        if (w->isWindow() || !w->parentWidget()) {
            w->hide();
            w->deleteLater();
        }
    }
}

HWND CWnd::GetSafeHwnd() const { return m_link->widget ? CMessageSink::GetSafeHwnd() : 0; }

BOOL CWnd::DestroyWindow() {
    QWidget* w = m_link->widget.data();
    if (!w) return FALSE;
    // Runs while the link is still intact, so an override can still read its controls.
    OnDestroy();
    if (WndProp(w, kPropWnd) == this) w->setProperty(kPropWnd, QVariant());
    if (WndProp(w, kPropOwner) == this) w->setProperty(kPropOwner, QVariant());
    // With the link cut, a second DestroyWindow finds no widget and answers FALSE, and later
    // events on the dying widget no longer reach this object.
    m_link->widget = nullptr;
    m_link->client = nullptr;
    w->hide();
    // Deferred: the destruction may start inside one of the widget's own signals.
    w->deleteLater();
    // Must stay last: an override may delete this object, so no member may be touched afterwards.
    PostNcDestroy();
    return TRUE;
}

void CWnd::SetWindowText(const char* text) {
    if (QWidget* w = AfxGetWidget(this)) AfxSetWidgetText(w, CString(text));
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowText(); }

CString CWnd::GetWindowText() const {
    QWidget* w = AfxGetWidget(this);
    return w ? AfxWidgetText(w) : CString();
}

int CWnd::GetWindowTextLength() const { return GetWindowText().GetLength(); }

BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    // The answer is the earlier state, not success: TRUE means the window was disabled before the
    // call.
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* w = AfxGetWidget(this);
    return w && w->isEnabled();
}

BOOL CWnd::ShowWindow(int cmdShow) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    // Answers the earlier visibility. A control not hidden itself counts as visible even while its
    // window has not been shown yet.
    BOOL wasVisible = w->isVisible() || (!w->isHidden() && !w->isWindow());
    switch (cmdShow) {
        case SW_HIDE: w->hide(); break;
        case SW_SHOWMAXIMIZED: w->showMaximized(); break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE: w->showMinimized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: w->showNormal(); break;
        default: w->show(); break;
    }
    return wasVisible;
}

// Once the window is shown, a control inside a hidden panel answers FALSE; before that, only the
// control's own hidden flag counts.
BOOL CWnd::IsWindowVisible() const {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    // A control counts as visible when it is not hidden itself, even before its dialog shows.
    return w->isWindow() ? w->isVisible() : !w->isHidden() && (w->isVisible() || !w->window()->isVisible());
}

BOOL CWnd::IsZoomed() const {
    QWidget* w = AfxGetWidget(this);
    return w && w->isMaximized();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    w->setGeometry(x, y, width, height);
    if (repaint) w->update();
}

// Turns edges into a size: left 10, top 20, right 110, bottom 70 gives width 100 and height 50.
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }

void CWnd::GetClientRect(LPRECT rect) const {
    QWidget* w = AfxGetClientWidget(this);
    *rect = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

void CWnd::GetWindowRect(LPRECT rect) const {
    QWidget* w = AfxGetWidget(this);
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // Maps the widget's own corner, so a top-level window's rectangle leaves out the title bar and
    // borders drawn by the window system.
    QPoint p = w->mapToGlobal(QPoint(0, 0));
    *rect = RECT{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}

void CWnd::ScreenToClient(LPPOINT point) const {
    QWidget* w = AfxGetClientWidget(this);
    if (!w) return;
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(LPRECT rect) const {
    POINT tl{rect->left, rect->top};
    POINT br{rect->right, rect->bottom};
    ScreenToClient(&tl);
    ScreenToClient(&br);
    *rect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::ClientToScreen(LPPOINT point) const {
    QWidget* w = AfxGetClientWidget(this);
    if (!w) return;
    QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(LPRECT rect) const {
    POINT tl{rect->left, rect->top};
    POINT br{rect->right, rect->bottom};
    ClientToScreen(&tl);
    ClientToScreen(&br);
    *rect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::Invalidate(BOOL) {
    if (QWidget* w = AfxGetWidget(this)) w->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    if (rect) w->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else w->update();
}

void CWnd::UpdateWindow() {
    // Paints at once, whereas Invalidate only queues a paint that Qt may merge with others.
    if (QWidget* w = AfxGetWidget(this)) w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rect, UINT flags) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    // Of the flags, only RDW_UPDATENOW matters here; without it the repaint is queued. A null
    // rectangle means the whole widget either way.
    if (flags & RDW_UPDATENOW) {
        if (rect) w->repaint(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
        else w->repaint();
    } else {
        InvalidateRect(rect);
    }
    return TRUE;
}

CWnd* CWnd::SetFocus() {
    // Read before the focus moves, otherwise the answer would be the new holder.
    CWnd* previous = GetFocus();
    if (QWidget* w = AfxGetWidget(this)) w->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    // The focus may sit on an inner Qt widget that has no CWnd, so the search climbs to the
    // nearest ancestor that has one.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (CWnd* wnd = AfxWndFromWidget(w)) return wnd;
    return nullptr;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // Only the pointer is kept, so the font must outlive its use through GetFont. A null font is
    // recorded but leaves the widget's look unchanged.
    m_pFont = font;
    QWidget* w = AfxGetWidget(this);
    if (w && font) AfxApplyFont(w, font);
    if (w && redraw) w->update();
}

CFont* CWnd::GetFont() const { return m_pFont; }

void CWnd::DragAcceptFiles(BOOL accept) {
    m_bAcceptFiles = accept;
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    w->setAcceptDrops(accept != FALSE);
    // The client may cover the outer widget, so both must accept drops. This only switches
    // acceptance on; OnDropFiles is reached through a filter installed with kFilterDrop.
    if (QWidget* c = AfxGetClientWidget(this)) c->setAcceptDrops(accept != FALSE);
}

int CWnd::GetDlgCtrlID() const {
    QWidget* w = AfxGetWidget(this);
    if (!w) return 0;
    QVariant v = w->property(kPropId);
    return v.isValid() ? v.toInt() : 0;
}

CWnd* CWnd::GetParent() const {
    QWidget* w = AfxGetWidget(this);
    // Plain Qt containers between a control and its window are skipped.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (CWnd* wnd = WndProp(p, kPropWnd)) return wnd;
    return nullptr;
}

CFrameWnd* CWnd::GetParentFrame() const {
    // Starts at the parent, so a frame does not answer itself.
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p)) return f;
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    // The client area is searched first, so its controls win over a same-numbered one elsewhere in
    // the window, such as in a bar.
    QWidget* c = FindById(AfxGetClientWidget(this), id);
    if (!c) c = FindById(AfxGetWidget(this), id);
    return c ? WndProp(c, kPropWnd) : nullptr;
}

void CWnd::SetDlgItemText(int id, const char* text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd* c = GetDlgItem(id);
    text = c ? c->GetWindowText() : CString();
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    CString text;
    // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" otherwise.
    if (isSigned) text.Format("%d", static_cast<int>(value));
    else text.Format("%u", value);
    SetDlgItemText(id, text);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    text.Trim();
    bool ok = false;
    // Parsing in 64 bits lets 4294967296 be rejected instead of wrapping to 0. "-5" is accepted
    // only when signed and comes back as 4294967291, which is -5 again once cast to int. Empty
    // text or a missing control fails as well, and only translated tells such a failure from a
    // real 0.
    qlonglong v = QString::fromStdString(text.str()).toLongLong(&ok);
    if (ok && !isSigned && v < 0) ok = false;
    if (ok && (v > 0xFFFFFFFFLL || v < INT32_MIN)) ok = false;
    if (translated) *translated = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
    return b ? static_cast<UINT>(b->GetCheck()) : 0;
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
    // Both ends are included, so the group needs consecutive ids. With 100 to 102 and checkId 101,
    // 101 is checked and the others cleared; a checkId outside the range clears them all.
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (IsDlgButtonChecked(id)) return id;
    return 0;
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
    QWidget* root = AfxGetClientWidget(this);
    if (!root) return;
    for (QWidget* c : root->findChildren<QWidget*>()) {
        // A dialog opened over this window is a window of its own: its buttons are its business.
        if (c->window() != root->window()) continue;
        auto* button = dynamic_cast<CButton*>(WndProp(c, kPropWnd));
        if (!button) continue;
        int id = button->GetDlgCtrlID();
        // A button without an id answers 0 and has no command to ask about.
        if (id <= 0 || id == 0xFFFF) continue;
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(id);
        // A button this window handles itself is its own business: the target leaves it alone.
        AFX_CMDHANDLERINFO info;
        // The qualified call bypasses overrides of OnCmdMsg, so only this window's own handling is
        // asked, not any further routing an override adds.
        if (CCmdTarget::OnCmdMsg(ui.m_nID, CN_COMMAND, &ui, &info)) continue;
        ui.DoUpdate(target, disableIfNoHandler);
        // Only what the update handler set is copied to the button, so untouched properties keep
        // their state.
        if (ui.m_bEnableChanged) c->setEnabled(ui.m_bEnabled != FALSE);
        if (ui.m_bCheckChanged) button->SetCheck(ui.m_nCheck);
        if (ui.m_bTextChanged) button->SetWindowText(ui.m_strText);
    }
}

CMenu* CWnd::GetMenu() const {
    auto* frame = dynamic_cast<const CFrameWnd*>(this);
    return frame ? frame->GetMenu() : nullptr;
}

void CWnd::DrawMenuBar() {
    if (auto* frame = dynamic_cast<CFrameWnd*>(this)) frame->SetMenu(frame->GetMenu());
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}
// The default answer to a close request destroys the window; an override that does not call this
// keeps it open.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnDropFiles(const CStringArray&) {}

BOOL CWnd::OnCommand(UINT id, int code) { return OnCmdMsg(id, code, nullptr, nullptr); }

void CWnd::OnPostedMessage(UINT, WPARAM, LPARAM) {}
void CWnd::DrawItem(DRAWITEMSTRUCT*) {}

// Null while there is no application object or its main window is not set, so callers must check.
CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}
