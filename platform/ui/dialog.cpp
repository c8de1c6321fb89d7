/*
 * Builds dialogs out of templates as Qt widgets, runs them modally or modeless, and moves values
 * between their controls and the program's variables. Build creates the window and one wrapper per
 * control, placed by template coordinates or, without these, by LayOut. DoModal and Create call
 * it, then OnInitDialog, which loads the controls through UpdateData; OnOK runs the same exchange
 * in the other direction and closes only if it succeeds. A CDataExchange carries the direction,
 * the last control and a failure flag through the DDX and DDV calls, and after the first failure
 * the remaining calls do nothing. Key presses and window closing are turned into commands that
 * reach OnCommand.
 */
#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/base/file.h"
#include "platform/base/link_loss.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/typed_text.h"
#include "platform/ui/ui_test_support.h"

namespace {

// The class library's own prompts for values that data exchange refuses.
const char kParseInt[] = "Please enter an integer.";
const char kParseReal[] = "Please enter a number.";
const char kParseUInt[] = "Please enter a positive integer.";
// FormatMessage replaces %1 and %2 with numbers already turned into text, so one prompt serves
// every number type.
const char kRealRange[] = "Please enter a number between %1 and %2.";
const char kUIntRange[] = "Please enter a positive integer between %1 and %2.";
const char kMaxChars[] = "Enter no more than %1 characters.";

// The integer range prompt is a string-table text: dialogs show it themselves too.
CString IntRangePrompt() { return CString::FromId(AFX_IDP_PARSE_INT_RANGE); }

// The static inside the function is created on first use, so the hook can be set before this
// file's other statics would be ready. There is one hook for the whole program.
ModalDialogHook& ModalHook() {
    static ModalDialogHook hook;
    return hook;
}

// The dialog window: Enter, Escape and the close box become commands, as in a Windows dialog.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* parent) : QDialog(parent) {}

    void keyPressEvent(QKeyEvent* e) override {
        CDialog* dlg = Dlg();
        if (!dlg) return QDialog::keyPressEvent(e);
        if (e->key() == Qt::Key_Escape) {
            dlg->OnCommand(IDCANCEL, BN_CLICKED);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            QWidget* focus = focusWidget();
            if (auto* pe = qobject_cast<QPlainTextEdit*>(focus)) {
                if (pe->property("kavloStyle").toUInt() & ES_WANTRETURN) return QDialog::keyPressEvent(e);
            }
            // A focused push button takes Enter itself.
            if (auto* b = qobject_cast<QPushButton*>(focus)) {
                b->click();
                return;
            }
            // Enter stands for the default button: the id stored by Build or SetDefID, or IDOK
            // when none was stored. If the stored id belongs to a disabled button, the key is
            // swallowed and no command is sent.
            UINT id = IDOK;
            QVariant def = property("kavloDefId");
            if (def.isValid()) {
                id = def.toUInt();
                CWnd* button = dlg->GetDlgItem(static_cast<int>(id));
                if (button && !button->IsWindowEnabled()) return;
            }
            dlg->OnCommand(id, BN_CLICKED);
            return;
        }
        QDialog::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent* e) override {
        CDialog* dlg = Dlg();
        // Closing goes through only once a result is set or Finish is under way. Otherwise the
        // event is refused and becomes IDCANCEL, so an overridden OnCancel can still keep the
        // dialog open.
        if (!dlg || dlg->GetModalResult() != -1 || m_closing) return QDialog::closeEvent(e);
        e->ignore();
        dlg->OnCommand(IDCANCEL, BN_CLICKED);
    }

    void reject() override {
        // Reached only through Qt's own paths (a window manager close); route it as Escape.
        CDialog* dlg = Dlg();
        if (!dlg || m_closing) return QDialog::reject();
        dlg->OnCommand(IDCANCEL, BN_CLICKED);
    }

    // focusNextChild moves on from the widget that has the focus. In a dialog just built nothing
    // has it yet, so the call reaches the first control that takes it; NextDlgCtrl uses the same
    // call to step onwards.
    void FocusFirst() { focusNextChild(); }

    void Finish(int result) {
        // The flag must be set before done(), because closeEvent and reject would otherwise answer
        // Qt's closing with another IDCANCEL.
        m_closing = true;
        done(result);
    }

private:
    // Null when no wrapper is attached to the widget or the wrapper is not a CDialog; the event
    // handlers then fall back to plain QDialog behaviour.
    CDialog* Dlg() const { return dynamic_cast<CDialog*>(AfxWndFromWidget(this)); }
    bool m_closing = false;
};

