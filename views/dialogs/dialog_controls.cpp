/*
 * Looks controls up by id on a dialog and skips those the form lacks, so one piece of dialog code
 * can serve forms with different controls. Lists are filled by appending, so filling one twice
 * doubles its entries.
 */
#include "views/dialogs/dialog_controls.h"

#include "platform/ui/dialog.h"

namespace {
constexpr UINT kIdsAnd = 21786;
}  // namespace

CComboBox* ComboOf(CWnd* dialog, int id) { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(id)); }

void AddStringIds(CComboBox* list, std::span<const UINT> ids) {
    if (list)
        for (UINT id : ids) list->AddString(CString::FromId(id));
}

void AddStringRun(CComboBox* list, UINT first, int count) {
    for (int i = 0; list && i < count; ++i) list->AddString(CString::FromId(first + static_cast<UINT>(i)));
}

void AddTexts(CComboBox* list, std::span<const char* const> texts) {
    if (list)
        for (const char* text : texts) list->AddString(text);
}

void AddNumbers(CComboBox* list, int count) {
    for (int n = 1; list && n <= count; ++n) {
        CString text;
        text.Format("%02d", n);
        list->AddString(text);
    }
}

void ShowControl(CWnd* dialog, int id, bool shown) {
    if (CWnd* control = dialog->GetDlgItem(id)) control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void LimitTexts(CWnd* dialog, std::span<const TextLimit> limits) {
    for (const TextLimit& limit : limits)
        if (auto* edit = dynamic_cast<CEdit*>(dialog->GetDlgItem(limit.id))) edit->LimitText(limit.chars);
}

CString RangeText(UINT textId, const char* format, double low, double high) {
    CString range;
    // The format must take a double, a C string and a double, in that order. The temporary string
    // lives until the full expression ends, so its pointer holds while Format runs.
    range.Format(format, low, CString::FromId(kIdsAnd).GetString(), high);
    return CString::FromId(textId) + range;
}
