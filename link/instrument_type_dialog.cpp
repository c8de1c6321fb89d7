/*
 * Converts between combo box lines and entries of the model search order, and runs a modal dialog
 * around that conversion. OnInitDialog fills the list through ModelOfLine and places the selection
 * with LineOfModel; OnOkButton reads the selection back and converts it with ModelOfLine. The line
 * index alone identifies the model, so the combo box must stay unsorted and be filled in line
 * order.
 */
#include "link/instrument_type_dialog.h"

#include <iterator>

#include "link/model_table.h"
#include "platform/ui/resources.h"

namespace {

// ---- Dialog template 179 (dialog units) ----
const DialogControl kInstrumentTypeControls[] = {
    {CtlKind::kStatic, -1, "Instrument Type", 6, 16, 60, 8, SS_LEFT},
    {CtlKind::kComboBox, CInstrumentTypeDlg::IDC_MODEL_LIST, nullptr, 74, 16, 140, 120,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kButton, CInstrumentTypeDlg::IDC_OK_BUTTON, "OK", 56, 46, 50, 18, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {CtlKind::kButton, IDCANCEL, "Cancel", 130, 46, 50, 18, BS_PUSHBUTTON | WS_TABSTOP},
};

const DialogTemplate kInstrumentTypeTemplate{CInstrumentTypeDlg::IDD,
                                             "Instrument Type",
                                             8,
                                             "MS Sans Serif",
                                             229,
                                             79,
                                             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                             kInstrumentTypeControls,
                                             std::size(kInstrumentTypeControls)};

// Code 56 has the display name of code 36 and is left out of the list: the lines from its
// place on stand for the search-order entry after them.
constexpr int kUnlistedEntry = 55;

// The static local's initializer runs once, so constructing further dialogs does not register the
// template again.
void RegisterTemplate() {
    static const bool registered = [] {
        AfxRegisterDialog(kInstrumentTypeTemplate);
        return true;
    }();
    (void)registered;
}

}  // namespace

IMPLEMENT_DYNAMIC(CInstrumentTypeDlg, CDialog)

BEGIN_MESSAGE_MAP(CInstrumentTypeDlg, CDialog)
    ON_BN_CLICKED(IDC_OK_BUTTON, &CInstrumentTypeDlg::OnOkButton)
END_MESSAGE_MAP()

CInstrumentTypeDlg::CInstrumentTypeDlg(CWnd* parent) : CDialog(IDD, parent) { RegisterTemplate(); }

// One less than the search order, for the entry left out: 105 entries give 104 lines.
int CInstrumentTypeDlg::LineCount() { return static_cast<int>(ModelSearchOrder().size()) - 1; }

int CInstrumentTypeDlg::LineOfModel(int modelCode) {
    const auto order = ModelSearchOrder();
    for (int entry = 0; entry < static_cast<int>(order.size()); ++entry) {
        if (order[entry] == modelCode) return entry > kUnlistedEntry ? entry - 1 : entry;
    }
    return 0;
}

int CInstrumentTypeDlg::ModelOfLine(int line) {
    if (line < 0 || line >= LineCount()) return 0;
    const int entry = line >= kUnlistedEntry ? line + 1 : line;
    return ModelSearchOrder()[entry];
}

void CInstrumentTypeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_OK_BUTTON, m_btnOk);
    DDX_Control(dx, IDC_MODEL_LIST, m_comboModel);
    DDX_CBIndex(dx, IDC_MODEL_LIST, m_nListIndex);
}

BOOL CInstrumentTypeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nListIndex = 0;
    for (int line = 0; line < LineCount(); ++line) m_comboModel.AddString(ModelDisplayName(ModelOfLine(line)));
    // The member must be current before UpdateData(FALSE), which writes it to the combo box.
    m_nListIndex = LineOfModel(m_nModelCode);
    m_comboModel.SetCurSel(m_nListIndex);
    UpdateData(FALSE);
    return TRUE;
}

// The base handler would close with IDOK without storing the selected code.
void CInstrumentTypeDlg::OnOK() {}

void CInstrumentTypeDlg::OnOkButton() {
    UpdateData(TRUE);
    // Without a selected line there is nothing to choose yet.
    if (m_nListIndex < 0 || m_nListIndex >= LineCount()) return;
    m_nModelCode = ModelOfLine(m_nListIndex);
    EndDialog(IDOK);
}
