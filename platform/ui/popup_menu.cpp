// Popup menus tracked at a point: a Qt menu built from the CMenu's items, or the test hook.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "platform/ui/menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/wnd.h"

namespace {

// Shared by the setter and TrackPopupMenu; while it is empty, popups are not diverted to a hook.
PopupMenuHook& Hook() {
    static PopupMenuHook hook;
    return hook;
}

// Id 0 stands for no choice. Within one menu the first item with the id decides, but a popup that
// yields nothing choosable lets the search go on.
bool Choosable(const CMenu& menu, UINT id) {
    if (id == 0) return false;
    for (const CMenu::Item& item : menu.Items()) {
        if (item.popup && Choosable(*item.popup, id)) return true;
        if (!item.separator && !item.popup && item.id == id) return (item.state & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    return false;
}

void FillQtMenu(QMenu* qm, const CMenu& menu) {
    for (const CMenu::Item& item : menu.Items()) {
        if (item.separator) {
            qm->addSeparator();
        } else if (item.popup) {
            FillQtMenu(qm->addMenu(AfxToQString(item.text)), *item.popup);
        } else {
            QString text = AfxToQString(item.text);
            QString shortcut;
            // Text after a tab is the key shown at the right: "Copy\tCtrl+C" gives the text "Copy"
            // and the shortcut "Ctrl+C".
            if (const qsizetype tab = text.indexOf('\t'); tab >= 0) {
                shortcut = text.mid(tab + 1);
                text = text.left(tab);
            }
            QAction* action = qm->addAction(text);
            if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
            action->setData(static_cast<uint>(item.id));
            action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
            // Must precede setChecked, which Qt ignores on an action that is not checkable.
            action->setCheckable((item.state & MF_CHECKED) != 0);
            action->setChecked((item.state & MF_CHECKED) != 0);
        }
    }
}

// The items of a menu in a line, to name a menu that nobody answered.
CString ItemTexts(const CMenu& menu) {
    CString texts;
    for (const CMenu::Item& item : menu.Items()) {
        if (item.separator) continue;
        if (!texts.IsEmpty()) texts += " | ";
        const int tab = item.text.Find('\t');
        texts += tab < 0 ? item.text : item.text.Left(tab);
    }
    return texts;
}

}  // namespace

// Answers the hook that was set before, so that the caller can put it back afterwards.
PopupMenuHook AfxSetPopupMenuHook(PopupMenuHook hook) {
    PopupMenuHook before = std::move(Hook());
    Hook() = std::move(hook);
    return before;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
    UINT chosen = 0;
    if (Hook()) {
        chosen = Hook()(*this, POINT{x, y});
    } else if (AfxReportUnansweredModal({"popup menu", 0, CString(), ItemTexts(*this)})) {
        chosen = 0;
    } else {
        QMenu qm(AfxGetWidget(owner));
        FillQtMenu(&qm, *this);
        // exec blocks until the menu closes and answers null when it is dismissed, which leaves
        // chosen at 0.
        if (QAction* action = qm.exec(QPoint(x, y))) chosen = action->data().toUInt();
    }
    // The hook's answer passes this check too, so a test cannot choose a grayed item or an id the
    // menu lacks. Only then is the command answered or sent to the owner, not both.
    if (!Choosable(*this, chosen)) return FALSE;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (owner) owner->OnCommand(chosen);
    return TRUE;
}
