// The runners: values in, DoModal, values out only on IDOK.
#include "views/dialogs/edit_dialogs.h"

#include <algorithm>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/std_plan.h"
#include "channels/custom/custom_dialogs.h"
#include "channels/custom/custom_tables.h"
#include "views/dialogs/dialog_templates.h"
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

// The members both standard-plan dialogs share.
void ToChannel(const CModifyChannelValues& values, CModifyChannelDlg& dialog) {
    dialog.caption = values.title;
    dialog.programNumber = values.number;
    dialog.frequencyMHz = values.frequency;
    dialog.name = values.name;
    dialog.terrMinMHz = values.lowerLimit;
    dialog.terrMaxMHz = values.upperLimit;
}

void FromChannel(const CModifyChannelDlg& dialog, CModifyChannelValues& values) {
    values.number = dialog.programNumber;
    values.frequency = dialog.frequencyMHz;
    values.name = dialog.name;
}

int RunChannel(CModifyChannelValues& values) {
    CModifyChannelDlg dialog;
    ToChannel(values, dialog);
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) FromChannel(dialog, values);
    return result;
}

int RunChannelNew(CModifyChannelNewValues& values) {
    CModifyChannelNewDlg dialog;
    ToChannel(values, dialog);
    dialog.centralFrequencyMHz = values.centre;
    dialog.bandwidthIndex = values.bandwidth;
    dialog.audioIndex = values.audio1;
    dialog.channelTypeIndex = values.channelType;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    FromChannel(dialog, values);
    values.centre = dialog.centralFrequencyMHz;
    values.bandwidth = dialog.bandwidthIndex;
    values.audio1 = dialog.audioIndex;
    values.channelType = dialog.channelTypeIndex;
    return result;
}

void ToSat(const CModifyChannelSatValues& values, CModifyChannelSatDlg& dialog) {
    dialog.caption = values.caption;
    dialog.planIndex = values.planIndex;
    dialog.programIndex = values.programIndex;
    dialog.lnbPolarisation = values.lnbPolIndex;
    dialog.localOscMHz = static_cast<UINT>(values.lnbOscillatorMHz);
    dialog.frequencyMHz = values.frequencyMHz;
    dialog.satMinMHz = values.satMinMHz;
    dialog.satMaxMHz = values.satMaxMHz;
}

void FromSat(const CModifyChannelSatDlg& dialog, CModifyChannelSatValues& values) {
    values.planIndex = dialog.planIndex;
    values.programIndex = dialog.programIndex;
    values.lnbPolIndex = dialog.lnbPolarisation;
    values.lnbOscillatorMHz = static_cast<int>(dialog.localOscMHz);
    values.frequencyMHz = dialog.frequencyMHz;
}

int RunSatAnalog(CModifyChannelSatAnalogValues& values) {
    CModifyChannelSatAnalogDlg dialog;
    ToSat(values, dialog);
    dialog.sound1Index = values.sound1Index;
    dialog.sound2Index = values.sound2Index;
    dialog.videoPolarity = values.videoPolIndex;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    FromSat(dialog, values);
    values.sound1Index = dialog.sound1Index;
    values.sound2Index = dialog.sound2Index;
    values.videoPolIndex = dialog.videoPolarity;
    return result;
}

int RunSatDigital(CModifyChannelSatDigitalValues& values) {
    CModifyChannelSatDigitalDlg dialog;
    ToSat(values, dialog);
    dialog.symbolRateMSs = values.symbolRateMSs;
    dialog.standard = values.standardIndex;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    FromSat(dialog, values);
    values.symbolRateMSs = dialog.symbolRateMSs;
    values.standardIndex = dialog.standard;
    return result;
}

