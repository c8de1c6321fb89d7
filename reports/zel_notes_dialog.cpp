#include "reports/zel_notes_dialog.h"

#include <algorithm>

#include "platform/ui/edit_limit.h"
#include "platform/ui/typed_text.h"
#include "reports/report_dialogs.h"

IMPLEMENT_DYNAMIC(CDialog_Note_Zel, CDialog)

BEGIN_MESSAGE_MAP(CDialog_Note_Zel, CDialog)
    // The note edits' ids rise from the first note to the last.
    ON_CONTROL_RANGE(EN_MAXTEXT, kNoteEdits.front(), kNoteEdits.back(), &CDialog_Note_Zel::OnNoteCut)
END_MESSAGE_MAP()

CDialog_Note_Zel::CDialog_Note_Zel(CWnd* parent) : CDialog(IDD, parent) { RegisterReportDialogs(); }

BOOL CDialog_Note_Zel::OnInitDialog() {
    CDialog::OnInitDialog();
    for (size_t k = 0; k < m_edits.size(); ++k) {
        // An edit takes no more than a workbook cell holds, so a note never fails the report.
        m_edits[k].LimitText(kMaxNoteChars);
        AfxSetEditTextUtf8(&m_edits[k], m_notes[k]);
    }
    return TRUE;
}

void CDialog_Note_Zel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (size_t k = 0; k < kNoteEdits.size(); ++k) DDX_Control(dx, kNoteEdits[k], m_edits[k]);
}

void CDialog_Note_Zel::OnOK() {
    UpdateData(TRUE);
    for (size_t k = 0; k < m_edits.size(); ++k) m_notes[k] = AfxGetWindowTextUtf8(&m_edits[k]);
    CDialog::OnOK();
}

void CDialog_Note_Zel::OnNoteCut(UINT id) {
    const auto edit = std::find(kNoteEdits.begin(), kNoteEdits.end(), static_cast<int>(id));
    if (edit == kNoteEdits.end()) return;
    CString label(kNoteLabels[static_cast<size_t>(edit - kNoteEdits.begin())]);
    SayTextCut("The note \"" + label.TrimRight(':') + "\"", kMaxNoteChars);
}
