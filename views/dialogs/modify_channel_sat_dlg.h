// "Modify Channel" of the satellite memory plans: one analogue (IDD 181) or digital (IDD 180)
// programme. The frequency shown is the intermediate frequency plus the LNB oscillator; OK and
// Enter accept it only inside the LNB's window of 930 to 2250 MHz above the oscillator.
#pragma once

#include "platform/ui/dialog.h"

// What the two satellite forms share: plan, program, LNB polarisation, oscillator, frequency.
class CModifyChannelSatDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyChannelSatDlg)
public:
    CString caption;
    double satMinMHz = 0;
    double satMaxMHz = 0;
    int lnbPolarisation = -1;
    UINT localOscMHz = 0;
    double frequencyMHz = 0;
    int planIndex = -1;
    int programIndex = -1;

protected:
    CModifyChannelSatDlg(UINT templateId, CWnd* parent);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter runs the OK button's check too: a frequency outside the window is never stored.
    void OnOK() override;
    void OnOkButton();
    void OnLocalOscKillFocus();
    void OnFrequencyKillFocus();
    DECLARE_MESSAGE_MAP()
};

class CModifyChannelSatAnalogDlg : public CModifyChannelSatDlg {
    DECLARE_DYNAMIC(CModifyChannelSatAnalogDlg)
public:
    enum { IDD = 181 };
    static constexpr int kNoSound = 255;  // no carriers: the list and its label are hidden

    explicit CModifyChannelSatAnalogDlg(CWnd* parent = nullptr);

    int sound1Index = -1;
    int sound2Index = -1;
    int videoPolarity = -1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // The two lists show one carrier pair: a choice in one selects it in the other.
    void OnSound1Change();
    void OnSound2Change();
    DECLARE_MESSAGE_MAP()
};

class CModifyChannelSatDigitalDlg : public CModifyChannelSatDlg {
    DECLARE_DYNAMIC(CModifyChannelSatDigitalDlg)
public:
    enum { IDD = 180 };

    explicit CModifyChannelSatDigitalDlg(CWnd* parent = nullptr);

    int standard = -1;
    double symbolRateMSs = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSymbolRateKillFocus();
    DECLARE_MESSAGE_MAP()
};
