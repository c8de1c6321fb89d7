/*
 * Keeps one registered runner per dialog IDD and hands the caller's values to the runner of the
 * IDD asked for.
 */
#include "channels/custom/custom_dialogs.h"

#include <map>
#include <utility>

namespace {

// Built on first use, so a registration made during static initialisation finds it ready.
std::map<UINT, CRecordDialogHook<CModifyProgramData>>& Hooks() {
    static std::map<UINT, CRecordDialogHook<CModifyProgramData>> hooks;
    return hooks;
}

}  // namespace

void RegisterModifyProgramDialog(UINT idd, RecordDialog<CModifyProgramData> dialog) {
    if (dialog)
        Hooks()[idd].Register(std::move(dialog));
    else
        Hooks().erase(idd);
}

int RunModifyProgramDialog(UINT idd, CModifyProgramData& data) {
    const auto it = Hooks().find(idd);
    return it == Hooks().end() ? IDCANCEL : it->second.Run(data);
}
