// "Modify Analog" (IDD 162) and "Modify Digital" (IDD 163): one programme of a terrestrial
// memory plan, tied to the channels of a country plan. Choosing a channel sets the frequency
// (digital: the channel's centre), a typed frequency selects the nearest channel, and two arrow
// icons tell on which side of the channel the frequency lies. Both keep their template captions.
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

class CStdPlanRecord;

class CModifyMemoryDlg : public CDialog {
    DECLARE_DYNAMIC(CModifyMemoryDlg)
public:
    CString caption;  // set by the opener, not shown
    std::vector<CStdPlanRecord*> countryPlans;  // lent by the opener
    BYTE countryCount = 0;
    double terrMinMHz = 0;
    double terrMaxMHz = 0;
    double frequencyMHz = 0;
    int channel = -1;
    int country = -1;
    int planIndex = -1;
    int programIndex = -1;

protected:
    // The ids that differ between the two forms.
    struct Ids {
        int plan;
        int program;
        int frequency;
    };
    CModifyMemoryDlg(UINT templateId, const Ids& ids, CWnd* parent);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // OK and Enter: a frequency typed since the last check is checked first, as on leaving the
    // field; out of range the dialog stays open.
    void OnOK() override;
    void OnChannelChange();
    void OnCountryChange();
    void OnFrequencyKillFocus();

    // The selected country plan; null without one.
    CStdPlanRecord* SelectedPlan() const;
    // MHz from a channel's raster to the programme's frequency.
    virtual double ChannelOffsetMHz() { return 0.0; }
    // Searches the selected plan for the frequency and sets channel; the search's +1 / 0 / -1.
    virtual int Search();
    // The selected plan's defaults after a channel or country change.
    virtual void TakePlanDefaults() {}
    // The dialog's own lists, filled at opening.
    virtual void FillOwnLists() {}

    // After a search: +1 the up arrow, -1 the down arrow, 0 none.
    void ShowOffsetArrow(int result);
    // Members into the controls; the frequency text shown counts as checked.
    void Refresh();
    // The leave check of the frequency field; false when the value was out of range.
    bool CheckFrequency();

private:
    void FillChannels();
    // At opening: the arrow by the channel's distance, pointing the other way than a search's.
    void ShowOpeningArrow();

    Ids m_ids;
    CString m_checkedText;
    DECLARE_MESSAGE_MAP()
};

class CModifyAnalogDlg : public CModifyMemoryDlg {
    DECLARE_DYNAMIC(CModifyAnalogDlg)
public:
    enum { IDD = 162 };
    explicit CModifyAnalogDlg(CWnd* parent = nullptr);

    int soundMonoIndex = -1;
    int soundStereoIndex = -1;
    UINT maxPrograms = 0;  // hidden; nobody fills it

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void TakePlanDefaults() override;
    void FillOwnLists() override;
    DECLARE_MESSAGE_MAP()
};

class CModifyDigitalDlg : public CModifyMemoryDlg {
    DECLARE_DYNAMIC(CModifyDigitalDlg)
public:
    enum { IDD = 163 };
    explicit CModifyDigitalDlg(CWnd* parent = nullptr);

    int modulation = -1;  // the opener hands the stored code; the dialog holds the list position
    bool modulationPicked = false;  // the user chose a modulation
    int reception = -1;
    double symbolRateMSs = 0;
    CString parameterCaption;

    // MHz from the selected channel's raster to its digital centre; 0 without a plan.
    float GetCentreOffset() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    double ChannelOffsetMHz() override { return GetCentreOffset(); }
    int Search() override;
    void FillOwnLists() override;
    void OnModulationChange();
    void OnSymbolRateKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    // Shows the symbol-rate edit or the reception list.
    void ShowParameter(bool receptionList);
};
