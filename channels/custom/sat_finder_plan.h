// The custom plans of the satellite-capable meters (ZV38, ZV32Y, ZX, ZXW families) keep three
// Sat Finder programmes: CSatFinderPlan is the engine with the marks of CSatFinderMarks under
// the family's rule. The marks follow the properties form while one is attached: before the
// plan is stored or loaded, before the Sat Finder info line and the export text.
#pragma once

#include "channels/custom/custom_plan.h"
#include "channels/custom/sat_finder.h"

// Controls of their properties forms.
enum SatFinderFormControl : int {
    IDC_FORM_READ_ONLY = 1186,     // "Read only file"
    IDC_FORM_QUICK_DISEQC = 1115,  // "Quick Diseqc sel."
    IDC_FORM_QUICK_LABEL = 1047,
};

class CSatFinderPlan : public CCustomPlanRecord {
public:
    void Serialize(CArchive& ar) override;
    // Keeps the form for the Sat Finder numbers.
    int FillPropertiesForm(CWnd* form) override;
    void UpdateSatFinderPrograms() override { m_satFinder.Update(); }
    void GetSatFinderPrograms(int (&programs)[kSatFinderSlots]) override { m_satFinder.GetPrograms(programs); }

    // For the plan views.
    int FindFirstSatProgram() { return m_satFinder.FindFirst(); }
    void SyncSatFinderPrograms() { m_satFinder.Sync(); }
    void ShowSatFinderPrograms() { m_satFinder.Show(); }
    // The window the Sat Finder numbers are read from, or null when it has gone.
    CWnd* GetPropertiesForm() const { return m_satFinder.Form(); }

protected:
    CSatFinderPlan(const CustomFamily& family, const SatFinderRule& rule)
        : CCustomPlanRecord(family), m_satFinder(*this, rule) {}
    CSatFinderPlan(const CustomFamily& family, const SatFinderRule& rule, WORD capacity)
        : CCustomPlanRecord(family, capacity), m_satFinder(*this, rule) {}
    CSatFinderPlan(const CustomFamily& family, const SatFinderRule& rule, CPropriety* propriety)
        : CCustomPlanRecord(family, propriety), m_satFinder(*this, rule) {}

    void SatFinderNumbers(int numbers[3]) override;
    // The form's read-only box (ticked or not, disabled), the Sat Finder numbers and the quick
    // DiSEqC list: the texts and "Not Selected", selected.
    void FillSatFinderForm(CWnd* form, std::span<const UINT> diseqcTexts, bool readOnlyTicked);
    // The form of the meters whose programmes carry their own audio and standard: those lists
    // disabled, then the Sat Finder part with the plan's read-only byte.
    void FillSatMeterForm(CWnd* form, std::span<const UINT> diseqcTexts);
    static void Enable(CWnd* form, int id, bool enable);

    CSatFinderMarks m_satFinder;
};
