/*
 * Lets a test outside the process see the user interface: it asks through a FIFO and gets a JSON
 * description or a screen shot in a file it names. AfxInstallTestProbe sets up a RequestReader,
 * which cuts the incoming bytes into lines and hands them to Answer; Dump then walks the visible
 * top-level windows and gathers an entry for each menu, dialog and main-window part. The requests
 * are served by Qt's event loop, so they also work while a modal dialog or an open menu runs a
 * loop of its own. MenuWatch stamps menus as they show, and MenuEntry reads the stamps back.
 */
#include "platform/ui/test_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QIcon>
#include <QStyleOptionViewItem>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ui/qt_bridge.h"

namespace {

QElapsedTimer& Clock() {
    static QElapsedTimer clock;
    // The first call starts the clock, so all times are milliseconds since then and can be
    // compared only with one another.
    if (!clock.isValid()) clock.start();
    return clock;
}

QJsonArray Rect(const QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QJsonArray{at.x(), at.y(), w->width(), w->height()};
}

// The rectangle must be in w's own coordinates. Item and header positions are relative to the
// viewport, so callers pass the viewport for them and not the view, whose frame would shift the
// result.
QJsonArray Rect(const QWidget* w, const QRect& local) {
    const QPoint at = w->mapToGlobal(local.topLeft());
    return QJsonArray{at.x(), at.y(), local.width(), local.height()};
}

// Each time a menu shows it gets a new serial and the time it showed: a menu that is pulled
// away and opened again looks new, one that stays open grows older.
class MenuWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Show && qobject_cast<QMenu*>(obj)) {
            static int serial = 0;
            // The stamps are dynamic properties of the menu, so they vanish with it and need no
            // table to be kept in step. Setting one sends another event through this filter, but
            // not a Show, so it does not repeat itself.
            obj->setProperty("kavloProbeSerial", ++serial);
            obj->setProperty("kavloProbeShownAt", Clock().elapsed());
        }
        // The filter sits on the application and sees the events of its objects; returning true
        // would swallow them.
        return false;
    }
};

QJsonObject MenuEntry(QMenu* menu) {
    QJsonArray items;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        items.append(QJsonObject{{"text", a->text()},
                                 {"separator", a->isSeparator()},
                                 {"enabled", a->isEnabled()},
                                 {"rect", Rect(menu, menu->actionGeometry(a))}});
    }
    // A menu shown at 1200 ms and dumped at 1850 has an age of 650. One that was already open when
    // the filter was installed has no stamps: its serial is 0 and its age counts from the start of
    // the clock.
    const qint64 shownAt = menu->property("kavloProbeShownAt").toLongLong();
    return QJsonObject{{"title", menu->title()},
                       {"serial", menu->property("kavloProbeSerial").toInt()},
                       {"age_ms", Clock().elapsed() - shownAt},
                       {"rect", Rect(menu)},
                       {"items", items}};
}

void AddVisibleRows(QAbstractItemView* v, const QModelIndex& parent, QJsonArray& rows);

QJsonObject ControlEntry(QWidget* c) {
    // An edit field as it shows: a file dialog's name field may hold what Windows-1252 lacks.
    const auto* edit = qobject_cast<const QLineEdit*>(c);
    const CString text = edit ? CString() : AfxWidgetText(c);
    QJsonObject entry{{"id", c->property("kavloId").toInt()},
                      {"class", QString::fromLatin1(c->metaObject()->className())},
                      {"rect", Rect(c)},
                      {"visible", c->isVisible()},
                      {"enabled", c->isEnabled()},
                      {"focus", c->hasFocus()},
                      {"text", edit ? edit->text() : text.IsEmpty() ? QString() : AfxToQString(text)}};
    if (auto* button = qobject_cast<QAbstractButton*>(c); button && button->isCheckable())
        entry["checked"] = button->isChecked();
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        entry["current"] = combo->currentIndex();
        entry["count"] = combo->count();
        QWidget* list = combo->view() ? combo->view()->window() : nullptr;
        // The drop-down list is a window of its own while open; its rectangle is given then, and
        // JSON null while it is closed.
        entry["list"] = list && list != combo->window() && list->isVisible() ? QJsonValue(Rect(list)) : QJsonValue();
    }
    // A list box's items: where each is shown, whether it is ticked (check lists) and selected.
    if (auto* list = qobject_cast<QListWidget*>(c)) {
        QJsonArray items;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            items.append(QJsonObject{{"text", item->text()},
                                     {"rect", Rect(list->viewport(), list->visualItemRect(item))},
                                     {"checked", item->checkState() == Qt::Checked},
                                     {"selected", item->isSelected()}});
        }
        entry["items"] = items;
    } else if (auto* view = qobject_cast<QTreeView*>(c); view && view->model()) {
        // A list control's rows, and its column headings where a click sorts.
        QJsonArray rows, columns;
        AddVisibleRows(view, QModelIndex(), rows);
        entry["items"] = rows;
        QHeaderView* header = view->header();
        // A hidden header ends the loop at once and leaves the columns empty. The index is the
        // logical one, as headerData expects, while sectionViewportPosition allows for sideways
        // scrolling and for columns the user has moved.
        for (int i = 0; !header->isHidden() && i < header->count(); ++i)
            columns.append(QJsonObject{{"text", view->model()->headerData(i, Qt::Horizontal).toString()},
                                       {"rect", Rect(header->viewport(), QRect(header->sectionViewportPosition(i), 0,
                                                                               header->sectionSize(i), header->height()))}});
        entry["columns"] = columns;
    }
    return entry;
}

