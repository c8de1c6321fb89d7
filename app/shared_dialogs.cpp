/*
 * Moves values between dialog controls and public members. The delete choice records which button
 * was pressed and closes, while page setup copies and checks its five texts before it closes. The
 * installer and About dialogs only display: they fill their controls in OnInitDialog, so their
 * content must be settled before the window opens.
 */
#include "app/shared_dialogs.h"

#include "app/program_icon.h"
#include "platform/base/profile.h"

// ---- CDeleteChoice ----

IMPLEMENT_DYNAMIC(CDeleteChoice, CDialog)

BEGIN_MESSAGE_MAP(CDeleteChoice, CDialog)
    ON_BN_CLICKED(6, &CDeleteChoice::OnYes)
    ON_BN_CLICKED(7, &CDeleteChoice::OnNo)
    ON_BN_CLICKED(8, &CDeleteChoice::OnYesToAll)
    ON_BN_CLICKED(9, &CDeleteChoice::OnNoToAll)
END_MESSAGE_MAP()

CDeleteChoice::CDeleteChoice(CWnd* parent)
    : CDialog(IDD, parent), m_strMessage("Are you sure to delete these files on your meter?"), m_byChoice(kNoChoice) {}

void CDeleteChoice::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 1189, m_strMessage);
}

// All four buttons end with IDOK, even No and No to All, so the caller must read m_byChoice for
// the answer. Cancelling leaves it at kNoChoice from the constructor.
void CDeleteChoice::Choose(BYTE choice) {
    m_byChoice = choice;
    EndDialog(IDOK);
}

void CDeleteChoice::OnYes() { Choose(kYes); }
void CDeleteChoice::OnNo() { Choose(kNo); }
void CDeleteChoice::OnYesToAll() { Choose(kYesToAll); }
void CDeleteChoice::OnNoToAll() { Choose(kNoToAll); }

// ---- CPageSetupDlg ----

IMPLEMENT_DYNAMIC(CPageSetupDlg, CDialog)

BEGIN_MESSAGE_MAP(CPageSetupDlg, CDialog)
    ON_BN_CLICKED(3, &CPageSetupDlg::OnOkButton)
END_MESSAGE_MAP()

CPageSetupDlg::CPageSetupDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CPageSetupDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    struct Field {
        int id;
        CString& value;
    };
    const Field fields[] = {{1031, m_strTitle}, {1033, m_strInfo1}, {1035, m_strInfo2},
                            {1037, m_strInfo3}, {1039, m_strInfo4}};
    // Each length check directly follows the exchange of its own field, because a failed check
    // returns the focus to the control exchanged last.
    for (const Field& field : fields) {
        DDX_Text(dx, field.id, field.value);
        DDV_MaxChars(dx, field.value, kMaxChars);
    }
}

// Enter arrives here as IDOK. The base version would take the values and close, so the body stays
// empty.
void CPageSetupDlg::OnOK() {}

void CPageSetupDlg::OnOkButton() {
    // A field over its length keeps the dialog open with that field focused.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// ---- CInstallerInfoDlg ----

IMPLEMENT_DYNAMIC(CInstallerInfoDlg, CDialog)

CInstallerInfoDlg::CInstallerInfoDlg(CWnd* parent) : CDialog(IDD, parent) {}

// Only stores the text. OnInitDialog copies it to the control once, so a call made while the
// dialog is open does not change the screen.
int CInstallerInfoDlg::SetText(const char* text) {
    m_strText = text;
    return 1;
}

BOOL CInstallerInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CWnd* text = GetDlgItem(1126);
    if (text == nullptr) return FALSE;
    text->SetWindowText(m_strText);
    return TRUE;
}

// ---- CAboutDlg ----

IMPLEMENT_DYNAMIC(CAboutDlg, CDialog)

CAboutDlg::CAboutDlg() : CDialog(IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1191, m_title);
    DDX_Control(dx, 1192, m_picture1);
    DDX_Control(dx, 1193, m_picture2);
    DDX_Control(dx, 1194, m_picture3);
    DDX_Control(dx, 1195, m_picture4);
    DDX_Control(dx, 1190, m_version);
}

BOOL CAboutDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which binds the picture and version members used below.
    CDialog::OnInitDialog();
    // The first picture is the program's own: its icon (built in; the empty box without it).
    if (!ShowProgramIcon(m_picture1)) AfxOutputDebugString("About: the program's icon cannot be read\n");
    m_picture1.ShowWindow(SW_SHOW);
    m_picture2.ShowWindow(SW_HIDE);
    m_picture3.ShowWindow(SW_HIDE);
    m_picture4.ShowWindow(SW_HIDE);
    CString version;
    // Dividing as floating point keeps the decimals: 591 becomes 5.91, where integer division
    // would give 5.
    version.Format("Ver: %1.2f", static_cast<double>(static_cast<float>(kProgramVersion) / 100.0f));
    m_version.SetWindowText(version);
    return TRUE;
}
