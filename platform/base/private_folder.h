// A folder of the program's own for work files that the user never sees: made new each time with
// mkdtemp (mode 0700) under $XDG_RUNTIME_DIR when that is a private folder of the user's, else
// under the user's cache folder ($XDG_CACHE_HOME/kavlo, else ~/.cache/kavlo). Nothing in it can
// be a file or link the user put there, and it is never the documents folder.
#pragma once

#include <string>

// The new folder's path as the file system names it, "" when none can be made. `kind` starts
// its name ("upgrade" gives "upgrade-XXXXXX"). The cache folder of ours ($XDG_CACHE_HOME/kavlo)
// left with rights for others (by an older version, or by hand) is made 0700 again when it is
// ours; one that is a link, no folder, or another user's is refused.
std::string MakePrivateFolder(const char* kind);
// Why the last MakePrivateFolder made none: the folder and the cause (the system's error text
// where the system gave one), as a sentence for the user.
std::string PrivateFolderProblem();