QJsonObject DialogEntry(QWidget* dialog) {
    QJsonArray controls, buttons, combos, fields;
    const bool fileDialog = dialog->property("kavloFileDialog").toBool();
    for (QWidget* c : dialog->findChildren<QWidget*>()) {
        // findChildren also goes down into windows owned by this dialog, such as a nested dialog
        // or a combo's drop-down list; their widgets belong to another window() and are passed
        // over.
        if (c->window() != dialog) continue;
        if (c->property("kavloId").isValid()) controls.append(ControlEntry(c));
        if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isVisible())
            buttons.append(QJsonObject{{"text", b->text()}, {"rect", Rect(b)}});
        // The combos and fields of Qt's own dialogs, which carry no id, and the file dialog's name
        // field and file types, by which the trials know it.
        if ((c->property("kavloId").isValid() && !fileDialog) || !c->isVisible()) continue;
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
            QJsonObject entry = ControlEntry(c);
            entry["items"] = items;
            combos.append(entry);
        } else if (qobject_cast<QLineEdit*>(c) && !qobject_cast<QComboBox*>(c->parentWidget())) {
            // A combo's inner edit field is not listed here, because the combo's own entry already
            // stands for it.
            fields.append(ControlEntry(c));
        }
    }
    QJsonObject entry{{"title", dialog->windowTitle()}, {"rect", Rect(dialog)}, {"controls", controls},
                      {"buttons", buttons}, {"combos", combos}, {"fields", fields}};
    // A message box's text, so that a trial knows which message it answers.
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) entry["text"] = box->text();
    return entry;
}

QJsonArray MenuBarEntries(QMainWindow* mw) {
    QJsonArray entries;
    QMenuBar* bar = mw->menuBar();
    for (QAction* a : bar->actions())
        entries.append(QJsonObject{{"text", a->text()}, {"rect", Rect(bar, bar->actionGeometry(a))}});
    return entries;
}

// The rows of a view that can be seen, a tree's open branches included: their first column's
// text and every column's, where they are and whether they are selected.
void AddVisibleRows(QAbstractItemView* v, const QModelIndex& parent, QJsonArray& rows) {
    // The array is shared by the recursive calls, so the limit holds for a whole tree and not for
    // each branch. Rows out of sight are not appended and do not count towards it.
    constexpr qsizetype kMostRows = 200;
    QAbstractItemModel* model = v->model();
    auto* tree = qobject_cast<QTreeView*>(v);
    for (int r = 0; r < model->rowCount(parent) && rows.size() < kMostRows; ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        const QRect at = v->visualRect(index);
        // A row scrolled out of the viewport, wholly above or below, fails this test; one that is
        // partly shown passes, and its rectangle is not cut to the viewport.
        if (at.isValid() && at.intersects(v->viewport()->rect())) {
            // What the row's first cell needs to show whole: its picture, its text and margins.
            QStyleOptionViewItem option;
            option.initFrom(v);
            option.font = v->font();
            option.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(16, 16);
            QAbstractItemDelegate* delegate = v->itemDelegateForIndex(index);
            QJsonArray cells;
            for (int c = 0; c < model->columnCount(parent); ++c) cells.append(model->index(r, c, parent).data().toString());
            rows.append(QJsonObject{{"text", index.data().toString()},
                                    {"cells", cells},
                                    {"rect", Rect(v->viewport(), at)},
                                    {"selected", v->selectionModel() && v->selectionModel()->isSelected(index)},
                                    {"picture", !index.data(Qt::DecorationRole).value<QIcon>().isNull()},
                                    {"needs", delegate ? delegate->sizeHint(option, index).width() : 0}});
        }
        // Stands outside the visibility test on purpose: a parent scrolled off the top can still
        // have children in sight. The children are added right after their parent, so the entries
        // keep the order seen on the screen.
        if (tree && tree->isExpanded(index)) AddVisibleRows(v, index, rows);
    }
}

