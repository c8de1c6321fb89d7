#include "platform/ui/frame.h"

#include <algorithm>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"

namespace {

QString Q(const CString& t) { return AfxToQString(t); }

// A frame's client area: every window put into it fills it.
class FillWidget : public QWidget {
public:
    using QWidget::QWidget;
    void resizeEvent(QResizeEvent*) override { FillChildren(); }
    void childEvent(QChildEvent* e) override {
        QWidget::childEvent(e);
        if (e->added()) QTimer::singleShot(0, this, [this] { FillChildren(); });
    }
    void FillChildren() {
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) w->setGeometry(rect());
    }
};

QMainWindow* FrameMain(const CWnd* frame) {
    QWidget* w = AfxGetWidget(frame);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return qobject_cast<QMainWindow*>(sub->widget());
    return qobject_cast<QMainWindow*>(w);
}

CFrameWnd* FrameOf(QWidget* w) { return dynamic_cast<CFrameWnd*>(AfxWndFromWidget(w)); }

Qt::Key KeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
    if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
    if (vk >= VK_F1 && vk <= VK_F12) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - VK_F1));
    switch (vk) {
        case VK_BACK: return Qt::Key_Backspace;
        case VK_TAB: return Qt::Key_Tab;
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_SPACE: return Qt::Key_Space;
        case VK_PRIOR: return Qt::Key_PageUp;
        case VK_NEXT: return Qt::Key_PageDown;
        case VK_END: return Qt::Key_End;
        case VK_HOME: return Qt::Key_Home;
        case VK_LEFT: return Qt::Key_Left;
        case VK_UP: return Qt::Key_Up;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_DOWN: return Qt::Key_Down;
        case VK_INSERT: return Qt::Key_Insert;
        case VK_DELETE: return Qt::Key_Delete;
        default: return Qt::Key_unknown;
    }
}

// The accelerator table of the resource as shortcuts of the window, each sending its command
// to the frame.
void InstallAccelerators(QMainWindow* mw, UINT resourceId, Qt::ShortcutContext context) {
    const AcceleratorResource* acc = AfxFindAccelerators(resourceId);
    if (!acc) return;
    for (size_t i = 0; i < acc->count; ++i) {
        const AccelEntry& e = acc->entries[i];
        int key = KeyOf(e.key);
        if (e.flags & FCONTROL) key |= Qt::CTRL;
        if (e.flags & FALT) key |= Qt::ALT;
        if (e.flags & FSHIFT) key |= Qt::SHIFT;
        auto* sc = new QShortcut(QKeySequence(key), mw);
        sc->setContext(context);
        UINT id = e.command;
        QObject::connect(sc, &QShortcut::activated, mw, [mw, id] {
            CFrameWnd* f = FrameOf(mw);
            if (!f) return;
            // As with a menu item, a command that its update handler disables does not run.
            CCmdUI state;
            state.m_nID = id;
            state.DoUpdate(f, FALSE);
            if (state.m_bEnabled) f->OnCommand(id);
        });
    }
}

// Qt gives a child window's own actions keys of the desktop (Close: Ctrl+F4 and, on X11, Ctrl+W);
// a key that the frame's accelerator table also claims would then be ambiguous and do nothing
// at all. The table wins: the child's action lets go of that key.
void LeaveAcceleratorKeysToFrame(QMdiSubWindow* sub, QWidget* frame) {
    QList<QKeySequence> claimed;
    for (QShortcut* sc : frame->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) claimed << sc->key();
    QList<QAction*> actions = sub->actions();
    if (QMenu* menu = sub->systemMenu()) actions << menu->actions();
    for (QAction* action : actions) {
        QList<QKeySequence> keys = action->shortcuts();
        const qsizetype before = keys.size();
        keys.removeIf([&claimed](const QKeySequence& key) { return claimed.contains(key); });
        if (keys.size() != before) action->setShortcuts(keys);
    }
}

// The icon theme that the program's packages bring (scripts/deps) stands behind the desktop's own,
// and stands in for it where the platform names none (and looks in no icon folder).
void UseFallbackIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory))
        if (!paths.contains(dir)) paths << dir;
    if (paths != QIcon::themeSearchPaths()) QIcon::setThemeSearchPaths(paths);
    const QString theme = QStringLiteral("Adwaita");
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(theme);
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor")) QIcon::setFallbackThemeName(theme);
}

// Toolbar pictures: the button's named icon from the desktop's theme or the fallback theme, else
// the style's own picture for the class library's commands, else the first letters of the tip
// drawn. kind tells which it was ("theme", "style", "drawn"). The fallback theme has been set up
// (UseFallbackIconTheme) before the bar's first button.
QIcon ToolIcon(const ToolBarResource& res, UINT id, int w, int h, const char** kind) {
    for (size_t i = 0; i < res.pictureCount; ++i) {
        const ToolBarPicture& picture = res.pictures[i];
        if (picture.command != id || !picture.iconName || !QIcon::hasThemeIcon(picture.iconName)) continue;
        *kind = "theme";
        return QIcon::fromTheme(picture.iconName);
    }
    QStyle* style = QApplication::style();
    *kind = "style";
    switch (id) {
        case ID_FILE_OPEN: return style->standardIcon(QStyle::SP_DialogOpenButton);
        case ID_FILE_SAVE: return style->standardIcon(QStyle::SP_DialogSaveButton);
        case ID_APP_ABOUT: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case ID_HELP_FINDER:
        case ID_HELP: return style->standardIcon(QStyle::SP_DialogHelpButton);
        default: break;
    }
    *kind = "drawn";
    CString tip = AfxCommandTip(id);
    if (tip.IsEmpty()) tip = AfxCommandPrompt(id);
    // The initials of the first two words ("Get Screen" → "GS"), or a one-word name's first two letters.
    const QStringList words = Q(tip).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString letters = words.size() >= 2 ? QString(words[0].left(1)) + words[1].left(1).toUpper()
                                        : Q(tip).trimmed().left(2);
    if (letters.isEmpty()) letters = QString::number(id % 100);
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 60, 120));
    p.setBrush(QColor(210, 220, 240));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    QFont f = p.font();
    f.setPixelSize(std::max(6, h - 6));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, letters);
    return QIcon(pm);
}

