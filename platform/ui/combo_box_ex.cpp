/*
 * Implements CComboBoxEx on a QComboBox whose items carry a picture number, a second number for
 * the selected state and an indent, each in its own data role. InsertItem and SetItem write the
 * roles and then rebuild the item's icon from the attached image list. The dropped list shows that
 * icon, shifted by the indent, while the closed box draws the selected-state picture at paint
 * time. CButton's bitmap functions are here too because they turn pictures into icons the same
 * way.
 */
#include "platform/ui/combo_box_ex.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/ui/image_list.h"
#include "platform/ui/qt_bridge.h"

namespace {

// Starting at 10 past Qt::UserRole leaves that role, the default of QComboBox::itemData, free for
// other use.
enum : int {
    kRoleImage = Qt::UserRole + 10,
    kRoleSelectedImage,
    kRoleIndent,
};

// Returns an empty icon for a missing list or a number out of range, which lets callers use -1 for
// "no picture".
QIcon PictureIcon(const CImageList* list, int image) {
    if (list == nullptr || image < 0 || image >= list->GetImageCount()) return QIcon();
    const int size = list->GetImageWidth();
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before a picture with transparent
    // parts is drawn on it.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is converted below.
        QPainter painter(&picture);
        CDC dc;
        AfxBindDC(&dc, &painter, &picture, FALSE);
        list->DrawEx(&dc, image, CPoint(0, 0), CSize(size, size), CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    }
    return QIcon(QPixmap::fromImage(picture));
}

// The closed box shows the selected item's own picture for the selected state.
class ComboBoxExWidget : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Not owned here. Every paint of a selected item reads it, so the list must outlive the widget
    // or be detached with SetImageList first.
    CImageList* images = nullptr;

