// What the channel-plan views need of the main frame for their properties bars. At most one bar
// shows at a time; the frame names it. The bar belongs to its view, never to the frame: the
// views set and clear the frame's pointer.
//
// The installer information dialog belongs to the application shell, which registers it here.
#pragma once

#include "platform/base/cstring.h"

class CDialogBar;

class CPropertiesBarHost {
public:
    virtual ~CPropertiesBarHost() = default;

    CDialogBar* m_pShownPropertiesBar = nullptr;  // not owned
};

// Shows the text in the modal "Installer Information" dialog; nothing happens while none is
// registered.
using InstallerInfoDialog = void (*)(const CString& text);
void RegisterInstallerInfoDialog(InstallerInfoDialog dialog);
void ShowInstallerInfo(const CString& text);