int RunSatOrbital(CModifyChannelSatOrbitalValues& values) {
    CModifyChannelSatOrbitalDlg dialog;
    dialog.caption = values.caption;
    dialog.maxPrograms = values.highest;
    dialog.programNumber = static_cast<UINT>(values.number);
    dialog.frequencyMHz = static_cast<UINT>(values.frequency);
    dialog.localOscMHz = static_cast<UINT>(values.lnbOscillator);
    dialog.symbolRateKSs = static_cast<UINT>(values.symbolRate);
    dialog.orbitalPosition = static_cast<UINT>(values.position);
    dialog.polarisation = values.polarization;
    dialog.standard = values.standard;
    dialog.fec = values.fec;
    dialog.SetLnbOscillator(dialog.localOscMHz);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    values.number = static_cast<int>(dialog.programNumber);
    values.frequency = static_cast<int>(dialog.frequencyMHz);
    values.SetLnbOscillator(static_cast<int>(dialog.localOscMHz));
    values.symbolRate = static_cast<int>(dialog.symbolRateKSs);
    values.position = static_cast<int>(dialog.orbitalPosition);
    values.polarization = dialog.polarisation;
    values.standard = dialog.standard;
    values.fec = dialog.fec;
    return result;
}

// The members both memory dialogs share.
void ToMemory(const CModifyTerrestrialValues& values, CModifyMemoryDlg& dialog) {
    dialog.caption = values.caption;
    dialog.countryPlans = values.countryPlans;
    dialog.countryCount = values.countryCount;
    dialog.terrMinMHz = values.terrMinMHz;
    dialog.terrMaxMHz = values.terrMaxMHz;
    dialog.frequencyMHz = values.frequencyMHz;
    dialog.channel = values.channel;
    dialog.country = values.country;
    dialog.planIndex = values.planIndex;
    dialog.programIndex = values.programIndex;
}

void FromMemory(const CModifyMemoryDlg& dialog, CModifyTerrestrialValues& values) {
    values.frequencyMHz = dialog.frequencyMHz;
    values.channel = dialog.channel;
    values.country = dialog.country;
    values.planIndex = dialog.planIndex;
    values.programIndex = dialog.programIndex;
}

int RunAnalog(CModifyAnalogValues& values) {
    CModifyAnalogDlg dialog;
    ToMemory(values, dialog);
    dialog.soundMonoIndex = values.soundMonoIndex;
    dialog.soundStereoIndex = values.soundStereoIndex;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    FromMemory(dialog, values);
    values.soundMonoIndex = dialog.soundMonoIndex;
    values.soundStereoIndex = dialog.soundStereoIndex;
    return result;
}

int RunDigital(CModifyDigitalValues& values) {
    CModifyDigitalDlg dialog;
    ToMemory(values, dialog);
    dialog.modulation = values.modulation;
    dialog.symbolRateMSs = values.symbolRateMSs;
    dialog.reception = values.reception;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    FromMemory(dialog, values);
    values.modulation = dialog.modulation;
    values.modulationPicked = dialog.modulationPicked;
    values.symbolRateMSs = dialog.symbolRateMSs;
    values.reception = dialog.reception;
    return result;
}

// The quick selection offers the linked directory's standard plans; another record there has
// no channels.
int RunPlanProgram(CModifyPlanProgramValues& values) {
    CModifyPlanProgramDlg dialog;
    for (CProgram* record : values.quickSelection) dialog.countryPlans.push_back(dynamic_cast<CStdPlanRecord*>(record));
    dialog.countryCount = static_cast<BYTE>(std::min<size_t>(dialog.countryPlans.size(), 0xFF));
    dialog.country = values.quickIndex;
    dialog.channel = 0;
    dialog.name = values.name;
    dialog.frequencyMHz = values.frequency;
    dialog.type = values.typeCode;
    dialog.parameter = values.value;
    dialog.terrMinMHz = values.lowerLimit;
    dialog.terrMaxMHz = values.upperLimit;
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    values.frequency = dialog.frequencyMHz;
    values.name = dialog.name;
    values.typeIndex = dialog.type;
    values.typePicked = dialog.typePicked;
    values.value = dialog.parameter;
    values.quickIndex = dialog.country;
    return result;
}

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
    values.name = dialog.name;
    values.start = dialog.startMHz;
    values.stop = dialog.stopMHz;
    values.refLevel = dialog.refLevel;
    values.refLine = dialog.refLine;
    values.dbPerDiv = dialog.scaleIndex;
    return result;
}