CMenu* MenuAt(CFrameWnd* frame, const std::vector<int>& path) {
    CMenu* m = frame ? frame->GetMenu() : nullptr;
    for (int i : path) m = m ? m->GetSubMenu(i) : nullptr;
    return m;
}

// The window menu of an MDI frame is the popup whose first item is one of the window commands
// (New Window, Arrange, Cascade, Tile).
bool IsWindowMenu(const CMenu& menu) {
    const auto& items = menu.Items();
    return !items.empty() && !items.front().popup && items.front().id >= ID_WINDOW_NEW &&
           items.front().id <= ID_WINDOW_TILE_VERT;
}

// "Select Window": every open document window in a list, the active one selected; OK (or a
// double click) brings the chosen one to the front.
constexpr UINT kSelectWindowIdd = 30734;
constexpr int kSelectWindowList = 100;
const DialogControl kSelectWindowControls[] = {
    {CtlKind::kListBox, kSelectWindowList, nullptr, 7, 7, 186, 90, WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kButton, IDOK, "OK", 89, 102, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {CtlKind::kButton, IDCANCEL, "Cancel", 143, 102, 50, 14, WS_TABSTOP},
};
const DialogTemplate kSelectWindowTemplate = {
    kSelectWindowIdd, "Select Window", 8, "MS Sans Serif", 200, 123,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kSelectWindowControls, std::size(kSelectWindowControls)};

class CSelectWindowDlg final : public CDialog {
public:
    CSelectWindowDlg(std::vector<CString> titles, int active, CWnd* parent)
        : CDialog(kSelectWindowIdd, parent), m_titles(std::move(titles)), m_chosen(active) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(kSelectWindowList))) {
            for (const CString& title : m_titles) list->AddString(title);
            list->SetCurSel(m_chosen);
        }
        return TRUE;
    }
    void OnOK() override {
        if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(kSelectWindowList))) m_chosen = list->GetCurSel();
        CDialog::OnOK();
    }
    void OnDoubleClick() { OnOK(); }
    int Chosen() const { return m_chosen; }

private:
    std::vector<CString> m_titles;
    int m_chosen;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelectWindowDlg, CDialog)
    ON_LBN_DBLCLK(kSelectWindowList, &CSelectWindowDlg::OnDoubleClick)
END_MESSAGE_MAP()

// Brings a document window to the front, restored first when it is minimised.
// A menu item's command runs once the menu has finished with the click, as the desktop sends
// its command after the menu closes. Run inside the menu's own mouse handler, a command that
// opens a document changes the menu bar, and a dialog's event loop then deletes the menu while
// its handler is still to return into it.
template <class Command>
void OnMenuChoice(QAction* a, QObject* context, Command command) {
    QObject::connect(a, &QAction::triggered, context, command, Qt::QueuedConnection);
}

void ActivateChild(QMainWindow* mw, QWidget* sub) {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(FrameOf(mw));
    CWnd* wnd = sub ? AfxWndFromWidget(sub) : nullptr;
    if (!frame || !wnd) return;
    if (sub->isMinimized()) frame->MDIRestore(wnd);
    frame->MDIActivate(wnd);
}

// The document windows the window menu offers: those shown, in the order they were opened.
std::vector<QWidget*> ShownChildren(CMDIFrameWnd* mdi) {
    std::vector<QWidget*> shown;
    for (CMDIChildWnd* child : mdi->GetChildFrames())
        if (QWidget* sub = AfxGetWidget(child); sub && !sub->isHidden()) shown.push_back(sub);
    return shown;
}

void SelectWindow(QMainWindow* mw) {
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(FrameOf(mw));
    if (!mdi) return;
    std::vector<QPointer<QWidget>> windows;
    std::vector<CString> titles;
    int active = -1;
    QWidget* current = AfxGetWidget(mdi->MDIGetActive());
    for (QWidget* sub : ShownChildren(mdi)) {
        if (sub == current) active = static_cast<int>(windows.size());
        windows.emplace_back(sub);
        titles.push_back(AfxFromQString(sub->windowTitle()));
    }
    AfxRegisterDialog(kSelectWindowTemplate);
    CSelectWindowDlg dialog(std::move(titles), active, mdi);
    if (dialog.DoModal() != IDOK) return;
    const int chosen = dialog.Chosen();
    if (chosen >= 0 && static_cast<size_t>(chosen) < windows.size()) ActivateChild(mw, windows[chosen]);
}

// As the desktop's MDI does, the window menu ends with the open document windows, numbered in the
// order they were opened, the active one checked; choosing one brings it to the front. It lists
// nine; with more, "More Windows..." offers them all.
void AddWindowList(QMainWindow* mw, QMenu* qm) {
    constexpr size_t kListed = 9;
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(FrameOf(mw));
    if (!mdi) return;
    const std::vector<QWidget*> shown = ShownChildren(mdi);
    if (shown.empty()) return;
    QWidget* active = AfxGetWidget(mdi->MDIGetActive());
    qm->addSeparator();
    for (size_t i = 0; i < shown.size() && i < kListed; ++i) {
        const QString title = shown[i]->windowTitle().replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* a = qm->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        a->setCheckable(true);
        a->setChecked(shown[i] == active);
        QPointer<QWidget> target(shown[i]);
        OnMenuChoice(a, mw, [mw, target] { ActivateChild(mw, target); });
    }
    if (shown.size() > kListed)
        OnMenuChoice(qm->addAction(QStringLiteral("&More Windows...")), mw, [mw] { SelectWindow(mw); });
}

