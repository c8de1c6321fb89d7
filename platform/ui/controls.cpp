/*
 * Puts Windows-style control classes on top of Qt widgets. A control is built in two steps:
 * AfxCreateControlWidget makes the widget for a kind, connects its signals and stores id and style
 * as widget properties, then AfxPlaceControl or the dialog code gives it its place. From then on
 * the wrapper classes hold no state of their own here: each call looks up the widget, answers an
 * error value if there is none, and reads or changes it. User actions travel the other way, from a
 * Qt signal through AfxSendNotify to the control's wrapper and its parent window.
 */
#include "platform/ui/controls.h"
#include "platform/ui/edit_limit.h"
#include "platform/ui/typed_text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QScrollBar>
#include <QTextCursor>
#include <QTreeWidgetItemIterator>
#include <QSignalBlocker>
#include <QTabBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/ui/combo_box_ex.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_bridge.h"

// ---- text at the boundary ----
QString AfxToQString(const CString& text) { return QString::fromStdString(text.ToUtf8()); }

// Each "&" is skipped and the character after it is taken as it stands, so "&File && Co" becomes
// "File & Co". An "&" at the very end has nothing to mark and stays.
QString AfxMnemonicFree(const QString& text) {
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        drawn += text[i];
    }
    return drawn;
}
// Ordinary text and paths take different ways into a CString; use AfxPathFromQString for file
// names, so that the path conversion of CString applies to them.
CString AfxFromQString(const QString& text) { return CString::FromUtf8(text.toStdString()); }
CString AfxPathFromQString(const QString& path) { return CString::PathFromUtf8(path.toStdString()); }

namespace {

// Also the mark of a control: the focus filter, the radio groups and the search for a spin
// control's buddy pass over widgets on which this property was never set, such as a list's
// viewport.
const char kPropId[] = "kavloId";
const char kPropStyle[] = "kavloStyle";
// Written by CListCtrl::SetExtendedStyle and read by the row delegate at each paint.
const char kPropExStyle[] = "kavloExStyle";
// Per list item: the state bits beyond selection and focus (list_ctrl_items.cpp keeps the rest).
constexpr int kRoleItemState = Qt::UserRole + 1;
// A label's text as the program gave it, "&" included. The label itself shows the text without its
// mnemonic marks, so the original could not be read back from it.
const char kPropText[] = "kavloText";
const char kPropKind[] = "kavloKind";
const char kPropCheckStyle[] = "kavloCheckStyle";  // a check list box's BS_ style

QString Q(const CString& t) { return AfxToQString(t); }
CString C(const QString& t) { return AfxFromQString(t); }

// A null widget and a widget without the property both answer 0, so callers can test style bits
// without checking first.
DWORD StyleOf(const QWidget* w) { return w ? w->property(kPropStyle).toUInt() : 0; }
int IdOf(const QWidget* w) { return w ? w->property(kPropId).toInt() : 0; }

// A label shows "&x" as the mnemonic x and "&&" as "&".
QString LabelText(const CString& text) { return AfxMnemonicFree(Q(text)); }

// Sorted insertion as the list controls do: case-insensitive.
template <class Count, class TextAt>
int SortedPlace(Count count, TextAt textAt, const char* text) {
    // Finds the first entry that sorts after the text, so a text equal to present entries goes
    // behind them: "pear" into "Apple", "Pear", "Plum" gives 2. The entries must be in order
    // already; the scan stops at the first greater one and never looks further.
    int n = count();
    for (int i = 0; i < n; ++i)
        if (CString(textAt(i)).CompareNoCase(text) > 0) return i;
    return n;
}

// ---- group box ----
// A group box drawn as Windows draws it: an etched frame whose top line runs through the middle
// of the title, broken where the title's text lies. Qt's styles on Linux put the title above the
// frame, which pushes the line down onto the controls that templates place just under a group's
// top. The group holds no children (the template's controls are its siblings), so only the
// picture changes.
class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    static constexpr int kTitleIndent = 7;  // pixels from the left edge to the title's text

    // Where the frame's top line lies: half the title's height down from the group's top.
    static int FrameTop(const QFontMetrics& fm) { return std::max(0, fm.height() / 2 - 1); }

protected:
    // The frame is drawn first with the title's rectangle cut out of the clip region, then the
    // title is drawn into the gap. The base class's painting is not called, as it would add its
    // own frame and title.
    void paintEvent(QPaintEvent*) override {
        QStyleOption option;
        option.initFrom(this);
        QPainter p(this);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        const QString text = title();
        QRect label;
        if (!text.isEmpty()) {
            // With an empty title the label rectangle stays empty, no clip is set and the top line
            // runs unbroken.
            label = style()->itemTextRect(option.fontMetrics, rect().adjusted(kTitleIndent, 0, -kTitleIndent, 0), flags,
                                          isEnabled(), text);
            // The gap in the line: one pixel clear on either side of the text.
            p.setClipRegion(QRegion(rect()).subtracted(QRegion(label.adjusted(-1, 0, 1, 0))));
        }
        // Only the top edge moves. With a font 16 pixels high the line lies 16 / 2 - 1 = 7 pixels
        // below the top of the group, level with the middle of the title.
        QRect frame = rect().adjusted(0, FrameTop(option.fontMetrics), 0, 0);
        qDrawShadeRect(&p, frame, option.palette, true, 1, 0);
        // The title lies in the very area that was clipped away, so clipping must be off before it
        // is drawn.
        p.setClipping(false);
        if (!text.isEmpty())
            style()->drawItemText(&p, label, flags, option.palette, isEnabled(), text, QPalette::WindowText);
    }
};

// ---- tab control ----
// A row of tabs is as high as a tab from the start: the program inserts its tabs once the
// window is laid out, and a row laid out empty would stay 0 pixels high.
class TabRow : public QTabBar {
public:
    using QTabBar::QTabBar;
    QSize sizeHint() const override { return AtLeastOneTab(QTabBar::sizeHint()); }
    QSize minimumSizeHint() const override { return AtLeastOneTab(QTabBar::minimumSizeHint()); }

private:
    // Measures a tab with the text "X" in the current style and font and raises only the height to
    // it; the width stays what Qt computed. Once the bar holds tabs at least that high, the size
    // passes through unchanged.
    QSize AtLeastOneTab(QSize size) const {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = shape();
        option.text = QStringLiteral("X");
        // The room around the text, as the bar gives its tabs.
        const QSize text(fontMetrics().horizontalAdvance(option.text) +
                             style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this),
                         fontMetrics().height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this));
        size.setHeight(std::max(size.height(), style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, this).height()));
        return size;
    }
};

// ---- spin control ----
class SpinWidget : public QWidget {
public:
    // Both buttons repeat while held down, and each repeat arrives as another click, so a held
    // arrow sends one UDN_DELTAPOS for each step.
    explicit SpinWidget(QWidget* parent) : QWidget(parent) {
        m_up = new QToolButton(this);
        m_down = new QToolButton(this);
        m_up->setArrowType(Qt::UpArrow);
        m_down->setArrowType(Qt::DownArrow);
        m_up->setAutoRepeat(true);
        m_down->setAutoRepeat(true);
        QObject::connect(m_up, &QToolButton::clicked, this, [this] { Arrow(+1); });
        QObject::connect(m_down, &QToolButton::clicked, this, [this] { Arrow(-1); });
    }
    // The lower button takes the odd pixel: at a height of 21 the upper one gets 10 and the lower
    // one 11, leaving no gap at the bottom.
    void resizeEvent(QResizeEvent*) override {
        int h = height() / 2;
        m_up->setGeometry(0, 0, width(), h);
        m_down->setGeometry(0, h, width(), height() - h);
    }
    // The up arrow moves towards the upper end of the range.
    void Arrow(int direction) {
        // The range may run backwards. With lo = 0 and hi = 100 the up arrow adds 1; with the
        // starting range of 100 to 0 it subtracts 1, as that leads towards hi.
        int delta = lo <= hi ? direction : -direction;
        Step(delta);
    }
    // Asks before it moves: UDN_DELTAPOS goes out with the old position and the planned step. A
    // handler may refuse with a nonzero result or change iDelta, and the changed step is the one
    // applied below.
    void Step(int delta) {
        NMUPDOWN nm{};
        nm.iPos = pos;
        nm.iDelta = delta;
        // A handler may destroy this control, for instance by closing its dialog. No member may be
        // touched after the notification until this pointer has been checked.
        QPointer<SpinWidget> self(this);
        LRESULT refused = AfxSendNotify(this, UDN_DELTAPOS, &nm.hdr);
        if (!self || refused) return;
        int lower = std::min(lo, hi), upper = std::max(lo, hi);
        // Added in 64 bits, since a position near the end of the int range plus a large step would
        // overflow an int.
        long long next = static_cast<long long>(pos) + nm.iDelta;
        // Wrapping goes to the other end, not on by the remainder: in the range 0 to 10, position
        // 9 with a step of 3 gives 12 and so lands on 0. Without UDS_WRAP it stops at 10.
        if (next > upper) next = (StyleOf(this) & UDS_WRAP) ? lower : upper;
        if (next < lower) next = (StyleOf(this) & UDS_WRAP) ? upper : lower;
        SetPos(static_cast<int>(next));
    }
    // Does not check the range; callers clamp beforehand. The number is written into the buddy as
    // ordinary text, so when the buddy is an edit whose text changes by this, its parent gets an
    // EN_CHANGE.
    void SetPos(int p) {
        pos = p;
        if (buddy && (StyleOf(this) & UDS_SETBUDDYINT)) AfxSetWidgetText(buddy, CString(std::to_string(p)));
    }
    // With UDS_ARROWKEYS the up and down keys in the buddy press the arrows.
    void AttachBuddy(QWidget* w) {
        // The filter must come off the old buddy first, or that control's arrow keys would go on
        // moving this one. Null detaches the buddy without a successor.
        if (buddy) buddy->removeEventFilter(this);
        buddy = w;
        if (buddy) buddy->installEventFilter(this);
    }
    // Returning true swallows the key, so the buddy does not also act on it; other keys and events
    // go on to the buddy untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != buddy || event->type() != QEvent::KeyPress || !(StyleOf(this) & UDS_ARROWKEYS)) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        Arrow(key == Qt::Key_Up ? +1 : -1);
        return true;
    }
    int lo = 100;  // an up-down control starts with the range 100 .. 0
    int hi = 0;
    int pos = 0;
    // Turns null by itself when the buddy is destroyed, so the tests of this pointer also cover a
    // buddy that went first.
    QPointer<QWidget> buddy;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// ---- animation: a drawn sheet moving between two folders, looping ----
