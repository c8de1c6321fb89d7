// The firmware server's login (File > Import From Web): user name and password, then the
// packages of the server's firmware folder are fetched into a folder the user picks. Failures
// stay in the dialog's status line; success closes it. The menu item is always disabled.
#pragma once

#include "platform/ui/dialog.h"

class LoginFTP : public CDialog {
    DECLARE_DYNAMIC(LoginFTP)
public:
    enum { IDD = 250 };
    enum { IDC_USER = 1093, IDC_PASSWORD = 1094, IDC_STATUS = 1102 };

    explicit LoginFTP(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // 1 when the last download succeeded, 0 otherwise.
    int DownloadFirmwareFiles(const CString& user, const CString& password);

    int m_nResult = 0;

protected:
    void OnLogin();
    DECLARE_MESSAGE_MAP()

private:
    void ShowStatus(const CString& text);
};