void FillPopup(QMainWindow* mw, QMenu* qm, std::vector<int> path) {
    CFrameWnd* frame = FrameOf(mw);
    CMenu* m = MenuAt(frame, path);
    if (!m) return;
    frame->UpdateMenuCmdUI(m);
    m = MenuAt(frame, path);
    if (!m) return;
    for (QMenu* old : qm->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    qm->clear();
    const auto& items = m->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const CMenu::Item& item = items[i];
        if (item.separator) {
            qm->addSeparator();
        } else if (item.popup) {
            QMenu* sub = qm->addMenu(Q(item.text));
            std::vector<int> subPath = path;
            subPath.push_back(static_cast<int>(i));
            QObject::connect(sub, &QMenu::aboutToShow, sub, [mw, sub, subPath] { FillPopup(mw, sub, subPath); });
        } else {
            QAction* a = qm->addAction(Q(item.text));
            a->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            if (item.state & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            a->setStatusTip(Q(AfxCommandPrompt(item.id)));
            UINT id = item.id;
            OnMenuChoice(a, mw, [mw, id] {
                if (CFrameWnd* f = FrameOf(mw)) f->OnCommand(id);
            });
        }
    }
    if (IsWindowMenu(*m)) AddWindowList(mw, qm);
}

// What the menu bar shows of a menu: its top-level items. The popups fill themselves as they open.
QStringList MenuBarShape(const CMenu* menu) {
    QStringList shape;
    if (!menu) return shape;
    for (const CMenu::Item& item : menu->Items())
        shape << (item.separator ? QStringLiteral("-") : (item.popup ? QStringLiteral("P") : QStringLiteral("I")) + Q(item.text));
    return shape;
}

// Builds the menu bar's popups for a menu. Only a change of what the bar shows rebuilds it (another
// document kind's menu, an item added to or removed from the bar itself): rebuilding destroys an
// open menu, so update handlers and idle time never do it.
void BuildMenuBar(QMainWindow* mw, CMenu* menu) {
    QMenuBar* bar = mw->menuBar();
    const QStringList shape = MenuBarShape(menu);
    const auto shown = reinterpret_cast<quintptr>(menu);
    if (bar->property("kavloMenu").value<quintptr>() == shown && bar->property("kavloShape").toStringList() == shape &&
        bar->property("kavloBuilt").toBool())
        return;
    bar->setProperty("kavloMenu", QVariant::fromValue(shown));
    bar->setProperty("kavloShape", shape);
    bar->setProperty("kavloBuilt", true);
    for (QMenu* old : bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    bar->clear();
    if (!menu) return;
    const auto& items = menu->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const CMenu::Item& item = items[i];
        if (item.popup) {
            QMenu* qm = bar->addMenu(Q(item.text));
            std::vector<int> path{static_cast<int>(i)};
            QObject::connect(qm, &QMenu::aboutToShow, qm, [mw, qm, path] { FillPopup(mw, qm, path); });
            // Filled once now too, so that the menu can be read before it is first opened.
            FillPopup(mw, qm, path);
        } else if (!item.separator) {
            QAction* a = bar->addAction(Q(item.text));
            UINT id = item.id;
            OnMenuChoice(a, mw, [mw, id] {
                if (CFrameWnd* f = FrameOf(mw)) f->OnCommand(id);
            });
        }
    }
}

void ScheduleIdle() {
    if (!qApp) return;
    QTimer::singleShot(0, qApp, [] {
        if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
    });
}

}  // namespace

// ---- CFrameWnd ----
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    for (CControlBar* bar : m_bars) bar->m_pDockFrame = nullptr;
    for (CView* view : m_views) view->m_pFrame = nullptr;
}

// What the LoadFrame of the top-level frames share: the creation values and the title before the
// window is made, its menu, accelerators and OnCreate after.
struct CFrameBuilder {
    // FALSE when PreCreateWindow refuses; the frame is deleted then.
    static BOOL Begin(CFrameWnd* frame, UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context,
                      CREATESTRUCT& cs) {
        frame->m_nIDResource = nIDResource;
        frame->m_dwStyle = style;
        cs.style = style;
        cs.pParent = parent;
        cs.id = nIDResource;
        cs.lpCreateParams = context;
        CString title = CString::FromId(nIDResource);
        if (title.Find('\n') >= 0) title = title.Left(title.Find('\n'));
        frame->m_strTitle = title;
        cs.name = title;
        if (!frame->PreCreateWindow(cs)) {
            delete frame;
            return FALSE;
        }
        return TRUE;
    }

    // FALSE when OnCreate fails; the window is destroyed then.
    static BOOL Finish(CFrameWnd* frame, QMainWindow* mw, UINT nIDResource, CREATESTRUCT& cs,
                       Qt::ShortcutContext shortcuts) {
        mw->setWindowTitle(Q(frame->m_strTitle));
        if (frame->m_menu.LoadMenu(nIDResource)) frame->SetMenu(&frame->m_menu);
        InstallAccelerators(mw, nIDResource, shortcuts);
        if (frame->OnCreate(&cs) == -1) {
            frame->DestroyWindow();
            return FALSE;
        }
        return TRUE;
    }
};

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    CREATESTRUCT cs;
    if (!CFrameBuilder::Begin(this, nIDResource, style, parent, context, cs)) return FALSE;
    auto* mw = new QMainWindow(parent ? AfxGetWidget(parent) : nullptr);
    mw->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* client = new FillWidget(mw);
    mw->setCentralWidget(client);
    AfxAttachWidget(this, mw, TRUE);
    AfxSetClientWidget(this, client);
    AfxInstallWndFilter(mw, kFilterSize | kFilterClose | kFilterDrop | kFilterShow);
    if (!CFrameBuilder::Finish(this, mw, nIDResource, cs, Qt::WindowShortcut)) return FALSE;
    RecalcLayout();
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams))) return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass) return nullptr;
    CObject* object = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return nullptr;
    }
    if (!view->Create(this, id, context)) return nullptr;  // a failed view deletes itself
    return view;
}

BOOL CFrameWnd::DestroyWindow() {
    QWidget* w = AfxGetWidget(this);
    if (!w || m_bDestroying) return FALSE;
    m_bDestroying = TRUE;
    OnDestroy();
    // Child frames go first: each deletes its own object, as the class library's windows do.
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(this))
        for (CMDIChildWnd* child : mdi->GetChildFrames()) child->DestroyWindow();
    std::vector<CView*> views = m_views;
    for (CView* view : views) view->DestroyWindow();
    m_views.clear();
    m_pActiveView = nullptr;
    QMdiArea* area = nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(w);
    if (sub) area = sub->mdiArea();
    const bool maximized = sub && sub->isMaximized();
    for (CControlBar* bar : m_bars) AfxDetachWidget(bar);
    AfxDetachWidget(this);
    w->hide();
    if (area) area->removeSubWindow(sub);
    w->deleteLater();
    // The maximised state belongs to the MDI client: the window that comes forward takes it,
    // however this one went (its document closed, the window closed, or the frame destroyed it).
    if (area && maximized) {
        const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (*it != sub && (*it)->isVisible()) {
                (*it)->showMaximized();
                break;
            }
    }
    CMDIFrameWnd* mdi = nullptr;
    if (area)
        for (QWidget* p = area; p && !mdi; p = p->parentWidget()) mdi = dynamic_cast<CMDIFrameWnd*>(AfxWndFromWidget(p));
    PostNcDestroy();
    if (mdi) mdi->OnChildActivated(mdi->MDIGetActive());
    return TRUE;
}