// A template without a font name or with a point size of 0 keeps Qt's default for that part. The
// typewriter hint lets Qt pick another fixed-width font where Courier is not installed.
QFont TemplateFont(const DialogTemplate& t) {
    QFont f;
    if (t.fontName && *t.fontName) {
        f.setFamily(AfxToQString(CString::FromUtf8(t.fontName)));
        if (QString(t.fontName).contains("Courier", Qt::CaseInsensitive)) f.setStyleHint(QFont::TypeWriter);
    }
    if (t.pointSize > 0) f.setPointSize(t.pointSize);
    return f;
}

// Gives the average letter width and the line height on which dialog units are based. The width of
// 52 letters is halved with rounding: 390 pixels give 390 / 26 = 15 and (15 + 1) / 2 = 8, for an
// average of 7.5.
CSize BaseUnits(const QFont& f) {
    QFontMetrics fm(f);
    int width = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return CSize((width / 26 + 1) / 2, fm.height());
}

// These are the kinds that LayOut puts beside a static text directly before them, treating that
// text as their label.
bool IsFieldKind(CtlKind k) {
    return k == CtlKind::kEdit || k == CtlKind::kComboBox || k == CtlKind::kListBox || k == CtlKind::kSpin ||
           k == CtlKind::kProgress || k == CtlKind::kDateTime;
}

// Templates without positions: fields beside their labels in a grid, push buttons in a row at
// the bottom, everything else on its own row, all in the template's order. A group box frames
// the controls after it up to the next group; a tab control's row of tabs heads a pane that
// frames the rest of the form. Frames take a column either side and a row below inside them,
// a group also a row for its title.
void LayOut(QWidget* dialog, const DialogTemplate& t, const std::vector<QWidget*>& widgets) {
    constexpr int kInset = 8;  // pixels between a frame and the controls inside it
    constexpr int kGap = 6;    // pixels between a label's text and its field
    auto* outer = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout();
    // Whatever room the grid leaves between its columns, a label keeps its text clear of its field.
    auto label = [&](QWidget* w) {
        w->setContentsMargins(0, 0, kGap, 0);
        return w;
    };
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    outer->addLayout(grid);
    bool framed = false;
    for (size_t i = 0; i < t.count; ++i)
        framed = framed || t.controls[i].kind == CtlKind::kGroupBox || t.controls[i].kind == CtlKind::kTab;
    // With frames the grid has four columns: inset, label, field, inset. Without them it has only
    // label and field, and the label column is 0.
    const int first = framed ? 1 : 0;  // the labels' column
    const int columns = 2 + 2 * first;
    if (framed) {
        grid->setColumnMinimumWidth(0, kInset);
        grid->setColumnMinimumWidth(columns - 1, kInset);
    }
    int row = 0;
    // Where the last control went: a control that shares its place goes there too.
    int lastRow = 0, lastColumn = 0, lastSpan = 2;
    struct Frame {
        QWidget* widget = nullptr;
        int top = 0;
    };
    Frame group, pane;
    // A frame enters the grid only when it ends, since its height is unknown before. A group
    // opened at row 2 with controls in rows 3 to 5 gets an inset row 6 and spans 7 - 2 = 5 rows.
    // The frame is lowered so that it lies behind the controls in the same cells. Closing a frame
    // that is not open does nothing.
    auto close = [&](Frame& frame) {
        if (!frame.widget) return;
        grid->setRowMinimumHeight(row++, kInset);
        grid->addWidget(frame.widget, frame.top, 0, row - frame.top, columns);
        frame.widget->lower();
        frame.widget = nullptr;
    };
    for (size_t i = 0; i < t.count; ++i) {
        const DialogControl& c = t.controls[i];
        QWidget* w = widgets[i];
        if (c.kind == CtlKind::kGroupBox) {
            close(group);
            group = {w, row};
            grid->setRowMinimumHeight(row++, dialog->fontMetrics().height());
            continue;
        }
        if (c.kind == CtlKind::kTab) {
            // A tab control ends an open group before the pane around it, so that the group's last
            // row still falls inside the pane. The new pane starts in the row below the tabs.
            close(group);
            close(pane);
            grid->addWidget(w, row++, 0, 1, columns);
            auto* frame = new QFrame(dialog);
            frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
            pane = {frame, row};
            grid->setRowMinimumHeight(row++, kInset);
            continue;
        }
        if ((c.flags & kCtlSharePlace) && i > 0) {
            // Both keep their place while hidden, so the layout places them and the form
            // does not move when the other one shows.
            for (QWidget* sharing : {w, widgets[i - 1]}) {
                QSizePolicy policy = sharing->sizePolicy();
                policy.setRetainSizeWhenHidden(true);
                sharing->setSizePolicy(policy);
            }
            // A label and field that share the place of a label and field: each takes its own cell.
            const bool sharingLabel = c.kind == CtlKind::kStatic && lastColumn == 1 && i + 1 < t.count &&
                                      (t.controls[i + 1].flags & kCtlSharePlace) && IsFieldKind(t.controls[i + 1].kind);
            // A control sharing the place of a button joins the button row. A label replacing a
            // label goes to the label column alone; its field follows in the next pass and takes
            // the field cell, because the last-place variables are left unchanged here.
            if (t.controls[i - 1].kind == CtlKind::kButton) buttons->addWidget(w);
            else if (sharingLabel) grid->addWidget(label(w), lastRow, first);
            else grid->addWidget(w, lastRow, first + lastColumn, 1, lastSpan, c.kind == CtlKind::kBitmap ? Qt::AlignLeft : Qt::Alignment());
        } else if (c.kind == CtlKind::kButton) {
            buttons->addWidget(w);
        } else if (c.kind == CtlKind::kStatic && i + 1 < t.count && IsFieldKind(t.controls[i + 1].kind)) {
            grid->addWidget(label(w), row, first);
            grid->addWidget(widgets[i + 1], row, first + 1);
            // The column is kept relative to the label column, so a field is 1 with or without
            // frames. The field was placed together with its label, hence the extra step of the
            // index that follows.
            lastRow = row++, lastColumn = 1, lastSpan = 1;
            ++i;
        } else {
            grid->addWidget(w, row, first, 1, 2, c.kind == CtlKind::kBitmap ? Qt::AlignLeft : Qt::Alignment());
            lastRow = row++, lastColumn = 0, lastSpan = 2;
        }
    }
    // The group closes first: its bottom row then lies within the pane, and the pane, lowered
    // last, ends up behind the group.
    close(group);
    close(pane);
    outer->addStretch(1);
    outer->addLayout(buttons);
}

