/*
 * Lets the user tick loggers, choose a logo and enter a technician and date, then turns these into
 * a PDF through the inherited report code. Ticks are gathered into m_selection and m_tickedCount,
 * which this dialog shares with its report base, and a non-empty selection enables the create
 * button. Pressing it runs the checks and the file choice in CreatePdfReport, which calls
 * WritePdfDocument. The report obtains the technician and date through the virtual TechnicianText
 * and DateText, so the dialog's controls must still exist while it is written.
 */
#include "reports/dravimo_report_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "plan/plan_memory.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/base/unicode_text.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/typed_text.h"
#include "reports/report_dialogs.h"

namespace {

enum : UINT {
    IDS_PDF_FAILED = 22028,
    IDS_PDF_CREATED = 22232,
    IDS_TECHNICIAN_CHARACTERS = 21964,  // "The pdf file cannot hold these characters of the technician: %1 ..."
};

// Each filter is a list of label and pattern pairs separated by bars, with a double bar ending the
// list.
constexpr char kLogoFilter[] = "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg; *.jpeg;*.jpe; *.jfif||";
constexpr char kPdfFilter[] = "Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";

}  // namespace

IMPLEMENT_DYNAMIC(CLogger_Manager_Dravimo, CDialog)

BEGIN_MESSAGE_MAP(CLogger_Manager_Dravimo, CDialog)
    ON_LBN_SELCHANGE(IDC_LOGGER_LIST, &CLogger_Manager_Dravimo::OnLoggerListChange)
    // A tick toggled on the entry already selected changes no selection: the ticks count all the same.
    ON_CLBN_CHKCHANGE(IDC_LOGGER_LIST, &CLogger_Manager_Dravimo::OnLoggerListChange)
    ON_BN_CLICKED(IDC_SELECT_ALL, &CLogger_Manager_Dravimo::OnSelectAll)
    ON_BN_CLICKED(IDC_BROWSE, &CLogger_Manager_Dravimo::OnBrowseLogo)
END_MESSAGE_MAP()

CLogger_Manager_Dravimo::CLogger_Manager_Dravimo(CWnd* parent, CPlan_Memory* group)
    : CDialog(IDD, parent), CDravimoReport(group) {
    EnsureReportDialogs();
}

void CLogger_Manager_Dravimo::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LOGGER_COUNT, m_totalText);
    DDX_TextPath(dx, IDC_LOGO_PATH, m_logoPath);
    DDX_Control(dx, IDC_LOGGER_LIST, m_loggerList);
    DDX_Control(dx, IDC_SELECT_ALL, m_selectAllButton);
    DDX_Control(dx, IDOK, m_createButton);
    DDX_Control(dx, IDC_TECHNICIAN, m_technicianEdit);
    DDX_Control(dx, IDC_DATE, m_datePicker);
}

BOOL CLogger_Manager_Dravimo::OnInitDialog() {
    // The base call runs the data exchange that attaches the control members, so it has to come
    // before any of them is used.
    CDialog::OnInitDialog();
    m_createButton.EnableWindow(FALSE);
    m_selectAllButton.EnableWindow(TRUE);
    m_technicianEdit.LimitText(kTechnicianLength);

    m_totalText.Format("%d", m_loggerCount);
    if (CWnd* total = GetDlgItem(IDC_LOGGER_COUNT)) total->EnableWindow(FALSE);

    m_loggerList.EnableWindow(TRUE);
    m_loggerList.ResetContent();
    m_loggerList.SetCheckStyle(BS_AUTOCHECKBOX);
    // The smaller count keeps GetAt within the group: 5 loggers counted but 3 held gives 3
    // entries, and no group gives none.
    const int listed = m_pLoggerGroup ? std::min<int>(m_loggerCount, static_cast<int>(m_pLoggerGroup->GetCount())) : 0;
    for (int i = 0; i < listed; ++i) {
        CPlan_Memory* logger = m_pLoggerGroup->GetAt(i);
        if (!logger) continue;
        const int entry = m_loggerList.AddString(ListedLoggerName(logger->GetName()));
        m_loggerList.SetCheck(entry, BST_UNCHECKED);
    }
    UpdateData(FALSE);
    return TRUE;
}