void CFrameWnd::SetTitle(const char* title) { m_strTitle = title; }
CString CFrameWnd::GetTitle() const { return m_strTitle; }

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CString title = m_strTitle;
    CDocument* doc = GetActiveDocument();
    if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc) title = doc->GetTitle() + " - " + m_strTitle;
    SetWindowText(title);
}

CView* CFrameWnd::GetActiveView() const { return m_pActiveView; }

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pActiveView;
    if (old == view) return;
    m_pActiveView = view;
    // Activating the frame gives the keyboard to its active view.
    if (QMainWindow* mw = FrameMain(this)) {
        QWidget* target = AfxGetWidget(view);
        mw->setFocusProxy(target);
        bool current = true;
        if (auto* child = dynamic_cast<CMDIChildWnd*>(this))
            current = child->GetMDIFrame() && child->GetMDIFrame()->MDIGetActive() == child;
        if (target && current && mw->isVisible()) target->setFocus();
    }
    if (notify) {
        if (old) old->OnActivateView(FALSE, view, old);
        if (view) view->OnActivateView(TRUE, view, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    if (!m_pActiveView && !m_views.empty()) SetActiveView(m_views.front(), FALSE);
    std::vector<CView*> views = m_views;
    for (CView* view : views) view->OnInitialUpdate();
    if (makeVisible) ActivateFrame();
    OnUpdateFrameTitle(TRUE);
    (void)doc;
}

void CFrameWnd::ActivateFrame(int cmdShow) { ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow); }

void CFrameWnd::EnableDocking(DWORD) {}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId) {
    QMainWindow* mw = FrameMain(this);
    QWidget* w = AfxGetWidget(bar);
    if (!mw || !w) return;
    DWORD align = bar->GetBarStyle();
    Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
    Qt::ToolBarArea tbArea = Qt::TopToolBarArea;
    switch (dockBarId) {
        case AFX_IDW_DOCKBAR_TOP: area = Qt::TopDockWidgetArea; tbArea = Qt::TopToolBarArea; break;
        case AFX_IDW_DOCKBAR_LEFT: area = Qt::LeftDockWidgetArea; tbArea = Qt::LeftToolBarArea; break;
        case AFX_IDW_DOCKBAR_RIGHT: area = Qt::RightDockWidgetArea; tbArea = Qt::RightToolBarArea; break;
        case AFX_IDW_DOCKBAR_BOTTOM: area = Qt::BottomDockWidgetArea; tbArea = Qt::BottomToolBarArea; break;
        default:
            if (align & CBRS_ALIGN_TOP) { area = Qt::TopDockWidgetArea; tbArea = Qt::TopToolBarArea; }
            else if (align & CBRS_ALIGN_LEFT) { area = Qt::LeftDockWidgetArea; tbArea = Qt::LeftToolBarArea; }
            else if (align & CBRS_ALIGN_RIGHT) { area = Qt::RightDockWidgetArea; tbArea = Qt::RightToolBarArea; }
            break;
    }
    bool visible = !w->isHidden();
    if (auto* dock = qobject_cast<QDockWidget*>(w)) {
        mw->addDockWidget(area, dock);
        dock->setFloating(false);
    } else if (auto* tb = qobject_cast<QToolBar*>(w)) {
        mw->addToolBar(tbArea, tb);
    }
    w->setVisible(visible);
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
    if (QWidget* w = AfxGetWidget(bar)) w->setVisible(show != FALSE);
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (QWidget* w = AfxGetClientWidget(this)) {
        if (auto* fill = dynamic_cast<FillWidget*>(w)) fill->FillChildren();
    }
}

void CFrameWnd::SetMessageText(const char* text) {
    if (QMainWindow* mw = FrameMain(this)) {
        if (mw->statusBar()) mw->statusBar()->showMessage(Q(CString(text)));
    }
}

CMenu* CFrameWnd::GetMenu() const { return m_pShownMenu; }

void CFrameWnd::SetMenu(CMenu* menu) {
    m_pShownMenu = menu;
    auto* mw = qobject_cast<QMainWindow*>(AfxGetWidget(this));
    if (mw) BuildMenuBar(mw, menu);
}

// Bars only: menu items are brought up to date as their popup opens.
void CFrameWnd::OnIdleUpdateCmdUI() {
    std::vector<CControlBar*> bars = m_bars;
    for (CControlBar* bar : bars) bar->OnUpdateCmdUI(this, TRUE);
}

void CFrameWnd::UpdateMenuCmdUI(CMenu* menu) {
    if (!menu) return;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        UINT id = menu->GetMenuItemID(i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pMenu = menu;
        ui.DoUpdate(this, m_bAutoMenuEnable);
        // A handler may have rebuilt the menu (the recent-file list); apply only to the same item.
        if (i >= menu->GetMenuItemCount() || menu->GetMenuItemID(i) != id) continue;
        UINT pos = static_cast<UINT>(i);
        if (ui.m_bEnableChanged) menu->EnableMenuItem(pos, MF_BYPOSITION | (ui.m_bEnabled ? MF_ENABLED : MF_GRAYED));
        if (ui.m_bCheckChanged) menu->CheckMenuItem(pos, MF_BYPOSITION | (ui.m_nCheck ? MF_CHECKED : MF_UNCHECKED));
        if (ui.m_bTextChanged) {
            UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED);
            menu->ModifyMenu(static_cast<UINT>(i), MF_BYPOSITION | MF_STRING | state, id, ui.m_strText);
        }
    }
}