// What names a dialog nobody answered: its template id, its title and its labels.
UnansweredModal Unanswered(UINT templateId, const QWidget* window) {
    UnansweredModal shown{"dialog", static_cast<int>(templateId), AfxFromQString(window->windowTitle()), CString()};
    if (const DialogTemplate* t = AfxFindDialog(templateId)) {
        for (size_t i = 0; i < t->count; ++i) {
            const DialogControl& c = t->controls[i];
            if (c.kind != CtlKind::kStatic || !c.text || !*c.text) continue;
            if (!shown.text.IsEmpty()) shown.text += " | ";
            shown.text += CString::FromUtf8(c.text);
        }
    }
    return shown;
}

}  // namespace

// Answers the hook that was set before, so that a caller can put it back when it is done.
ModalDialogHook AfxSetModalDialogHook(ModalDialogHook hook) {
    ModalDialogHook previous = std::move(ModalHook());
    ModalHook() = std::move(hook);
    return previous;
}

// Fills in only the font fields of a template, so the measurement follows the same path as in
// Build and gives the same units.
CSize AfxGetDialogBaseUnits(const char* fontName, int pointSize) {
    DialogTemplate t{0, nullptr, pointSize, fontName, 0, 0, 0, nullptr, 0};
    return BaseUnits(TemplateFont(t));
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height,
// and fractions are cut off. With a base of 7 by 16, a right edge of 50 becomes 350 / 4 = 87 and a
// bottom of 14 becomes 28. Each edge is converted by itself, so controls that touch in the
// template still touch in pixels.
CRect AfxDialogUnitsToPixels(const RECT& units, CSize base) {
    return CRect(units.left * base.cx / 4, units.top * base.cy / 8, units.right * base.cx / 4,
                 units.bottom * base.cy / 8);
}

struct CDialogBuilder {};

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    QWidget* w = AfxGetWidget(this);
    if (w) {
        // Destroyed while its window is up: the wrappers go first, then the window.
        m_controls.clear();
        w->hide();
        // deleteLater leaves the deletion to the event loop, so an event handler of this window
        // that is still running can finish first.
        w->deleteLater();
    }
}