class AnimWidget : public QWidget {
public:
    // One frame lasts 80 ms, so a pass through the 16 frames takes about 1.3 seconds.
    explicit AnimWidget(QWidget* parent) : QWidget(parent) {
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Advance(); });
    }
    static constexpr UINT kFrames = 16;
    void Advance() {
        // A range given backwards does not move, although the timer runs and Playing() answers
        // true.
        if (m_to < m_from) return;
        frame = frame >= m_to ? m_from : frame + 1;
        // A pass counts when its last frame is reached, and the timer stops there, leaving that
        // frame in view. Play(0, 3, 2) shows 0 1 2 3 0 1 2 3 and stops. A repeat of -1 never
        // stops, and a repeat of 0 still plays one pass.
        if (frame == m_to && m_repeat != static_cast<UINT>(-1) && ++m_played >= m_repeat) m_timer.stop();
        update();
    }
    void Play(UINT from, UINT to, UINT repeat) {
        // Frame numbers past the end are cut to the last one, 15, so callers may pass a larger
        // number to mean "to the end".
        m_from = std::min(from, kFrames - 1);
        m_to = std::min(to, kFrames - 1);
        m_repeat = repeat;
        m_played = 0;
        frame = m_from;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    bool Playing() const { return m_timer.isActive(); }
    void paintEvent(QPaintEvent*) override {
        if (!open) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int w = width(), h = height();
        // The folders keep a smallest size of 12 by 10 pixels, so that they can still be made out
        // in a tiny control.
        int fw = std::max(12, w / 6), fh = std::max(10, h / 2);
        QRect left(4, (h - fh) / 2, fw, fh), right(w - fw - 4, (h - fh) / 2, fw, fh);
        p.setBrush(QColor(230, 200, 90));
        p.setPen(QColor(120, 90, 20));
        p.drawRect(left);
        p.drawRect(right);
        // Runs from 0.0 at frame 0 to 1.0 at frame 15. The sheet starts at the right edge of the
        // left folder and ends with its own right edge at the right folder, hence the fw / 2 taken
        // off the way. The sine lifts it by a quarter of the height at mid-way and by nothing at
        // either end.
        double t = static_cast<double>(frame) / (kFrames - 1);
        int x = left.right() + static_cast<int>(t * (right.left() - left.right() - fw / 2));
        int y = (h - fh) / 2 - static_cast<int>(std::sin(t * M_PI) * h / 4);
        p.setBrush(Qt::white);
        p.setPen(Qt::darkGray);
        p.drawRect(QRect(x, y, fw / 2, fh * 2 / 3));
    }
    // Until the animation is opened the widget paints nothing of its own; Open and Close of the
    // control switch this.
    bool open = false;
    UINT frame = 0;

private:
    QTimer m_timer;
    UINT m_from = 0, m_to = 0, m_repeat = 0, m_played = 0;
};

// ---- list rows: owner-drawn, or drawn by Qt with their pictures ----
constexpr QRgb kGridLineColour = qRgb(192, 192, 192);

// Sizes and paints the rows of a list control. It is installed on each list whatever its style and
// looks at the style and extended style at every paint, so both may change later. Owner-drawn
// cells go to the wrapper's DrawItem, other cells to Qt, and grid lines are laid over either.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Qt's own size is the least a row gets; picture and owner drawing can only raise it. With a
    // font 15 pixels high an owner-drawn row gets at least 19 pixels, and a 16 pixel picture asks
    // for 17.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A row is tall enough for its picture, with a line to spare below it.
        if (CImageList* images = SmallImages()) size.setHeight(std::max(size.height(), images->GetImageHeight() + 1));
        // An owner-drawn row holds a whole line of the list's font, with two lines above and
        // below it: one where the owner frames its cells, one that keeps the accents of capitals
        // clear of that frame.
        if (View() && (StyleOf(View()) & LVS_OWNERDRAWFIXED))
            size.setHeight(std::max(size.height(), QFontMetrics(View()->font()).height() + 4));
        return size;
    }

    // The grid comes last, since a cell's background would otherwise cover its lines.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        PaintCell(painter, option, index);
        if (ExStyle() & LVS_EX_GRIDLINES) PaintGridLines(painter, option, index);
    }

private:
    // The list's own wrapper may be a list view: the widget holds the styles and images.
    QTreeWidget* View() const { return qobject_cast<QTreeWidget*>(parent()); }
    DWORD ExStyle() const { return View() ? View()->property(kPropExStyle).toUInt() : 0; }
    // A list attached but not yet created has no usable picture size, so it counts as no list at
    // all.
    CImageList* SmallImages() const {
        CImageList* images = AfxListSmallImages(View());
        return images && images->IsCreated() ? images : nullptr;
    }

    // Lines under each row and right of each column; the last column's line under the row runs
    // on to the window's edge, as an owner-drawn row does.
    void PaintGridLines(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QTreeWidget* view = View();
        if (!view) return;
        const QRect cell = option.rect;
        int right = cell.right();
        // Only the bottom line is drawn out to the window's edge. The vertical line stays at the
        // right edge of the column.
        if (index.column() == view->columnCount() - 1) right = std::max(right, view->viewport()->width() - 1);
        painter->save();
        // The bottom line of the last column runs beyond the cell, where a clip set on the painter
        // could cut it off. The restore below brings the former clip back.
        painter->setClipping(false);
        painter->setPen(QColor(kGridLineColour));
        painter->drawLine(cell.left(), cell.bottom(), right, cell.bottom());
        painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        painter->restore();
    }

    void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        auto* view = qobject_cast<QTreeWidget*>(parent());
        CWnd* list = view ? AfxWndFromWidget(view) : nullptr;
        // The style can change after creation (ModifyStyle): without owner drawing Qt draws.
        if (!list || !(StyleOf(view) & LVS_OWNERDRAWFIXED)) return QStyledItemDelegate::paint(painter, option, index);
        // One row request per cell, clipped to the cell, so the later cells do not paint over it.
        QRect row = option.rect;
        int columns = view->columnCount();
        // The owner is handed the rectangle of the whole row, from the first column's left edge to
        // the last one's right edge, even though only one cell is being painted; the clip decides
        // what of it shows.
        row.setLeft(view->visualRect(index.siblingAtColumn(0)).left());
        row.setRight(view->visualRect(index.siblingAtColumn(columns - 1)).right());
        painter->save();
        // The last cell's request also covers the free space right of the columns, so a row
        // can be drawn out to the window's edge.
        QRect clip = option.rect;
        if (index.column() == columns - 1) clip.setRight(std::max(clip.right(), view->viewport()->width() - 1));
        // Must be set before the translation: the cell is given in viewport coordinates, and a
        // clip once set stays in place when the painter is moved.
        painter->setClipRect(clip);
        // The owner draws in the list's client coordinates, header included, as its item
        // rectangles are.
        const QPoint offset = view->viewport()->mapTo(view, QPoint(0, 0));
        // The two shifts cancel out. With a header 24 pixels high the first row is announced to
        // the owner at y = 24, and the painter moved up by 24 puts it at the viewport's y = 0.
        painter->translate(-offset);
        row.translate(offset);
        CDC dc;
        AfxBindDC(&dc, painter, painter->device(), FALSE);
        // The owner draws in the list's own font, the one its rows are sized for: a larger one
        // would lose the top of a line (the dots of an "Ü") to the row above.
        AfxSetDCBaseFont(&dc, view->font());
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTVIEW;
        dis.CtlID = static_cast<UINT>(IdOf(view));
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected) dis.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus) dis.itemState |= ODS_FOCUS;
        dis.hwndItem = list->GetSafeHwnd();
        dis.hDC = &dc;
        // QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it:
        // a row 20 pixels high from the top has bottom() 19 and a RECT bottom of 20.
        dis.rcItem = RECT{row.left(), row.top(), row.right() + 1, row.bottom() + 1};
        // The program's value is kept in the first column only, so it is fetched from there
        // whichever cell is painted.
        dis.itemData = static_cast<DWORD_PTR>(index.siblingAtColumn(0).data(Qt::UserRole).toULongLong());
        list->DrawItem(&dis);
        painter->restore();
    }
};

void WatchFocus(QWidget* w);

// Typing limits of an edit (LimitText, ES_NUMBER). The limit counts characters, one beyond 16
// bits as one, as the files and workbooks the texts go to count them. A text the program sets
// stays whole, as in a Windows edit; what the user types or pastes past the limit is left out,
// never half a character, and the edit then tells its parent (EN_MAXTEXT).
class EditValidator : public QValidator {
public:
    // Belongs to the edit and is deleted with it. The text last seen is kept up to date through
    // textChanged, because validate() is given only the new text and has to work out what was
    // inserted.
    EditValidator(QLineEdit* edit, bool digitsOnly) : QValidator(edit), m_last(edit->text()), m_digits(digitsOnly) {
        // Qt's own maximum counts UTF-16 units and would split a character beyond 16 bits.
        edit->setMaxLength(std::numeric_limits<int>::max());
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_last = t; });
    }
    // Never refuses a text for its length: it shortens the text in place and accepts it. Only the
    // digits rule refuses, and then the whole change, so pasting "12a" into a number edit inserts
    // nothing.
    State validate(QString& input, int& pos) const override {
        if (m_digits) {
            for (QChar ch : input)
                if (!ch.isDigit()) return Invalid;
        }
        // A change that does not make the text longer passes even above the limit. A long text set
        // by the program can therefore still be shortened by the user.
        if (limit <= 0 || programText || input.size() <= m_last.size() || Characters(input) <= limit)
            return Acceptable;
        // What was inserted lies between the part before it and the part after it that the
        // text had already; character pairs stay together on either side.
        const qsizetype shorter = std::min(m_last.size(), input.size());
        // With a limit of 5 and "abcd" in the edit, pasting "XYZ" after "ab" offers "abXYZcd". The
        // head is "ab" and the tail "cd", so "XYZ" was inserted and 4 characters are kept. There
        // is room for 1, the result is "abXcd" and the cursor goes to 3.
        qsizetype head = 0;
        while (head < shorter && input[head] == m_last[head]) ++head;
        // Two different characters beyond 16 bits can share their first half. The head then ends
        // in the middle of a pair and must give that half back, or the cut could leave half a
        // character.
        if (head > 0 && input[head - 1].isHighSurrogate()) --head;
        qsizetype tail = 0;
        while (tail < shorter - head && input[input.size() - 1 - tail] == m_last[m_last.size() - 1 - tail]) ++tail;
        // The same for the tail: it must not begin with the second half of a pair.
        if (tail > 0 && input[input.size() - tail].isLowSurrogate()) --tail;
        const QString inserted = input.mid(head, input.size() - head - tail);
        const QString kept = input.left(head) + input.right(tail);
        // The kept part alone may exceed the limit when the program set a longer text; the room is
        // then 0 and nothing of the insertion is taken.
        qsizetype room = std::max<qsizetype>(0, limit - Characters(kept));
        qsizetype taken = 0;
        // Room is counted in characters but the position moves in UTF-16 units, so a pair uses up
        // one of the room and two of the position.
        for (; taken < inserted.size() && room > 0; --room)
            taken += taken + 1 < inserted.size() && inserted[taken].isHighSurrogate() ? 2 : 1;
        input = input.left(head) + inserted.left(taken) + input.right(tail);
        pos = static_cast<int>(head + taken);
        // Picked up by the edit's textChanged handler in AfxCreateControlWidget, which sends
        // EN_MAXTEXT. It is mutable because Qt calls validate() as a const method.
        cut = true;
        return Acceptable;
    }
    // Leaves out the second half of each pair: "a" followed by one character beyond 16 bits is 3
    // units long but counts as 2.
    static qsizetype Characters(const QString& text) {
        qsizetype n = 0;
        for (QChar ch : text) n += ch.isLowSurrogate() ? 0 : 1;
        return n;
    }
    // 0 or less means no limit.
    int limit = 0;
    bool programText = false;  // the program is setting the text: no limit applies
    mutable bool cut = false;  // the last change was cut at the limit

private:
    QString m_last;
    bool m_digits;
};

// Null for a null edit and for an edit with another validator or none, such as a combo box's own
// edit. Qt hands its validator out as const, but the limit and the flags have to be changed
// through this pointer.
EditValidator* LimitOf(QLineEdit* edit) {
    return edit ? dynamic_cast<EditValidator*>(const_cast<QValidator*>(edit->validator())) : nullptr;
}