// The route of a frame: its active view (which asks its document), the frame itself, then the
// application.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(UINT id, int code) {
    BOOL handled = CWnd::OnCommand(id, code);
    ScheduleIdle();
    return handled;
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        // A document that stayed open has told the user why: the program goes on with it.
        if (app->HasOpenDocuments()) return;
        DestroyWindow();
        return;
    }
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this)) return;
    if (doc) {
        // The document's last window closes the document.
        bool other = false;
        for (CView* v : doc->Views())
            if (v->m_pFrame && v->m_pFrame != this) other = true;
        if (!other) {
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

// The main window's end ends the main loop. exit(), not quit(): Qt's quit first asks every
// top-level window to close, and a window that turns the close into OnClose (this one, still
// visible here) would make it ignore the request and leave the program running without a window.
// Only a running loop is told: exit() outside one would end the next loop (a dialog's) at once.
void CFrameWnd::OnDestroy() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this && qApp && QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    delete this;
}

void CFrameWnd::OnDropFiles(const CStringArray& paths) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) app->OpenDocumentFile(paths[i]);
}

// ---- CMDIFrameWnd ----
IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_COMMAND(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade)
    ON_COMMAND(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTile)
    ON_COMMAND(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTile)
    ON_COMMAND(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnWindowTile)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    CREATESTRUCT cs;
    if (!CFrameBuilder::Begin(this, nIDResource, style, parent, context, cs)) return FALSE;
    auto* mw = new QMainWindow(nullptr);
    auto* area = new QMdiArea(mw);
    area->setViewMode(QMdiArea::SubWindowView);
    // As the desktop's child windows do, closing the active one activates the one active before it.
    area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    mw->setCentralWidget(area);
    AfxAttachWidget(this, mw, TRUE);
    AfxSetClientWidget(this, area);
    AfxInstallWndFilter(mw, kFilterSize | kFilterClose | kFilterDrop | kFilterShow);
    QObject::connect(area, &QMdiArea::subWindowActivated, mw, [mw](QMdiSubWindow* sub) {
        auto* self = dynamic_cast<CMDIFrameWnd*>(AfxWndFromWidget(mw));
        if (self) self->OnChildActivated(sub ? dynamic_cast<CMDIChildWnd*>(AfxWndFromWidget(sub)) : nullptr);
    });
    return CFrameBuilder::Finish(this, mw, nIDResource, cs, Qt::ApplicationShortcut);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(this));
    QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
    if (!sub && area) sub = area->activeSubWindow();
    auto* child = sub ? dynamic_cast<CMDIChildWnd*>(AfxWndFromWidget(sub)) : nullptr;
    if (maximized) *maximized = child && sub->isMaximized();
    return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(this));
    auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(child));
    if (!area || !sub) return;
    area->setActiveSubWindow(sub);
    OnChildActivated(dynamic_cast<CMDIChildWnd*>(child));
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(child))) sub->showMaximized();
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(child))) sub->showNormal();
}

void CMDIFrameWnd::MDIDestroy(CWnd* child) {
    if (child) child->DestroyWindow();
}

// Each window steps one title bar down and right from the one behind it and keeps most of the
// client area: the toolkit's own cascade sizes windows by their contents' size hint, which leaves
// document windows no more than a title bar. The active window ends in front.
void CMDIFrameWnd::MDICascade() {
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(this));
    if (!area) return;
    QMdiSubWindow* active = area->activeSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden() && !sub->isMinimized() && sub != active) windows << sub;
    if (active && !active->isHidden() && !active->isMinimized()) windows << active;
    if (windows.isEmpty()) return;
    const QRect client = area->viewport()->rect();
    const int step = std::max(1, area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()));
    const int count = static_cast<int>(windows.size());
    const int width = std::max(client.width() * 2 / 3, client.width() - step * (count - 1));
    const int height = std::max(client.height() * 2 / 3, client.height() - step * (count - 1));
    int offset = 0;
    for (QMdiSubWindow* sub : windows) {
        // Windows that would run out of the client area start again at its corner.
        if (offset + width > client.width() || offset + height > client.height()) offset = 0;
        if (sub->isMaximized()) sub->showNormal();
        sub->setGeometry(QRect(client.left() + offset, client.top() + offset, width, height));
        sub->raise();
        offset += step;
    }
    if (active) area->setActiveSubWindow(active);
}

// Side by side, then in rows, the active window first (top left): a grid of as many columns as
// the square root of the count, the columns on the left holding one window fewer when they do not
// come out even. The windows then stay where they were put: the toolkit's own tile lays them out
// again in the order of activation whenever the client area changes size (a bar shown or hidden as
// a window takes the focus), which moved a window away from under the click that activated it.
void CMDIFrameWnd::MDITile(int) {
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(this));
    if (!area) return;
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (!(*it)->isHidden() && !(*it)->isMinimized()) windows << *it;
    if (windows.isEmpty()) return;
    QMdiSubWindow* active = area->activeSubWindow();
    const QRect client = area->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    int columns = 1;
    while (columns * columns < count) ++columns;
    const int rows = (count + columns - 1) / columns;
    const int shortColumns = columns * rows - count;  // these hold rows - 1 windows
    int next = 0;
    for (int column = 0; column < columns && next < count; ++column) {
        const int inColumn = column < shortColumns ? rows - 1 : rows;
        const int left = client.left() + client.width() * column / columns;
        const int right = client.left() + client.width() * (column + 1) / columns;
        for (int row = 0; row < inColumn && next < count; ++row) {
            const int top = client.top() + client.height() * row / inColumn;
            const int bottom = client.top() + client.height() * (row + 1) / inColumn;
            QMdiSubWindow* sub = windows[next++];
            if (sub->isMaximized()) sub->showNormal();
            sub->setGeometry(QRect(left, top, right - left, bottom - top));
        }
    }
    if (active) area->setActiveSubWindow(active);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
    std::vector<CMDIChildWnd*> frames;
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(this));
    if (!area) return frames;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* child = dynamic_cast<CMDIChildWnd*>(AfxWndFromWidget(sub))) frames.push_back(child);
    return frames;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

CView* CMDIFrameWnd::GetActiveView() const { return m_pActiveView; }

// The active child frame first (its view, its document, the child frame, the application),
// then the main frame's own route.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) { SetWindowText(m_strTitle); }

void CMDIFrameWnd::OnIdleUpdateCmdUI() { CFrameWnd::OnIdleUpdateCmdUI(); }

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd* child) {
    CMenu* menu = child && child->m_pSharedMenu ? child->m_pSharedMenu : (m_menu.IsLoaded() ? &m_menu : nullptr);
    if (menu != m_pShownMenu) SetMenu(menu);
    OnUpdateFrameTitle(TRUE);
}

