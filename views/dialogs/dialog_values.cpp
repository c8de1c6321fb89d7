/*
 * Moves doubles and list positions between controls and members so that an untouched control
 * leaves its member exactly as it was, and cuts decimals by editing a number's printed digits. The
 * exchange functions do nothing once an earlier step of the exchange has failed.
 */
#include "views/dialogs/dialog_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/dialog.h"

namespace {

// The text DDX_Text shows for a double.
CString Shown(double value) {
    CString text;
    text.Format("%.*g", DBL_DIG, value);
    return text;
}

}  // namespace

void DDX_TextKeep(CDataExchange* dx, int id, double& value) {
    if (dx->Failed()) return;
    if (dx->m_bSaveAndValidate) {
        CString text;
        dx->m_pDlgWnd->GetDlgItemText(id, text);
        if (text == Shown(value)) {
            // As in MFC, a DDV check after this call reports on the last prepared control; this
            // path skips DDX_Text, so it prepares the edit itself.
            dx->PrepareEditCtrl(id);
            return;
        }
    }
    DDX_Text(dx, id, value);
}

void DDX_CBIndexKeep(CDataExchange* dx, int id, int& index) {
    if (dx->Failed()) return;
    auto* list = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
    if (!list) return;
    if (dx->m_bSaveAndValidate) {
        const int selected = list->GetCurSel();
        if (selected >= 0) index = selected;
    } else {
        list->SetCurSel(index >= 0 && index < list->GetCount() ? index : -1);
    }
}

double CutDecimals(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", DBL_DIG, value);
    // The letters catch exponents as well as "nan" and "inf".
    if (std::strpbrk(text, "eEnN")) {
        // Too large or small for plain digits: cut the binary value.
        const double scale = std::pow(10.0, decimals);
        return std::trunc(value * scale) / scale;
    }
    if (char* point = std::strchr(text, '.')) {
        const size_t kept = std::min(std::strlen(point + 1), static_cast<size_t>(decimals));
        // At zero decimals the point itself goes: "2.75" becomes "2".
        point[decimals > 0 ? kept + 1 : 0] = '\0';
    }
    return std::strtod(text, nullptr);
}
