#include "channels/broadcast/broadcast_dialogs.h"

namespace {

CRecordDialogHook<CModifyChannelValues>& ModifyChannel() {
    static CRecordDialogHook<CModifyChannelValues> hook;
    return hook;
}

CRecordDialogHook<CModifyChannelNewValues>& ModifyChannelNew() {
    static CRecordDialogHook<CModifyChannelNewValues> hook;
    return hook;
}

}  // namespace

void RegisterModifyChannelDialog(RecordDialog<CModifyChannelValues> dialog) { ModifyChannel().Register(dialog); }
int RunModifyChannelDialog(CModifyChannelValues& values) { return ModifyChannel().Run(values); }

void RegisterModifyChannelNewDialog(RecordDialog<CModifyChannelNewValues> dialog) {
    ModifyChannelNew().Register(dialog);
}
int RunModifyChannelNewDialog(CModifyChannelNewValues& values) { return ModifyChannelNew().Run(values); }

namespace {

// One hook per values struct.
template <class Values>
CRecordDialogHook<Values>& Hook() {
    static CRecordDialogHook<Values> hook;
    return hook;
}

}  // namespace

void RegisterModifyPlanProgramDialog(RecordDialog<CModifyPlanProgramValues> dialog) {
    Hook<CModifyPlanProgramValues>().Register(dialog);
}
int RunModifyPlanProgramDialog(CModifyPlanProgramValues& values) { return Hook<CModifyPlanProgramValues>().Run(values); }

void RegisterModifyUserStringDialog(RecordDialog<CModifyUserStringValues> dialog) {
    Hook<CModifyUserStringValues>().Register(dialog);
}
int RunModifyUserStringDialog(CModifyUserStringValues& values) { return Hook<CModifyUserStringValues>().Run(values); }
