// The tree control's image list: each item keeps its two image numbers, and its icon is drawn
// from the list that the tree holds when the images are set (the normal picture, and the
// selected one for the selected state).
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_bridge.h"

namespace {

const char kPropTreeImages[] = "kavloTreeImageNormal";
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

QTreeWidget* TreeOf(const CWnd* wnd) { return qobject_cast<QTreeWidget*>(AfxGetWidget(wnd)); }
QTreeWidgetItem* ItemOf(HTREEITEM h) {
    if (h == nullptr || h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT) return nullptr;
    return reinterpret_cast<QTreeWidgetItem*>(h);
}

void ApplyIcon(const CImageList* list, QTreeWidgetItem* item) {
    const QVariant image = item->data(0, kImageRole);
    if (!list || !image.isValid()) {
        item->setIcon(0, QIcon());
        return;
    }
    QIcon icon(AfxImageListPicture(list, image.toInt()));
    const QPixmap selected = AfxImageListPicture(list, item->data(0, kSelectedImageRole).toInt());
    if (!selected.isNull()) icon.addPixmap(selected, QIcon::Selected);
    item->setIcon(0, icon);
}

}  // namespace

QPixmap AfxImageListPicture(const CImageList* list, int image) {
    if (!list || image < 0 || image >= list->GetImageCount()) return QPixmap();
    // A tree or list of hundreds of items shows a handful of pictures: each is drawn once per
    // version of its list (images, not pixmaps, which outlive no application).
    struct Drawn {
        unsigned long long version = 0;
        std::vector<QImage> pictures;
    };
    static auto* drawn = new std::unordered_map<const CImageList*, Drawn>;
    if (drawn->size() > 64) drawn->clear();
    Drawn& lists = (*drawn)[list];
    if (lists.version != list->GetVersion()) lists = {list->GetVersion(), {}};
    if (lists.pictures.size() < static_cast<size_t>(list->GetImageCount())) lists.pictures.resize(list->GetImageCount());
    QImage& canvas = lists.pictures[image];
    if (canvas.isNull()) {
        canvas = QImage(list->GetImageWidth(), list->GetImageHeight(), QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        CDC dc;
        AfxBindDC(&dc, &painter, &canvas, FALSE);
        list->Draw(&dc, image, CPoint(0, 0), ILD_TRANSPARENT);
    }
    return QPixmap::fromImage(canvas);
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
    QTreeWidget* t = TreeOf(this);
    if (!t || kind != TVSIL_NORMAL) return nullptr;
    CImageList* before = GetImageList(kind);
    t->setProperty(kPropTreeImages, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(list)));
    for (QTreeWidgetItemIterator it(t); *it; ++it) ApplyIcon(list, *it);
    return before;
}

CImageList* CTreeCtrl::GetImageList(int kind) const {
    QTreeWidget* t = TreeOf(this);
    if (!t || kind != TVSIL_NORMAL) return nullptr;
    return reinterpret_cast<CImageList*>(static_cast<uintptr_t>(t->property(kPropTreeImages).toULongLong()));
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM h, int image, int selectedImage) {
    QTreeWidgetItem* item = ItemOf(h);
    if (!item) return FALSE;
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyIcon(GetImageList(TVSIL_NORMAL), item);
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM h, int& image, int& selectedImage) const {
    QTreeWidgetItem* item = ItemOf(h);
    if (!item || !item->data(0, kImageRole).isValid()) return FALSE;
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return TRUE;
}