// ---- CMDIChildWnd ----
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDResource = nIDResource;
    m_dwStyle = style;
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    auto* area = mdi ? qobject_cast<QMdiArea*>(AfxGetClientWidget(mdi)) : nullptr;
    CREATESTRUCT cs;
    cs.style = style;
    cs.pParent = mdi;
    cs.id = nIDResource;
    cs.lpCreateParams = context;
    if (!area || !PreCreateWindow(cs)) {
        delete this;
        return FALSE;
    }
    auto* inner = new QMainWindow();
    inner->setWindowFlags(Qt::Widget);
    auto* client = new FillWidget(inner);
    inner->setCentralWidget(client);
    QMdiSubWindow* sub = area->addSubWindow(inner);
    LeaveAcceleratorKeysToFrame(sub, area->window());
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->hide();
    AfxAttachWidget(this, sub, TRUE);
    AfxSetClientWidget(this, client);
    AfxInstallWndFilter(sub, kFilterSize | kFilterClose | kFilterShow);
    if (context && context->m_pNewDocTemplate && context->m_pNewDocTemplate->GetSharedMenu()->IsLoaded())
        m_pSharedMenu = context->m_pNewDocTemplate->GetSharedMenu();
    else if (m_menu.LoadMenu(nIDResource))
        m_pSharedMenu = &m_menu;
    if (OnCreate(&cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(this));
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    for (QWidget* p = area; p; p = p->parentWidget())
        if (auto* f = dynamic_cast<CMDIFrameWnd*>(AfxWndFromWidget(p))) return f;
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

void CMDIChildWnd::MDIActivate() {
    if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
    if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore() {
    if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIRestore(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

void CMDIChildWnd::ActivateFrame(int cmdShow) {
    auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(this));
    if (!sub) return;
    CMDIFrameWnd* mdi = GetMDIFrame();
    BOOL maximized = FALSE;
    CMDIChildWnd* active = mdi ? mdi->MDIGetActive(&maximized) : nullptr;
    if (cmdShow == -1) {
        // A new window opens maximised while the active one is.
        if (active && active != this && maximized) sub->showMaximized();
        else sub->show();
    } else {
        ShowWindow(cmdShow);
    }
    if (mdi) mdi->MDIActivate(this);
    if (QWidget* view = AfxGetWidget(GetActiveView())) view->setFocus();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* doc = GetActiveDocument();
    CString title = doc && addToTitle ? doc->GetTitle() : m_strTitle;
    if (doc) {
        // Several windows of one document are told apart by ":n".
        std::vector<CFrameWnd*> frames;
        for (CView* v : doc->Views())
            if (v->m_pFrame && std::find(frames.begin(), frames.end(), v->m_pFrame) == frames.end())
                frames.push_back(v->m_pFrame);
        if (frames.size() > 1) {
            auto it = std::find(frames.begin(), frames.end(), this);
            title.AppendFormat(":%d", static_cast<int>(it - frames.begin()) + 1);
        }
    }
    SetWindowText(title);
    if (CMDIFrameWnd* mdi = GetMDIFrame()) mdi->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnClose() { CFrameWnd::OnClose(); }

// ---- CSplitterWnd ----
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
    QWidget* host = AfxGetClientWidget(parent);
    if (!host || rows < 1 || cols < 1 || (rows > 1 && cols > 1) || AfxGetWidget(this)) return FALSE;
    auto* splitter = new QSplitter(rows > 1 ? Qt::Vertical : Qt::Horizontal, host);
    splitter->setChildrenCollapsible(false);
    splitter->setProperty("kavloId", id);
    AfxAttachWidget(this, splitter, TRUE);
    splitter->setGeometry(host->rect());
    splitter->setVisible((style & WS_VISIBLE) != 0);
    m_rows = rows;
    m_cols = cols;
    m_panes.assign(static_cast<size_t>(rows * cols), nullptr);
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE size, CCreateContext* context) {
    auto* splitter = qobject_cast<QSplitter*>(AfxGetWidget(this));
    if (!splitter || row < 0 || col < 0 || row >= m_rows || col >= m_cols || !viewClass) return FALSE;
    CObject* object = viewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return FALSE;
    }
    UINT id = AFX_IDW_PANE_FIRST + static_cast<UINT>(row * 16 + col);
    CCreateContext ctx = context ? *context : CCreateContext{};
    if (!view->Create(this, id, &ctx)) return FALSE;
    int index = row * m_cols + col;
    m_panes[static_cast<size_t>(index)] = view;
    QWidget* w = AfxGetWidget(view);
    splitter->insertWidget(index, w);
    splitter->setStretchFactor(index, (m_rows > 1 ? size.cy : size.cx) > 0 ? 0 : 1);
    w->setProperty("kavloIdeal", static_cast<int>(m_rows > 1 ? size.cy : size.cx));
    RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols) return nullptr;
    return m_panes[static_cast<size_t>(row * m_cols + col)];
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum) {
    CWnd* pane = GetPane(0, col);
    if (QWidget* w = AfxGetWidget(pane)) {
        w->setProperty("kavloIdeal", ideal);
        w->setMinimumWidth(std::max(0, minimum));
    }
}

int CSplitterWnd::GetIdealColumnWidth(int col) const {
    QWidget* w = AfxGetWidget(GetPane(0, col));
    return w ? w->property("kavloIdeal").toInt() : 0;
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const {
    QWidget* w = AfxGetWidget(GetPane(0, col));
    current = w ? w->width() : 0;
    minimum = w ? w->minimumWidth() : 0;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    if (QWidget* w = AfxGetWidget(GetPane(row, 0))) {
        w->setProperty("kavloIdeal", ideal);
        w->setMinimumHeight(std::max(0, minimum));
    }
}

// Panes keep their ideal sizes; the last pane without one takes the rest.
void CSplitterWnd::RecalcLayout() {
    auto* splitter = qobject_cast<QSplitter*>(AfxGetWidget(this));
    if (!splitter) return;
    int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    QList<int> sizes;
    int used = 0, flexible = -1;
    for (int i = 0; i < splitter->count(); ++i) {
        int ideal = splitter->widget(i)->property("kavloIdeal").toInt();
        if (ideal <= 0) flexible = i;
        sizes << std::max(0, ideal);
        used += std::max(0, ideal);
    }
    if (flexible >= 0) sizes[flexible] = std::max(1, total - used);
    splitter->setSizes(sizes);
}

// ---- control bars ----
IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    if (m_pDockFrame) {
        auto& bars = m_pDockFrame->ControlBars();
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    }
}

BOOL CControlBar::IsVisible() const {
    QWidget* w = AfxGetWidget(this);
    return w && !w->isHidden();
}

void CControlBar::EnableDocking(DWORD dockStyle) {
    m_dwDockStyle = dockStyle;
    QWidget* w = AfxGetWidget(this);
    Qt::DockWidgetAreas areas;
    if (dockStyle & CBRS_ALIGN_TOP) areas |= Qt::TopDockWidgetArea;
    if (dockStyle & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomDockWidgetArea;
    if (dockStyle & CBRS_ALIGN_LEFT) areas |= Qt::LeftDockWidgetArea;
    if (dockStyle & CBRS_ALIGN_RIGHT) areas |= Qt::RightDockWidgetArea;
    if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->setAllowedAreas(areas);
    if (auto* tb = qobject_cast<QToolBar*>(w)) {
        Qt::ToolBarAreas tbAreas;
        if (dockStyle & CBRS_ALIGN_TOP) tbAreas |= Qt::TopToolBarArea;
        if (dockStyle & CBRS_ALIGN_BOTTOM) tbAreas |= Qt::BottomToolBarArea;
        if (dockStyle & CBRS_ALIGN_LEFT) tbAreas |= Qt::LeftToolBarArea;
        if (dockStyle & CBRS_ALIGN_RIGHT) tbAreas |= Qt::RightToolBarArea;
        tb->setAllowedAreas(tbAreas);
    }
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

namespace {

void RegisterBar(CFrameWnd* frame, CControlBar* bar) {
    auto& bars = frame->ControlBars();
    if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
}

}  // namespace

// ---- CToolBar ----
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) { return Create(parent, style, id); }

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = FrameMain(parent);
    if (!frame || !mw || AfxGetWidget(this)) return FALSE;
    auto* tb = new QToolBar(mw);
    tb->setObjectName(QString("toolbar%1").arg(id));
    tb->setProperty("kavloId", id);
    tb->setIconSize(QSize(16, 15));
    tb->setFloatable(false);
    AfxAttachWidget(this, tb, TRUE);
    m_dwBarStyle = style;
    m_pDockFrame = frame;
    RegisterBar(frame, this);
    mw->addToolBar((style & CBRS_ALIGN_BOTTOM) ? Qt::BottomToolBarArea : Qt::TopToolBarArea, tb);
    tb->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId) {
    auto* tb = qobject_cast<QToolBar*>(AfxGetWidget(this));
    const ToolBarResource* res = AfxFindToolBar(resourceId);
    if (!tb || !res) return FALSE;
    tb->clear();
    m_ids.clear();
    int w = res->buttonWidth > 0 ? res->buttonWidth : 16, h = res->buttonHeight > 0 ? res->buttonHeight : 15;
    tb->setIconSize(QSize(w, h));
    // The pictures are looked up in the icon themes on the event loop's first turn, after the
    // window has appeared: the first look reads the themes' indexes, which takes about as long
    // as the rest of the window. Until then each button holds a blank picture of the same size,
    // so that the bar is laid out once.
    QPixmap blank(w, h);
    blank.fill(Qt::transparent);
    const QIcon pending(blank);
    std::vector<QPointer<QAction>> buttons;
    for (size_t i = 0; i < res->count; ++i) {
        UINT id = res->commands[i];
        m_ids.push_back(id);
        if (id == ID_SEPARATOR) {
            tb->addSeparator();
            continue;
        }
        QAction* a = tb->addAction(pending, Q(AfxCommandTip(id)));
        a->setProperty("kavloPicture", QStringLiteral("pending"));
        buttons.emplace_back(a);
        CString tip = AfxCommandTip(id);
        a->setToolTip(Q(tip.IsEmpty() ? AfxCommandPrompt(id) : tip));
        a->setStatusTip(Q(AfxCommandPrompt(id)));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, tb, [tb, id] {
            auto* self = dynamic_cast<CToolBar*>(AfxWndFromWidget(tb));
            if (self && self->GetDockingFrame()) self->GetDockingFrame()->OnCommand(id);
        });
    }
    QTimer::singleShot(0, tb, [tb, resourceId, w, h, buttons = std::move(buttons)] {
        const ToolBarResource* res = AfxFindToolBar(resourceId);
        if (!res) return;
        // Once for the whole bar: it looks through the data folders for icon themes.
        UseFallbackIconTheme();
        const QList<QAction*> shown = tb->actions();
        for (const QPointer<QAction>& a : buttons) {
            // Buttons that a later load of the bar has taken off get no picture.
            if (!a || !shown.contains(a.data())) continue;
            const char* kind = "";
            a->setIcon(ToolIcon(*res, a->data().toUInt(), w, h, &kind));
            a->setProperty("kavloPicture", QString::fromLatin1(kind));
        }
    });
    return TRUE;
}

