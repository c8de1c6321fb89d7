// "Modify Data User String": one line of the installer's user data, 7-bit characters only.
#pragma once

#include "platform/ui/dialog.h"

class CModifyUserStringDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyUserStringDlg)
public:
    enum { IDD = 208 };
    static constexpr int kMaxChars = 38;

    explicit CModifyUserStringDlg(CWnd* parent = nullptr);

    int unused = 0;
    CString text;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // A change that brings a character above 0x7F is undone as a whole.
    void OnEditChange();
    DECLARE_MESSAGE_MAP()
};
