#include "reports/report_file.h"

#include "platform/base/file.h"

BOOL SaveReportFile(const CString& path, const void* data, size_t size) {
    CMirrorFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return FALSE;
    try {
        file.Write(data, static_cast<UINT>(size));
        file.Commit();
    } catch (const CFileException&) {
        file.Abort();
        return FALSE;
    }
    return TRUE;
}
