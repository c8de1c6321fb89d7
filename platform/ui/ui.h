// The user-interface layer over Qt, in one include: windows, dialogs and controls, frames,
// documents and views, device contexts, the application object and the resource tables.
#pragma once

#include "platform/ui/cmd_target.h"
#include "platform/ui/controls.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/gdi_types.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"