// Creates the window, its font and all controls, but neither shows it nor loads values. It answers
// FALSE for an unknown template and for a dialog that already has a window, so a dialog cannot be
// built twice.
BOOL CDialog::Build(CWnd* parent, BOOL modal) {
    const DialogTemplate* t = AfxFindDialog(m_nIDTemplate);
    if (!t || AfxGetWidget(this)) return FALSE;
    QWidget* parentWidget = nullptr;
    if (parent) parentWidget = (t->style & WS_CHILD) ? AfxGetClientWidget(parent) : AfxGetWidget(parent);
    // A dialog without a usable parent is attached to the main window, unless it is the main
    // window itself. Child templates are left without one.
    if (!parentWidget && !(t->style & WS_CHILD)) {
        CWnd* main = AfxGetMainWnd();
        if (main && main != this) parentWidget = AfxGetWidget(main);
    }
    QWidget* w;
    // Only a modeless child with a parent becomes a plain widget. It is no DialogWidget, so Enter,
    // Escape and closing are not turned into commands by it, and the casts to DialogWidget
    // elsewhere yield null for it.
    if ((t->style & WS_CHILD) && parentWidget && !modal) {
        w = new QWidget(parentWidget);
    } else {
        auto* d = new DialogWidget(parentWidget);
        d->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        d->setModal(modal != FALSE);
        w = d;
    }
    // DialogWidget finds its CDialog through this link, so it has to exist before the window
    // receives any keys or close events.
    AfxAttachWidget(this, w, TRUE);
    QFont font = TemplateFont(*t);
    w->setFont(font);
    if (t->caption) w->setWindowTitle(AfxToQString(CString::FromUtf8(t->caption)));
    CSize base = BaseUnits(font);
    const bool sized = t->cx > 0 && t->cy > 0;
    bool positioned = false;
    // Template coordinates are used only if the template has a size and at least one control has
    // one too; otherwise LayOut arranges the form.
    for (size_t i = 0; i < t->count; ++i) positioned = positioned || t->controls[i].cx > 0 || t->controls[i].cy > 0;
    positioned = positioned && sized;
    std::vector<QWidget*> widgets;
    int anonymous = -1000000;
    for (size_t i = 0; i < t->count; ++i) {
        const DialogControl& c = t->controls[i];
        std::unique_ptr<CWnd> wrapper = AfxNewControlWrapper(c.kind);
        // Template texts are UTF-8 source; the control takes the program's Windows-1252 text.
        const CString text = c.text ? CString::FromUtf8(c.text) : CString();
        QWidget* cw = AfxCreateControlWidget(wrapper.get(), c.kind, c.style, c.text ? text.GetString() : nullptr, w, c.id);
        widgets.push_back(cw);
        if (positioned) {
            AfxPlaceControl(cw, c.kind, c.style, AfxDialogUnitsToPixels(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base));
        }
        if (c.kind == CtlKind::kBitmap && c.resourceId) AfxSetControlPicture(cw, c.resourceId);
        cw->setVisible(!(c.flags & kCtlHidden));
        cw->setEnabled(!(c.flags & kCtlDisabled));
        if (c.kind == CtlKind::kButton && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            w->setProperty("kavloDefId", c.id);
            if (auto* b = qobject_cast<QPushButton*>(cw)) b->setDefault(true);
        }
        // The map owns the wrappers, so controls without an id of their own need a key as well.
        // Those with id -1 and repeated ids get keys counting down from -1000000; for a repeated
        // id, FindControl therefore returns the first control.
        int key = (c.id == -1 || m_controls.count(c.id)) ? anonymous-- : c.id;
        m_controls[key] = std::move(wrapper);
    }
    // A group box overlaps the controls it frames, so it is moved behind its siblings to keep them
    // visible and within reach of the mouse.
    for (QWidget* cw : widgets)
        if (cw->property("kavloKind").toInt() == static_cast<int>(CtlKind::kGroupBox)) cw->lower();
    if (positioned) {
        CRect r = AfxDialogUnitsToPixels(RECT{0, 0, t->cx, t->cy}, base);
        // A window of its own gets a fixed size because its controls have fixed places; an
        // embedded child is only resized and can still be changed by its parent.
        if (w->isWindow()) w->setFixedSize(r.Width(), r.Height());
        else w->resize(r.Width(), r.Height());
    } else {
        LayOut(w, *t, widgets);
        w->adjustSize();
        // A sized template whose controls have no positions: at least the template's size.
        if (sized) {
            CRect r = AfxDialogUnitsToPixels(RECT{0, 0, t->cx, t->cy}, base);
            w->resize(w->size().expandedTo(QSize(r.Width(), r.Height())));
        }
    }
    return TRUE;
}

