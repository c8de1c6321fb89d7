/*
 * Joins the windows to Qt: it makes the one QApplication, shows message boxes, wakes the queue of
 * posted messages, and acts on controls as a user would, by click, choice, typing, keys and focus.
 * Controls are reached by window and id, and the click helpers answer FALSE for one that is
 * missing, of another kind or disabled. A message box passes two replaceable hooks: the first
 * answers the box as it runs, the second is asked only when the first is not set and takes the
 * place of showing it.
 */
#include "platform/ui/qt_support.h"
#include "platform/ui/typed_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/base/messagebox.h"
#include "platform/base/messages.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"

// Qt's entry for key presses made by tests (QtTest's own): the shortcut map sees them as it sees
// the keyboard's.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace {

QtMessageBoxHook& BoxHook() {
    static QtMessageBoxHook hook;
    return hook;
}

UnansweredModalHook& UnansweredHook() {
    static UnansweredModalHook hook;
    return hook;
}

struct ButtonRow {
    QMessageBox::StandardButton button;
    int result;
};

// The buttons of each Windows button set, in the order shown.
std::vector<ButtonRow> ButtonsOf(UINT type) {
    // The result is never empty, as MB_OK and unknown sets fall to the default row;
    // AfxQtMessageBox relies on that when it indexes the rows.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        default: return {{QMessageBox::Ok, IDOK}};
    }
}

// Escape gives Cancel where there is one, OK in a box of OK alone, and nothing otherwise.
int EscapeResult(UINT type) {
    // 0 stands for no such answer, as for Yes/No and Abort/Retry/Ignore; the caller then turns to
    // the default button's result.
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL: return IDCANCEL;
        default: return 0;
    }
}

// The child that has the focus within the window, or the window itself when none does; null only
// for a window without a widget. The window need not be active for this.
QWidget* FocusTarget(CWnd* window) {
    QWidget* w = AfxGetWidget(window);
    if (!w) return nullptr;
    QWidget* focus = w->focusWidget();
    return focus ? focus : w;
}

}  // namespace

// Returns at once when an application exists, so callers may ask repeatedly. With no platform or
// display named in the environment it chooses the offscreen platform, and does so before making
// the application, since Qt reads the variable then.
void AfxEnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication refers to argc and argv as long as it lives, so they are static and not locals.
    static int argc = 1;
    static char name[] = "kavlo";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Making the application set the C library's locale from the environment. Numbers in files,
    // texts and instrument frames are written and read with a decimal point whatever language
    // the desktop speaks, so formatting and parsing keep the "C" rules.
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// Set only while AfxStartGuiProgram makes the application; the handler takes a fatal message for a
// display that cannot be opened only while it is set.
const char* g_startingProgram = nullptr;
QtMessageHandler g_qtHandler = nullptr;

bool HasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt ends with a fatal message when the display named cannot be opened; the user is told that
// in plain words and the program ends with a failure instead of a core dump.
void StartMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_startingProgram) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot open the display \"%s\"; %s shows its windows on a graphical desktop.\n",
                     g_startingProgram, display ? display : "", g_startingProgram);
        // Ends here without destructors or exit handlers; after a return Qt itself would abort on
        // a fatal message.
        std::_Exit(1);
    }
    if (g_qtHandler) g_qtHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

// Makes the application for a program whose windows the user must see. Where
// AfxEnsureGuiApplication alone would fall back to the offscreen platform, this reports the
// missing display and answers FALSE. An application that exists already is taken as it is.
BOOL AfxStartGuiProgram(const char* programName) {
    if (QCoreApplication::instance()) return TRUE;
    const char* name = programName && *programName ? programName : "kavlo";
    if (!HasEnv("QT_QPA_PLATFORM") && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; %s shows its windows on a graphical desktop.\n",
                     name, name);
        return FALSE;
    }
    // The name is set before the handler goes in and cleared after the former handler is back, so
    // the special treatment covers just the making of the application.
    g_startingProgram = name;
    g_qtHandler = qInstallMessageHandler(StartMessageHandler);
    AfxEnsureGuiApplication();
    qInstallMessageHandler(g_qtHandler);
    g_startingProgram = nullptr;
    return TRUE;
}