// The list and tree views shown inside a main window (the document views): where their rows
// are and how many.
void AddViews(QMainWindow* mw, QJsonArray& views) {
    // Qt's header views derive from QAbstractItemView too, so a shown column header gets an entry
    // of its own, told apart by its class. The row count is that of the model's top level, and can
    // differ from the number of items listed.
    for (QAbstractItemView* v : mw->findChildren<QAbstractItemView*>()) {
        if (v->window() != mw || !v->isVisible()) continue;
        QJsonArray items;
        if (v->model()) AddVisibleRows(v, QModelIndex(), items);
        views.append(QJsonObject{{"class", QString::fromLatin1(v->metaObject()->className())},
                                 {"rect", Rect(v->viewport())},
                                 {"rows", v->model() ? v->model()->rowCount() : 0},
                                 {"items", items},
                                 {"focus", v->hasFocus()}});
    }
}

// The bars docked in a main window (the properties forms): where they are and their controls.
void AddBars(QMainWindow* mw, QJsonArray& bars) {
    for (QDockWidget* bar : mw->findChildren<QDockWidget*>()) {
        // A bar that floats is its own window(), so only bars docked in this main window pass.
        if (bar->window() != mw || !bar->isVisible()) continue;
        QJsonArray controls;
        for (QWidget* c : bar->findChildren<QWidget*>())
            if (c->property("kavloId").isValid()) controls.append(ControlEntry(c));
        bars.append(QJsonObject{{"rect", Rect(bar)}, {"controls", controls}});
    }
}

// The document windows inside a main window, in the order they were opened: where they are, their
// state and whose icon their title bar shows ("program": the program's, "none": the toolkit's
// stand-in, "own": one of the window's own).
void AddChildren(QMainWindow* mw, QJsonArray& children) {
    for (QMdiArea* area : mw->findChildren<QMdiArea*>()) {
        if (area->window() != mw) continue;
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
            if (!sub->isVisible()) continue;
            const QIcon icon = sub->windowIcon();
            // The null test has to come first, because two null icons have the same key and would
            // pass for the program's. Copies of one icon share their cache key, so a window that
            // inherits the application's icon is reported as "program".
            const QString whose = icon.isNull() ? QStringLiteral("none")
                                  : icon.cacheKey() == QApplication::windowIcon().cacheKey() ? QStringLiteral("program")
                                                                                              : QStringLiteral("own");
            children.append(QJsonObject{{"title", sub->windowTitle()},
                                        {"rect", Rect(sub)},
                                        {"active", area->activeSubWindow() == sub},
                                        {"maximized", sub->isMaximized()},
                                        {"minimized", sub->isMinimized()},
                                        {"icon", whose}});
        }
    }
}

// The texts of a main window's status-bar panes, in their order.
void AddStatusPanes(QMainWindow* mw, QJsonArray& panes) {
    QStatusBar* sb = mw->findChild<QStatusBar*>();
    if (!sb || !sb->isVisible()) return;
    std::vector<std::pair<int, QString>> found;
    for (QLabel* l : sb->findChildren<QLabel*>())
        if (l->property("kavloPane").isValid()) found.emplace_back(l->property("kavloPane").toInt(), l->text());
    // The labels are found in the order of the object tree, which need not be that of the panes;
    // sorting the pairs puts them in order of pane number.
    std::sort(found.begin(), found.end());
    for (const auto& pane : found) panes.append(pane.second);
}

