#include "app/program_icon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

BOOL InstallProgramIcon() {
    if (!qApp) return FALSE;
    QSvgRenderer picture(QStringLiteral(":/kavlo/kavlo.svg"));
    if (!picture.isValid()) return FALSE;
    // Drawn at the sizes title bars, task bars and window lists ask for; no image plug-in needed.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    QApplication::setWindowIcon(icon);
    return TRUE;
}
