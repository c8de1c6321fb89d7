// The runners: values in, DoModal, values out only on IDOK.
#include "views/dialogs/edit_dialogs.h"

#include "channels/broadcast/broadcast_dialogs.h"
#include "views/dialogs/dialog_templates.h"
#include "views/dialogs/dialog_values.h"
#include "views/dialogs/modify_rpl_dlg.h"
#include "views/dialogs/modify_user_string_dlg.h"

namespace {

int RunUserString(CModifyUserStringValues& values) {
    CModifyUserStringDlg dialog;
    dialog.text = values.line;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) values.line = dialog.text;
    return result;
}

int RunRpl(CModifyRplValues& values) {
    CModifyRplDlg dialog;
    dialog.name = values.name;
    dialog.startMHz = values.start;
    dialog.stopMHz = values.stop;
    dialog.refLevel = values.refLevel;
    dialog.refLine = values.refLine;
    dialog.scaleIndex = values.dbPerDiv;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    KeepUntouched(dialog.startMHz, values.start);
    KeepUntouched(dialog.stopMHz, values.stop);
    KeepUntouched(dialog.refLevel, values.refLevel);
    KeepUntouched(dialog.refLine, values.refLine);
    values.name = dialog.name;
    values.start = dialog.startMHz;
    values.stop = dialog.stopMHz;
    values.refLevel = dialog.refLevel;
    values.refLine = dialog.refLine;
    values.dbPerDiv = dialog.scaleIndex;
    return result;
}

}  // namespace

void RegisterChannelEditDialogs() {
    for (const DialogTemplate& t : ChannelEditDialogTemplates()) AfxRegisterDialog(t);
    RegisterModifyUserStringDialog(RunUserString);
    RegisterModifyRplDialog(RunRpl);
}
