/*
 * Hands out paths in one private folder shared by the whole process, turning the folder object's
 * empty results into empty strings.
 */
#include "platform/base/run_work_folder.h"

#include <unistd.h>

#include <string>

#include "platform/base/file.h"
#include "platform/base/private_folder.h"

namespace {

CPrivateWorkFolder& Folder() {
    static CPrivateWorkFolder folder("work");
    return folder;
}

}  // namespace

CString RunWorkFolderPath() {
    const std::string& path = Folder().Made();
    return path.empty() ? CString() : AfxPathFromOs(path);
}

CString RunWorkFilePath(std::string_view name) {
    const std::string path = Folder().FilePath(name);
    return path.empty() ? CString() : AfxPathFromOs(path);
}

void RemoveRunWorkFile(std::string_view name) {
    // Asked first, so that removing a file before there is a folder ends here.
    if (Folder().Path().empty()) return;
    const std::string path = Folder().FilePath(name);
    if (!path.empty()) ::unlink(path.c_str());
}