int CToolBar::GetCount() const { return static_cast<int>(m_ids.size()); }

UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : ID_SEPARATOR;
}

int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_ids[static_cast<size_t>(i)] == id && id != ID_SEPARATOR) return i;
    return -1;
}

namespace {

QAction* ToolAction(const CToolBar* bar, int index) {
    auto* tb = qobject_cast<QToolBar*>(AfxGetWidget(bar));
    if (!tb || index < 0 || index >= tb->actions().size()) return nullptr;
    return tb->actions()[index];
}

}  // namespace

BOOL CToolBar::IsButtonEnabled(int index) const {
    QAction* a = ToolAction(this, index);
    return a && !a->isSeparator() && a->isEnabled();
}

BOOL CToolBar::IsButtonChecked(int index) const {
    QAction* a = ToolAction(this, index);
    return a && a->isChecked();
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = m_ids[static_cast<size_t>(i)];
        QAction* a = ToolAction(this, i);
        if (id == ID_SEPARATOR || !a) continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target, disableIfNoHandler);
        if (ui.m_bEnableChanged) a->setEnabled(ui.m_bEnabled != FALSE);
        if (ui.m_bCheckChanged) {
            a->setCheckable(true);
            a->setChecked(ui.m_nCheck != 0);
        }
    }
}