    void RefreshIcon(int index) {
        setItemIcon(index, PictureIcon(images, itemData(index, kRoleImage).toInt()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const int current = currentIndex();
        if (current >= 0) {
            const QVariant selected = itemData(current, kRoleSelectedImage);
            // An item without the role must count as having no picture; toInt on an invalid value
            // gives 0, which would pick the first one.
            option.currentIcon = PictureIcon(images, selected.isValid() ? selected.toInt() : -1);
        }
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Items of the dropped list stand in by their indent.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so an indented item gets narrower and still ends at the right
        // border.
        shifted.rect.setLeft(option.rect.left() + index.data(kRoleIndent).toInt() * CComboBoxEx::kIndentPixels);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
};

constexpr char kPropButtonPicture[] = "kavloButtonPicture";

// The widget class has no Q_OBJECT macro, so qobject_cast could not recognise it. The result is
// null for any other widget, and the callers check for that.
ComboBoxExWidget* ComboEx(const CWnd* wnd) { return dynamic_cast<ComboBoxExWidget*>(AfxGetWidget(wnd)); }

}  // namespace

QWidget* AfxCreateComboBoxExWidget(QWidget* parent) {
    auto* c = new ComboBoxExWidget(parent);
    c->setEditable(false);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setItemDelegate(new IndentDelegate(c));
    // Qt emits activated only for a choice made by the user, so selecting an item from code sends
    // no notification from here.
    QObject::connect(c, &QComboBox::activated, c, [c](int) {
        AfxSendNotify(c, CBN_SELCHANGE);
        AfxSendNotify(c, CBN_SELENDOK);
    });
    return c;
}

IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)

int CComboBoxEx::InsertItem(const COMBOBOXEXITEM* item) {
    ComboBoxExWidget* c = ComboEx(this);
    if (c == nullptr || item == nullptr) return -1;
    const int index = InsertString(static_cast<int>(item->iItem), (item->mask & CBEIF_TEXT) ? item->pszText.GetString() : "");
    if (index < 0) return -1;
    QSignalBlocker block(c);
    // Fields left out of the mask get defaults: -1 for both pictures and 0 for the indent.
    c->setItemData(index, (item->mask & CBEIF_IMAGE) ? item->iImage : -1, kRoleImage);
    c->setItemData(index, (item->mask & CBEIF_SELECTEDIMAGE) ? item->iSelectedImage : -1, kRoleSelectedImage);
    c->setItemData(index, (item->mask & CBEIF_INDENT) ? item->iIndent : 0, kRoleIndent);
    if (item->mask & CBEIF_LPARAM) SetItemData(index, static_cast<DWORD_PTR>(item->lParam));
    // Has to follow the role writes, since RefreshIcon reads the picture number from the item.
    c->RefreshIcon(index);
    return index;
}

BOOL CComboBoxEx::GetItem(COMBOBOXEXITEM* item) const {
    ComboBoxExWidget* c = ComboEx(this);
    // The index is checked at its full width before it is narrowed to int.
    if (c == nullptr || item == nullptr || item->iItem < 0 || item->iItem >= c->count()) return FALSE;
    const int index = static_cast<int>(item->iItem);
    if (item->mask & CBEIF_TEXT) GetLBText(index, item->pszText);
    if (item->mask & CBEIF_IMAGE) item->iImage = c->itemData(index, kRoleImage).toInt();
    if (item->mask & CBEIF_SELECTEDIMAGE) item->iSelectedImage = c->itemData(index, kRoleSelectedImage).toInt();
    if (item->mask & CBEIF_INDENT) item->iIndent = c->itemData(index, kRoleIndent).toInt();
    if (item->mask & CBEIF_LPARAM) item->lParam = static_cast<LPARAM>(GetItemData(index));
    return TRUE;
}

BOOL CComboBoxEx::SetItem(const COMBOBOXEXITEM* item) {
    ComboBoxExWidget* c = ComboEx(this);
    if (c == nullptr || item == nullptr || item->iItem < 0 || item->iItem >= c->count()) return FALSE;
    const int index = static_cast<int>(item->iItem);
    QSignalBlocker block(c);
    // Unlike InsertItem, a field left out of the mask keeps its present value.
    if (item->mask & CBEIF_TEXT) c->setItemText(index, AfxToQString(item->pszText));
    if (item->mask & CBEIF_IMAGE) c->setItemData(index, item->iImage, kRoleImage);
    if (item->mask & CBEIF_SELECTEDIMAGE) c->setItemData(index, item->iSelectedImage, kRoleSelectedImage);
    if (item->mask & CBEIF_INDENT) c->setItemData(index, item->iIndent, kRoleIndent);
    if (item->mask & CBEIF_LPARAM) SetItemData(index, static_cast<DWORD_PTR>(item->lParam));
    c->RefreshIcon(index);
    c->update();
    return TRUE;
}

int CComboBoxEx::DeleteItem(int index) { return DeleteString(index); }

CImageList* CComboBoxEx::SetImageList(CImageList* list) {
    ComboBoxExWidget* c = ComboEx(this);
    if (c == nullptr) return nullptr;
    CImageList* before = c->images;
    c->images = list;
    const int size = list != nullptr ? list->GetImageWidth() : 0;
    // Without a list, or with one of width 0, the previous icon size stays.
    if (size > 0) c->setIconSize(QSize(size, size));
    // Icons are copies made from the old list, so each one is rebuilt; with a null list they
    // become empty.
    for (int i = 0; i < c->count(); ++i) c->RefreshIcon(i);
    c->update();
    return before;
}

CImageList* CComboBoxEx::GetImageList() const {
    ComboBoxExWidget* c = ComboEx(this);
    return c != nullptr ? c->images : nullptr;
}

// ---- CButton pictures (they come from the same pictures as the image lists) ----

UINT CButton::SetBitmap(UINT pictureId) {
    auto* button = qobject_cast<QPushButton*>(AfxGetWidget(this));
    if (button == nullptr) return 0;
    // Read before the property is overwritten below, because the caller gets the previous picture
    // id.
    const UINT before = GetBitmap();
    // A temporary list is enough, as the icon keeps its own copy of the pixels.
    CImageList pictures;
    pictures.Create(16, 16, ILC_MASK, 1, 1);
    const int image = pictures.AddPicture(pictureId);
    button->setIcon(PictureIcon(&pictures, image));
    button->setIconSize(QSize(16, 16));
    // The icon cannot tell which id it came from, so the id is kept as a property. A picture that
    // could not be added leaves an empty icon and the id 0.
    button->setProperty(kPropButtonPicture, image >= 0 ? pictureId : 0u);
    return before;
}

UINT CButton::GetBitmap() const {
    const QWidget* button = AfxGetWidget(this);
    // A button that never had a picture has no such property, and the invalid value converts to 0.
    return button != nullptr ? button->property(kPropButtonPicture).toUInt() : 0;
}
