#include "reports/zel_notes_dialog.h"

#include "platform/ui/typed_text.h"
#include "reports/report_dialogs.h"

IMPLEMENT_DYNAMIC(CDialog_Note_Zel, CDialog)

CDialog_Note_Zel::CDialog_Note_Zel(CWnd* parent) : CDialog(IDD, parent) { RegisterReportDialogs(); }

void CDialog_Note_Zel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (size_t k = 0; k < kNoteEdits.size(); ++k) DDX_Control(dx, kNoteEdits[k], m_edits[k]);
}

void CDialog_Note_Zel::OnOK() {
    UpdateData(TRUE);
    for (size_t k = 0; k < m_edits.size(); ++k) m_notes[k] = AfxGetWindowTextUtf8(&m_edits[k]);
    CDialog::OnOK();
}