// The "Modify Program" family: the members in, DoModal, the members out only on IDOK. The FEC
// member hands back its Mode list position (0 AN.SAT, 1 QPSK).
template <typename Dialog>
int RunModifyProgram(CModifyProgramData& data) {
    Dialog dialog;
    modify_program::ProgramContext& c = dialog.form.context;
    c.caption = data.caption;
    for (CProgram* plan : data.standardPlans) c.countryPlans.push_back(dynamic_cast<CStdPlanRecord*>(plan));
    c.countryCount = static_cast<int>(std::min<size_t>(c.countryPlans.size(), 0xFF));
    c.satMinMHz = data.satMinimum;
    c.satMaxMHz = data.satMaximum;
    c.terrMinMHz = data.terrMinimum;
    c.terrMaxMHz = data.terrMaximum;
    c.dcSupplyTexts = data.supplyTexts;
    c.instrumentModel = custom_tables::InstrumentModel();
    c.applicationModel = custom_tables::ApplicationModel();
    c.tiltCount = data.tiltCount;
    c.tiltWasSet = data.tiltBefore;
    dialog.SetModelCode(data.modelCode);
    modify_program::ProgramValues& v = dialog.form.values;
    v.mode = data.mode;
    v.type = data.type;
    v.frequencyMHz = data.frequency;
    v.localOscMHz = data.localOscillator;
    v.parameter = data.parameterValue;
    v.parameterIndex = data.parameterIndex;
    v.channel = data.channel;
    v.country = data.country;
    v.diseqc = data.diseqc;
    v.polarisation = data.supply;
    v.fecIndex = data.fec;
    v.tilt = data.tilt;
    v.isi = data.isi;
    v.name = data.name;
    v.programNumber = data.number;
    v.maxPrograms = data.maxProgram;
    dialog.SetLnbOscillator(data.localOscillator);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK) return result;
    const modify_program::ProgramValues r = dialog.form.Result();
    const bool fec = dialog.form.Member().rules == modify_program::FamilyRules::kFec;
    data.mode = fec && r.mode >= modify_program::kAnSat ? r.mode - modify_program::kAnSat : r.mode;
    data.type = r.type;
    data.modeTypePicked = dialog.form.modeTypePicked;
    data.frequency = r.frequencyMHz;
    data.localOscillator = r.localOscMHz;
    data.parameterValue = r.parameter;
    data.parameterIndex = r.parameterIndex;
    data.channel = r.channel;
    data.country = r.country;
    data.diseqc = r.diseqc;
    data.supply = r.polarisation;
    data.fec = r.fecIndex;
    data.tilt = r.tilt;
    data.isi = r.isi;
    data.name = r.name;
    data.number = r.programNumber;
    data.cBandLnb = dialog.IsCBandLnb() != 0;
    return result;
}

}  // namespace

void RegisterChannelEditDialogs() {
    for (const DialogTemplate& t : ChannelEditDialogTemplates()) AfxRegisterDialog(t);
    for (const DialogTemplate& t : OemDialogTemplates()) AfxRegisterDialog(t);
    for (const PictureResource& p : ChannelEditPictures()) AfxRegisterPicture(p);
    RegisterModifyChannelDialog(RunChannel);
    RegisterModifyChannelNewDialog(RunChannelNew);
    RegisterModifyChannelSatAnalogDialog(RunSatAnalog);
    RegisterModifyChannelSatDigitalDialog(RunSatDigital);
    RegisterModifyChannelSatOrbitalDialog(RunSatOrbital);
    RegisterModifyUserStringDialog(RunUserString);
    RegisterModifyRplDialog(RunRpl);
    RegisterModifyAnalogDialog(RunAnalog);
    RegisterModifyDigitalDialog(RunDigital);
    RegisterModifyPlanProgramDialog(RunPlanProgram);
    RegisterProprietyDialogs();
    RegisterOemDialogs();
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM, RunModifyProgram<CModifyProgramDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_FEC, RunModifyProgram<CModifyProgramFecDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TER, RunModifyProgram<CModifyProgramTerDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TILT, RunModifyProgram<CModifyProgramTiltDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TILT_SAT, RunModifyProgram<CModifyProgramTiltSatDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, RunModifyProgram<CModifyProgramIsiDlg>);
    RegisterModifyProgramDialog(IDD_MODIFY_PROGRAM_TER_SAT, RunModifyProgram<CModifyProgramTerSatDlg>);
}
