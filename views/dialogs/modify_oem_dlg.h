// "Oem settings" of the models 39, 46 and 48: access settings (server settings on model 48),
// the setup file, meter settings and alarm thresholds. Besides OK and Cancel it writes the form
// to the instrument ("PC -> Instrument") or saves it to a file ("Save"); both leave it open.
#pragma once

#include <functional>

#include "channels/broadcast/broadcast_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CModify_Oem : public CDialog {
    DECLARE_DYNAMIC(CModify_Oem)
public:
    enum { IDD = 260 };

    explicit CModify_Oem(CWnd* parent = nullptr);

    CString settingsCaption;
    CString addressLabel;
    CString destination;   // server address on model 48
    CString userLabel;
    CString username;      // server port on model 48
    CString passwordLabel;
    CString password;      // the connection kind "0" or "1" on model 48
    CString pathLabel;
    CString remotePath;
    CString setupNumberLabel;
    int setupNumber = 0;
    CString setupNameLabel;
    CString setupName;
    int connectionIndex = 0;
    int unitIndex = 0;
    int shutdownIndex = 0;
    int volumeIndex = 0;
    int brightnessIndex = 0;
    int languageIndex = 0;
    int lightIndex = 0;
    int qamodIndex = 0;
    int leakageAreaIndex = 0;
    // Whole dBµV and dB; min power, min level and max aber keep the values handed in, the lists
    // say which entry is chosen (none when the value is not listed).
    int minPower = 0;
    int minLevel = 0;
    int minCn = 0;
    int minNmarg = 0;
    int maxAberIndex = -1;
    double maxAber = 0.0;

    // Model 48: server settings and the connection list in place of the password.
    bool serverSettings = false;
    // Builds the OemRecord of the form as it stands; set by the opener.
    std::function<OemRecord()> buildRecord;

    // The values of the lists chosen from, or those handed in.
    int ChosenMinPower() const;
    int ChosenMinLevel() const;
    double ChosenMaxAber() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter closes nothing: only "Ok" reads and closes the form.
    void OnOK() override {}
    void OnOkButton();
    void OnCancelButton();
    void OnAddressKillFocus();
    void OnPortKillFocus();
    void OnSetupNumberKillFocus();
    void OnSetupNameKillFocus();
    void OnMinNmargKillFocus();
    void OnMinCnKillFocus();
    void OnConnectionChange();
    void OnPcToInstrument();
    void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    // A number edit: accepted values become the member, others show the range message and
    // give the member back to the edit, which keeps the focus.
    void CheckRange(int id, int& member, int lower, int upper);

    CComboBox m_connectionList, m_unitList, m_shutdownList, m_volumeList, m_brightnessList, m_languageList,
        m_lightList, m_qamodList, m_leakageAreaList, m_minPowerList, m_maxAberList, m_minLevelList;
    int m_minPowerIndex = -1;
    int m_minLevelIndex = -1;
};
