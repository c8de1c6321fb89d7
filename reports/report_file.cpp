#include "reports/report_file.h"

#include "platform/base/file.h"

BOOL SaveReportFile(const CString& path, const void* data, size_t size, CFileException* error) {
    CMirrorFile file;
    CFileException refused;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
        if (error) *error = refused;
        return FALSE;
    }
    try {
        file.Write(data, static_cast<UINT>(size));
        file.Commit();
    } catch (const CFileException& e) {
        file.Abort();
        if (error) *error = e;
        return FALSE;
    }
    return TRUE;
}
