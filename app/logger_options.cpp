/*
 * Both buttons end the dialog the same way: the choice goes into m_nResult first, then IDOK ends
 * the modal loop, so the caller finds it there.
 */
#include "app/logger_options.h"

IMPLEMENT_DYNAMIC(CLoggerOptions, CDialog)

BEGIN_MESSAGE_MAP(CLoggerOptions, CDialog)
    ON_BN_CLICKED(1103, &CLoggerOptions::OnOpenLoggerFiles)
    ON_BN_CLICKED(1455, &CLoggerOptions::OnExportLoggerFiles)
END_MESSAGE_MAP()

CLoggerOptions::CLoggerOptions(CWnd* parent) : CDialog(IDD, parent) {}

void CLoggerOptions::Choose(int32_t choice) {
    m_nResult = choice;
    EndDialog(IDOK);
}

void CLoggerOptions::OnOpenLoggerFiles() { Choose(kOpenFiles); }
void CLoggerOptions::OnExportLoggerFiles() { Choose(kExportFiles); }
