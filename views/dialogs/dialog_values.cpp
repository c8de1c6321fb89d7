#include "views/dialogs/dialog_values.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/dialog.h"

double ShownDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", DBL_DIG, value);
    return std::strtod(text, nullptr);
}

void KeepUntouched(double& value, double handedIn) {
    if (value == ShownDouble(handedIn)) value = handedIn;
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
