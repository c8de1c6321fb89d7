// "Logger options": after logger files were imported, the user opens them in windows or exports
// them as files to a folder. The import command runs it modally and reads the choice when the
// dialog ended with IDOK.
#pragma once

#include "platform/ui/dialog.h"

class CLoggerOptions : public CDialog {
    DECLARE_DYNAMIC(CLoggerOptions)
public:
    enum { IDD = 263 };
    enum : int32_t { kNoChoice = 0, kOpenFiles = 1, kExportFiles = 2 };

    explicit CLoggerOptions(CWnd* parent = nullptr);

    // Stays kNoChoice when the dialog is closed without a button (it then ends with IDCANCEL).
    int32_t m_nResult = kNoChoice;

protected:
    void OnOpenLoggerFiles();
    void OnExportLoggerFiles();
    DECLARE_MESSAGE_MAP()

private:
    void Choose(int32_t choice);
};
