// The Sat Finder fields of a properties form in tests: a form with the three edits and the
// programme count, typing into the edits and reading them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/form_probe.h"

inline std::unique_ptr<CFormProbe> NewSatFinderForm(UINT formId) {
    return std::make_unique<CFormProbe>(formId, std::initializer_list<CFormProbe::Control>{{1093, CtlKind::kEdit},
                                                                                           {1094, CtlKind::kEdit},
                                                                                           {1095, CtlKind::kEdit},
                                                                                           {1042, CtlKind::kEdit}});
}

inline void TypeSatFinder(CFormProbe& form, const char* first, const char* second, const char* third) {
    form.Form()->SetDlgItemText(1093, first);
    form.Form()->SetDlgItemText(1094, second);
    form.Form()->SetDlgItemText(1095, third);
}

inline std::vector<std::string> ShownSatFinder(const CFormProbe& form) {
    return {form.Text(1093).str(), form.Text(1094).str(), form.Text(1095).str()};
}