// The wrapper stays owned by m_controls: the pointer is valid only until the dialog is torn down.
// Null for an id the map does not hold.
CWnd* CDialog::FindControl(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.get();
}

// Runs the dialog in a nested event loop and answers the value given to EndDialog, or -1 if the
// window could not be built. The window exists only during this call, since it is deleted before
// the return.
INT_PTR CDialog::DoModal() {
    if (!Build(m_pParentWnd, TRUE)) return -1;
    auto* d = static_cast<DialogWidget*>(AfxGetWidget(this));
    // The guard turns null if the window is deleted while OnInitDialog or the event loop runs; the
    // steps after them then leave the widget alone.
    QPointer<QWidget> guard(d);
    // The state is reset before OnInitDialog so that EndDialog can be called from there: m_bEnded
    // then becomes TRUE and the event loop is never entered.
    m_bModal = TRUE;
    m_bEnded = FALSE;
    m_nModalResult = -1;
    // A FALSE from OnInitDialog means that it has set the focus itself, so the focus is left where
    // it is.
    if (OnInitDialog() && guard) {
        // The first control that takes the focus gets it, as the dialog manager does.
        d->FocusFirst();
    }
    if (!m_bEnded && guard) {
        // The timer fires once exec() is processing events, so the hook meets a running dialog.
        // Being tied to d, it is dropped if the window is deleted first.
        QTimer::singleShot(0, d, [this, d] {
            if (ModalHook()) ModalHook()(*this);
            // Without a hook the dialog waits for a person, unless a test's fallback takes it.
            else if (!AfxReportUnansweredModal(Unanswered(m_nIDTemplate, d))) return;
            // A test that left the dialog open would hang: cancel it.
            if (!m_bEnded && AfxGetWidget(this) == d) EndDialog(IDCANCEL);
        });
        const CNestedLoopScope nested;
        d->exec();
    }
    int result = m_nModalResult;
    if (guard) {
        // OnDestroy comes first, while the controls can still be read; then the wrappers go, and
        // the widget with its children last.
        OnDestroy();
        m_controls.clear();
        delete guard.data();
    }
    m_bModal = FALSE;
    return result;
}

// The modeless counterpart of DoModal: it returns at once and leaves the window up until
// DestroyWindow. A template without WS_VISIBLE stays hidden until the caller shows it.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    if (parent) m_pParentWnd = parent;
    if (!Build(m_pParentWnd, FALSE)) return FALSE;
    m_bEnded = FALSE;
    m_nModalResult = -1;
    QPointer<QWidget> w(AfxGetWidget(this));
    OnInitDialog();
    const DialogTemplate* t = AfxFindDialog(m_nIDTemplate);
    if (w && t && (t->style & WS_VISIBLE)) w->show();
    return w ? TRUE : FALSE;
}

BOOL CDialog::DestroyWindow() {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    if (m_bModal) {
        // A modal window still belongs to DoModal, which is waiting in its event loop. Ending the
        // loop is enough, and DoModal then does the clearing up.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    OnDestroy();
    m_controls.clear();
    // After detaching, the widget waiting for its deletion no longer belongs to this object, and
    // Build could make a new window.
    AfxDetachWidget(this);
    w->hide();
    w->deleteLater();
    // This has to stay the last use of the object, because in this class library an override of
    // PostNcDestroy commonly deletes it.
    PostNcDestroy();
    return TRUE;
}

// The result and the ended flag are stored before the window is touched, since closeEvent and
// OnCommand look at them while it closes. A modal dialog leaves its event loop; a modeless one is
// only hidden and keeps its window and controls until DestroyWindow.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_bEnded = TRUE;
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    if (m_bModal) {
        if (auto* d = dynamic_cast<DialogWidget*>(w)) d->Finish(result);
    } else {
        w->hide();
    }
}

// An override that does not call this one starts with controls that hold the template's texts
// instead of the variables' values.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // When a value is refused the dialog stays open, with the prompt already shown and the focus
    // on the control in question.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// No exchange takes place here, so what was typed does not reach the variables.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// Runs DoDataExchange once, with TRUE from the controls to the variables and with FALSE the other
