// The small modal dialogs that other parts of the program open: the delete choice of the
// instrument file manager, the page setup of the printable documents, the installer
// information viewer and the About box. Callers set the public members before DoModal and
// read them after it.
#pragma once

#include "plan/program_version.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// "Popup Message": Yes, No, Yes to All or No to All for files on the meter.
class CDeleteChoice : public CDialog {
    DECLARE_DYNAMIC(CDeleteChoice)
public:
    enum { IDD = 240 };
    enum : BYTE { kNoChoice = 0, kYes = 1, kNo = 2, kYesToAll = 3, kNoToAll = 4 };

    explicit CDeleteChoice(CWnd* parent = nullptr);

    CString m_strMessage;
    BYTE m_byChoice;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnYes();
    void OnNo();
    void OnYesToAll();
    void OnNoToAll();
    DECLARE_MESSAGE_MAP()

private:
    void Choose(BYTE choice);
};

// "Page SetUp": the title and four info lines of a document's print header.
class CPageSetupDlg : public CDialog {
    DECLARE_DYNAMIC(CPageSetupDlg)
public:
    enum { IDD = 157 };
    static constexpr int kMaxChars = 80;

    explicit CPageSetupDlg(CWnd* parent = nullptr);

    CString m_strTitle;
    CString m_strInfo1;
    CString m_strInfo2;
    CString m_strInfo3;
    CString m_strInfo4;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Only button 3 closes the dialog with the values; Enter does nothing.
    void OnOK() override;
    void OnOkButton();
    DECLARE_MESSAGE_MAP()
};

// "Installer Information": the installer lines in a fixed-pitch font.
class CInstallerInfoDlg : public CDialog {
    DECLARE_DYNAMIC(CInstallerInfoDlg)
public:
    enum { IDD = 209 };

    explicit CInstallerInfoDlg(CWnd* parent = nullptr);

    int SetText(const char* text);
    BOOL OnInitDialog() override;

    CString m_strText;
};

// "About KAVLO": the program version and the first of its pictures.
class CAboutDlg : public CDialog {
    DECLARE_DYNAMIC(CAboutDlg)
public:
    enum { IDD = 100 };
    static constexpr int kProgramVersion = kKavloVersion;  // shown as 5.91

    CAboutDlg();
    BOOL OnInitDialog() override;

    CStatic m_picture1;  // 1192
    CStatic m_picture2;  // 1193
    CStatic m_picture3;  // 1194
    CStatic m_picture4;  // 1195
    CStatic m_title;     // 1191
    CStatic m_version;   // 1190

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