// Hands back the former hook so that the caller can restore it. The moved-from slot is assigned at
// once, as its state is unspecified until then.
QtMessageBoxHook AfxSetQtMessageBoxHook(QtMessageBoxHook hook) {
    QtMessageBoxHook previous = std::move(BoxHook());
    BoxHook() = std::move(hook);
    return previous;
}

UnansweredModalHook AfxSetUnansweredModalHook(UnansweredModalHook hook) {
    UnansweredModalHook previous = std::move(UnansweredHook());
    UnansweredHook() = std::move(hook);
    return previous;
}

BOOL AfxReportUnansweredModal(const UnansweredModal& shown) {
    // A copy: the fallback may set another one while it runs.
    UnansweredModalHook hook = UnansweredHook();
    if (!hook) return FALSE;
    hook(shown);
    return TRUE;
}

// Shows the box and gives the Windows result of the button that ended it. With a box hook set the
// box still runs, and the hook's answer is clicked in it; with neither hook set it waits for the
// user.
int AfxQtMessageBox(const CString& text, const CString& caption, UINT type) {
    AfxEnsureGuiApplication();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONWARNING: icon = QMessageBox::Warning; break;
        case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
        default: break;
    }
    CString title = caption.IsEmpty() ? GetMessageBoxCaption() : caption;
    std::vector<ButtonRow> rows = ButtonsOf(type);
    size_t def = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    // A default button beyond the set falls back to the first: MB_OKCANCEL with MB_DEFBUTTON3
    // gives index 2 for two rows, so OK.
    if (def >= rows.size()) def = 0;
    int escape = EscapeResult(type);
    // Nobody answers here, so the result is the escape answer or else the default button's:
    // IDCANCEL for MB_OKCANCEL, IDNO for MB_YESNO with MB_DEFBUTTON2.
    if (!BoxHook() && AfxReportUnansweredModal({"message box", 0, title, text})) return escape ? escape : rows[def].result;
    QMessageBox box(icon, AfxToQString(title), AfxToQString(text), QMessageBox::NoButton,
                    AfxGetWidget(AfxGetMainWnd()));
    // Same order as rows: the index links a button to its result, both for the hook's answer and
    // after the box ends.
    std::vector<QAbstractButton*> buttons;
    for (const ButtonRow& row : rows) buttons.push_back(box.addButton(row.button));
    box.setDefaultButton(static_cast<QPushButton*>(buttons[def]));
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].result == escape) box.setEscapeButton(buttons[i]);
    if (BoxHook()) {
        QtMessageBoxShown shown{text, title, {}, rows[def].result, escape, type & MB_ICONMASK};
        for (const ButtonRow& row : rows) shown.buttons.push_back(row.result);
        // The hook may run code that ends the box, so this pointer is tested after it.
        QPointer<QMessageBox> guard(&box);
        // exec() blocks, so the answer is queued first and runs inside the box's own loop; it is
        // dropped when the box goes before that. The hook is asked for again because it may have
        // been taken back meanwhile.
        QTimer::singleShot(0, &box, [guard, shown, rows, buttons] {
            int answer = BoxHook() ? BoxHook()(shown) : shown.defaultButton;
            if (!guard) return;
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].result == answer) {
                    buttons[i]->click();
                    return;
                }
            // An answer the box does not offer: Escape, as a user who closes the box.
            guard->reject();
        });
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A box ended without a button matches no row and falls through to the escape answer, or the
    // default one.
    for (size_t i = 0; i < rows.size(); ++i)
        if (buttons[i] == clicked) return rows[i].result;
    return escape ? escape : rows[def].result;
}

