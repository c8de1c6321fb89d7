// "Instrument Type": the user names the attached model when the connect command found none.
// The list shows the display names in the search order, preset to a model code; OK answers
// the chosen code. The dialog changes nothing itself: its caller hands the code to the
// factory.
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CInstrumentTypeDlg : public CDialog {
    DECLARE_DYNAMIC(CInstrumentTypeDlg)
public:
    enum { IDD = 179 };
    enum { IDC_OK_BUTTON = 1004, IDC_MODEL_LIST = 1077 };

    explicit CInstrumentTypeDlg(CWnd* parent = nullptr);

    // The code to preselect before DoModal; the chosen code after IDOK.
    int32_t m_nModelCode = 0;
    CButton m_btnOk;
    CComboBox m_comboModel;
    int m_nListIndex = -1;

    BOOL OnInitDialog() override;
    // Enter does not close the dialog: only the OK button chooses.
    void OnOK() override;
    void OnOkButton();

    // The list line of a model code (0, the first line, for a code that is not listed) and
    // the code of a list line (0 for a line that does not exist).
    static int LineOfModel(int modelCode);
    static int ModelOfLine(int line);
    static int LineCount();

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()
};
