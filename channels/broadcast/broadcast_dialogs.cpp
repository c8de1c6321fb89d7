#include "channels/broadcast/broadcast_dialogs.h"

#include "channels/broadcast/channel_ter_memory.h"

namespace {

CRecordDialogHook<CModifyChannelValues>& ModifyChannel() {
    static CRecordDialogHook<CModifyChannelValues> hook;
    return hook;
}

CRecordDialogHook<CModifyChannelNewValues>& ModifyChannelNew() {
    static CRecordDialogHook<CModifyChannelNewValues> hook;
    return hook;
}

CRecordDialogHook<CModifyAnalogValues>& ModifyAnalog() {
    static CRecordDialogHook<CModifyAnalogValues> hook;
    return hook;
}

CRecordDialogHook<CModifyDigitalValues>& ModifyDigital() {
    static CRecordDialogHook<CModifyDigitalValues> hook;
    return hook;
}

}  // namespace

void RegisterModifyChannelDialog(RecordDialog<CModifyChannelValues> dialog) { ModifyChannel().Register(dialog); }
int RunModifyChannelDialog(CModifyChannelValues& values) { return ModifyChannel().Run(values); }

void RegisterModifyChannelNewDialog(RecordDialog<CModifyChannelNewValues> dialog) {
    ModifyChannelNew().Register(dialog);
}
int RunModifyChannelNewDialog(CModifyChannelNewValues& values) { return ModifyChannelNew().Run(values); }

void RegisterModifyAnalogDialog(RecordDialog<CModifyAnalogValues> dialog) { ModifyAnalog().Register(dialog); }
int RunModifyAnalogDialog(CModifyAnalogValues& values) { return ModifyAnalog().Run(values); }

void RegisterModifyDigitalDialog(RecordDialog<CModifyDigitalValues> dialog) { ModifyDigital().Register(dialog); }
int RunModifyDigitalDialog(CModifyDigitalValues& values) { return ModifyDigital().Run(values); }

float CModifyDigitalValues::GetCentreOffset() const {
    if (country < 0 || static_cast<size_t>(country) >= countryPlans.size() || !countryPlans[country]) return 0.0f;
    return CentreOffsetMHz(*countryPlans[country], channel);
}
