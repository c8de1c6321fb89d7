// "Modify Channel": one entry of a standard channel plan (IDD 158) and of the new-format plan
// with bandwidth, central frequency, audio carrier and channel type (IDD 237). Only button 3
// checks the frequency and closes; Enter does nothing.
#pragma once

#include "platform/ui/dialog.h"

class CModifyChannelDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyChannelDlg)
public:
    enum { IDD = 158 };

    explicit CModifyChannelDlg(CWnd* parent = nullptr, UINT templateId = IDD);

    CString caption;
    double terrMinMHz = 0;
    double terrMaxMHz = 0;
    double frequencyMHz = 0;
    CString name;
    BYTE programNumber = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnOkButton();
    // The message of a frequency outside the limits.
    virtual CString RangeMessage() const;
    // After the limits: the values fit the entry they go to; false once the user was told.
    virtual bool CheckStorable() { return true; }
    DECLARE_MESSAGE_MAP()
};

class CModifyChannelNewDlg : public CModifyChannelDlg {
    DECLARE_DYNAMIC(CModifyChannelNewDlg)
public:
    enum { IDD = 237 };

    explicit CModifyChannelNewDlg(CWnd* parent = nullptr);

    double centralFrequencyMHz = 0;
    int bandwidthIndex = -1;  // bandwidth in MHz - 6
    int audioIndex = -1;
    int channelTypeIndex = -1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    CString RangeMessage() const override;
    // The carrier and the centre fit the entry's 32 bits of hertz.
    bool CheckStorable() override;
    // Bandwidth or audio carrier chosen: the central frequency follows the bandwidth.
    void OnBandwidthChange();
    void OnAudioChange();
    DECLARE_MESSAGE_MAP()
};
