// "Modify Channel" of the XZV7 programme list (IDD 151): one satellite programme in whole MHz
// with symbol rate, standard, FEC and orbital position. A C-band LO (5150 or 5950 MHz) inverts
// the spectrum and offers circular polarisations. Enter does nothing.
#pragma once

#include "platform/ui/dialog.h"

class CModifyChannelSatOrbitalDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyChannelSatOrbitalDlg)
public:
    enum { IDD = 151 };

    explicit CModifyChannelSatOrbitalDlg(CWnd* parent = nullptr);

    CString caption;
    int maxPrograms = 0;
    int cBand = 0;
    int fec = -1;
    int polarisation = -1;
    int standard = -1;
    UINT frequencyMHz = 0;
    UINT localOscMHz = 0;
    UINT symbolRateKSs = 0;
    UINT orbitalPosition = 0;
    UINT programNumber = 0;

    void SetLnbOscillator(UINT localOsc);
    int IsCBandLnb() const { return cBand; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnOkButton();
    void OnStandardChange();
    void OnProgramKillFocus();
    void OnLocalOscKillFocus();
    void OnFrequencyKillFocus();
    void OnSymbolRateKillFocus();
    void OnOrbitalPositionKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    // Refills the Polarization list for the LO's band (and sets cBand).
    void FillPolarisations(UINT localOsc);
    void FillFecs();
};
