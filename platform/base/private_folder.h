// A folder of the program's own for work files that the user never sees: made new each time with
// mkdtemp (mode 0700) under $XDG_RUNTIME_DIR when that is a private folder of the user's, else
// under the user's cache folder ($XDG_CACHE_HOME/kavlo, else ~/.cache/kavlo). Nothing in it can
// be a file or link the user put there, and it is never the documents folder.
#pragma once

#include <string>

// The new folder's path as the file system names it, "" when none can be made. `kind` starts
// its name ("upgrade" gives "upgrade-XXXXXX").
std::string MakePrivateFolder(const char* kind);