// way. It answers FALSE also when there is no window.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!AfxGetWidget(this)) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control) return;
    control->SetFocus();
    // An edit reached this way has its whole text selected, ready to be typed over.
    if (auto* edit = dynamic_cast<CEdit*>(control)) edit->SetSel(0, -1);
}

void CDialog::NextDlgCtrl() {
    if (QWidget* w = AfxGetWidget(this)) {
        if (auto* d = dynamic_cast<DialogWidget*>(w)) d->FocusFirst();
    }
}

// The id is looked up only when Enter is pressed, so it may change at any time and replaces the
// one the template's default button set.
void CDialog::SetDefID(UINT id) {
    if (QWidget* w = AfxGetWidget(this)) w->setProperty("kavloDefId", id);
}

void CDialog::MapDialogRect(LPRECT rect) const {
    const DialogTemplate* t = AfxFindDialog(m_nIDTemplate);
    CSize base = t ? AfxGetDialogBaseUnits(t->fontName, t->pointSize) : AfxGetDialogBaseUnits(nullptr, 0);
    *rect = AfxDialogUnitsToPixels(*rect, base);
}

BOOL CDialog::OnCommand(UINT id, int code) {
    // A modal dialog that has ended takes nothing more: closing moves the focus out of its
    // fields, and their focus-lost checks would run on a dialog whose controls are going.
    if (m_bModal && m_bEnded) return FALSE;
    // Handlers of the message map come first. One that takes IDOK or IDCANCEL replaces the default
    // treatment below, and then OnOK or OnCancel runs only if the handler calls it.
    if (OnCmdMsg(id, code, nullptr, nullptr)) return TRUE;
    if (code != BN_CLICKED) return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// ---- data exchange ----
CWnd* CDataExchange::PrepareCtrl(int id) {
    // The id is noted even if no such control exists, because Fail and the checks that follow a
    // DDX call refer to the last control through it.
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
    CWnd* c = PrepareCtrl(id);
    // This must come after PrepareCtrl, which clears the flag. Fail uses it to decide whether to
    // select the text.
    m_bEditLastControl = TRUE;
    return c;
}

// Marks the exchange as failed instead of throwing, so DoDataExchange runs to its end while the
// later DDX and DDV calls return at once. Variables stored before the failure keep their new
// values.
void CDataExchange::Fail() {
    m_bFailed = TRUE;
    CWnd* c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr;
    if (!c) return;
    c->SetFocus();
    if (m_bEditLastControl)
        if (auto* e = dynamic_cast<CEdit*>(c)) e->SetSel(0, -1);
}

namespace {

void Prompt(const char* text) { AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK); }

void PromptRange(const char* format, const CString& lo, const CString& hi) {
    CString text;
    text.FormatMessage(format, lo, hi);
    Prompt(text);
}

CString TextOf(CDataExchange* dx, int id) {
    CString text;
    dx->m_pDlgWnd->GetDlgItemText(id, text);
    return text;
}

// Whole text as a signed integer (blanks around allowed).
bool ParseLong(const CString& text, long long& value) {
    const char* s = text.GetString();
    while (*s == ' ' || *s == '\t') ++s;
    if (!*s) return false;
    char* end = nullptr;
    // strtoll sets errno only on an error, so an old value has to be cleared before ERANGE can be
    // trusted to mean overflow.
    errno = 0;
    value = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Nothing but blanks may follow the digits: \"12 \" is accepted, while \"12a\" and \"12 3\"
    // are refused.
    return *end == 0;
}

bool ParseDouble(const CString& text, double& value) {
    const char* s = text.GetString();
    while (*s == ' ' || *s == '\t') ++s;
    if (!*s) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(s, &end);
    // strtod also accepts words such as \"inf\" and \"nan\"; the isfinite test turns them away.
    if (end == s || errno == ERANGE || !std::isfinite(value)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == 0;
}

// Shared by all integer types. lo and hi are the limits of T, and the variable changes only after
// the text has passed both the parsing and the range check.
template <class T>
void TextInteger(CDataExchange* dx, int id, T& value, long long lo, long long hi, bool isUnsigned) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        if (isUnsigned) text.Format("%llu", static_cast<unsigned long long>(value));
        else text.Format("%lld", static_cast<long long>(value));
        dx->m_pDlgWnd->SetDlgItemText(id, text);
        return;
    }
    long long parsed = 0;
    if (!ParseLong(TextOf(dx, id), parsed) || (isUnsigned && parsed < 0)) {
        Prompt(isUnsigned ? kParseUInt : kParseInt);
        dx->Fail();
        return;
    }
    // Checked before the cast, which would otherwise wrap: 300 typed for a BYTE would be stored as
    // 44. A negative number for an unsigned type has already been refused above with the other
    // prompt.
    if (parsed < lo || parsed > hi) {
        CString l, h;
        l.Format("%lld", lo);
        h.Format("%lld", hi);
        PromptRange(isUnsigned ? kUIntRange : IntRangePrompt().GetString(), l, h);
        dx->Fail();
        return;
    }
    value = static_cast<T>(parsed);
}

