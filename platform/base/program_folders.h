// Where the installed program finds the data it carries (the satellite data, the folder of the
// flash kernels, the guide): relative to its own executable, so that a copy installed under any
// prefix (cmake --install build --prefix DIR) finds the files installed beside it. A program run
// from its build folder finds the copies made there (share/kavlo beside the executable).
#pragma once

#include "platform/base/cstring.h"

// The folder of the running executable (path form), empty when the system does not say.
CString ProgramFolder();
// The program's data folder: <bin>/../share/kavlo when it exists (installed), else
// <bin>/share/kavlo when that exists (the build folder), else the installed one.
CString ProgramDataFolder();
// The guide README.md of the installed program (<bin>/../share/doc/kavlo), else the one at the top
// of the source tree the program was built from; empty when neither exists.
CString ProgramGuide();
