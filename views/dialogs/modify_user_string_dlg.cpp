/*
 * Keeps a one-line edit field to 7-bit characters by checking the widget's Unicode text on each
 * change and putting the previous line back when the check fails.
 */
#include "views/dialogs/modify_user_string_dlg.h"

#include <QLineEdit>

#include "platform/ui/qt_bridge.h"

namespace {
constexpr int kIdcString = 1125;
constexpr UINT kIdsCharNotAllowed = 21819;

// Read from the widget itself: a character that Windows-1252 cannot hold would reach the line
// as '?' and pass unnoticed.
bool HoldsOnly7Bit(CWnd* edit) {
    const auto* line = qobject_cast<const QLineEdit*>(AfxGetWidget(edit));
    // With no line edit behind the control there is nothing to check, and the change is let
    // through.
    if (!line) return true;
    for (QChar c : line->text())
        if (c.unicode() >= 0x80) return false;
    return true;
}
}  // namespace

IMPLEMENT_DYNAMIC(CModifyUserStringDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyUserStringDlg, CDialog)
    ON_EN_CHANGE(kIdcString, &CModifyUserStringDlg::OnEditChange)
END_MESSAGE_MAP()

CModifyUserStringDlg::CModifyUserStringDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CModifyUserStringDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kIdcString, text);
    DDV_MaxChars(dx, text, kMaxChars);
}

void CModifyUserStringDlg::OnEditChange() {
    // The member still holds the line from before the change; it must be copied before
    // UpdateData(TRUE) overwrites it.
    const CString kept = text;
    const bool allowed = HoldsOnly7Bit(GetDlgItem(kIdcString));
    UpdateData(TRUE);
    if (!allowed) {
        text = kept;
        AfxMessageBox(kIdsCharNotAllowed, MB_OK);
    }
    UpdateData(FALSE);
}
