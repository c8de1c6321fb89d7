/*
 * Lets the user log in to the firmware server and fetches its packages while the dialog stays
 * open. A login stores the user name, then runs the download, which calls back into the steps
 * object for the folder and the progress window. The result decides whether the dialog ends or
 * stays up for another try.
 */
#include "app/login_ftp.h"

#include "firmware/firmware_ftp.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/base/run_work_folder.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"

IMPLEMENT_DYNAMIC(LoginFTP, CDialog)

BEGIN_MESSAGE_MAP(LoginFTP, CDialog)
    ON_BN_CLICKED(IDOK, &LoginFTP::OnLogin)
END_MESSAGE_MAP()

namespace {

// The folder choice and the progress window of a download.
class CDownloadSteps : public IFirmwareDownloadSteps {
public:
    explicit CDownloadSteps(CWnd* parent) : m_parent(parent) {}

    bool ChooseDestinationFolder(CString& folder) override {
        CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, nullptr, m_parent);
        if (dialog.DoModal() != IDOK) return false;
        // The folder of the chosen path; the name typed there is not used.
        const CString path = dialog.GetPathName();
        // The folder is what stands before the last slash: "/data/fw/name" gives "/data/fw". For
        // "/name" the slash is at 0 and without a slash it is -1; both give the root instead of an
        // empty folder.
        const int slash = path.ReverseFind('/');
        folder = slash > 0 ? path.Left(slash) : CString("/");
        return true;
    }
    void BeginProgress(int steps) override {
        m_progress.Show("Downloading Files");
        m_progress.SetRange(steps);
    }
    void StepProgress() override { m_progress.Step(); }
    void EndProgress() override { m_progress.Close(); }

private:
    CWnd* m_parent;
    CProgressDlg m_progress;
};

CString JoinedNames(const std::vector<CString>& names) {
    CString text;
    for (const CString& name : names) {
        text += "\n";
        text += name;
    }
    return text;
}

}  // namespace

LoginFTP::LoginFTP(CWnd* parent) : CDialog(IDD, parent) {}

BOOL LoginFTP::OnInitDialog() {
    CDialog::OnInitDialog();
    // Only the user name is remembered; the password is typed each time.
    SetDlgItemText(IDC_USER, CProfile::Instance().GetProfileString(kFtpSettingsSection, kFtpUserEntry, ""));
    SetDlgItemText(IDC_PASSWORD, "");
    SetDlgItemText(IDC_STATUS, CString::FromId(IDS_FTP_INSERT_LOGIN));
    return TRUE;
}

void LoginFTP::ShowStatus(const CString& text) {
    SetDlgItemText(IDC_STATUS, text);
    // Repaints at once, because OnLogin goes straight on to the download and the connecting text
    // would otherwise wait for it.
    UpdateWindow();
}

void LoginFTP::OnLogin() {
    CString user;
    CString password;
    GetDlgItemText(IDC_USER, user);
    GetDlgItemText(IDC_PASSWORD, password);
    CProfile& profile = CProfile::Instance();
    const CString stored = profile.GetProfileString(kFtpSettingsSection, kFtpUserEntry, "");
    // The entry is written only when it is new or differs, and before the server is tried, so a
    // failed login still changes the remembered name.
    if (stored.IsEmpty() || stored.Compare(user) != 0)
        profile.WriteProfileString(kFtpSettingsSection, kFtpUserEntry, user);
    ShowStatus(CString::FromId(IDS_FTP_CONNECTING));
    m_nResult = DownloadFirmwareFiles(user, password);
    if (m_nResult) EndDialog(IDOK);
}

int LoginFTP::DownloadFirmwareFiles(const CString& user, const CString& password) {
    const CString host = CProfile::Instance().GetProfileString(kFtpSettingsSection, kFtpHostEntry, "");
    if (host.IsEmpty()) {
        CString text;
        text.Format("No firmware server is set: enter its address as \"%s\" in the section \"%s\" of %s",
                    kFtpHostEntry, kFtpSettingsSection, CProfile::DefaultPath().GetString());
        ShowStatus(text);
        return 0;
    }
    CDownloadSteps steps(this);
    // The leading :: picks the free function; without it the name would find this member.
    const FirmwareDownloadOutcome outcome = ::DownloadFirmwareFiles(
        host, user, password, RunWorkFilePath(kFirmwareListingName), steps);
    if (!outcome.bSucceeded) {
        ShowStatus(outcome.strError);
        return 0;
    }
    // Refused names are only reported: the download still counts as successful and the dialog
    // closes.
    if (!outcome.refused.empty())
        AfxMessageBox("These names in the server's list are not plain package names and were not fetched:" +
                          JoinedNames(outcome.refused),
                      MB_ICONEXCLAMATION);
    return 1;
}
