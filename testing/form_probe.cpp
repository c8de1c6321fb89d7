/*
 * Builds a child form from a list of control ids and kinds, and reads its state back by id. The
 * constructor registers a template, creates the form from it and then empties the registration;
 * the getters look each control up afresh and find its type by dynamic_cast, so an unknown id or
 * another kind of control gives an empty or default answer.
 */
#include "testing/form_probe.h"

#include "platform/ui/qt_support.h"

CFormProbe::CFormProbe(UINT formId, std::initializer_list<Control> controls) {
    AfxEnsureGuiApplication();
    // Filled completely before registering, since the template holds a raw pointer into this
    // vector and growth could move it.
    for (const Control& c : controls) m_controls.push_back({c.kind, c.id, nullptr, 0, 0, 0, 0});
    AfxRegisterDialog({formId, "Form probe", 8, "MS Sans Serif", 0, 0, WS_CHILD, m_controls.data(), m_controls.size()});
    m_form.Create(formId);
    // The registry keeps no pointer into this probe once it has gone.
    AfxRegisterDialog({formId, "Form probe", 8, "MS Sans Serif", 0, 0, WS_CHILD, nullptr, 0});
    m_form.ShowWindow(SW_SHOW);
}

CFormProbe::~CFormProbe() { m_form.DestroyWindow(); }

CString CFormProbe::Text(int id) const {
    CString text;
    m_form.GetDlgItemText(id, text);
    return text;
}

std::vector<CString> CFormProbe::Items(int id) const {
    std::vector<CString> items;
    CWnd* control = m_form.GetDlgItem(id);
    if (auto* combo = dynamic_cast<CComboBox*>(control)) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            // The new string is added first and then filled in place.
            combo->GetLBText(i, items.emplace_back());
        }
    } else if (auto* list = dynamic_cast<CListBox*>(control)) {
        for (int i = 0; i < list->GetCount(); ++i) list->GetText(i, items.emplace_back());
    }
    return items;
}

int CFormProbe::Selection(int id) const {
    CWnd* control = m_form.GetDlgItem(id);
    if (auto* combo = dynamic_cast<CComboBox*>(control)) return combo->GetCurSel();
    if (auto* list = dynamic_cast<CListBox*>(control)) return list->GetCurSel();
    return CB_ERR;
}

BOOL CFormProbe::IsVisible(int id) const {
    CWnd* control = m_form.GetDlgItem(id);
    // A missing control counts as not visible.
    return control && control->IsWindowVisible();
}

UINT CFormProbe::TextLimit(int id) const {
    auto* edit = dynamic_cast<CEdit*>(m_form.GetDlgItem(id));
    return edit ? edit->GetLimitText() : 0;
}
