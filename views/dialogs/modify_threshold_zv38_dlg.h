// "Threshold settings": one threshold file of the length-framed family, the alarm limits and
// tolerances per signal kind, every value picked from a list whose "Off" means not used.
// "Pc -> Instrument" sends the table shown through the owning record; the dialog stays open.
#pragma once

#include <functional>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CModify_Threshold_ZV38 : public CDialog {
    DECLARE_DYNAMIC(CModify_Threshold_ZV38)
public:
    enum { IDD = 262 };

    // Whole dB or dBµV and rates; -1 is "Off".
    struct ThresholdSet {
        short minPowThr = -1, minPowTol = -1, maxPowThr = -1, maxPowTol = -1;
        short minNmaThr = -1, minNmaTol = -1, maxNmaThr = -1, maxNmaTol = -1;
        double minBberThr = -1, minBberTol = -1, maxBberThr = -1, maxBberTol = -1;
        double minAberThr = -1, minAberTol = -1, maxAberThr = -1, maxAberTol = -1;
    };
    struct AnalogThresholdSet {
        short minLevThr = -1, minLevTol = -1, maxLevThr = -1, maxLevTol = -1;
        short minCnThr = -1, minCnTol = -1, maxCnThr = -1, maxCnTol = -1;
        short minAvThr = -1, minAvTol = -1, maxAvThr = -1, maxAvTol = -1;
    };

    explicit CModify_Threshold_ZV38(CWnd* parent = nullptr);

    ThresholdSet qamSet;
    ThresholdSet spareSet;  // carried with the table; no list shows it
    ThresholdSet cofdmSet;
    ThresholdSet dvbsSet;
    ThresholdSet dvbs2Set;
    AnalogThresholdSet analogSet;
    int fileNumber = 0;
    int kindIndex = 0;

    // Writes the table as it stands through the owning record; nonzero on success. Set by the
    // opener.
    std::function<int(const CModify_Threshold_ZV38&)> send;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnKindChange();
    void OnMinPowThrChange();
    void OnMaxPowThrChange();
    void OnMinPowTolChange();
    void OnMaxPowTolChange();
    void OnMinNmaThrChange();
    void OnMaxNmaThrChange();
    void OnMinNmaTolChange();
    void OnMaxNmaTolChange();
    void OnMinBberThrChange();
    void OnMaxBberThrChange();
    void OnMinAberThrChange();
    void OnPcToInstrument();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    bool IsAnalog() const;
    ThresholdSet& ShownSet();
    // The shown kind: labels, enabled and visible rows, the kind's lists and its values.
    void ShowKind();
    void SelectValues();
    // A list's new value into the shown kind's field, with its min/max partner kept in order.
    void ValueChanged(int list);

    CComboBox m_kindList;
};
