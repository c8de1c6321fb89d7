// The program's icon: the picture the desktop entry installs (packaging/kavlo.svg), built into
// the program and given to every window it opens.
#pragma once

#include "platform/base/types.h"

class CWnd;

// Makes the icon the one of every window of the running program: the main window, the document
// windows inside it and the dialogs. FALSE when the built-in picture cannot be read.
BOOL InstallProgramIcon();

// Shows the icon in a picture control, as large as the control is high, centred, sharp at the
// screen's pixel ratio. FALSE when the picture cannot be read or the control is not one.
[[nodiscard]] BOOL ShowProgramIcon(CWnd& picture);
