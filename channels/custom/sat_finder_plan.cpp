/*
 * Ties the Sat Finder marks to the plan: the numbers are synchronised before the base class
 * serializes and before they are reported. A form is attached before the base class fills it,
 * since Show writes nothing without an attached form. The two fill methods then set the dialog's
 * controls, skipping absent ones.
 */
#include "channels/custom/sat_finder_plan.h"

#include "platform/ui/controls.h"

void CSatFinderPlan::Serialize(CArchive& ar) {
    m_satFinder.Sync();
    CCustomPlanRecord::Serialize(ar);
}

int CSatFinderPlan::FillPropertiesForm(CWnd* form) {
    m_satFinder.AttachForm(form);
    return CCustomPlanRecord::FillPropertiesForm(form);
}

void CSatFinderPlan::SatFinderNumbers(int numbers[3]) {
    m_satFinder.Sync();
    for (int k = 0; k < CSatFinderMarks::kShown; ++k) numbers[k] = m_satFinder.Entry(k) + 1;
}

void CSatFinderPlan::FillSatFinderForm(CWnd* form, std::span<const UINT> diseqcTexts, bool readOnlyTicked) {
    if (auto* readOnly = dynamic_cast<CButton*>(form->GetDlgItem(IDC_FORM_READ_ONLY))) {
        readOnly->SetCheck(readOnlyTicked ? BST_CHECKED : BST_UNCHECKED);
        readOnly->EnableWindow(FALSE);
    }
    m_satFinder.Show();
    if (auto* quick = dynamic_cast<CComboBox*>(form->GetDlgItem(IDC_FORM_QUICK_DISEQC))) {
        quick->ResetContent();
        for (UINT text : diseqcTexts) quick->AddString(CString::FromId(text));
        // The index comes from AddString, so the selection is right wherever the list places the
        // text.
        quick->SetCurSel(quick->AddString("Not Selected"));
    }
}

void CSatFinderPlan::FillSatMeterForm(CWnd* form, std::span<const UINT> diseqcTexts) {
    for (int id : {IDC_FORM_AUDIO1, IDC_FORM_AUDIO2, IDC_FORM_STANDARD}) Enable(form, id, false);
    FillSatFinderForm(form, diseqcTexts, m_byReadOnly != 0);
}

void CSatFinderPlan::Enable(CWnd* form, int id, bool enable) {
    if (CWnd* control = form->GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}