// The program's text for an edit: whole, whatever the edit's limit.
void SetEditText(QLineEdit* e, const QString& text) {
    // The flag is up only during setText. Qt validates inside that call, and the change handlers
    // run inside it too.
    EditValidator* limit = LimitOf(e);
    if (limit) limit->programText = true;
    e->setText(text);
    if (limit) limit->programText = false;
    // A text longer than the field shows from its start, as in a Windows edit; the field that
    // holds its window's focus keeps the user's place.
    if (e->window()->focusWidget() != e) e->setCursorPosition(0);
}

// Reports focus changes with the pair of codes it was given: edits use the EN_ codes, lists the
// NM_ ones. The sign of the code decides in AfxSendNotify which way the report takes.
class FocusFilter : public QObject {
public:
    FocusFilter(QObject* parent, int setFocusCode, int killFocusCode)
        : QObject(parent), m_setFocus(setFocusCode), m_killFocus(killFocusCode) {}
    // Answers false in each case, so the control still handles the event itself; this filter only
    // reports.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::FocusOut || ev->type() == QEvent::FocusIn) {
            // Another window coming up (a message box a check shows) or going leaves the control
            // its window's focus: no leave check runs a second time behind the first's message.
            if (static_cast<QFocusEvent*>(ev)->reason() == Qt::ActiveWindowFocusReason) return false;
            auto* w = qobject_cast<QWidget*>(obj);
            // The control's own widget reports, not its viewport.
            while (w && !w->property(kPropId).isValid()) w = w->parentWidget();
            if (w) AfxSendNotify(w, ev->type() == QEvent::FocusOut ? m_killFocus : m_setFocus);
        }
        return false;
    }

private:
    int m_setFocus;
    int m_killFocus;
};

// The filter is a child of the control, so it goes away together with it.
void WatchFocus(QWidget* w) { w->installEventFilter(new FocusFilter(w, EN_SETFOCUS, EN_KILLFOCUS)); }

// Serves list controls as well as tree controls, as both are QTreeWidgets here. Like its
// neighbours it answers null when the window has no widget or one of another class, and callers
// test for that.
QTreeWidget* Tree(const CWnd* wnd) { return qobject_cast<QTreeWidget*>(AfxGetWidget(wnd)); }
QComboBox* Combo(const CWnd* wnd) { return qobject_cast<QComboBox*>(AfxGetWidget(wnd)); }

// A text that the program puts in a combo box's edit shows from its first character, as in a
// Windows combo box; Qt's edit would scroll to its end and hide the start of a long text. The
// user's own editing keeps its place.
void ShowTextStart(QComboBox* c) {
    QLineEdit* e = c->lineEdit();
    if (e && !e->hasFocus()) e->setCursorPosition(0);
}
QListWidget* ListBox(const CWnd* wnd) { return qobject_cast<QListWidget*>(AfxGetWidget(wnd)); }
QDateEdit* DatePicker(const CWnd* wnd) { return qobject_cast<QDateEdit*>(AfxGetWidget(wnd)); }

// An entry of a check list box shows its box, and the user may toggle it with the automatic style.
void ApplyCheckStyle(QListWidgetItem* item, UINT style) {
    // Callers block the list's signals, since changes of flags and tick would otherwise be
    // reported as if the user had made them. A tick already there survives a change between two
    // styles; style 0 takes the state away, and the box with it.
    Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsUserCheckable;
    if ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX) flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    if (style != 0) {
        if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
    } else {
        item->setData(Qt::CheckStateRole, QVariant());
    }
}
QProgressBar* Progress(const CWnd* wnd) { return qobject_cast<QProgressBar*>(AfxGetWidget(wnd)); }

// Radio buttons form groups by template order: a group starts at a control with WS_GROUP.
QList<QRadioButton*> RadioGroup(QRadioButton* button) {
    // Collects until the next WS_GROUP after the button. For A (group), B, C (group), D: B gives
    // {A, B}, because C ends the search, and D gives {C, D}, because the list is emptied at C.
    // Controls that are not radio buttons are not collected, but their WS_GROUP still divides.
    QList<QRadioButton*> group;
    QWidget* parent = button->parentWidget();
    if (!parent) return {button};
    bool inGroup = false;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Children without an id are Qt's helpers or plain containers, not controls of the
        // template.
        if (!w || !w->property(kPropId).isValid()) continue;
        if (StyleOf(w) & WS_GROUP) {
            if (inGroup) break;
            group.clear();
        }
        if (auto* r = qobject_cast<QRadioButton*>(w)) group.append(r);
        if (w == button) inGroup = true;
    }
    return group;
}

}  // namespace

