/*
 * Lets the user pick one group of a logger folder from a drop-down list. The caller sets the group
 * count and the caption before running the dialog. OnInitDialog lists the names by position, and
 * OnGroupOk copies the selected position to m_nChosenIndex and sets m_bConfirmed; when the dialog
 * ends another way, both stay as they were.
 */
#include "reports/loggers_group_dlg.h"

#include "plan/plan_memory.h"
#include "reports/logger_group.h"
#include "reports/report_dialogs.h"

namespace {

constexpr char kGroupLabel[] = "Loggers Group";

}  // namespace

IMPLEMENT_DYNAMIC(CLoggersGroupDlg, CDialog)

BEGIN_MESSAGE_MAP(CLoggersGroupDlg, CDialog)
    ON_BN_CLICKED(IDC_GROUP_OK, &CLoggersGroupDlg::OnGroupOk)
END_MESSAGE_MAP()

CLoggersGroupDlg::CLoggersGroupDlg(CWnd* parent, CPlan_Memory* loggerFolder)
    : CDialog(IDD, parent), m_pLoggerFolder(loggerFolder) {
    EnsureReportDialogs();
}

void CLoggersGroupDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_GROUP_OK, m_btnOk);
    DDX_Control(dx, IDC_GROUP_LIST, m_listGroups);
    DDX_CBIndex(dx, IDC_GROUP_LIST, m_nListIndex);
}

BOOL CLoggersGroupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    if (CWnd* label = GetDlgItem(IDC_GROUP_LABEL)) label->SetWindowText(kGroupLabel);
    m_nListIndex = 0;
    const INT_PTR children = m_pLoggerFolder ? m_pLoggerFolder->GetCount() : 0;
    for (int i = 0; i < m_nGroupCount && i < children; ++i) {
        CPlan_Memory* group = m_pLoggerFolder->GetAt(i);
        // A null group still gets an empty entry: leaving it out would shift the later ones, and
        // the chosen index would no longer be the folder's.
        m_listGroups.AddString(group ? ListedLoggerName(group->GetName()) : CString());
    }
    m_listGroups.SetCurSel(0);
    UpdateData(FALSE);
    return TRUE;
}

void CLoggersGroupDlg::OnGroupOk() {
    UpdateData(TRUE);
    m_nChosenIndex = m_nListIndex;
    m_bConfirmed = 1;
    EndDialog(IDOK);
}
