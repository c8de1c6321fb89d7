// "Modify Program:" (IDD 220): one programme of a KELVO channel plan: name, frequency, type and
// the type's parameter (symbol rate or offset level). The quick selection of a country plan and
// one of its channels fills in frequency and name; a typed frequency picks the channel.
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

class CStdPlanRecord;

class CModifyPlanProgramDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyPlanProgramDlg)
public:
    enum { IDD = 220 };
    explicit CModifyPlanProgramDlg(CWnd* parent = nullptr);

    std::vector<CStdPlanRecord*> countryPlans;  // lent by the opener; null entries have no channels
    BYTE countryCount = 0;
    double savedSymbolRate = 1;
    double savedOffsetLevel = 0;
    double terrMinMHz = 0;
    double terrMaxMHz = 0;
    int foundChannel = 0;
    int channel = -1;
    int type = -1;  // the opener hands the stored code; the dialog holds the list position
    bool typePicked = false;  // the user chose a type
    double frequencyMHz = 0;
    double parameter = 0;
    CString name;
    int country = -1;

    // MHz from the found channel's raster to a digital programme's centre; 0 for the other types.
    float GetCentreOffset() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNameKillFocus();
    void OnFrequencyKillFocus();
    void OnParameterKillFocus();
    void OnTypeChange();
    void OnChannelChange();
    void OnCountryChange();
    DECLARE_MESSAGE_MAP()

private:
    CStdPlanRecord* SelectedPlan() const;
    void FillChannels();
    // foundChannel and channel for the frequency, the centre offset taken off for digital types.
    void LookUpChannel();
    void ShowParameter();
    void ShowRangeError() const;
    CString ChannelName(int index) const;
};