// ---- widget text ----
void AfxSetWidgetText(QWidget* w, const CString& text) {
    // The order of the tests sorts widgets by what their text means; a widget that matches none
    // gets the text as its window title. WidgetText reads back along the same classes.
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setProperty(kPropText, Q(text));
        // Setting a text would throw out a picture the label shows. The text is then only
        // remembered in the property.
        if (l->pixmap().isNull()) l->setText(LabelText(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        SetEditText(e, Q(text));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        QString s = Q(text);
        // Program text ends lines with "\r\n", Qt's editor with "\n". WidgetText turns them back,
        // so a text goes through the control unchanged.
        s.replace("\r\n", "\n");
        pe->setPlainText(s);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(Q(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A box without an edit ignores the text; its selection is not changed to match.
        if (c->isEditable()) c->setEditText(Q(text));
        ShowTextStart(c);
    } else {
        w->setWindowTitle(Q(text));
    }
}

namespace {

QString WidgetText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // A label whose text was never set through AfxSetWidgetText has no such property and
        // answers what it shows.
        QVariant raw = l->property(kPropText);
        return raw.isValid() ? raw.toString() : l->text();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(w)) {
        QString s = pe->toPlainText();
        s.replace("\n", "\r\n");
        return s;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* d = qobject_cast<const QDateEdit*>(w)) return d->text();
    return w->windowTitle();
}

}  // namespace

CString AfxWidgetText(const QWidget* w) { return C(WidgetText(w)); }

// Goes straight from Qt's text to UTF-8 without passing through a CString; a null window or one
// without a widget gives an empty string.
std::string AfxGetWindowTextUtf8(const CWnd* window) {
    const QWidget* w = window ? AfxGetWidget(window) : nullptr;
    return w ? WidgetText(w).toStdString() : std::string();
}

// Works on single-line edits only and does nothing for other controls. As this is the program's
// text, a limit set on the edit does not shorten it.
void AfxSetEditTextUtf8(CWnd* edit, const std::string& utf8) {
    if (auto* e = qobject_cast<QLineEdit*>(edit ? AfxGetWidget(edit) : nullptr)) SetEditText(e, QString::fromStdString(utf8));
}

// ---- notifications ----
LRESULT AfxSendNotify(QWidget* control, int code, NMHDR* record) {
    // Sends one event to the program. Negative codes are notifications with a record: they are
    // offered to the control's own wrapper first and, if not handled there, to the parent through
    // OnCmdMsg. Other codes are plain commands and go to the parent's OnCommand. Answers the
    // handler's result, or 0 if nobody set one.
    NMHDR local{};
    if (!record) record = &local;
    int id = IdOf(control);
    // Handlers may destroy the control. The guard tells whether it is still there before the
    // control or its wrapper is used again.
    QPointer<QWidget> guard(control);
    CWnd* owner = AfxWndFromWidget(control);
    record->hwndFrom = owner ? owner->GetSafeHwnd() : 0;
    record->idFrom = static_cast<UINT_PTR>(id);
    record->code = code;
    LRESULT result = 0;
    if (owner && code < 0) {
        // The result is a local variable here, so the pointer to it must not stay in the window
        // after the dispatch. It is taken back only while the control lives, as its wrapper may be
        // gone with it.
        owner->m_pNotifyResult = &result;
        BOOL handled = owner->DispatchCmdMsg(0, code, record, nullptr, TRUE);
        if (guard) owner->m_pNotifyResult = nullptr;
        // A notification the wrapper handled ends here; the parent does not see it.
        if (handled) return result;
    }
    if (!guard) return result;
    CWnd* parent = nullptr;
    // Widgets without a wrapper, such as plain containers between the control and its window, are
    // passed over until one with a wrapper is found.
    for (QWidget* p = control->parentWidget(); p && !parent; p = p->parentWidget()) parent = AfxWndFromWidget(p);
    if (!parent) return result;
    if (code < 0) {
        parent->m_pNotifyResult = &result;
        parent->OnCmdMsg(static_cast<UINT>(id), code, record, nullptr);
        parent->m_pNotifyResult = nullptr;
    } else {
        // Commands carry no answer, so the result stays 0 for them.
        parent->OnCommand(static_cast<UINT>(id), code);
    }
    return result;
}

// ---- creation ----
std::unique_ptr<CWnd> AfxNewControlWrapper(CtlKind kind) {
    // Several kinds share a wrapper class: pictures are statics, and group boxes, check boxes and
    // radio buttons are buttons. Their differences lie in the widget, which is why CButton looks
    // at the widget's class. A kind not listed gets a plain CWnd.
    switch (kind) {
        case CtlKind::kStatic:
        case CtlKind::kBitmap: return std::make_unique<CStatic>();
        case CtlKind::kGroupBox:
        case CtlKind::kButton:
        case CtlKind::kCheckBox:
        case CtlKind::kRadioButton: return std::make_unique<CButton>();
        case CtlKind::kEdit: return std::make_unique<CEdit>();
        case CtlKind::kComboBox: return std::make_unique<CComboBox>();
        case CtlKind::kComboBoxEx: return std::make_unique<CComboBoxEx>();
        case CtlKind::kListBox: return std::make_unique<CListBox>();
        case CtlKind::kListCtrl: return std::make_unique<CListCtrl>();
        case CtlKind::kTreeCtrl: return std::make_unique<CTreeCtrl>();
        case CtlKind::kProgress: return std::make_unique<CProgressCtrl>();
        case CtlKind::kSpin: return std::make_unique<CSpinButtonCtrl>();
        case CtlKind::kAnimate: return std::make_unique<CAnimateCtrl>();
        case CtlKind::kTab: return std::make_unique<CTabCtrl>();
        case CtlKind::kDateTime: return std::make_unique<CDateTimeCtrl>();
    }
    return std::make_unique<CWnd>();
}

QWidget* AfxCreateControlWidget(CWnd* wrapper, CtlKind kind, DWORD style, const char* text, QWidget* parent,
                                int id) {
    // Builds the widget, marks it with id and style, attaches the wrapper and sets the text, in
    // that order: the signal handlers read id and wrapper only when they run, so both must be in
    // place before anything can send a signal the program should see.
    QWidget* w = nullptr;
    CString label(text ? text : "");
    switch (kind) {
        case CtlKind::kStatic: {
            auto* l = new QLabel(parent);
            // The low two bits hold the alignment as a number, not as separate flags, so they are
            // compared as a whole.
            l->setAlignment((style & 0x3) == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                            : (style & 0x3) == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                                        : Qt::AlignLeft | Qt::AlignTop);
            l->setWordWrap(true);
            if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            w = l;
            break;
        }
        case CtlKind::kBitmap: {
            auto* l = new QLabel(parent);
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
            w = l;
            break;
        }
        case CtlKind::kGroupBox: w = new GroupFrame(parent); break;
        case CtlKind::kEdit: {
            if (style & ES_MULTILINE) {
                auto* e = new QPlainTextEdit(parent);
                e->setReadOnly((style & ES_READONLY) != 0);
                QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] { AfxSendNotify(e, EN_CHANGE); });
                WatchFocus(e);
                w = e;
            } else {
                auto* e = new QLineEdit(parent);
                e->setReadOnly((style & ES_READONLY) != 0);
                if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
                // Installed on each single-line edit, limit or not, so that LimitText finds it
                // later.
                e->setValidator(new EditValidator(e, (style & ES_NUMBER) != 0));
                if ((style & 0x3) == ES_CENTER) e->setAlignment(Qt::AlignHCenter);
                if ((style & 0x3) == ES_RIGHT) e->setAlignment(Qt::AlignRight);
                // The validator connected its own handler to this signal when it was made, so it
                // knows the new text before the parent is told. The cut flag is cleared before
                // EN_MAXTEXT goes out, so a handler that changes the text does not set off the
                // same report again.
                QObject::connect(e, &QLineEdit::textChanged, e, [e] {
                    AfxSendNotify(e, EN_CHANGE);
                    if (EditValidator* limit = LimitOf(e); limit && limit->cut) {
                        limit->cut = false;
                        AfxSendNotify(e, EN_MAXTEXT);
                    }
                });
                WatchFocus(e);
                w = e;
            }
            break;
        }
        case CtlKind::kButton: {
            auto* b = new QPushButton(parent);
            // Qt makes push buttons in a dialog automatic defaults, and the Enter key would then
            // press whichever has the focus.
            b->setAutoDefault(false);
            b->setDefault(false);
            QObject::connect(b, &QPushButton::clicked, b, [b] { AfxSendNotify(b, BN_CLICKED); });
            w = b;
            break;
        }
        case CtlKind::kCheckBox: {
            auto* b = new QCheckBox(parent);
            bool automatic = (style & BS_TYPEMASK) != BS_CHECKBOX;
            QObject::connect(b, &QCheckBox::clicked, b, [b, automatic](bool checked) {
                // Qt has switched the box by the time of the click. A box without the automatic
                // style is switched back silently; the program gets the click and sets the state
                // itself.
                if (!automatic) {
                    QSignalBlocker block(b);
                    b->setChecked(!checked);
                }
                AfxSendNotify(b, BN_CLICKED);
            });
            w = b;
            break;
        }
        case CtlKind::kRadioButton: {
            auto* b = new QRadioButton(parent);
            // Qt would make all radio buttons of one parent exclude each other. Here the WS_GROUP
            // style divides them, so exclusion is done by hand in the click handler.
            b->setAutoExclusive(false);
            bool automatic = (style & BS_TYPEMASK) != BS_RADIOBUTTON;
            QObject::connect(b, &QRadioButton::clicked, b, [b, automatic] {
                if (automatic) {
                    // Also sets the clicked button itself: without Qt's exclusion a click on a
                    // checked radio button would uncheck it and leave the group with none.
                    for (QRadioButton* other : RadioGroup(b)) other->setChecked(other == b);
                } else {
                    QSignalBlocker block(b);
                    b->setChecked(!b->isChecked());
                }
                AfxSendNotify(b, BN_CLICKED);
            });
            w = b;
            break;
        }
        case CtlKind::kComboBox: {
            auto* c = new QComboBox(parent);
            DWORD type = style & 0x3;
            c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
            // Qt would otherwise add a typed text to the list when the user presses Enter.
            c->setInsertPolicy(QComboBox::NoInsert);
            // This signal comes only from the user's choice, so SetCurSel sends no CBN_SELCHANGE.
            QObject::connect(c, &QComboBox::activated, c, [c](int) { AfxSendNotify(c, CBN_SELCHANGE); });
            if (c->isEditable())
                QObject::connect(c, &QComboBox::editTextChanged, c, [c] { AfxSendNotify(c, CBN_EDITCHANGE); });
            w = c;
            break;
        }
        case CtlKind::kComboBoxEx: w = AfxCreateComboBoxExWidget(parent); break;
        case CtlKind::kListBox: {
            auto* l = new QListWidget(parent);
            l->setSelectionMode((style & LBS_EXTENDEDSEL)    ? QAbstractItemView::ExtendedSelection
                                : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                             : QAbstractItemView::SingleSelection);
            QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] { AfxSendNotify(l, LBN_SELCHANGE); });
            QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] { AfxSendNotify(l, LBN_DBLCLK); });
            // Only the user's ticks reach here: the program's changes block the signals.
            QObject::connect(l, &QListWidget::itemChanged, l, [l](QListWidgetItem* item) {
                if (item->flags() & Qt::ItemIsUserCheckable) AfxSendNotify(l, CLBN_CHKCHANGE);
            });
            w = l;
            break;
        }
        case CtlKind::kListCtrl: {
            auto* t = new QTreeWidget(parent);
            // A list is a tree used flat: its rows are top-level items, and the settings here hide
            // what would look like a tree. It starts without columns; InsertColumn adds them.
            t->setRootIsDecorated(false);
            t->setUniformRowHeights(true);
            t->setItemsExpandable(false);
            t->setColumnCount(0);
            t->setSelectionBehavior(QAbstractItemView::SelectRows);
            t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
            t->setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0);
            t->header()->setStretchLastSection(false);
            t->header()->setMinimumSectionSize(0);  // columns as narrow as the program sets them
            // The delegate's parent must be the list, since it finds styles, pictures and wrapper
            // through its parent.
            t->setItemDelegate(new OwnerDrawDelegate(t));
            // A row's highlight and focus frame reach past the last column (owner-drawn rows to
            // the window's edge, grid lines too): a change of them repaints the rows whole.
            QObject::connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, t,
                             [t] { t->viewport()->update(); });
            QObject::connect(t->selectionModel(), &QItemSelectionModel::currentChanged, t,
                             [t] { t->viewport()->update(); });
            QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [t] {
                NMLISTVIEW nm{};
                // One notification stands for the whole change of the selection and names the
                // current row, not each row that changed. A program that needs the full selection
                // has to ask the list for it.
                nm.iItem = t->currentItem() ? t->indexOfTopLevelItem(t->currentItem()) : -1;
                nm.uChanged = LVIF_STATE;
                nm.uNewState = t->currentItem() && t->currentItem()->isSelected() ? static_cast<UINT>(LVIS_SELECTED) : 0u;
                AfxSendNotify(t, LVN_ITEMCHANGED, &nm.hdr);
            });
            // Makes a handler for each code, so that click and double-click share one body. List
            // and code are copied into it, because this function has returned long before the
            // handler runs.
            auto rowNotify = [t](int code) {
                return [t, code](QTreeWidgetItem* item, int column) {
                    NMLISTVIEW nm{};
                    nm.iItem = item ? t->indexOfTopLevelItem(item) : -1;
                    nm.iSubItem = column;
                    AfxSendNotify(t, code, &nm.hdr);
                };
            };
            QObject::connect(t, &QTreeWidget::itemClicked, t, rowNotify(NM_CLICK));
            QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, rowNotify(NM_DBLCLK));
            // Column headings are buttons, as in a Windows list, unless the style says otherwise.
            t->header()->setSectionsClickable((style & LVS_NOSORTHEADER) == 0);
            QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [t](int column) {
                NMLISTVIEW nm{};
                nm.iItem = -1;
                nm.iSubItem = column;
                AfxSendNotify(t, LVN_COLUMNCLICK, &nm.hdr);
            });
            // A list reports focus with negative codes, so its wrapper gets them first, unlike the
            // EN_ codes of an edit.
            t->installEventFilter(new FocusFilter(t, NM_SETFOCUS, NM_KILLFOCUS));
            w = t;
            break;
        }
        case CtlKind::kTreeCtrl: {
            auto* t = new QTreeWidget(parent);
            t->setHeaderHidden(true);
            t->setColumnCount(1);
            t->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
            // Items show whole, as in a Windows tree: a narrow tree scrolls sideways, no "...".
            t->header()->setStretchLastSection(false);
            t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
            t->setTextElideMode(Qt::ElideNone);
            // Fires for the program's own SelectItem too, not just for the user. Either item may
            // be null, when the tree had no current item before or has none now.
            QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                             [t](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                                 NMTREEVIEW nm{};
                                 nm.itemNew.hItem = reinterpret_cast<HTREEITEM>(now);
                                 nm.itemOld.hItem = reinterpret_cast<HTREEITEM>(before);
                                 // The new item's data travels in the record, so a handler need
                                 // not ask the tree for it.
                                 nm.itemNew.lParam = now ? static_cast<LPARAM>(now->data(0, Qt::UserRole).toULongLong()) : 0;
                                 AfxSendNotify(t, TVN_SELCHANGED, &nm.hdr);
                             });
            QObject::connect(t, &QTreeWidget::itemExpanded, t, [t](QTreeWidgetItem* item) {
                NMTREEVIEW nm{};
                nm.action = TVE_EXPAND;
                nm.itemNew.hItem = reinterpret_cast<HTREEITEM>(item);
                AfxSendNotify(t, TVN_ITEMEXPANDED, &nm.hdr);
            });
            QObject::connect(t, &QTreeWidget::itemClicked, t, [t] { AfxSendNotify(t, NM_CLICK); });
            QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [t] { AfxSendNotify(t, NM_DBLCLK); });
            w = t;
            break;
        }
        case CtlKind::kProgress: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            p->setRange(0, 100);
            p->setValue(0);
            w = p;
            break;
        }
        case CtlKind::kSpin: w = new SpinWidget(parent); break;
        case CtlKind::kAnimate: w = new AnimWidget(parent); break;
        case CtlKind::kTab: {
            auto* t = new TabRow(parent);
            t->setDrawBase(true);
            w = t;
            break;
        }
        case CtlKind::kDateTime: {
            auto* d = new QDateEdit(QDate::currentDate(), parent);
            d->setCalendarPopup((style & DTS_UPDOWN) == 0);
            d->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
            w = d;
            break;
        }
    }
    // Marks the widget as a control. This comes before the text is set, because setting a text can
    // send a notification that carries this id.
    w->setProperty(kPropId, id);
    w->setProperty(kPropStyle, static_cast<uint>(style));
    w->setProperty(kPropKind, static_cast<int>(kind));
    if (wrapper) AfxAttachWidget(wrapper, w, TRUE);
    if (text && kind != CtlKind::kEdit) AfxSetWidgetText(w, label);
    if (text && kind == CtlKind::kEdit) {
        // An edit's first text is part of its creation and not a change, so no EN_CHANGE goes out
        // for it.
        QSignalBlocker block(w);
        AfxSetWidgetText(w, label);
    }
    // Puts the frame below its siblings, which would otherwise be covered by it when created
    // earlier.
    if (kind == CtlKind::kGroupBox) w->lower();
    if (kind == CtlKind::kBitmap) {
        // The program's pictures are drawn, not loaded: a framed panel with a light fill.
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(224, 232, 240));
        w->setPalette(pal);
    }
    // The buddy is the nearest control before the spin control in the parent's order of children,
    // so it must be created first. Only the link is made here; moving the arrows to the buddy's
    // edge is left to SetBuddy.
    if (kind == CtlKind::kSpin && (style & UDS_AUTOBUDDY) && parent) {
        QWidget* previous = nullptr;
        for (QObject* o : parent->children()) {
            if (o == w) break;
            if (auto* c = qobject_cast<QWidget*>(o); c && c->property(kPropId).isValid()) previous = c;
        }
        if (previous) static_cast<SpinWidget*>(w)->AttachBuddy(previous);
    }
    return w;
}

