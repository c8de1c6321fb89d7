#include "reports/zel_notes_dialog.h"

#include "platform/base/messagebox.h"
#include "platform/ui/typed_text.h"
#include "reports/report_dialogs.h"

IMPLEMENT_DYNAMIC(CDialog_Note_Zel, CDialog)

CDialog_Note_Zel::CDialog_Note_Zel(CWnd* parent) : CDialog(IDD, parent) { RegisterReportDialogs(); }

void CDialog_Note_Zel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (size_t k = 0; k < kNoteEdits.size(); ++k) DDX_Control(dx, kNoteEdits[k], m_edits[k]);
}

namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
size_t NoteCharacters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

}  // namespace

void CDialog_Note_Zel::OnOK() {
    UpdateData(TRUE);
    for (size_t k = 0; k < m_edits.size(); ++k) {
        m_notes[k] = AfxGetWindowTextUtf8(&m_edits[k]);
        if (NoteCharacters(m_notes[k]) > kMaxNoteChars) {
            CString text;
            text.Format("The note \"%s\" is longer than a workbook cell holds (%u characters).\nShorten it.",
                        CString(kNoteLabels[k]).TrimRight(':').GetString(), static_cast<unsigned>(kMaxNoteChars));
            AfxMessageBox(text, MB_ICONWARNING);
            m_edits[k].SetFocus();
            return;
        }
    }
    CDialog::OnOK();
}