template <class T>
void TextReal(CDataExchange* dx, int id, T& value, int digits) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        // The digits are those the type holds reliably. A float 0.1 shown with six digits reads
        // 0.1; with fifteen it would read 0.100000001490116.
        text.Format("%.*g", digits, static_cast<double>(value));
        dx->m_pDlgWnd->SetDlgItemText(id, text);
        return;
    }
    double parsed = 0;
    // The second condition applies to float only: 1e39 is a valid double but beyond FLT_MAX, so it
    // is refused before the cast.
    if (!ParseDouble(TextOf(dx, id), parsed) ||
        (sizeof(T) == sizeof(float) && std::fabs(parsed) > static_cast<double>(FLT_MAX))) {
        Prompt(kParseReal);
        dx->Fail();
        return;
    }
    value = static_cast<T>(parsed);
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) value = TextOf(dx, id);
    else dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_TextPath(CDataExchange* dx, int id, CString& path) {
    if (dx->Failed()) return;
    CWnd* control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, path);
        return;
    }
    // A path shown unchanged keeps what the field cannot show (a byte of a name that is not UTF-8).
    const std::string typed = AfxGetWindowTextUtf8(control);
    if (typed != AfxToQString(path).toStdString()) path = AfxPathFromOs(typed);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { TextInteger(dx, id, value, INT_MIN, INT_MAX, false); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { TextInteger(dx, id, value, 0, UINT_MAX, true); }
void DDX_Text(CDataExchange* dx, int id, long& value) { TextInteger(dx, id, value, LONG_MIN, LONG_MAX, false); }
void DDX_Text(CDataExchange* dx, int id, BYTE& value) { TextInteger(dx, id, value, 0, 255, true); }
void DDX_Text(CDataExchange* dx, int id, short& value) { TextInteger(dx, id, value, SHRT_MIN, SHRT_MAX, false); }
void DDX_Text(CDataExchange* dx, int id, double& value) { TextReal(dx, id, value, DBL_DIG); }
void DDX_Text(CDataExchange* dx, int id, float& value) { TextReal(dx, id, value, FLT_DIG); }

void DDX_Text(CDataExchange* dx, int id, COleDateTime& value) {
    if (dx->Failed()) return;
    CWnd* control = dx->PrepareEditCtrl(id);
    // This exchange only shows the value: on saving, the variable is left as it is. A date that is
    // not valid gives an empty field.
    if (!control || dx->m_bSaveAndValidate) return;
    control->SetWindowText(value.GetStatus() == COleDateTime::valid ? value.Format("%x %X") : CString());
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->Failed()) return;
    auto* b = dynamic_cast<CButton*>(dx->PrepareCtrl(id));
    if (!b) return;
    if (dx->m_bSaveAndValidate) value = b->GetCheck();
    else b->SetCheck(value);
}

// The id names the first button of a group, and the value is the zero-based position within it, or
// -1 if none is checked. With three buttons and the second one checked, saving stores 1.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (dx->Failed()) return;
    CWnd* first = dx->PrepareCtrl(id);
    QWidget* fw = AfxGetWidget(first);
    if (!fw || !fw->parentWidget()) return;
    QList<QRadioButton*> group;
    bool started = false;
    for (QObject* o : fw->parentWidget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->property("kavloId").isValid()) continue;
        // The first button usually carries WS_GROUP itself, so it is recognised before that style
        // is tested. The next control with the style starts another group and ends the search.
        // Controls in between that are not radio buttons are passed over and not counted.
        if (w == fw) started = true;
        else if (started && (w->property("kavloStyle").toUInt() & WS_GROUP)) break;
        if (!started) continue;
        if (auto* r = qobject_cast<QRadioButton*>(w)) group.append(r);
    }
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->isChecked()) {
                value = i;
                break;
            }
    } else {
        for (int i = 0; i < group.size(); ++i) group[i]->setChecked(i == value);
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->Failed()) return;
    auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!c) return;
    if (dx->m_bSaveAndValidate) index = c->GetCurSel();
    else c->SetCurSel(index);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    if (dx->Failed()) return;
    auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        value = c->GetWindowText();
        // If the box reports no text although an entry is selected, the text is taken from the
        // list.
        if (value.IsEmpty() && c->GetCurSel() != CB_ERR) c->GetLBText(c->GetCurSel(), value);
    } else if (c->SelectString(-1, value) == CB_ERR) {
        c->SetWindowText(value);
    }
}