// A drop-down combo box's rectangle is that of the box with its list dropped: the closed box
// takes the style's own height at the top of it, and the rest tells how many lines the list
// shows. A simple combo box (list always shown) fills its rectangle.
void AfxPlaceControl(QWidget* w, CtlKind kind, DWORD style, const RECT& rect) {
    // Places other kinds of control exactly on the rectangle. For a combo box that drops down, the
    // height only serves to work out the number of lines in its list.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    auto* combo = kind == CtlKind::kComboBox || kind == CtlKind::kComboBoxEx ? qobject_cast<QComboBox*>(w) : nullptr;
    if (!combo || (style & 0x3) == CBS_SIMPLE) {
        w->setGeometry(rect.left, rect.top, width, height);
        return;
    }
    const int closed = combo->sizeHint().height();
    combo->setGeometry(rect.left, rect.top, width, closed);
    // A list that drops below the box, as many lines high as the rectangle leaves (styles that
    // open the list over the box ignore the number of lines and take the whole screen height).
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    const int line = std::max(1, combo->fontMetrics().height() + 2);
    // With a rectangle 100 pixels high, a closed box of 25 and lines of 18, the list shows 75 / 18
    // = 4 lines. A rectangle no higher than the closed box still gives 1.
    combo->setMaxVisibleItems(std::max(1, (height - closed) / line));
}

namespace {

BOOL CreateChild(CWnd* wrapper, CtlKind kind, DWORD style, const char* text, const RECT& rect, CWnd* parent,
                 UINT id) {
    QWidget* host = AfxGetClientWidget(parent);
    // Fails if the parent has no widget to hold the control, or if this wrapper has a widget
    // already; a control is not created twice.
    if (!host || AfxGetWidget(wrapper)) return FALSE;
    QWidget* w = AfxCreateControlWidget(wrapper, kind, style, text, host, static_cast<int>(id));
    AfxPlaceControl(w, kind, style, rect);
    w->setVisible((style & WS_VISIBLE) != 0);
    w->setEnabled((style & WS_DISABLED) == 0);
    return TRUE;
}

}  // namespace

// ---- CStatic ----
IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kStatic, style, text, rect, parent, id);
}

// ---- CButton ----
IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The type decides which widget is made, and that cannot change afterwards. Types other than
    // check boxes and radio buttons give a push button.
    DWORD type = style & BS_TYPEMASK;
    CtlKind kind = (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)        ? CtlKind::kCheckBox
                   : (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? CtlKind::kRadioButton
                                                                            : CtlKind::kButton;
    return CreateChild(this, kind, style, text, rect, parent, id);
}

int CButton::GetCheck() const {
    // Check boxes are asked first, as only they have a third state; the general button below knows
    // just on and off.
    if (auto* c = qobject_cast<QCheckBox*>(AfxGetWidget(this))) {
        return c->checkState() == Qt::Checked ? BST_CHECKED : c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(AfxGetWidget(this))) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
    if (auto* c = qobject_cast<QCheckBox*>(AfxGetWidget(this))) {
        // Silent, so the program's own change is not taken for the user's. A box that was once
        // given the third state keeps it available.
        QSignalBlocker block(c);
        c->setTristate(check == BST_INDETERMINATE || c->isTristate());
        c->setCheckState(check == BST_CHECKED ? Qt::Checked : check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(AfxGetWidget(this))) {
        // Only this button changes. The others of a radio group keep their state, as they are
        // cleared by a user's click and not from here.
        QSignalBlocker block(b);
        // Qt ignores a check on a push button that is not checkable.
        b->setCheckable(true);
        b->setChecked(check == BST_CHECKED);
    }
}

// ---- CEdit ----
IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kEdit, style, nullptr, rect, parent, id);
}

void CEdit::LimitText(int maxChars) {
    QWidget* w = AfxGetWidget(this);
    if (!w) return;
    // The property answers GetLimitText; the validator of a single-line edit enforces the limit. A
    // text already in the edit is not shortened.
    w->setProperty("kavloLimit", maxChars);
    if (EditValidator* v = LimitOf(qobject_cast<QLineEdit*>(w))) v->limit = maxChars;
}

UINT CEdit::GetLimitText() const {
    QWidget* w = AfxGetWidget(this);
    if (!w) return 0;
    int limit = w->property("kavloLimit").toInt();
    // An edit without a limit, or with one of 0 or less, answers 30000.
    return limit > 0 ? static_cast<UINT>(limit) : 30000;
}

void CEdit::SetSel(int start, int end, BOOL) {
    // SetSel(0, -1) selects the whole text and a start of -1 removes the selection; an end beyond
    // the text is cut to its length. Positions count UTF-16 units, not characters as the typing
    // limit does.
    QWidget* w = AfxGetWidget(this);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        int len = static_cast<int>(e->text().size());
        if (start == -1) {
            e->deselect();
            return;
        }
        if (end == -1 || end > len) end = len;
        start = std::clamp(start, 0, len);
        e->setSelection(start, end - start);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = pe->textCursor();
        if (start == -1) {
            c.clearSelection();
        } else {
            // A line break is one position here, although the control's text comes back to the
            // program with "\r\n", two characters, for each.
            int len = static_cast<int>(pe->toPlainText().size());
            if (end == -1 || end > len) end = len;
            c.setPosition(std::clamp(start, 0, len));
            // The first setPosition dropped the anchor at the start. Moving on with the anchor
            // kept is what makes the selection.
            c.setPosition(end, QTextCursor::KeepAnchor);
        }
        pe->setTextCursor(c);
    }
}

// Without a selection both ends are the cursor's position; without an edit both are 0.
void CEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(AfxGetWidget(this))) {
        if (e->hasSelectedText()) {
            start = e->selectionStart();
            end = e->selectionEnd();
        } else {
            start = end = e->cursorPosition();
        }
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(AfxGetWidget(this))) {
        start = pe->textCursor().selectionStart();
        end = pe->textCursor().selectionEnd();
    }
}

void CEdit::ReplaceSel(const char* text) {
    // Inserting replaces the selected text and is validated like typing, so an edit's limit and
    // digits rule apply, unlike for a text set whole with SetWindowText.
    if (auto* e = qobject_cast<QLineEdit*>(AfxGetWidget(this))) e->insert(Q(CString(text)));
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(AfxGetWidget(this))) {
        QString s = Q(CString(text));
        s.replace("\r\n", "\n");
        pe->insertPlainText(s);
    }
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    if (auto* e = qobject_cast<QLineEdit*>(AfxGetWidget(this))) e->setReadOnly(readOnly);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(AfxGetWidget(this))) pe->setReadOnly(readOnly);
    else return FALSE;
    return TRUE;
}

// Removes the selected text only; with nothing selected the text stays.
void CEdit::Clear() { ReplaceSel(""); }

void CEdit::SetPasswordChar(char ch) {
    auto* e = qobject_cast<QLineEdit*>(AfxGetWidget(this));
    if (!e) return;
    // The character is kept only to be answered by GetPasswordChar; what the user sees is Qt's own
    // mask. It goes through unsigned char so that codes above 127 are not stored as negative
    // numbers.
    e->setProperty("kavloPasswordChar", static_cast<int>(static_cast<unsigned char>(ch)));
    e->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
}

char CEdit::GetPasswordChar() const {
    auto* e = qobject_cast<QLineEdit*>(AfxGetWidget(this));
    if (!e || e->echoMode() != QLineEdit::Password) return 0;
    const QVariant ch = e->property("kavloPasswordChar");
    // An edit created with ES_PASSWORD never had a character set and answers the usual '*'.
    return ch.isValid() ? static_cast<char>(ch.toInt()) : '*';
}

// ---- CComboBox ----
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kComboBox, style, nullptr, rect, parent, id);
}

int CComboBox::AddString(const char* text) {
    QComboBox* c = Combo(this);
    if (!c) return CB_ERR;
    // Sorted boxes look for the place first, others append. InsertString itself does not look at
    // CBS_SORT, so a direct call can break the order that the search relies on.
    int index = c->count();
    if (StyleOf(c) & CBS_SORT)
        index = SortedPlace([c] { return c->count(); }, [c](int i) { return C(c->itemText(i)); }, text);
    return InsertString(index, text);
}

int CComboBox::InsertString(int index, const char* text) {
    QComboBox* c = Combo(this);
    if (!c) return CB_ERR;
    // A negative index appends; one beyond the end fails. The index equal to the count is allowed
    // and also appends.
    if (index < 0) index = c->count();
    if (index > c->count()) return CB_ERR;
    QSignalBlocker block(c);
    // Read before the insertion, because Qt may select the new item during it.
    int current = c->currentIndex();
    c->insertItem(index, Q(CString(text)), QVariant::fromValue<qulonglong>(0));
    // Qt selects the first item added to an empty box; a Windows combo box stays unselected.
    if (current < 0) c->setCurrentIndex(-1);
    return index;
}

int CComboBox::DeleteString(int index) {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    // Silent, like the other changes the program makes to the list of entries.
    QSignalBlocker block(c);
    c->removeItem(index);
    return c->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* c = Combo(this)) {
        QSignalBlocker block(c);
        c->clear();
    }
}

int CComboBox::GetCount() const {
    QComboBox* c = Combo(this);
    return c ? c->count() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* c = Combo(this);
    if (!c) return CB_ERR;
    QSignalBlocker block(c);
    // Any bad index clears the selection, and the answer is CB_ERR even for -1, where clearing is
    // what the caller wants.
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    ShowTextStart(c);
    return index;
}

int CComboBox::GetCurSel() const {
    QComboBox* c = Combo(this);
    if (!c || c->currentIndex() < 0) return CB_ERR;
    // An edited text that is not the selected item's leaves the box without a selection.
    if (c->isEditable() && c->currentText() != c->itemText(c->currentIndex())) return CB_ERR;
    return c->currentIndex();
}

int CComboBox::GetLBText(int index, CString& text) const {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    // On a bad index the caller's string is left as it was.
    text = C(c->itemText(index));
    return text.GetLength();
}

int CComboBox::GetLBTextLen(int index) const {
    CString text;
    return GetLBText(index, text);
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    // Stored as an unsigned 64-bit number, which holds a pointer or an integer alike; GetItemData
    // converts it back the same way.
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    QComboBox* c = Combo(this);
    // The error value is the same number as a stored -1, so the two cannot be told apart from the
    // answer.
    if (!c || index < 0 || index >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(c->itemData(index).toULongLong());
}

namespace {

template <class Count, class TextAt>
int FindIn(Count count, TextAt textAt, int startAfter, const char* text, bool exact) {
    // Searches in a circle from the entry after startAfter and ends with startAfter itself. With 4
    // entries and startAfter = 2 the order is 3, 0, 1, 2. A start of -1, or one out of range,
    // begins at 0.
    int n = count();
    // An empty list or a null text finds nothing. An empty prefix, however, matches the first
    // entry looked at.
    if (n <= 0 || !text) return CB_ERR;
    int first = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
    CString wanted(text);
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        CString item = textAt(i);
        if (exact ? item.CompareNoCase(wanted) == 0
                  : item.Left(wanted.GetLength()).CompareNoCase(wanted) == 0)
            return i;
    }
    return CB_ERR;
}

}  // namespace

int CComboBox::FindString(int startAfter, const char* prefix) const {
    QComboBox* c = Combo(this);
    if (!c) return CB_ERR;
    return FindIn([c] { return c->count(); }, [c](int i) { return C(c->itemText(i)); }, startAfter, prefix, false);
}

int CComboBox::FindStringExact(int startAfter, const char* text) const {
    QComboBox* c = Combo(this);
    if (!c) return CB_ERR;
    return FindIn([c] { return c->count(); }, [c](int i) { return C(c->itemText(i)); }, startAfter, text, true);
}

