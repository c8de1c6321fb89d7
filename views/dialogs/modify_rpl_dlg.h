// "Modify Rpl Informations:": one spectrum window of an Rpl list. Each field is checked when it
// is left; the reference level follows from the reference line and the scale.
#pragma once

#include "platform/ui/dialog.h"

class CModifyRplDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyRplDlg)
public:
    enum { IDD = 222 };

    explicit CModifyRplDlg(CWnd* parent = nullptr);

    CComboBox scaleList;
    int scaleIndex = -1;
    CString name;
    double refLevel = 0;
    double refLine = 0;
    double startMHz = 0;
    double stopMHz = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNameKillFocus();
    void OnStartKillFocus();
    void OnStopKillFocus();
    void OnRefLineKillFocus();
    void OnScaleChange();
    DECLARE_MESSAGE_MAP()

private:
    // dB per division of the selected entry; 0 while none of the four is selected.
    double Step() const;
    // Leaving Start or Stop: the edge goes back to its last value when it passes its limit
    // (limitText) or leaves less than the smallest span.
    void CheckEdge(double& edge, bool (*pastLimit)(double mhz), UINT limitText);
};
