// A path made a QString and asked of Qt's file classes.
#include <QFile>

#include "platform/ui/qt_bridge.h"

bool PlantedQtExists(const CString& p) { return QFile::exists(AfxToQString(p)); }