// Saves just as DDX_CBString does, but loads with FindStringExact; a value without such an entry
// is set as the box's text.
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
    if (dx->Failed()) return;
    auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        DDX_CBString(dx, id, value);
        return;
    }
    int index = c->FindStringExact(-1, value);
    if (index == CB_ERR) c->SetWindowText(value);
    else c->SetCurSel(index);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->Failed()) return;
    auto* l = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
    if (!l) return;
    if (dx->m_bSaveAndValidate) index = l->GetCurSel();
    else l->SetCurSel(index);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
    if (dx->Failed()) return;
    auto* l = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
    if (!l) return;
    if (dx->m_bSaveAndValidate) {
        int sel = l->GetCurSel();
        // Without a selection the variable is emptied, so an earlier value does not survive.
        if (sel == LB_ERR) value.Empty();
        else l->GetText(sel, value);
    } else {
        l->SelectString(-1, value);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // The exchange runs many times in a dialog's life, but the variable is attached only the first
    // time; once it has a widget, later passes skip it.
    if (dx->Failed() || AfxGetWidget(&control)) return;
    CWnd* existing = dx->PrepareCtrl(id);
    QWidget* w = AfxGetWidget(existing);
    if (w) AfxAttachWidget(&control, w, TRUE);
}

// Has to follow the DDX call of the same field directly, because it finds the edit through the
// last control id.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
    if (dx->Failed()) return;
    if (!dx->m_bSaveAndValidate) {
        // Loading sets the edit's limit, so the user cannot type more.
        if (auto* e = dynamic_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->LastControlId()))) e->LimitText(maxChars);
        return;
    }
    if (value.GetLength() > maxChars) {
        CString n;
        n.Format("%d", maxChars);
        CString text;
        text.FormatMessage(kMaxChars, n);
        Prompt(text);
        dx->Fail();
    }
}

namespace {

// Both limits are allowed values. The check runs after the DDX call has stored the value, so a
// refused value is already in the variable when the dialog stays open. numberFormat has to fit T,
// since lo and hi are passed on to Format as they are.
template <class T>
void MinMax(CDataExchange* dx, T value, T lo, T hi, const char* format, const char* numberFormat) {
    if (dx->Failed() || !dx->m_bSaveAndValidate) return;
    if (value < lo || value > hi) {
        CString l, h;
        l.Format(numberFormat, lo);
        h.Format(numberFormat, hi);
        PromptRange(format, l, h);
        dx->Fail();
    }
}

}  // namespace

// The prompt is a temporary string that lives until the whole call has ended, so the pointer taken
// from it stays valid inside MinMax.
void DDV_MinMaxInt(CDataExchange* dx, int value, int lo, int hi) { MinMax(dx, value, lo, hi, IntRangePrompt().GetString(), "%d"); }
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT lo, UINT hi) { MinMax(dx, value, lo, hi, kUIntRange, "%u"); }
void DDV_MinMaxLong(CDataExchange* dx, long value, long lo, long hi) { MinMax(dx, value, lo, hi, IntRangePrompt().GetString(), "%ld"); }
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE lo, BYTE hi) {
    // Checked as int so that the limits match \"%d\" and are printed as numbers.
    MinMax<int>(dx, value, lo, hi, IntRangePrompt().GetString(), "%d");
}
void DDV_MinMaxDouble(CDataExchange* dx, double value, double lo, double hi) {
    MinMax(dx, value, lo, hi, kRealRange, "%g");
}
void DDV_MinMaxFloat(CDataExchange* dx, float value, float lo, float hi) {
    // Widening a float to double keeps its exact value, so the comparison gives the same answer as
    // it would in float.
    MinMax<double>(dx, value, lo, hi, kRealRange, "%g");
}