int CComboBox::SelectString(int startAfter, const char* prefix) {
    int index = FindString(startAfter, prefix);
    // When nothing matches, the present selection stays, whereas SetCurSel with a bad index would
    // clear it.
    if (index == CB_ERR) return CB_ERR;
    return SetCurSel(index);
}

void CComboBox::LimitText(int maxChars) {
    QComboBox* c = Combo(this);
    // Uses Qt's own maximum, which counts UTF-16 units, since the box's edit has no EditValidator.
    // 0 or less restores 32767, Qt's default.
    if (c && c->lineEdit()) c->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

// ---- CListBox ----
IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kListBox, style, nullptr, rect, parent, id);
}

int CListBox::AddString(const char* text) {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    int index = l->count();
    if (StyleOf(l) & LBS_SORT)
        index = SortedPlace([l] { return l->count(); }, [l](int i) { return C(l->item(i)->text()); }, text);
    return InsertString(index, text);
}

int CListBox::InsertString(int index, const char* text) {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    if (index < 0) index = l->count();
    if (index > l->count()) return LB_ERR;
    // Adding entries is the program's doing, so the list reports neither a selection change nor a
    // tick for it.
    QSignalBlocker block(l);
    auto* item = new QListWidgetItem(Q(CString(text)));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    // In a check list box a new entry gets its box at once; in a plain list box the property is
    // missing, reads as 0 and nothing is done.
    if (const UINT checks = l->property(kPropCheckStyle).toUInt()) ApplyCheckStyle(item, checks);
    l->insertItem(index, item);
    return index;
}

int CListBox::DeleteString(int index) {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    QSignalBlocker block(l);
    // Taking the item out hands it over to the caller, so it has to be deleted here.
    delete l->takeItem(index);
    return l->count();
}

void CListBox::ResetContent() {
    if (QListWidget* l = ListBox(this)) {
        QSignalBlocker block(l);
        l->clear();
    }
}

int CListBox::GetCount() const {
    QListWidget* l = ListBox(this);
    return l ? l->count() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    QSignalBlocker block(l);
    if (index < 0 || index >= l->count()) {
        // Both the highlight and the current row are cleared, as GetCurSel looks at both.
        l->clearSelection();
        l->setCurrentRow(-1);
        return index == -1 ? LB_ERR : LB_ERR;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

int CListBox::GetCurSel() const {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    QListWidgetItem* item = l->currentItem();
    // Qt can keep a current row that is not selected; in a single-selection list that counts as no
    // selection. In lists with multiple selection the current row is answered whether selected or
    // not.
    if (!item || (l->selectionMode() == QAbstractItemView::SingleSelection && !item->isSelected())) return LB_ERR;
    return l->row(item);
}

int CListBox::GetText(int index, CString& text) const {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    text = C(l->item(index)->text());
    return text.GetLength();
}

int CListBox::GetTextLen(int index) const {
    CString text;
    return GetText(index, text);
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(l->item(index)->data(Qt::UserRole).toULongLong());
}

int CListBox::FindString(int startAfter, const char* prefix) const {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    return FindIn([l] { return l->count(); }, [l](int i) { return C(l->item(i)->text()); }, startAfter, prefix, false);
}

int CListBox::FindStringExact(int startAfter, const char* text) const {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    return FindIn([l] { return l->count(); }, [l](int i) { return C(l->item(i)->text()); }, startAfter, text, true);
}

int CListBox::SelectString(int startAfter, const char* prefix) {
    int index = FindString(startAfter, prefix);
    return index == LB_ERR ? LB_ERR : SetCurSel(index);
}

int CListBox::SetSel(int index, BOOL select) {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    QSignalBlocker block(l);
    // Index -1 means every entry, as in Windows; other negative numbers are errors.
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
        return 0;
    }
    if (index < 0 || index >= l->count()) return LB_ERR;
    l->item(index)->setSelected(select);
    return 0;
}

int CListBox::GetSel(int index) const {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

int CListBox::GetSelCount() const {
    QListWidget* l = ListBox(this);
    return l ? static_cast<int>(l->selectedItems().size()) : LB_ERR;
}

// Fills the caller's array from the top of the list down and stops at maxItems, so the answer is
// the number written and may be less than GetSelCount.
int CListBox::GetSelItems(int maxItems, int* indices) const {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    int n = 0;
    for (int i = 0; i < l->count() && n < maxItems; ++i)
        if (l->item(i)->isSelected()) indices[n++] = i;
    return n;
}

int CListBox::GetTopIndex() const {
    QListWidget* l = ListBox(this);
    if (!l) return LB_ERR;
    // The entry at the top left corner of the view. An empty list has none there and answers 0.
    QListWidgetItem* top = l->itemAt(0, 0);
    return top ? l->row(top) : 0;
}

int CListBox::SetTopIndex(int index) {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
    return 0;
}

// ---- CCheckListBox ----
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

void CCheckListBox::SetCheckStyle(UINT style) {
    QListWidget* l = ListBox(this);
    if (!l) return;
    QSignalBlocker block(l);
    // Kept on the widget so that InsertString can give later entries the same boxes; the loop
    // below covers those already there.
    l->setProperty(kPropCheckStyle, style);
    for (int i = 0; i < l->count(); ++i) ApplyCheckStyle(l->item(i), style);
}

UINT CCheckListBox::GetCheckStyle() const {
    QListWidget* l = ListBox(this);
    return l ? l->property(kPropCheckStyle).toUInt() : 0;
}

void CCheckListBox::SetCheck(int index, int check) {
    QListWidget* l = ListBox(this);
    // Without a check style the call is ignored, because setting a state would make Qt show a box.
    // Any state but BST_CHECKED counts as unchecked.
    if (!l || index < 0 || index >= l->count() || GetCheckStyle() == 0) return;
    QSignalBlocker block(l);
    l->item(index)->setCheckState(check == BST_CHECKED ? Qt::Checked : Qt::Unchecked);
}

int CCheckListBox::GetCheck(int index) const {
    QListWidget* l = ListBox(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->checkState() == Qt::Checked ? BST_CHECKED : BST_UNCHECKED;
}

// ---- CDateTimeCtrl ----
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

DWORD CDateTimeCtrl::GetTime(CTime& time) const {
    QDateEdit* d = DatePicker(this);
    if (!d) return GDT_ERROR;
    const QDate date = d->date();
    // The control holds a date only, so the time is always midnight. Without a widget the caller's
    // value stays untouched.
    time = CTime(date.year(), date.month(), date.day(), 0, 0, 0);
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const CTime& time) {
    QDateEdit* d = DatePicker(this);
    if (!d) return FALSE;
    // Hours, minutes and seconds are dropped; a later GetTime does not give them back.
    d->setDate(QDate(time.GetYear(), time.GetMonth(), time.GetDay()));
    return TRUE;
}

// ---- CListCtrl ----
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kListCtrl, style, nullptr, rect, parent, id);
}

DWORD CListCtrl::GetStyle() const { return StyleOf(AfxGetWidget(this)); }

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    QTreeWidget* t = Tree(this);
    if (!t) return 0;
    // The new flags replace the old ones as a whole. To add one, combine it with GetExtendedStyle
    // first.
    DWORD previous = t->property(kPropExStyle).toUInt();
    t->setProperty(kPropExStyle, static_cast<uint>(exStyle));
    return previous;
}

DWORD CListCtrl::GetExtendedStyle() const {
    QTreeWidget* t = Tree(this);
    return t ? t->property(kPropExStyle).toUInt() : 0;
}

int CListCtrl::InsertColumn(int col, const char* heading, int format, int width, int) {
    // Qt adds columns only at the right end. Headings, widths and alignments are therefore
    // collected, the new column is put among them, and everything is written back after the tree
    // has grown by one.
    QTreeWidget* t = Tree(this);
    if (!t || col < 0) return -1;
    int n = t->columnCount();
    // A place beyond the last column appends, and the answer tells where the column really went.
    if (col > n) col = n;
    QStringList labels;
    for (int i = 0; i < n; ++i) labels << t->headerItem()->text(i);
    std::vector<int> widths;
    for (int i = 0; i < n; ++i) widths.push_back(t->columnWidth(i));
    std::vector<int> aligns;
    for (int i = 0; i < n; ++i) aligns.push_back(t->headerItem()->textAlignment(i));
    labels.insert(col, Q(CString(heading)));
    // A negative width means none was given and becomes 100 pixels; 0 is kept and hides the
    // column.
    widths.insert(widths.begin() + col, width < 0 ? 100 : width);
    int align = format == LVCFMT_CENTER ? Qt::AlignHCenter : format == LVCFMT_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    aligns.insert(aligns.begin() + col, align | Qt::AlignVCenter);
    t->setColumnCount(n + 1);
    // Shift the item texts of the columns to the right of the new one.
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(r);
        // Goes from right to left so that no text is overwritten before it is moved: with 3
        // columns and a new one at 1, text 2 goes to 3, then 1 to 2, and column 1 is emptied.
        for (int c = n; c > col; --c) item->setText(c, item->text(c - 1));
        item->setText(col, QString());
    }
    t->setHeaderLabels(labels);
    for (int i = 0; i <= n; ++i) {
        t->setColumnWidth(i, widths[i]);
        t->headerItem()->setTextAlignment(i, Qt::Alignment(aligns[i]));
    }
    return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
    QTreeWidget* t = Tree(this);
    if (!t || col < 0 || col >= t->columnCount()) return FALSE;
    // The reverse of InsertColumn: texts move left over the deleted column, then the last one is
    // cut off. Deleting column 1 of 4 copies text 2 to 1 and 3 to 2 before the count drops to 3.
    int n = t->columnCount();
    QStringList labels;
    std::vector<int> widths;
    for (int i = 0; i < n; ++i) {
        if (i == col) continue;
        labels << t->headerItem()->text(i);
        widths.push_back(t->columnWidth(i));
    }
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(r);
        // Left to right here, for the same reason that insertion goes the other way.
        for (int c = col; c < n - 1; ++c) item->setText(c, item->text(c + 1));
    }
    t->setColumnCount(n - 1);
    t->setHeaderLabels(labels);
    for (int i = 0; i < n - 1; ++i) t->setColumnWidth(i, widths[i]);
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    QTreeWidget* t = Tree(this);
    return t ? t->columnCount() : 0;
}

int CListCtrl::GetColumnWidth(int col) const {
    QTreeWidget* t = Tree(this);
    return t && col >= 0 && col < t->columnCount() ? t->columnWidth(col) : 0;
}

BOOL CListCtrl::SetColumnWidth(int col, int width) {
    QTreeWidget* t = Tree(this);
    if (!t || col < 0 || col >= t->columnCount()) return FALSE;
    t->setColumnWidth(col, width);
    return TRUE;
}

int CListCtrl::InsertItem(int index, const char* text) {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0) return -1;
    // An index beyond the end appends, so a large number may be passed for "last"; the answer is
    // the row's real place.
    if (index > t->topLevelItemCount()) index = t->topLevelItemCount();
    // Holds back only the widget's signals to the program; the view follows its model and still
    // shows the row.
    QSignalBlocker block(t);
    auto* item = new QTreeWidgetItem();
    item->setText(0, Q(CString(text)));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    // Alignment is copied from the headings when the row is made. Columns must be there before the
    // rows that should follow them.
    for (int c = 0; c < t->columnCount(); ++c) item->setTextAlignment(c, Qt::Alignment(t->headerItem()->textAlignment(c)));
    t->insertTopLevelItem(index, item);
    return index;
}

