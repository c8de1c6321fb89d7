#include "app/program_icon.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QSvgRenderer>

#include <algorithm>

#include "platform/ui/qt_bridge.h"

namespace {

const char kPicture[] = ":/kavlo/kavlo.svg";

// The picture built into the program, read from its resources (never from a file).
QByteArray PictureBytes() { return QResource(QString::fromLatin1(kPicture)).uncompressedData(); }

// The picture drawn size × size logical pixels, ratio device pixels to each.
QPixmap Drawn(QSvgRenderer& picture, int size, qreal ratio) {
    const int pixels = std::max(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    picture.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

BOOL InstallProgramIcon() {
    if (!qApp) return FALSE;
    QSvgRenderer picture{PictureBytes()};
    if (!picture.isValid()) return FALSE;
    // Drawn at the sizes title bars, task bars and window lists ask for; no image plug-in needed.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(Drawn(picture, size, 1.0));
    QApplication::setWindowIcon(icon);
    return TRUE;
}

BOOL ShowProgramIcon(CWnd& control) {
    auto* label = qobject_cast<QLabel*>(AfxGetWidget(&control));
    QSvgRenderer picture{PictureBytes()};
    if (!label || !picture.isValid()) return FALSE;
    const int size = std::max(1, std::min(label->width(), label->height()));
    label->setFrameStyle(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(Drawn(picture, size, label->devicePixelRatioF()));
    return TRUE;
}
