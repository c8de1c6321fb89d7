// The runners: each dialog's values handed in before DoModal and back only on IDOK (handover.h).
#include "views/dialogs/edit_dialogs.h"

#include <algorithm>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/std_plan.h"
#include "channels/custom/custom_dialogs.h"
#include "channels/custom/custom_tables.h"
#include "views/dialogs/dialog_templates.h"
#include "views/dialogs/handover.h"
#include "views/dialogs/modify_channel_dlg.h"
#include "views/dialogs/modify_channel_sat_dlg.h"
#include "views/dialogs/modify_channel_sat_orbital_dlg.h"
#include "views/dialogs/modify_memory_dlg.h"
#include "views/dialogs/modify_plan_program_dlg.h"
#include "views/dialogs/modify_program_dlg.h"
#include "views/dialogs/modify_rpl_dlg.h"
#include "views/dialogs/modify_user_string_dlg.h"
#include "views/dialogs/propriety_dlg.h"

namespace {

// A registered runner: a fresh dialog each time, the values handed over both ways.
template <typename Dialog, typename Values>
RecordDialog<Values> Runner(void (*handOver)(const CHandover&, Values&, Dialog&)) {
    // The stored callable captures just the function pointer. Building the dialog inside the call
    // gives every opening default members, so nothing typed in an earlier, cancelled run can show
    // up again. The caller gets DoModal's result, and its values change only when that is IDOK.
    return [handOver](Values& values) {
        Dialog dialog;
        return RunHandover(dialog, values, handOver);
    };
}

// The linked directory's standard plans; another record there has no channels.
std::vector<CStdPlanRecord*> StandardPlans(const std::vector<CProgram*>& records) {
    std::vector<CStdPlanRecord*> plans;
    // A record of another type yields a null pointer that is kept, not skipped, so a position in
    // the result equals the position in the directory. Code that walks the result has to expect
    // null entries.
    for (CProgram* record : records) plans.push_back(dynamic_cast<CStdPlanRecord*>(record));
    return plans;
}

// The country lists count their plans in a byte.
size_t CountryCount(const std::vector<CStdPlanRecord*>& plans) { return std::min<size_t>(plans.size(), 0xFF); }

// The members both standard-plan dialogs share.
void HandOverChannel(const CHandover& h, CModifyChannelValues& values, CModifyChannelDlg& dialog) {
    // Title and limits are lent: whatever the dialog does to them stays in the dialog. The number
    // makes the round trip although the form hides its field, so the entry gets back the number it
    // came with.
    h.In(values.title, dialog.caption);
    h.Both(values.number, dialog.programNumber);
    h.Both(values.frequency, dialog.frequencyMHz);
    h.Both(values.name, dialog.name);
    h.In(values.lowerLimit, dialog.terrMinMHz);
    h.In(values.upperLimit, dialog.terrMaxMHz);
}

void HandOverChannelNew(const CHandover& h, CModifyChannelNewValues& values, CModifyChannelNewDlg& dialog) {
    // The base list runs on the same two objects through their base classes, so a pair added there
    // reaches both forms. The positions below may lie outside their lists; the dialog's exchange
    // then shows no selection and hands the same position back.
    HandOverChannel(h, values, dialog);
    h.Both(values.centre, dialog.centralFrequencyMHz);
    h.Both(values.bandwidth, dialog.bandwidthIndex);
    h.Both(values.audio1, dialog.audioIndex);
    h.Both(values.channelType, dialog.channelTypeIndex);
}

// The members both satellite memory dialogs share.
void HandOverSat(const CHandover& h, CModifyChannelSatValues& values, CModifyChannelSatDlg& dialog) {
    h.In(values.caption, dialog.caption);
    // List positions and frequencies go both ways, while the satellite limits are only lent for
    // the dialog's check.
    h.Both(values.planIndex, dialog.planIndex);
    h.Both(values.programIndex, dialog.programIndex);
    h.Both(values.lnbPolIndex, dialog.lnbPolarisation);
    h.Both(values.lnbOscillatorMHz, dialog.localOscMHz);
    h.Both(values.frequencyMHz, dialog.frequencyMHz);
    h.In(values.satMinMHz, dialog.satMinMHz);
    h.In(values.satMaxMHz, dialog.satMaxMHz);
}

void HandOverSatAnalog(const CHandover& h, CModifyChannelSatAnalogValues& values, CModifyChannelSatAnalogDlg& dialog) {
    HandOverSat(h, values, dialog);
    // These pairs exist for the analog form alone; anything the digital form needs too belongs in
    // HandOverSat.
    h.Both(values.sound1Index, dialog.sound1Index);
    h.Both(values.sound2Index, dialog.sound2Index);
    h.Both(values.videoPolIndex, dialog.videoPolarity);
}

void HandOverSatDigital(const CHandover& h, CModifyChannelSatDigitalValues& values,
                        CModifyChannelSatDigitalDlg& dialog) {
    HandOverSat(h, values, dialog);
    h.Both(values.symbolRateMSs, dialog.symbolRateMSs);
    h.Both(values.standardIndex, dialog.standard);
}

// The oscillator handed in decides C band; the one entered decides it on the way back.
void HandOverSatOrbital(const CHandover& h, CModifyChannelSatOrbitalValues& values,
                        CModifyChannelSatOrbitalDlg& dialog) {
    h.In(values.caption, dialog.caption);
    h.In(values.highest, dialog.maxPrograms);
    h.Both(values.number, dialog.programNumber);
    h.Both(values.frequency, dialog.frequencyMHz);
    h.Both(values.symbolRate, dialog.symbolRateKSs);
    h.Both(values.position, dialog.orbitalPosition);
    h.Both(values.polarization, dialog.polarisation);
    h.Both(values.standard, dialog.standard);
    h.Both(values.fec, dialog.fec);
    // Not a Both pair, because a pair only assigns members, while each side has a setter that must
    // see the oscillator. Replacing this with a pair would leave the C band state of the receiving
    // side as it was.
    if (h.Back()) {
        values.SetLnbOscillator(static_cast<int>(dialog.localOscMHz));
    } else {
        dialog.localOscMHz = static_cast<UINT>(values.lnbOscillator);
        // The setter is given the member just assigned, so the oscillator shown and the state
        // derived from it come from the same converted number.
        dialog.SetLnbOscillator(dialog.localOscMHz);
    }
}

// The members both memory dialogs share.
void HandOverMemory(const CHandover& h, CModifyTerrestrialValues& values, CModifyMemoryDlg& dialog) {
    h.In(values.caption, dialog.caption);
    // The list of plans and its count travel together and only inwards; the user's choice comes
    // back through the country and channel positions.
    h.In(values.countryPlans, dialog.countryPlans);
    h.In(values.countryCount, dialog.countryCount);
    h.In(values.terrMinMHz, dialog.terrMinMHz);
    h.In(values.terrMaxMHz, dialog.terrMaxMHz);
    h.Both(values.frequencyMHz, dialog.frequencyMHz);
    h.Both(values.channel, dialog.channel);
    h.Both(values.country, dialog.country);
    h.Both(values.planIndex, dialog.planIndex);
    h.Both(values.programIndex, dialog.programIndex);
}

void HandOverAnalog(const CHandover& h, CModifyAnalogValues& values, CModifyAnalogDlg& dialog) {
    HandOverMemory(h, values, dialog);
    h.Both(values.soundMonoIndex, dialog.soundMonoIndex);
    h.Both(values.soundStereoIndex, dialog.soundStereoIndex);
}

void HandOverDigital(const CHandover& h, CModifyDigitalValues& values, CModifyDigitalDlg& dialog) {
    HandOverMemory(h, values, dialog);
    h.Both(values.modulation, dialog.modulation);
    // Skipped on the way in, so the dialog starts from its own initial value and reports only what
    // happened while it was open.
    h.Out(values.modulationPicked, dialog.modulationPicked);
    h.Both(values.symbolRateMSs, dialog.symbolRateMSs);
    h.Both(values.reception, dialog.reception);
}

// The quick selection offers the linked directory's standard plans, from its first channel; the
// type goes in as the stored code and comes back as the list row.
void HandOverPlanProgram(const CHandover& h, CModifyPlanProgramValues& values, CModifyPlanProgramDlg& dialog) {
    // The plan list is built only on the way in. On the way back the dialog's list is left alone
    // and the chosen position alone is returned.
    if (!h.Back()) {
        dialog.countryPlans = StandardPlans(values.quickSelection);
        // The list has to be filled first, since the count is taken from it; the cast is lossless
        // because CountryCount stops at 255.
        dialog.countryCount = static_cast<BYTE>(CountryCount(dialog.countryPlans));
        dialog.channel = 0;
    }
    h.Both(values.quickIndex, dialog.country);
    h.Both(values.name, dialog.name);
    h.Both(values.frequency, dialog.frequencyMHz);
    // One dialog member serves two fields of the opener. In fills it from typeCode and does
    // nothing on the way back; Out then stores the row in typeIndex. After IDOK typeCode still
    // holds the original code, which a Both pair would have overwritten with a row number.
    h.In(values.typeCode, dialog.type);
    h.Out(values.typeIndex, dialog.type);
    h.Out(values.typePicked, dialog.typePicked);
    h.Both(values.value, dialog.parameter);
    h.In(values.lowerLimit, dialog.terrMinMHz);
    h.In(values.upperLimit, dialog.terrMaxMHz);
}

void HandOverUserString(const CHandover& h, CModifyUserStringValues& values, CModifyUserStringDlg& dialog) {
    h.Both(values.line, dialog.text);
}

void HandOverRpl(const CHandover& h, CModifyRplValues& values, CModifyRplDlg& dialog) {
    h.Both(values.name, dialog.name);
    // Start and stop go in and come back as a plain pair of numbers; no limits are lent to this
    // form.
    h.Both(values.start, dialog.startMHz);
    h.Both(values.stop, dialog.stopMHz);
    h.Both(values.refLevel, dialog.refLevel);
    h.Both(values.refLine, dialog.refLine);
    h.Both(values.dbPerDiv, dialog.scaleIndex);
}

// The "Modify Program" family. The opener gets the form's result (an untouched frequency as
// handed in); the FEC member hands back its Mode list position (0 AN.SAT, 1 QPSK).
template <typename Dialog>
void HandOverProgram(const CHandover& h, CModifyProgramData& data, Dialog& dialog) {
    modify_program::ProgramContext& c = dialog.form.context;
    // Both names are references into the form, so the pairs below write straight into what the
    // form loads from and read what it returns.
    modify_program::ProgramValues& v = dialog.form.values;
    if (h.Back()) {
        // This has to come before the pairs: they copy out of v, which holds the final result only
        // after this assignment.
        v = dialog.form.Result();
        const bool fec = dialog.form.Member().rules == modify_program::FamilyRules::kFec;
        // Turns the family's shared mode number into a position in the shorter list: kAnSat
        // becomes 0 and kAnSat + 1 becomes 1. A mode below kAnSat is left as it is. The way in has
        // no opposite step, so the opener passes the shared number and receives a position.
        if (fec && v.mode >= modify_program::kAnSat) v.mode -= modify_program::kAnSat;
    } else {
        c.countryPlans = StandardPlans(data.standardPlans);
        c.countryCount = static_cast<int>(CountryCount(c.countryPlans));
        // Both models are read afresh at each opening, so a change between two openings takes
        // effect without registering again.
        c.instrumentModel = custom_tables::InstrumentModel();
        c.applicationModel = custom_tables::ApplicationModel();
        dialog.SetModelCode(data.modelCode);
    }
    h.In(data.caption, c.caption);
    h.In(data.satMinimum, c.satMinMHz);
    h.In(data.satMaximum, c.satMaxMHz);
    h.In(data.terrMinimum, c.terrMinMHz);
    h.In(data.terrMaximum, c.terrMaxMHz);
    h.In(data.supplyTexts, c.dcSupplyTexts);
    h.In(data.tiltCount, c.tiltCount);
    h.In(data.tiltBefore, c.tiltWasSet);
    h.Both(data.mode, v.mode);
    h.Both(data.type, v.type);
    h.Out(data.modeTypePicked, dialog.form.modeTypePicked);
    // The argument is computed on both ways and the result dropped on the way in, so ChannelKept
    // must be callable before DoModal. The same goes for IsCBandLnb below. Such temporaries fit
    // Out and In, which take that side by const reference, but not Both.
    h.Out(data.channelKept, dialog.form.ChannelKept());
    h.Both(data.frequency, v.frequencyMHz);
    h.Both(data.localOscillator, v.localOscMHz);
    h.Both(data.parameterValue, v.parameter);
    h.Both(data.parameterIndex, v.parameterIndex);
    h.Both(data.channel, v.channel);
    h.Both(data.country, v.country);
    h.Both(data.diseqc, v.diseqc);
    // The opener's supply and the form's polarisation are one value under two names.
    h.Both(data.supply, v.polarisation);
    h.Both(data.fec, v.fecIndex);
    h.Both(data.tilt, v.tilt);
    h.Both(data.isi, v.isi);
    h.Both(data.name, v.name);
    h.Both(data.number, v.programNumber);
    h.In(data.maxProgram, v.maxPrograms);
    h.Out(data.cBandLnb, dialog.IsCBandLnb() != 0);
    // Comes after the pairs, so the form's oscillator value is already in place when the setter
    // runs. It is skipped on the way back, where the dialog's C band state has just been reported
    // and must stay the user's.
    if (!h.Back()) dialog.SetLnbOscillator(data.localOscillator);
}

}  // namespace