BOOL CListCtrl::SetItemText(int index, int subItem, const char* text) {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount() || subItem < 0) return FALSE;
    // Column 0 can be written even before the first column exists, as InsertItem puts a text there
    // as well.
    if (subItem >= std::max(1, t->columnCount())) return FALSE;
    t->topLevelItem(index)->setText(subItem, Q(CString(text)));
    return TRUE;
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount() || subItem < 0) return CString();
    return C(t->topLevelItem(index)->text(subItem));
}

BOOL CListCtrl::DeleteItem(int index) {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return FALSE;
    QSignalBlocker block(t);
    delete t->takeTopLevelItem(index);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    QTreeWidget* t = Tree(this);
    if (!t) return FALSE;
    QSignalBlocker block(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    QTreeWidget* t = Tree(this);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return FALSE;
    t->topLevelItem(index)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    QTreeWidget* t = Tree(this);
    // Answers 0 for a bad index, unlike the boxes, whose error value is -1.
    if (!t || index < 0 || index >= t->topLevelItemCount()) return 0;
    return static_cast<DWORD_PTR>(t->topLevelItem(index)->data(0, Qt::UserRole).toULongLong());
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    QTreeWidget* t = Tree(this);
    // Index -1 addresses all rows. On an empty list that gives first = 0 and last = -1, so nothing
    // is done and the call still succeeds.
    if (!t || index < -1 || index >= t->topLevelItemCount()) return FALSE;
    int first = index == -1 ? 0 : index, last = index == -1 ? t->topLevelItemCount() - 1 : index;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = t->topLevelItem(i);
        // Signals are not blocked here, so a changed selection sends LVN_ITEMCHANGED, unlike
        // inserting and deleting rows.
        if (mask & LVIS_SELECTED) item->setSelected((state & LVIS_SELECTED) != 0);
        if (const UINT kept = mask & ~(LVIS_SELECTED | LVIS_FOCUSED)) {
            const UINT before = item->data(0, kRoleItemState).toUInt();
            // Only bits in the mask change. With 0x60 stored, a mask of 0x30 and a state of 0x10,
            // 0x40 remains, 0x10 is added and the result is 0x50.
            item->setData(0, kRoleItemState, (before & ~kept) | (state & kept));
        }
        // Moves the focus without touching the selection. A request to clear the focus has no
        // effect, as Qt keeps a current item until another takes its place.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            t->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return 0;
    QTreeWidgetItem* item = t->topLevelItem(index);
    // Put together from two sources: selection and focus are read live from Qt, the remaining bits
    // from what SetItemState stored.
    UINT state = item->data(0, kRoleItemState).toUInt();
    if (item->isSelected()) state |= LVIS_SELECTED;
    if (t->currentItem() == item) state |= LVIS_FOCUSED;
    return state & mask;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
    QTreeWidget* t = Tree(this);
    if (!t) return -1;
    // Begins after start and does not wrap round. To visit the selected rows, begin with -1 and
    // pass each answer back in: with rows 1 and 3 selected the answers are 1, 3 and -1. With both
    // flags a row must meet both.
    for (int i = start + 1; i < t->topLevelItemCount(); ++i) {
        if (i < 0) continue;
        UINT state = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return i;
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const {
    QTreeWidget* t = Tree(this);
    return t ? static_cast<int>(t->selectedItems().size()) : 0;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL) {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return FALSE;
    t->scrollToItem(t->topLevelItem(index));
    return TRUE;
}

// Answers in the list's client coordinates with the header included, the same that DrawItem is
// given.
BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
    QTreeWidget* t = Tree(this);
    if (!t || index < 0 || index >= t->topLevelItemCount()) return FALSE;
    QRect r = t->visualItemRect(t->topLevelItem(index));
    QPoint offset = t->viewport()->mapTo(t, QPoint(0, 0));
    r.translate(offset);
    // The row spans the columns, whatever of them is scrolled out of sight.
    const int left = offset.x() - t->header()->offset();
    // With a frame of 1 pixel, a list scrolled by 30 and columns of 100 and 50, left is -29, right
    // is 121 and the first column ends at 71. With both image lists the small image spans -13 to
    // 3, and the label 3 to 71.
    const int right = left + t->header()->length();
    const int firstRight = left + (t->columnCount() > 0 ? t->columnWidth(0) : 0);
    // Images sit at the start of the first column: the state image, then the small image.
    int imageLeft = left;
    if (GetImageList(LVSIL_STATE)) imageLeft += 16;
    // Both pictures are taken as 16 pixels wide whatever the size in their lists. Without a small
    // image the icon's rectangle has no width.
    const int imageRight = GetImageList(LVSIL_SMALL) ? imageLeft + 16 : imageLeft;
    switch (code) {
        // Cut at the end of the first column, so that in a narrow column neither icon nor label
        // reaches into the next one.
        case LVIR_ICON: *rect = RECT{imageLeft, r.top(), std::min(imageRight, firstRight), r.bottom() + 1}; break;
        case LVIR_LABEL: *rect = RECT{std::min(imageRight, firstRight), r.top(), firstRight, r.bottom() + 1}; break;
        default: *rect = RECT{left, r.top(), right, r.bottom() + 1}; break;
    }
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    QTreeWidget* t = Tree(this);
    if (!t) return 0;
    QTreeWidgetItem* top = t->itemAt(0, 0);
    return top ? t->indexOfTopLevelItem(top) : 0;
}

int CListCtrl::GetCountPerPage() const {
    QTreeWidget* t = Tree(this);
    if (!t) return 0;
    // An empty list has no row to measure, so the height is estimated from the font. A viewport of
    // 200 pixels with rows of 19 gives 10; a row cut off at the bottom does not count.
    int rowHeight = t->topLevelItemCount() ? t->visualItemRect(t->topLevelItem(0)).height() : t->fontMetrics().height() + 4;
    return rowHeight > 0 ? t->viewport()->height() / rowHeight : 0;
}

BOOL CListCtrl::RedrawItems(int, int) {
    // Repaints the whole view whatever rows are named; the paint is only asked for and comes
    // later.
    if (QTreeWidget* t = Tree(this)) t->viewport()->update();
    return TRUE;
}

int CListCtrl::GetScrollPos(int bar) const {
    QTreeWidget* t = Tree(this);
    if (!t) return 0;
    return bar == 0 ? t->horizontalScrollBar()->value() : t->verticalScrollBar()->value();
}

// Empty on purpose: lists with LVS_OWNERDRAWFIXED override it, and the delegate calls it once for
// each cell with the rectangle of the whole row.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

// ---- CTreeCtrl ----
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));

namespace {

// The special handles are marks, not addresses, and must be sorted out before a cast. Other
// handles are item pointers taken on trust, so a handle must not be used once its item is deleted.
QTreeWidgetItem* Item(HTREEITEM h) {
    if (h == nullptr || h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT) return nullptr;
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
HTREEITEM Handle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

}  // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kTreeCtrl, style, nullptr, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    QTreeWidget* t = Tree(this);
    if (!t) return nullptr;
    // Null here means the top level, which TVI_ROOT and a null parent both give.
    QTreeWidgetItem* p = Item(parent);
    auto* item = new QTreeWidgetItem();
    item->setText(0, Q(CString(text)));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    int count = p ? p->childCount() : t->topLevelItemCount();
    auto childAt = [&](int i) { return p ? p->child(i) : t->topLevelItem(i); };
    // Appending is the rule for whatever is not handled below: TVI_LAST, null, and an item that is
    // not a child of this parent.
    int index = count;
    if (after == TVI_FIRST) {
        index = 0;
    } else if (after == TVI_SORT) {
        // Looks only at the children of the same parent, which must be in order already; a sorted
        // tree passes TVI_SORT for each item.
        index = SortedPlace([count] { return count; }, [&](int i) { return C(childAt(i)->text(0)); }, text);
    } else if (QTreeWidgetItem* a = Item(after)) {
        int at = p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a);
        if (at >= 0) index = at + 1;
    }
    if (p) p->insertChild(index, item);
    else t->insertTopLevelItem(index, item);
    return Handle(item);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    HTREEITEM item = InsertItem(text, parent, after);
    SetItemImage(item, image, selectedImage);
    return item;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM h) {
    QTreeWidget* t = Tree(this);
    if (!t) return FALSE;
    // Must be tested before the conversion, which turns TVI_ROOT into null; null itself is refused
    // and does not empty the tree.
    if (h == TVI_ROOT) return DeleteAllItems();
    QTreeWidgetItem* item = Item(h);
    if (!item) return FALSE;
    // The item takes itself out of the tree and deletes its children too, so their handles also
    // become invalid. Signals are not blocked, so losing the current item can send TVN_SELCHANGED.
    delete item;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    QTreeWidget* t = Tree(this);
    if (!t) return FALSE;
    t->clear();
    return TRUE;
}

