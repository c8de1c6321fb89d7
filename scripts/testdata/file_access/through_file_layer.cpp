// Files reached through the file layer: nothing here calls the system by a name.
#include <string>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"

bool SoundRead(const CString& path, std::string& bytes) { return AfxReadFile(path, bytes) == TRUE; }

bool SoundOpen(const CString& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return false;
    CFileInStream lines(path);
    return lines.good() && AfxPathExists(path);
}
