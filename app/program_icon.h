// The program's icon: the picture the desktop entry installs (packaging/kavlo.svg), built into
// the program and given to every window it opens.
#pragma once

#include "platform/base/types.h"

// Makes the icon the one of every window of the running program: the main window, the document
// windows inside it and the dialogs. FALSE when the built-in picture cannot be read.
BOOL InstallProgramIcon();