UINT CTreeCtrl::GetCount() const {
    QTreeWidget* t = Tree(this);
    if (!t) return 0;
    UINT n = 0;
    // Counts items at every level, those inside collapsed parents included.
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
    return n;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    QTreeWidget* t = Tree(this);
    return t && t->topLevelItemCount() ? Handle(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM h) const {
    QTreeWidget* t = Tree(this);
    if (!t) return nullptr;
    // The root itself is no item in Qt, so its first child is the first item at the top level.
    if (h == nullptr || h == TVI_ROOT) return GetRootItem();
    QTreeWidgetItem* item = Item(h);
    return item && item->childCount() ? Handle(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM h) const {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* item = Item(h);
    if (!t || !item) return nullptr;
    // Null for an item at the top level, whose siblings the tree holds instead of a parent item.
    // The same choice is made at each step below.
    QTreeWidgetItem* p = item->parent();
    int i = p ? p->indexOfChild(item) : t->indexOfTopLevelItem(item);
    int n = p ? p->childCount() : t->topLevelItemCount();
    if (i < 0 || i + 1 >= n) return nullptr;
    return Handle(p ? p->child(i + 1) : t->topLevelItem(i + 1));
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM h) const {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* item = Item(h);
    if (!t || !item) return nullptr;
    QTreeWidgetItem* p = item->parent();
    int i = p ? p->indexOfChild(item) : t->indexOfTopLevelItem(item);
    if (i <= 0) return nullptr;
    return Handle(p ? p->child(i - 1) : t->topLevelItem(i - 1));
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM h) const {
    QTreeWidgetItem* item = Item(h);
    // An item at the top level has no parent and answers null, not TVI_ROOT.
    return item ? Handle(item->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM h, UINT code) const {
    // Only spreads the codes over the other methods. For TVGN_ROOT and TVGN_CARET the handle is
    // not looked at.
    switch (code) {
        case TVGN_ROOT: return GetRootItem();
        case TVGN_NEXT: return GetNextSiblingItem(h);
        case TVGN_PREVIOUS: return GetPrevSiblingItem(h);
        case TVGN_PARENT: return GetParentItem(h);
        case TVGN_CHILD: return GetChildItem(h);
        case TVGN_CARET: return GetSelectedItem();
        default: return nullptr;
    }
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM h) const {
    QTreeWidgetItem* item = Item(h);
    return item && item->childCount() > 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM h) const {
    QTreeWidgetItem* item = Item(h);
    return item ? C(item->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM h, const char* text) {
    QTreeWidgetItem* item = Item(h);
    if (!item) return FALSE;
    item->setText(0, Q(CString(text)));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR data) {
    QTreeWidgetItem* item = Item(h);
    if (!item) return FALSE;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM h) const {
    QTreeWidgetItem* item = Item(h);
    return item ? static_cast<DWORD_PTR>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}


UINT CTreeCtrl::GetItemState(HTREEITEM h, UINT mask) const {
    QTreeWidgetItem* item = Item(h);
    if (!item) return 0;
    UINT state = 0;
    // Only these two states are known; other bits in the mask read as 0.
    if (item->isExpanded()) state |= TVIS_EXPANDED;
    if (item->isSelected()) state |= TVIS_SELECTED;
    return state & mask;
}

BOOL CTreeCtrl::Expand(HTREEITEM h, UINT code) {
    QTreeWidgetItem* item = Item(h);
    if (!item) return FALSE;
    // Only the low two bits name the action; further flags in the code are ignored, and a code
    // without an action fails.
    switch (code & 0x3) {
        case TVE_EXPAND: item->setExpanded(true); break;
        case TVE_COLLAPSE: item->setExpanded(false); break;
        case TVE_TOGGLE: item->setExpanded(!item->isExpanded()); break;
        default: return FALSE;
    }
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM h) {
    QTreeWidget* t = Tree(this);
    if (!t) return FALSE;
    QTreeWidgetItem* item = Item(h);
    // Null and the special handles take the selection away, which counts as success.
    if (!item) {
        t->setCurrentItem(nullptr);
        t->clearSelection();
        return TRUE;
    }
    // Opens the parents up to the top, so that the selected item can be seen.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    t->setCurrentItem(item);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    QTreeWidget* t = Tree(this);
    // The current item is the selected one here, the same that TVN_SELCHANGED reports.
    return t ? Handle(t->currentItem()) : nullptr;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM h) {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* item = Item(h);
    if (!t || !item) return FALSE;
    t->scrollToItem(item);
    return TRUE;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM h, LPRECT rect, BOOL) const {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* item = Item(h);
    if (!t || !item) return FALSE;
    QRect r = t->visualItemRect(item);
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    // An item inside a collapsed parent has no place on the screen; its rectangle is empty and the
    // answer is FALSE. The rectangle is filled in all the same.
    return !r.isEmpty();
}

// ---- CProgressCtrl ----
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kProgress, style, nullptr, rect, parent, id);
}

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (QProgressBar* p = Progress(this)) {
        // An empty range would make Qt show a busy bar; a control with lower == upper is empty.
        p->setRange(lower, upper > lower ? upper : lower + 1);
        // Qt resets the bar to below its minimum when the value falls outside a new range; the
        // clamp makes that a real position, the minimum.
        p->setValue(std::clamp(p->value(), p->minimum(), p->maximum()));
    }
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    QProgressBar* p = Progress(this);
    // A range set with equal ends comes back one wider: 5 to 5 is kept as 5 to 6.
    lower = p ? p->minimum() : 0;
    upper = p ? p->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos) {
    QProgressBar* p = Progress(this);
    if (!p) return 0;
    int previous = p->value();
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    // Paints before it returns, so the bar moves even while the program works in a loop without
    // handling events. Use SetPosUnpainted where that paint is not wanted.
    p->repaint();
    return previous;
}

int CProgressCtrl::SetPosUnpainted(int pos) {
    QProgressBar* p = Progress(this);
    if (!p) return 0;
    const int previous = p->value();
    // Qt's bar repaints itself at once on a change it can see; with its updates held it is
    // only marked, and enabling them again asks for a later paint, not an immediate one.
    const bool updates = p->updatesEnabled();
    // If the updates were off already, they are left off; turning them on here would undo what the
    // caller had asked for.
    if (updates) p->setUpdatesEnabled(false);
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    if (updates) p->setUpdatesEnabled(true);
    return previous;
}

int CProgressCtrl::GetPos() const {
    QProgressBar* p = Progress(this);
    return p ? p->value() : 0;
}

// Answers the position before the move, as SetPos does, and stops at the ends of the range.
int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

int CProgressCtrl::SetStep(int step) {
    QProgressBar* p = Progress(this);
    if (!p) return 0;
    // The step is 10 until the program sets another.
    int previous = p->property("kavloStep").isValid() ? p->property("kavloStep").toInt() : 10;
    p->setProperty("kavloStep", step);
    return previous;
}

int CProgressCtrl::StepIt() {
    QProgressBar* p = Progress(this);
    if (!p) return 0;
    int step = p->property("kavloStep").isValid() ? p->property("kavloStep").toInt() : 10;
    // In a range of 0 to 100, position 95 with a step of 10 gives 105 and so 0 + 5 = 5. Reaching
    // exactly 100 stays there. A step larger than the range is caught by the clamp in SetPos.
    int next = GetPos() + step;
    // Stepping past the end starts again at the beginning, as the control does.
    if (next > p->maximum()) next = p->minimum() + (next - p->maximum());
    return SetPos(next);
}

// ---- CSpinButtonCtrl ----
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {
// SpinWidget has no Qt meta-object of its own, so only a dynamic_cast can recognise it.
SpinWidget* Spin(const CWnd* wnd) { return dynamic_cast<SpinWidget*>(AfxGetWidget(wnd)); }
}  // namespace

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kSpin, style, nullptr, rect, parent, id);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    if (SpinWidget* s = Spin(this)) {
        // The ends may come in either order, and the order decides which way the arrows count. The
        // position is not fitted to the new range until it is next set or stepped.
        s->lo = lower;
        s->hi = upper;
    }
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    SpinWidget* s = Spin(this);
    lower = s ? s->lo : 0;
    upper = s ? s->hi : 0;
}

int CSpinButtonCtrl::SetPos(int pos) {
    SpinWidget* s = Spin(this);
    if (!s) return 0;
    int previous = s->pos;
    // The widget's own SetPos takes any number, so the range is applied here, with the ends put in
    // order first because lo may be the larger. No UDN_DELTAPOS is sent.
    s->SetPos(std::clamp(pos, std::min(s->lo, s->hi), std::max(s->lo, s->hi)));
    return previous;
}

int CSpinButtonCtrl::GetPos() const {
    SpinWidget* s = Spin(this);
    return s ? s->pos : 0;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    SpinWidget* s = Spin(this);
    if (!s) return nullptr;
    // Fetched before the new buddy replaces it.
    CWnd* previous = s->buddy ? AfxWndFromWidget(s->buddy) : nullptr;
    s->AttachBuddy(AfxGetWidget(buddy));
    if (s->buddy && (StyleOf(s) & (UDS_ALIGNRIGHT))) {
        // The arrows take their room from the buddy's right end. A buddy at x = 10 and 100 wide
        // with arrows 16 wide shrinks to 84, and the arrows go to 94. Both need the same parent,
        // as the positions are relative to it. Each call narrows the buddy again.
        QRect b = s->buddy->geometry();
        int w = s->width();
        s->buddy->setGeometry(b.x(), b.y(), std::max(0, b.width() - w), b.height());
        s->setGeometry(b.right() + 1 - w, b.y(), w, b.height());
    }
    return previous;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    SpinWidget* s = Spin(this);
    return s && s->buddy ? AfxWndFromWidget(s->buddy) : nullptr;
}

DWORD CSpinButtonCtrl::GetStyle() const { return StyleOf(AfxGetWidget(this)); }

void CSpinButtonCtrl::StepBy(int delta) {
    // Takes the same way as an arrow click, with notification and wrapping, but the sign is that
    // of the position: +1 raises it even when the range runs backwards.
    if (SpinWidget* s = Spin(this)) s->Step(delta);
}

// ---- CTabCtrl ----
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {
QTabBar* TabBarOf(const CWnd* wnd) { return qobject_cast<QTabBar*>(AfxGetWidget(wnd)); }
}  // namespace

int CTabCtrl::InsertItem(int index, const char* text) {
    QTabBar* t = TabBarOf(this);
    if (!t || index < 0) return -1;
    // A place beyond the last tab appends; the answer is where the tab really went.
    return t->insertTab(std::min(index, t->count()), Q(CString(text ? text : "")));
}

int CTabCtrl::GetItemCount() const {
    QTabBar* t = TabBarOf(this);
    return t ? t->count() : 0;
}

CString CTabCtrl::GetItemText(int index) const {
    QTabBar* t = TabBarOf(this);
    return t && index >= 0 && index < t->count() ? C(t->tabText(index)) : CString();
}

int CTabCtrl::GetCurSel() const {
    QTabBar* t = TabBarOf(this);
    return t ? t->currentIndex() : -1;
}

void AfxSetControlPicture(QWidget* control, UINT pictureId) {
    // Draws the picture from its outline and makes the label exactly as large as the picture,
    // whatever size the template gave it. Does nothing for a control that is no label or an id
    // without a picture.
    auto* label = qobject_cast<QLabel*>(control);
    const PictureResource* picture = AfxFindPicture(pictureId);
    if (!label || !picture) return;
    QPixmap pixmap(picture->cx, picture->cy);
    pixmap.fill(Qt::transparent);
    QPolygon outline;
    // The outline is a flat row of numbers, x and y in turn, so it holds two numbers for each
    // point.
    for (size_t i = 0; i < picture->points; ++i) outline << QPoint(picture->outline[2 * i], picture->outline[2 * i + 1]);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const DWORD c = picture->colour;
    painter.setPen(Qt::NoPen);
    // The colour has red in its lowest byte: 0x0000FF is pure red.
    painter.setBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    painter.drawPolygon(outline);
    // Painting must end before the label takes its copy of the pixmap.
    painter.end();
    // Takes away the frame and the light fill that a picture control gets at its creation, which
    // would show through the transparent parts.
    label->setFrameStyle(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setPixmap(pixmap);
    label->setFixedSize(picture->cx, picture->cy);
}

// ---- CAnimateCtrl ----
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

namespace {
AnimWidget* Anim(const CWnd* wnd) { return dynamic_cast<AnimWidget*>(AfxGetWidget(wnd)); }
}  // namespace

BOOL CAnimateCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateChild(this, CtlKind::kAnimate, style, nullptr, rect, parent, id);
}

// The resource id is not used, as the animation is drawn by the widget itself. Open must come
// before Play; with ACS_AUTOPLAY it starts an endless run through all frames at once.
BOOL CAnimateCtrl::Open(UINT) {
    AnimWidget* a = Anim(this);
    if (!a) return FALSE;
    a->open = true;
    a->frame = 0;
    a->update();
    if (StyleOf(a) & ACS_AUTOPLAY) a->Play(0, AnimWidget::kFrames - 1, static_cast<UINT>(-1));
    return TRUE;
}

BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
    AnimWidget* a = Anim(this);
    // Refused until Open has been called, as the widget would paint nothing.
    if (!a || !a->open) return FALSE;
    a->Play(from, to, repeat);
    return TRUE;
}

BOOL CAnimateCtrl::Stop() {
    AnimWidget* a = Anim(this);
    if (!a) return FALSE;
    // The frame reached stays in view; only Close clears the picture.
    a->Stop();
    return TRUE;
}

BOOL CAnimateCtrl::Close() {
    AnimWidget* a = Anim(this);
    if (!a) return FALSE;
    // The timer has to stop as well, or the frames would go on counting unseen. The frame number
    // is kept until the next Open sets it to 0.
    a->Stop();
    a->open = false;
    a->update();
    return TRUE;
}

BOOL CAnimateCtrl::IsPlaying() const {
    AnimWidget* a = Anim(this);
    // False once the requested number of passes is over, as the timer stops itself then.
    return a && a->Playing();
}

UINT CAnimateCtrl::GetFrame() const {
    AnimWidget* a = Anim(this);
    return a ? a->frame : 0;
}
