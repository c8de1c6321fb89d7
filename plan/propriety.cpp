/*
 * Stores and loads the base property record and maps runtime class names to properties dialogs.
 * Loading also consults the app state, since some models need the number of positions adjusted. A
 * dialog must be registered before a run can find it.
 */
#include "plan/propriety.h"

#include <map>
#include <string>

#include "plan/app_state.h"
#include "platform/base/archive.h"

IMPLEMENT_SERIAL(CPropriety, CObject, 3)

namespace {

// Files of these models were written with 6 positions where the instrument has 20.
bool OpensSixPositionsAsTwenty(int modelCode) {
    return modelCode == 11 || modelCode == 12 || modelCode == 25;
}

// Built on first use, so registering during static initialisation works in any file order.
std::map<std::string, ProprietyDialog>& Dialogs() {
    static std::map<std::string, ProprietyDialog> dialogs;
    return dialogs;
}

}  // namespace

void CPropriety::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_strText;
        ar << m_date;
        ar << m_wCapacity << m_wCount << m_byFileNumber << m_nDefaultValue << m_byPositions;
    } else {
        ar >> m_strName >> m_strText;
        ar >> m_date;
        ar >> m_wCapacity >> m_wCount >> m_byFileNumber >> m_nDefaultValue >> m_byPositions;
        const CAppState* app = GetAppState();
        // For model 11 a stored 6 becomes 20 but 8 stays 8; without app state the value is kept.
        if (app && OpensSixPositionsAsTwenty(app->m_nModelCode) && m_byPositions == 6)
            m_byPositions = 20;
    }
}

void RegisterProprietyDialog(const char* className, ProprietyDialog dialog) {
    if (!className) return;
    if (dialog)
        Dialogs()[className] = dialog;
    else
        Dialogs().erase(className);
}

int RunProprietyDialog(CPropriety& record) {
    const auto& dialogs = Dialogs();
    auto it = dialogs.find(record.GetRuntimeClass()->m_lpszClassName);
    return it == dialogs.end() ? 0 : it->second(record);
}