// Has to run before the first of these dialogs opens. The test driver calls it from its
// constructor, so it can run many times in one process and a step added here must tolerate being
// repeated.
void RegisterChannelEditDialogs() {
    // DoModal finds a dialog's layout by its template id, so layouts and pictures are registered
    // along with the runners that need them.
    for (const DialogTemplate& t : ChannelEditDialogTemplates()) AfxRegisterDialog(t);
    for (const DialogTemplate& t : OemDialogTemplates()) AfxRegisterDialog(t);
    for (const PictureResource& p : ChannelEditPictures()) AfxRegisterPicture(p);
    // Runner deduces the dialog and value classes from the function's signature, so the last
    // parameter of a handover function decides which dialog opens. Passing a shared base function
    // for a derived form would open the base dialog.
    RegisterModifyChannelDialog(Runner(HandOverChannel));
    RegisterModifyChannelNewDialog(Runner(HandOverChannelNew));
    RegisterModifyChannelSatAnalogDialog(Runner(HandOverSatAnalog));
    RegisterModifyChannelSatDigitalDialog(Runner(HandOverSatDigital));
    RegisterModifyChannelSatOrbitalDialog(Runner(HandOverSatOrbital));
    RegisterModifyUserStringDialog(Runner(HandOverUserString));
    RegisterModifyRplDialog(Runner(HandOverRpl));
    RegisterModifyAnalogDialog(Runner(HandOverAnalog));
    RegisterModifyDigitalDialog(Runner(HandOverDigital));
    RegisterModifyPlanProgramDialog(Runner(HandOverPlanProgram));
    RegisterProprietyDialogs();
    RegisterOemDialogs();
    // The dialog class is spelled out because the template cannot be deduced from its name alone.
    // All variants share one value type, so the hook picks the runner by template id; an id paired
    // with the wrong class would open another form.
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM, Runner(HandOverProgram<CModifyProgramDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_FEC, Runner(HandOverProgram<CModifyProgramFecDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TER, Runner(HandOverProgram<CModifyProgramTerDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TILT, Runner(HandOverProgram<CModifyProgramTiltDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TILT_SAT, Runner(HandOverProgram<CModifyProgramTiltSatDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, Runner(HandOverProgram<CModifyProgramIsiDlg>));
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TER_SAT, Runner(HandOverProgram<CModifyProgramTerSatDlg>));
}