// Rebuilds the selection from nothing on each change, so unticked loggers drop out. Null group
// entries get no row, so a row number need not equal a group index; the index is looked up by name
// instead. With indices 0 and 2 found, the result is "L0;L2;".
void CLogger_Manager_Dravimo::OnLoggerListChange() {
    m_selection.Empty();
    m_tickedCount = 0;
    const int entries = std::min(m_loggerCount, m_loggerList.GetCount());
    for (int i = 0; i < entries; ++i) {
        if (m_loggerList.GetCheck(i) != BST_CHECKED) continue;
        ++m_tickedCount;
        CString name;
        m_loggerList.GetText(i, name);
        BYTE index = 0;
        if (!FindLoggerByName(name, index)) continue;
        m_selection.AppendFormat("L%d;", index);
    }
    // This depends on the indices found, not on the tick count: a ticked name that is not found
    // raises m_tickedCount but adds nothing here.
    m_createButton.EnableWindow(m_selection.IsEmpty() ? FALSE : TRUE);
}

void CLogger_Manager_Dravimo::OnSelectAll() {
    UpdateData(TRUE);
    // The state flips with each press and does not follow ticks made by hand.
    m_selectAllState = m_selectAllState == 1 ? 0 : 1;
    const int entries = std::min(m_loggerCount, m_loggerList.GetCount());
    for (int i = 0; i < entries; ++i) m_loggerList.SetCheck(i, m_selectAllState == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Ticks set from code send no change notification, so the selection is rebuilt by this call.
    OnLoggerListChange();
}

void CLogger_Manager_Dravimo::OnBrowseLogo() {
    CString proposed;
    proposed.Format("%s/company_logo.jpg", GetDocumentsFolder().GetString());
    CFileDialog dialog(TRUE, nullptr, proposed, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, kLogoFilter, nullptr);
    // A cancelled choice keeps the picture chosen before.
    if (dialog.DoModal() != IDOK) return;
    m_logoPath = dialog.GetPathName();
    // The control must show the new path too, because the next UpdateData(TRUE) copies its text
    // back into m_logoPath.
    if (CWnd* path = GetDlgItem(IDC_LOGO_PATH)) path->SetWindowText(m_logoPath);
}

// The base OnOK is not called, so the dialog stays open after a report and another can be made.
void CLogger_Manager_Dravimo::OnOK() { CreatePdfReport(); }

// Looks for the extension only after the last slash, so a dot in a folder name does not count:
// "/a.b/report" becomes "/a.b/report.pdf". Another extension is kept and extended, "plan.v2" to
// "plan.v2.pdf", while "PLAN.PDF" stays as it is.
CString CLogger_Manager_Dravimo::PdfReportPath(const CString& chosen) {
    const int slash = chosen.ReverseFind('/');
    const CString name = chosen.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    if (dot < 0 || name.Mid(dot + 1).CompareNoCase("pdf") != 0) return chosen + ".pdf";
    return chosen;
}

BOOL CLogger_Manager_Dravimo::CanWriteReport(const CString& path) {
    // The report is written beside the target and renamed over it, so the test opens nothing:
    // a file the user keeps is never emptied before the new report is complete.
    return AfxCanWriteFile(path);
}

void CLogger_Manager_Dravimo::CreatePdfReport() {
    UpdateData(TRUE);
    // The file is Windows-1252: what it cannot hold is said before anything is written.
    if (m_technicianEdit.GetSafeHwnd()) {
        const CString outside = CharactersOutside1252(AfxGetWindowTextUtf8(&m_technicianEdit));
        if (!outside.IsEmpty()) {
            CString text;
            AfxFormatString1(text, IDS_TECHNICIAN_CHARACTERS, outside);
            AfxMessageBox(text, MB_ICONWARNING);
            return;
        }
    }
    CFileDialog dialog(FALSE, nullptr, "", OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, kPdfFilter, this);
    if (dialog.DoModal() != IDOK) return;
    const CString path = PdfReportPath(dialog.GetPathName());
    if (!CanWriteReport(path)) {
        AfxMessageBox(IDS_PDF_FAILED, MB_ICONERROR);
        return;
    }
    // CheckLogo names an unusable logo in its own message, so returning here avoids a second one.
    if (!CheckLogo()) return;
    BOOL ok = FALSE;
    {
        // The inner block ends the wait cursor before the result message opens.
        CWaitCursor busy;
        ok = WritePdfDocument(path);
    }
    AfxMessageBox(ok ? IDS_PDF_CREATED : IDS_PDF_FAILED, ok ? MB_ICONWARNING : MB_ICONERROR);
}

CString CLogger_Manager_Dravimo::TechnicianText() {
    // Without a window for the control, the stored member of the base answers instead; DateText
    // works the same way.
    return m_technicianEdit.GetSafeHwnd() ? m_technicianEdit.GetWindowText() : m_technician;
}

CString CLogger_Manager_Dravimo::DateText() {
    return m_datePicker.GetSafeHwnd() ? m_datePicker.GetWindowText() : m_date;
}