QByteArray Dump() {
    QJsonArray windows, menus, dialogs, menubar, views, bars, status, children;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // Menus are popups themselves, so they must be picked out before the next test drops
        // popups and tool tips.
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menus.append(MenuEntry(menu));
            continue;
        }
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
        windows.append(QJsonObject{{"class", QString::fromLatin1(w->metaObject()->className())},
                                   {"title", w->windowTitle()},
                                   {"rect", Rect(w)},
                                   {"active", w->isActiveWindow()}});
        if (qobject_cast<QDialog*>(w)) dialogs.append(DialogEntry(w));
        if (auto* mw = qobject_cast<QMainWindow*>(w)) {
            // The first main window with a menu bar that has entries supplies them, and likewise
            // for the status texts; views, bars and children are collected from all main windows.
            if (menubar.isEmpty()) menubar = MenuBarEntries(mw);
            AddViews(mw, views);
            AddBars(mw, bars);
            AddChildren(mw, children);
            if (status.isEmpty()) AddStatusPanes(mw, status);
        }
    }
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* focus = QApplication::focusWidget();
    QJsonObject root{{"windows", windows},
                     {"menus", menus},
                     {"dialogs", dialogs},
                     {"menubar", menubar},
                     {"views", views},
                     {"bars", bars},
                     {"children", children},
                     {"idle_updates", qApp->property(kIdleUpdatesProperty).toLongLong()},
                     {"status", status},
                     {"popup", popup ? QString::fromLatin1(popup->metaObject()->className()) : QString()},
                     {"focus", focus ? QString::fromLatin1(focus->metaObject()->className()) : QString()}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place on commit, so a test waiting for
    // the path never reads half a dump. An earlier write error makes commit return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

bool WriteScreenShot(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Returning without commit discards the temporary file and leaves a file already at the path
    // as it was. Window 0 stands for the whole screen.
    if (!screen->grabWindow(0).save(&file, "PNG")) return false;
    return file.commit();
}

// Splits at the first space only, so a path may contain spaces: "dump /tmp/a b.json" gives the
// verb "dump" and the path "/tmp/a b.json". A line without a space, without a path or with another
// verb is dropped with no reply, and a failed write is not reported, so the asker has to limit its
// own wait.
void Answer(const QByteArray& line) {
    const int space = line.indexOf(' ');
    if (space <= 0) return;
    const QByteArray verb = line.left(space);
    const QString path = QString::fromLocal8Bit(line.mid(space + 1).trimmed());
    if (path.isEmpty()) return;
    if (verb == "dump") WriteWhole(path, Dump());
    else if (verb == "shot") WriteScreenShot(path);
}

// Requests arrive in pieces of any size; each whole line is answered.
class RequestReader : public QObject {
public:
    RequestReader(int fd, QObject* parent) : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read, this) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &RequestReader::ReadRequests);
    }
    ~RequestReader() override { ::close(m_fd); }

private:
    // Reads until nothing is left, which needs the descriptor to be non-blocking, as otherwise the
    // last read would halt the user interface. After "dum" and then "p /tmp/a\nshot", one line is
    // answered and "shot" stays in m_pending until its newline comes. Each line is removed before
    // it is answered, so it cannot be answered twice.
    void ReadRequests() {
        char chunk[512];
        ssize_t n;
        while ((n = ::read(m_fd, chunk, sizeof chunk)) > 0) m_pending.append(chunk, static_cast<int>(n));
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            Answer(line);
        }
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

}  // namespace

// Gives the same JSON text as a dump request, without the FIFO or a file.
CString AfxTestProbeDump() { return CString(Dump().constData()); }

BOOL AfxInstallTestProbe() {
    const char* fifo = std::getenv("KAVLO_TEST_PROBE");
    // Without the variable, or before the QApplication exists, nothing is installed and the call
    // still succeeds; FALSE is kept for a FIFO that was named but could not be opened.
    if (!fifo || !*fifo || !qApp) return TRUE;
    // Read and write: the FIFO then never reads as ended between two writers.
    const int fd = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FALSE;
    Clock();
    qApp->installEventFilter(new MenuWatch(qApp));
    // The application object owns the reader, as it does the menu filter, so both live until it is
    // destroyed; the reader takes over the descriptor and closes it.
    new RequestReader(fd, qApp);
    return TRUE;
}
