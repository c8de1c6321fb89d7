// The logger imports that the import command hands ".chn2" and ".bin" files to. They come with
// the logger import of models 39, 46 and 48 (issue 61); until then each answers as its import
// does when it cannot interpret a file: its own message, nothing built or opened.
#include "app/main_frame.h"
#include "platform/base/messagebox.h"

namespace {

enum : UINT {
    IDS_BIN_IMPORT_FAILED = 22167,
    IDS_LOGGER_IMPORT_FAILED = 22266,
};

}  // namespace

bool CMainFrame::ImportLoggerFiles(const CString*, int) {
    AfxMessageBox(IDS_LOGGER_IMPORT_FAILED, MB_OK);
    return false;
}

void CMainFrame::ImportBinaryLoggerFiles(const CString*, int) { AfxMessageBox(IDS_BIN_IMPORT_FAILED, MB_OK); }
