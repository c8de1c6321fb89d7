// The work files of one run of the program that are not an upgrade's (a screen capture on its
// way to its window, the firmware server's listing): they live in a private folder of the
// program's own (private_folder.h), never in the documents folder, where a file or link of the
// user's could stand under the same name. The folder is made on first need and removed, with
// everything in it, when the program ends.
#pragma once

#include <string_view>

#include "platform/base/cstring.h"

// The folder, made when there is none yet; "" when none can be made.
CString RunWorkFolderPath();
// The work file's path; "" when no folder can be made or the name is not a plain file name.
CString RunWorkFilePath(std::string_view name);
// Removes the work file; one that is not there is no failure.
void RemoveRunWorkFile(std::string_view name);
