/*
 * Connects the broadcast records with the dialogs that edit them. A Register function hands a
 * dialog to the hook of its values struct; the matching Run function passes a record's values to
 * that same hook and returns its answer. The struct type alone selects the hook, so both functions
 * of a pair must name the same type, and registration has to come before the first run that should
 * show the dialog.
 */
#include "channels/broadcast/broadcast_dialogs.h"

#include "channels/broadcast/channel_ter_memory.h"

namespace {

// One hook per values struct.
template <class Values>
CRecordDialogHook<Values>& Hook() {
    // A function-local static is built on first use, so a registration made while another source
    // file's globals are being initialised still finds a constructed hook.
    static CRecordDialogHook<Values> hook;
    return hook;
}

}  // namespace

void RegisterModifyChannelDialog(RecordDialog<CModifyChannelValues> dialog) { Hook<CModifyChannelValues>().Register(dialog); }
int RunModifyChannelDialog(CModifyChannelValues& values) { return Hook<CModifyChannelValues>().Run(values); }

// CModifyChannelNewValues derives from CModifyChannelValues but has its own hook. Passing it to
// RunModifyChannelDialog would compile and run the base struct's hook instead.
void RegisterModifyChannelNewDialog(RecordDialog<CModifyChannelNewValues> dialog) {
    Hook<CModifyChannelNewValues>().Register(dialog);
}
int RunModifyChannelNewDialog(CModifyChannelNewValues& values) { return Hook<CModifyChannelNewValues>().Run(values); }

void RegisterModifyAnalogDialog(RecordDialog<CModifyAnalogValues> dialog) { Hook<CModifyAnalogValues>().Register(dialog); }
int RunModifyAnalogDialog(CModifyAnalogValues& values) { return Hook<CModifyAnalogValues>().Run(values); }

void RegisterModifyDigitalDialog(RecordDialog<CModifyDigitalValues> dialog) { Hook<CModifyDigitalValues>().Register(dialog); }
int RunModifyDigitalDialog(CModifyDigitalValues& values) { return Hook<CModifyDigitalValues>().Run(values); }

float CModifyDigitalValues::GetCentreOffset() const {
    // The index is tested before countryPlans is read: with two plans, country 2 fails on 2 >= 2
    // and gives 0, as does the initial -1. The limit is the vector's own size, not countryCount,
    // and a null entry also gives 0.
    if (country < 0 || static_cast<size_t>(country) >= countryPlans.size() || !countryPlans[country]) return 0.0f;
    return CentreOffsetMHz(*countryPlans[country], channel);
}

void RegisterModifyPlanProgramDialog(RecordDialog<CModifyPlanProgramValues> dialog) {
    Hook<CModifyPlanProgramValues>().Register(dialog);
}
int RunModifyPlanProgramDialog(CModifyPlanProgramValues& values) { return Hook<CModifyPlanProgramValues>().Run(values); }

void RegisterModifyUserStringDialog(RecordDialog<CModifyUserStringValues> dialog) {
    Hook<CModifyUserStringValues>().Register(dialog);
}
int RunModifyUserStringDialog(CModifyUserStringValues& values) { return Hook<CModifyUserStringValues>().Run(values); }

void RegisterModifyChannelSatAnalogDialog(RecordDialog<CModifyChannelSatAnalogValues> dialog) {
    Hook<CModifyChannelSatAnalogValues>().Register(dialog);
}
int RunModifyChannelSatAnalogDialog(CModifyChannelSatAnalogValues& values) {
    return Hook<CModifyChannelSatAnalogValues>().Run(values);
}

void RegisterModifyChannelSatDigitalDialog(RecordDialog<CModifyChannelSatDigitalValues> dialog) {
    Hook<CModifyChannelSatDigitalValues>().Register(dialog);
}
int RunModifyChannelSatDigitalDialog(CModifyChannelSatDigitalValues& values) {
    return Hook<CModifyChannelSatDigitalValues>().Run(values);
}

void RegisterModifyChannelSatOrbitalDialog(RecordDialog<CModifyChannelSatOrbitalValues> dialog) {
    Hook<CModifyChannelSatOrbitalValues>().Register(dialog);
}
int RunModifyChannelSatOrbitalDialog(CModifyChannelSatOrbitalValues& values) {
    return Hook<CModifyChannelSatOrbitalValues>().Run(values);
}

void RegisterModifyOemDialog(RecordDialog<CModifyOemValues> dialog) { Hook<CModifyOemValues>().Register(dialog); }
int RunModifyOemDialog(CModifyOemValues& values) { return Hook<CModifyOemValues>().Run(values); }

void RegisterModifyOemZv38Dialog(RecordDialog<CModifyOemZv38Values> dialog) {
    Hook<CModifyOemZv38Values>().Register(dialog);
}
// IDOK alone does not tell a plain OK from a send or a save; the caller has to look at
// sendRequested and saveRequested afterwards.
int RunModifyOemZv38Dialog(CModifyOemZv38Values& values) { return Hook<CModifyOemZv38Values>().Run(values); }

void RegisterModifyThresholdZv38Dialog(RecordDialog<CModifyThresholdZv38Values> dialog) {
    Hook<CModifyThresholdZv38Values>().Register(dialog);
}
// Fill values.send before this call, because invoking an empty std::function throws
// std::bad_function_call.
int RunModifyThresholdZv38Dialog(CModifyThresholdZv38Values& values) {
    return Hook<CModifyThresholdZv38Values>().Run(values);
}

void RegisterModifyRplDialog(RecordDialog<CModifyRplValues> dialog) { Hook<CModifyRplValues>().Register(dialog); }
int RunModifyRplDialog(CModifyRplValues& values) { return Hook<CModifyRplValues>().Run(values); }
