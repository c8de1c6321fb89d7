// The combo boxes of the records' properties forms.
#pragma once

#include <span>

#include "platform/ui/controls.h"

inline CString FormComboItem(const char* text) { return text; }
inline CString FormComboItem(UINT stringId) { return CString::FromId(stringId); }

// Replaces the items of the form's combo box (when the form has it) with the texts, or the
// string-table texts of the ids, and selects one.
template <class Text>
void FillFormCombo(CWnd* form, int id, std::span<const Text> texts, int selection) {
    auto* combo = dynamic_cast<CComboBox*>(form->GetDlgItem(id));
    if (!combo) return;
    combo->ResetContent();
    for (const Text& text : texts) combo->AddString(FormComboItem(text));
    combo->SetCurSel(selection);
}

// Replaces the items of the form's combo box (when the form has it) with "1" to "last" and
// selects one.
inline void FillNumberCombo(CWnd* form, int id, int last, int selection) {
    auto* combo = dynamic_cast<CComboBox*>(form->GetDlgItem(id));
    if (!combo) return;
    combo->ResetContent();
    for (int k = 1; k <= last; ++k) {
        CString item;
        item.Format("%d", k);
        combo->AddString(item);
    }
    combo->SetCurSel(selection);
}