// ---- CStatusBar ----
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = FrameMain(parent);
    if (!frame || !mw || AfxGetWidget(this)) return FALSE;
    QStatusBar* sb = mw->statusBar();
    sb->setProperty("kavloId", id);
    AfxAttachWidget(this, sb, TRUE);
    m_dwBarStyle = style;
    m_pDockFrame = frame;
    RegisterBar(frame, this);
    sb->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

namespace {

QLabel* PaneLabel(const CStatusBar* bar, int index) {
    QWidget* sb = AfxGetWidget(bar);
    if (!sb) return nullptr;
    for (QLabel* l : sb->findChildren<QLabel*>())
        if (l->property("kavloPane").isValid() && l->property("kavloPane").toInt() == index) return l;
    return nullptr;
}

}  // namespace

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    auto* sb = qobject_cast<QStatusBar*>(AfxGetWidget(this));
    if (!sb || count < 0 || (count > 0 && !ids)) return FALSE;
    for (int i = 0; i < GetCount(); ++i)
        if (QLabel* l = PaneLabel(this, i)) {
            sb->removeWidget(l);
            l->deleteLater();
        }
    m_ids.assign(ids, ids + count);
    m_styles.assign(static_cast<size_t>(count), SBPS_NORMAL);
    m_texts.assign(static_cast<size_t>(count), CString());
    for (int i = 0; i < count; ++i) {
        auto* l = new QLabel(sb);
        l->setProperty("kavloPane", i);
        l->setProperty("kavloId", ids[i]);
        if (ids[i] == ID_SEPARATOR) {
            m_styles[static_cast<size_t>(i)] = SBPS_NOBORDERS | SBPS_STRETCH;
            sb->addWidget(l, 1);
        } else {
            CString text = CString::FromId(ids[i]);
            m_texts[static_cast<size_t>(i)] = text;
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setText(Q(text));
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(Q(text)) + 8);
            sb->addPermanentWidget(l);
        }
    }
    return TRUE;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_ids[static_cast<size_t>(i)] == id) return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL) {
    if (index < 0 || index >= GetCount()) return FALSE;
    m_texts[static_cast<size_t>(index)] = text;
    if (QLabel* l = PaneLabel(this, index)) l->setText(Q(CString(text)));
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= GetCount()) return CString();
    return m_texts[static_cast<size_t>(index)];
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    m_ids[static_cast<size_t>(index)] = id;
    m_styles[static_cast<size_t>(index)] = style;
    if (QLabel* l = PaneLabel(this, index)) {
        if (width > 0) l->setMinimumWidth(width);
    }
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    id = GetItemID(index);
    style = index >= 0 && index < GetCount() ? m_styles[static_cast<size_t>(index)] : 0;
    QLabel* l = PaneLabel(this, index);
    width = l ? l->minimumWidth() : 0;
}

// Panes without an update handler keep their text; a disabled pane shows nothing.
void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = m_ids[static_cast<size_t>(i)];
        if (id == ID_SEPARATOR) continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target, FALSE);
        if (ui.m_bTextChanged) SetPaneText(i, ui.m_strText);
        if (ui.m_bEnableChanged) {
            UINT& style = m_styles[static_cast<size_t>(i)];
            style = ui.m_bEnabled ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
            if (QLabel* l = PaneLabel(this, i)) l->setText(ui.m_bEnabled ? Q(m_texts[static_cast<size_t>(i)]) : QString());
        }
    }
}

// ---- CSizingControlBar ----
IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)

namespace {

class DockCloseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Close) return false;
        auto* bar = dynamic_cast<CSizingControlBar*>(AfxWndFromWidget(qobject_cast<QWidget*>(obj)));
        if (!bar) return false;
        ev->ignore();
        bar->OnCloseButton();
        return true;
    }
};

// The bar's client area reports its size to the bar (OnSize).
class BarClient : public QWidget {
public:
    BarClient(QWidget* parent, QDockWidget* dock) : QWidget(parent), m_dock(dock) {}
    void resizeEvent(QResizeEvent* e) override {
        if (auto* bar = dynamic_cast<CControlBar*>(AfxWndFromWidget(m_dock))) bar->OnSize(SIZE_RESTORED, e->size().width(), e->size().height());
    }
    QSize sizeHint() const override { return m_hint; }
    QSize m_hint;

private:
    QDockWidget* m_dock;
};

}  // namespace

BOOL CSizingControlBar::Create(const char* title, CWnd* parent, CSize size, BOOL, UINT id, DWORD style) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = FrameMain(parent);
    if (!frame || !mw || AfxGetWidget(this)) return FALSE;
    auto* dock = new QDockWidget(Q(CString(title)), mw);
    dock->setObjectName(QString("bar%1").arg(id));
    dock->setProperty("kavloId", id);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* client = new BarClient(dock, dock);
    client->m_hint = QSize(size.cx, size.cy);
    dock->setWidget(client);
    AfxAttachWidget(this, dock, TRUE);
    AfxSetClientWidget(this, client);
    dock->installEventFilter(new DockCloseFilter(dock));
    m_size = size;
    m_dwBarStyle = style;
    m_pDockFrame = frame;
    RegisterBar(frame, this);
    Qt::DockWidgetArea area = (style & CBRS_ALIGN_TOP)     ? Qt::TopDockWidgetArea
                              : (style & CBRS_ALIGN_LEFT)  ? Qt::LeftDockWidgetArea
                              : (style & CBRS_ALIGN_RIGHT) ? Qt::RightDockWidgetArea
                                                           : Qt::BottomDockWidgetArea;
    mw->addDockWidget(area, dock);
    mw->resizeDocks({dock}, {area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? size.cx : size.cy},
                    area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Horizontal : Qt::Vertical);
    CREATESTRUCT cs;
    cs.pParent = parent;
    cs.cx = size.cx;
    cs.cy = size.cy;
    cs.style = style;
    cs.id = id;
    cs.name = title;
    if (OnCreate(&cs) == -1) {
        AfxDetachWidget(this);
        dock->deleteLater();
        auto& bars = frame->ControlBars();
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
        m_pDockFrame = nullptr;
        return FALSE;
    }
    dock->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CSizingControlBar::OnCloseButton() {
    if (m_pDockFrame) m_pDockFrame->ShowControlBar(this, FALSE, FALSE);
}