void AfxInstallQtMessageBoxHandler() { SetMessageBoxHandler(&AfxQtMessageBox); }

void AfxInstallPostedMessageWaker() {
    AfxEnsureGuiApplication();
    // The messages are pumped from the event loop by a queued call, not inside the call that
    // posted them. The application is looked up each time, as it may be gone when a late message
    // comes.
    SetPostedMessageWaker([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app) QMetaObject::invokeMethod(app, [] { PumpPostedMessages(); }, Qt::QueuedConnection);
    });
}

BOOL AfxClickDlgButton(CWnd* window, int id) {
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    auto* button = qobject_cast<QAbstractButton*>(AfxGetWidget(control));
    if (!button || !button->isEnabled()) return FALSE;
    button->click();
    return TRUE;
}

BOOL AfxChooseComboItem(CWnd* window, int id, int index) {
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    auto* combo = qobject_cast<QComboBox*>(AfxGetWidget(control));
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count()) return FALSE;
    combo->setCurrentIndex(index);
    // Setting the index reports only a change, and Qt emits activated only for a user's choice, so
    // it is sent by hand, also for the entry already chosen.
    emit combo->activated(index);
    return TRUE;
}

// Clicks an entry of a list box or a row of a report list; the selection changes before the
// signals are sent. With extend, a list box toggles the entry, so a second click lets it go, while
// a report list keeps it selected.
BOOL AfxClickListItem(CWnd* window, int id, int index, BOOL doubleClick, BOOL extend) {
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    if (auto* box = qobject_cast<QListWidget*>(AfxGetWidget(control))) {
        // A list box: the selection changes (its notification follows), then the double-click.
        if (!box->isEnabled() || index < 0 || index >= box->count()) return FALSE;
        QListWidgetItem* item = box->item(index);
        box->setCurrentItem(item, extend ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect);
        if (doubleClick) emit box->itemDoubleClicked(item);
        return TRUE;
    }
    auto* list = qobject_cast<QTreeWidget*>(AfxGetWidget(control));
    if (!list || !list->isEnabled() || index < 0 || index >= list->topLevelItemCount()) return FALSE;
    QTreeWidgetItem* item = list->topLevelItem(index);
    if (!extend) list->clearSelection();
    list->setCurrentItem(item, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    item->setSelected(true);
    // Qt gives these signals only for mouse input, so they are sent by hand; a double-click comes
    // after its single click, as from a mouse.
    emit list->itemClicked(item, 0);
    if (doubleClick) emit list->itemDoubleClicked(item, 0);
    return TRUE;
}

namespace {

// The user-checkable entry of an enabled check list box, or null.
QListWidgetItem* CheckableListItem(CWnd* window, int id, int index) {
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    auto* list = qobject_cast<QListWidget*>(AfxGetWidget(control));
    if (!list || !list->isEnabled() || index < 0 || index >= list->count()) return nullptr;
    QListWidgetItem* item = list->item(index);
    return item->flags() & Qt::ItemIsUserCheckable ? item : nullptr;
}

void ToggleCheck(QListWidgetItem* item) {
    // Only Checked is turned off; a partially checked entry becomes checked.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace

// The entry becomes the only selected one before its check changes, so a handler of the change
// finds it selected already.
BOOL AfxClickListCheck(CWnd* window, int id, int index) {
    QListWidgetItem* item = CheckableListItem(window, id, index);
    if (!item) return FALSE;
    item->listWidget()->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    ToggleCheck(item);
    return TRUE;
}

BOOL AfxClickListCheckBoxOnly(CWnd* window, int id, int index) {
    QListWidgetItem* item = CheckableListItem(window, id, index);
    if (!item) return FALSE;
    // The item delegate takes a press inside the box before the view could select the item.
    ToggleCheck(item);
    return TRUE;
}

namespace {

// Qt's key for a virtual key (letters and digits are their upper-case characters in both).
int QtKey(UINT virtualKey) {
    switch (virtualKey) {
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_TAB: return Qt::Key_Tab;
        case VK_BACK: return Qt::Key_Backspace;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        case VK_LEFT: return Qt::Key_Left;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_HOME: return Qt::Key_Home;
        case VK_SPACE: return Qt::Key_Space;
        case VK_INSERT: return Qt::Key_Insert;
        case VK_DELETE: return Qt::Key_Delete;
        default:
            // The function keys follow one another in both sets: VK_F5 is VK_F1 + 4 and gives
            // Key_F1 + 4, which is Key_F5. Other codes pass through unchanged.
            if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return Qt::Key_F1 + static_cast<int>(virtualKey - VK_F1);
            return static_cast<int>(virtualKey);
    }
}

}  // namespace

// Sends the press and the release to the focused child. The events carry no text, so a letter sent
// this way is not typed into an edit; AfxTypeText does that.
void AfxSendKey(CWnd* window, UINT virtualKey) {
    QWidget* target = FocusTarget(window);
    if (!target) return;
    const int key = QtKey(virtualKey);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    // The press may have moved the focus or closed the window, so the target is looked up again.
    // The CWnd itself must still exist.
    if (AfxGetWidget(window)) QApplication::sendEvent(FocusTarget(window), &release);
}

BOOL AfxSendShortcutKey(CWnd* window, BYTE modifiers, UINT key) {
    QWidget* target = FocusTarget(window);
    if (!target) return FALSE;
    // The keyboard types into the active window: Qt's shortcuts look for theirs there.
    if (QApplication::activeWindow() != target->window()) {
        target->window()->activateWindow();
        QCoreApplication::processEvents();
    }
    Qt::KeyboardModifiers mods;
    if (modifiers & FCONTROL) mods |= Qt::ControlModifier;
    if (modifiers & FSHIFT) mods |= Qt::ShiftModifier;
    if (modifiers & FALT) mods |= Qt::AltModifier;
    // Lower-case letters share their codes with the function keys: here they are letters.
    const int code = key >= 'a' && key <= 'z' ? static_cast<int>(key - 'a' + 'A') : QtKey(key);
    // TRUE when a shortcut took the key; no ordinary key press follows otherwise. The letters 'a'
    // to 'z' are 0x61 to 0x7A, so 0x70 goes out as P and not as F1.
    return qt_sendShortcutOverrideEvent(target, 0, code, mods) ? TRUE : FALSE;
}

BOOL AfxClickListColumn(CWnd* window, int id, int column) {
    auto* list = qobject_cast<QTreeWidget*>(AfxGetWidget(window ? window->GetDlgItem(id) : nullptr));
    if (!list || !list->isEnabled() || column < 0 || column >= list->columnCount()) return FALSE;
    QHeaderView* header = list->header();
    if (!header->sectionsClickable() || header->isHidden()) return FALSE;
    // The middle of the column as it stands in the scrolled header: a column that begins at 100
    // and is 80 wide is hit at 140.
    const QPointF at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    const QPointF global = header->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
    return TRUE;
}

BOOL AfxTypeText(CWnd* window, int id, const char* text) { return AfxTypeUtf8Text(window, id, CString(text).ToUtf8()); }

BOOL AfxTypeUtf8Text(CWnd* window, int id, const std::string& utf8) {
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    QWidget* w = AfxGetWidget(control);
    const QString s = QString::fromStdString(utf8);
    // The old text is selected and deleted before the new one goes in: with a limit of 3, "abcd"
    // leaves "abc".
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFocus();
        e->selectAll();
        e->del();
        // Typed one key at a time, as limits apply; a character beyond 16 bits is one key too.
        for (char32_t ch : s.toUcs4()) e->insert(QString::fromUcs4(&ch, 1));
        return TRUE;
    }
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->setFocus();
        pe->selectAll();
        pe->insertPlainText(s);
        return TRUE;
    }
    return FALSE;
}

void AfxSetFocusTo(CWnd* window, int id) {
    QWidget* root = AfxGetWidget(window);
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    QWidget* next = AfxGetWidget(control);
    if (!root || !next) return;
    QPointer<QWidget> old(root->focusWidget());
    next->setFocus(Qt::TabFocusReason);
    // Offscreen windows are never active, so Qt sends no focus events: send them as it would.
    if (old && old != next) {
        // Leaving comes before entering, as in Qt. A control that had the focus already gets no
        // leaving event, but is still sent the entering one.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(old, &out);
    }
    if (next) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(next, &in);
    }
}

void AfxProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents leaves objects given to deleteLater alone, so they are deleted here; the
    // second round handles what their going has posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Answers the path of the PNG written, or an empty text when the widget, the file name or
// KAVLO_TEST_OUTPUT is missing or saving fails. grab() renders the widget itself, so it need not
// be on the screen.
CString AfxSaveWindowPicture(CWnd* window, const char* fileName) {
    QWidget* w = AfxGetWidget(window);
    if (!w || !fileName) return CString();
    // Only into the tests' output folder: never into the source tree or wherever the test ran.
    const char* dir = std::getenv("KAVLO_TEST_OUTPUT");
    if (!dir || !*dir) return CString();
    QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLocal8Bit(fileName));
    QPixmap picture = w->grab();
    if (!picture.save(path, "PNG")) return CString();
    return AfxPathFromQString(path);
}


namespace {

// The width the style leaves a control for its text, and that text; width < 0 for controls
// without a one-line text of their own.
std::pair<int, QString> TextRoom(const QWidget* w) {
    const QStyle* style = w->style();
    // A QPushButton is a QAbstractButton too, so it has to be asked for first.
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        option.icon = b->icon();
        option.iconSize = b->iconSize();
        if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (b->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        int room = style->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
        if (!b->icon().isNull()) room -= b->iconSize().width() + 4;  // the gap Qt leaves after the icon
        return {room, AfxMnemonicFree(b->text())};
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (!qobject_cast<const QCheckBox*>(w) && !qobject_cast<const QRadioButton*>(w)) return {-1, {}};
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
        return {style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, b).width(),
                AfxMnemonicFree(b->text())};
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->text().contains('\n')) return {-1, {}};
        // The margin counts on both sides: 100 pixels with a margin of 3 leave 94.
        return {l->contentsRect().width() - 2 * l->margin(), AfxMnemonicFree(l->text())};
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        // An edit's text runs within its own margins (two pixels each side in Qt's line edit).
        if (const QLineEdit* e = c->lineEdit()) return {e->contentsRect().width() - 4, c->currentText()};
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = false;
        option.frame = c->hasFrame();
        int room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width();
        if (!c->itemIcon(c->currentIndex()).isNull()) room -= c->iconSize().width() + 4;
        return {room, c->currentText()};
    }
    return {-1, {}};
}

}  // namespace

// Lists the texts that are wider than their control allows, in the form drawn, so "&Open" is
// listed as "Open". A text exactly as wide as its room fits: 80 in 80 passes, 81 does not.
std::vector<CString> AfxCutControlTexts(CWnd* window) {
    std::vector<CString> cut;
    QWidget* top = AfxGetWidget(window);
    if (!top) return cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // Asks whether the control would show if the window did, so the window may still be
        // hidden.
        if (!w->isVisibleTo(top)) continue;
        // The line edit of a combo box is measured with its box.
        if (qobject_cast<QComboBox*>(w->parentWidget()) && qobject_cast<QLineEdit*>(w)) continue;
        const auto [room, text] = TextRoom(w);
        if (room < 0 || text.isEmpty()) continue;
        if (w->fontMetrics().horizontalAdvance(text) > room) cut.push_back(AfxFromQString(text));
    }
    return cut;
}
