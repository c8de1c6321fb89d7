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
