// "Oem settings" of the length-framed family: meter, display and leakage settings and the
// default threshold file. Its three closing buttons only say what the record does next (keep,
// send, save); the dialog itself never talks to the instrument. While it is open it keeps one
// set of leakage values per area, so switching the area back and forth gives back what was typed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/value_spin_ctrl.h"

class CModify_Oem_ZV38 : public CDialog {
    DECLARE_DYNAMIC(CModify_Oem_ZV38)
public:
    enum { IDD = 261 };

    struct LeakageMemory {
        int32_t frequency = 0;
        int32_t threshold = 0;
        BYTE antennaType = 0;
        BYTE antennaFactor = 0;
        int16_t distance = 0;
    };

    explicit CModify_Oem_ZV38(CWnd* parent = nullptr);

    LeakageMemory usaLeakage;
    LeakageMemory europeLeakage;

    int unitIndex = 0;
    int styleIndex = 0;
    int shutdownIndex = 0;
    int volume = 0;  // percent; an unlisted value comes back as handed in
    int beepIndex = 0;
    int buzzerIndex = 0;
    int buzzerKindTvIndex = 0;
    int buzzerKindSatIndex = 0;
    int languageIndex = 0;
    int automemoryBandIndex = 0;
    int discoveryTypeIndex = 0;
    int color = 0;       // percent, as volume
    int contrast = 0;    // percent
    int brightness = 0;  // percent
    int leakageAreaIndex = 0;  // 0 "Usa", 1 "Europe"
    int antennaTypeIndex = 0;
    short antennaFactor = 0;
    short leakageDistance = 0;
    int leakageThreshold = 0;
    int leakageFrequency = 0;
    int standardTvIndex = 0;
    int standardCblIndex = 0;
    int defaultThresholdFile = 0;
    int sendToInstrument = 0;
    int saveToFile = 0;
    int standardNameCount = 0;
    std::vector<CString> standardNames;

    void SaveUsaLeakage();
    void SaveEuropeLeakage();
    void LoadUsaLeakage();
    void LoadEuropeLeakage();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOkButton();
    void OnPcToInstrument();
    void OnSave();
    void OnLeakageAreaChange();
    void OnAntennaFactorKillFocus();
    void OnDistanceKillFocus();
    void OnLeakageThresholdKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    void SaveLeakage(LeakageMemory& memory);
    void LoadLeakage(const LeakageMemory& memory);
    // The leakage group for the area in leakageAreaIndex.
    void LayOutLeakage();
    // Notes what the record does next (send, save), reads the form, turns the chosen percent
    // entries into their values and closes with IDOK.
    void Close(int send, int save);

    CComboBox m_unitList, m_styleList, m_shutdownList, m_volumeList, m_beepList, m_buzzerList, m_buzzerTvList,
        m_buzzerSatList, m_standardTvList, m_standardCblList, m_languageList, m_automemoryList, m_discoveryList,
        m_colorList, m_contrastList, m_brightnessList, m_antennaTypeList, m_leakageAreaList, m_thresholdFileList;
    CNumSpinCtrl m_frequencySpin;
    // Positions of the percent lists; -1 while the value handed in is not listed.
    int m_volumeIndex = -1;
    int m_colorIndex = -1;
    int m_contrastIndex = -1;
    int m_brightnessIndex = -1;
};
