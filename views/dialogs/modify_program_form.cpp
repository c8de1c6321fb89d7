#include "views/dialogs/modify_program_form.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_zx.h"
#include "plan/propriety_plans.h"
#include "views/dialogs/channel_search.h"
#include "views/dialogs/dialog_values.h"

namespace modify_program {

namespace {

constexpr UINT kModeTexts[] = {21601, 21602, 21603, 21604, 21605, 21606, 21678, 21896};
constexpr UINT kStandardTextFirst = 21568;  // codes 0-32; code 33 is "DAB"
constexpr UINT kDabText = 21678;
constexpr int kDabCode = 33;

// A mode's Type list: a run of the standard-code texts.
struct TypeRun {
    int firstCode;
    int count;
};
constexpr TypeRun kTypeRuns[kModeCount] = {
    /* kAnTv */ {.firstCode = 0, .count = 0},  // the member's own analogue list
    /* kQam */ {.firstCode = 5, .count = 12},
    /* kCofdm */ {.firstCode = 19, .count = 6},
    /* kAnSat */ {.firstCode = 25, .count = 4},
    /* kQpsk */ {.firstCode = 31, .count = 2},
    /* kFmRadio */ {.firstCode = 0, .count = 0},
    /* kDab */ {.firstCode = 0, .count = 0},
    /* kVsb */ {.firstCode = 17, .count = 2},
};

// The limits and parameter control of each mode.
enum class ParameterControl : BYTE { kNone, kEdit, kList };
struct ModeLimits {
    double localOscMax;
    double parameterMax;
    double parameterMin;
    bool satellite;
    const char* caption;
    ParameterControl control;
};
constexpr ModeLimits kModeLimits[kModeCount] = {
    /* kAnTv */ {2500, 0, 0, false, "Audio Freq. [MHz]", ParameterControl::kList},
    /* kQam */ {2500, 8, 1, false, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kCofdm */ {2500, 0, 0, false, "CH B.W. [MHz]:", ParameterControl::kList},
    /* kAnSat */ {20000, 8.5, 4.5, true, "Audio Freq. [MHz]", ParameterControl::kEdit},
    /* kQpsk */ {20000, 45, 1, true, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kFmRadio */ {2500, 0, 0, false, " ", ParameterControl::kNone},
    /* kDab */ {2500, 0, 0, false, " ", ParameterControl::kNone},
    /* kVsb */ {2500, 8, 1, false, "Sym. Rate [MS/s]", ParameterControl::kEdit},
};
constexpr const char* kBandwidthTexts[] = {"6", "7", "8"};

// What a mode's memory slot keeps.
enum SlotField : unsigned {
    kKeepType = 1u << 0,
    kKeepChannel = 1u << 1,
    kKeepCountry = 1u << 2,
    kKeepPolarisation = 1u << 3,
    kKeepFrequency = 1u << 4,
    kKeepLocalOsc = 1u << 5,
    kKeepParameter = 1u << 6,
    kKeepParameterIndex = 1u << 7,
    kKeepDiseqc = 1u << 8,
    kKeepFec = 1u << 9,
};
constexpr unsigned kEveryMode = kKeepPolarisation | kKeepFrequency | kKeepLocalOsc;
constexpr unsigned kCountryMode = kEveryMode | kKeepType | kKeepChannel | kKeepCountry;
constexpr unsigned kSatMode = kEveryMode | kKeepType | kKeepParameter | kKeepDiseqc;
constexpr unsigned kSlotFields[kModeCount] = {
    /* kAnTv */ kCountryMode | kKeepParameterIndex,
    /* kQam */ kCountryMode | kKeepParameter,
    /* kCofdm */ kCountryMode | kKeepParameterIndex,
    /* kAnSat */ kSatMode,
    /* kQpsk */ kSatMode | kKeepFec,
    /* kFmRadio */ kEveryMode,
    /* kDab */ kEveryMode,
    /* kVsb */ kCountryMode | kKeepParameter,
};

constexpr int kDvbFecCount = 22;
constexpr int kDssFecCount = 5;
constexpr int kFecModel = 61;

constexpr UINT kIdsFrequencyRange = 21802;
constexpr UINT kIdsAnd = 21786;
constexpr UINT kIdsLocalOscRange = 21902;
constexpr UINT kIdsSymbolRateRange = 21804;
constexpr UINT kIdsAudioRange = 21735;
constexpr UINT kIdsProgramRange = 21461;
constexpr double kAudioMin = 4.5, kAudioMax = 8.5;

// ---- The members ----

constexpr int kAllModes[] = {kAnTv, kQam, kCofdm, kAnSat, kQpsk, kFmRadio, kDab, kVsb};
constexpr int kSatModes[] = {kAnSat, kQpsk};
constexpr int kTerModes[] = {kAnTv, kCofdm, kFmRadio};
// The modes every model of the member offers (the model-dependent lists are the member's own).
constexpr int kTiltModes[] = {kAnTv, kQam, kCofdm, kFmRadio};
constexpr int kTiltSatModes[] = {kAnTv, kQam, kAnSat, kQpsk, kFmRadio, kDab};
constexpr int kIsiModes[] = {kAnTv, kQam, kAnSat, kQpsk, kFmRadio, kDab, kVsb};
constexpr int kTerSatModes[] = {kAnTv, kQam, kCofdm, kAnSat, kQpsk, kFmRadio};
constexpr UINT kDiseqcTexts[] = {21614, 21612, 21613, 21616, 21617};
constexpr UINT kFecDiseqcTexts[] = {21614, 21612, 21613, 21616, 21617, 21940, 21631};
constexpr UINT kLnbTexts[] = {21607, 21608, 21609, 21610, 21611};
constexpr UINT kFecLnbTexts[] = {21607, 21621, 21622, 21623, 21624, 21626, 21625};
constexpr UINT kSoundTexts[] = {21216, 21217, 21218, 21219, 21680};
constexpr UINT kTerSoundTexts[] = {21216, 21217, 21218, 21219};
constexpr int kShortSoundModels[] = {14, 15, 16};
constexpr const char* kAnalogueTypes[] = {"NTSC", "PAL", "SECAM"};  // codes 0, 3, 4
constexpr const char* kModulationTypes[] = {"FM", "AM"};
constexpr int kHiddenNothing[] = {kIdcArrowDown, kIdcArrowUp, kIdcNumberLabel, kIdcNumber, kIdcMaxLabel, kIdcMax};
constexpr int kFecHidden[] = {kIdcArrowDown, kIdcArrowUp, kIdcNumberLabel, kIdcNumber, kIdcMaxLabel, kIdcMax};
constexpr int kTerHidden[] = {kIdcArrowDown,    kIdcArrowUp,    kIdcNumberLabel,       kIdcNumber,
                              kIdcMaxLabel,     kIdcMax,        kIdcLocalOscLabel,     kIdcLocalOsc,
                              kIdcNameLabel,    kIdcName,       kIdcDiseqcLabel,       kIdcDiseqc,
                              kIdcPolarisation, kIdcPolarisationLabel};

const ProgramMember kReference = {
    .idd = 183,
    .rules = FamilyRules::kReference,
    .modes = kAllModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kLnbTexts,
    .soundTexts = kSoundTexts,
    .shortSoundModels = kShortSoundModels,
    .analogueTypes = kAnalogueTypes,
    .cBandFirstMHz = 0,
    .cBandLastMHz = 0,
    .nameLimit = 8,
    .neverShown = kHiddenNothing,
    .searchesTypedFrequency = true,
};

const ProgramMember kFec = {
    .idd = 226,
    .rules = FamilyRules::kFec,
    .modes = kSatModes,
    .diseqcTexts = kFecDiseqcTexts,
    .lnbTexts = kFecLnbTexts,
    .soundTexts = kSoundTexts,
    .shortSoundModels = kShortSoundModels,
    .analogueTypes = kAnalogueTypes,
    .cBandFirstMHz = 2000,
    .cBandLastMHz = 6000,
    .nameLimit = 5,
    .neverShown = kFecHidden,
    .searchesTypedFrequency = true,
};

const ProgramMember kTerrestrial = {
    .idd = 232,
    .rules = FamilyRules::kTerrestrial,
    .modes = kTerModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kLnbTexts,
    .soundTexts = kTerSoundTexts,
    .shortSoundModels = kShortSoundModels,
    .analogueTypes = kModulationTypes,
    .cBandFirstMHz = 0,
    .cBandLastMHz = 0,
    .nameLimit = 8,
    .neverShown = kTerHidden,
    .searchesTypedFrequency = false,
};

// The tilt member: terrestrial and cable only, the frequency as such, colour standards.
const ProgramMember kTilt = {
    .idd = 235,
    .rules = FamilyRules::kTerrestrial,
    .modes = kTiltModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kLnbTexts,
    .soundTexts = kTerSoundTexts,
    .shortSoundModels = {},
    .analogueTypes = kAnalogueTypes,
    .cBandFirstMHz = 0,
    .cBandLastMHz = 0,
    .nameLimit = 8,
    .neverShown = kTerHidden,
    .searchesTypedFrequency = false,
};

// The terrestrial and satellite members with an inverted LNB from 5000 to 6000 MHz.
constexpr ProgramMember CBandMember(UINT idd, std::span<const int> modes, int nameLimit) {
    return {
        .idd = idd,
        .rules = FamilyRules::kReference,
        .modes = modes,
        .diseqcTexts = kDiseqcTexts,
        .lnbTexts = kFecLnbTexts,
        .soundTexts = kTerSoundTexts,
        .shortSoundModels = {},
        .analogueTypes = kModulationTypes,
        .cBandFirstMHz = 5000,
        .cBandLastMHz = 6000,
        .nameLimit = nameLimit,
        .neverShown = kFecHidden,
        .searchesTypedFrequency = false,
    };
}
const ProgramMember kTiltSat = CBandMember(256, kTiltSatModes, 7);
const ProgramMember kIsi = CBandMember(238, kIsiModes, 5);
const ProgramMember kTerSat = CBandMember(233, kTerSatModes, 5);

template <typename T>
bool Contains(std::span<const T> list, T value) {
    for (T v : list)
        if (v == value) return true;
    return false;
}

CString StandardText(int code) {
    return CString::FromId(code == kDabCode ? kDabText : kStandardTextFirst + static_cast<UINT>(code));
}

CString AndText() { return CString::FromId(kIdsAnd); }

}  // namespace

const ProgramMember& ReferenceMember() { return kReference; }
const ProgramMember& FecMember() { return kFec; }
const ProgramMember& TerrestrialMember() { return kTerrestrial; }
const ProgramMember& TerSatMember() { return kTerSat; }
const ProgramMember& TiltMember() { return kTilt; }
const ProgramMember& IsiMember() { return kIsi; }
const ProgramMember& TiltSatMember() { return kTiltSat; }

CModifyProgramForm::CModifyProgramForm(const ProgramMember& member, CProgramFormSurface& surface)
    : m_member(member), m_surface(surface) {}

bool CModifyProgramForm::InCBand(double localOscMHz) const {
    return m_member.cBandLastMHz != 0 && localOscMHz >= m_member.cBandFirstMHz &&
           localOscMHz <= m_member.cBandLastMHz;
}

void CModifyProgramForm::SetLnbOscillator(double localOscMHz) { cBand = InCBand(localOscMHz) ? 1 : 0; }

// ---- Country plans ----

CStdPlanRecord* CModifyProgramForm::Plan(int country) const {
    if (country < 0 || country >= context.countryCount || static_cast<size_t>(country) >= context.countryPlans.size())
        return nullptr;
    return context.countryPlans[static_cast<size_t>(country)];
}

BYTE CModifyProgramForm::CountryItem(int item) const {
    BYTE value = 0;
    if (CStdPlanRecord* plan = Plan(values.country))
        if (CPropriety* propriety = plan->GetPropriety()) propriety->GetValue(item, &value);
    return value;
}

int CModifyProgramForm::CountryDefaultCode() const {
    constexpr int kNtsc = 0, kPal = 3, kSecam = 4, kSecamSound = 3;
    if (CountryItem(PVT_DEV_NOISE) == 0) return kNtsc;
    return CountryItem(PVT_SOUND1) == kSecamSound ? kSecam : kPal;
}

bool CModifyProgramForm::NewFormatPlan() const {
    return dynamic_cast<CChannel_ter_std_new*>(Plan(values.country)) != nullptr;
}

double CModifyProgramForm::ChannelFrequency(int channel) const { return ChannelMHz(Plan(values.country), channel); }

// The new format's digital centre; NaN when the plan keeps none for its model.
double CModifyProgramForm::SecondFrequency(int channel) const {
    double second = std::numeric_limits<double>::quiet_NaN();
    CStdPlanRecord* plan = Plan(values.country);
    if (plan && channel >= 0 && channel < plan->GetCount()) plan->GetFrequencyAt(static_cast<WORD>(channel), second);
    return second;
}

double CModifyProgramForm::CentreOffset() const {
    CStdPlanRecord* plan = Plan(values.country);
    const int mode = values.mode;
    if (!plan || plan->GetCount() == 0 || values.channel < 0) return 0.0;
    if (m_member.rules == FamilyRules::kTerrestrial && NewFormatPlan()) {
        const bool byBandwidth = mode == kAnTv || mode == kQam || mode == kCofdm || mode == kFmRadio;
        return byBandwidth ? CentreOffsetByBandwidthMHz(*plan, values.channel) : 0.0;
    }
    if (mode != kQam && mode != kCofdm && mode != kVsb) return 0.0;
    return CentreOffsetMHz(*plan, values.channel);
}

int CModifyProgramForm::Search(double mhz) {
    return FindChannel(Plan(values.country), WholeKilohertz(mhz), values.channel);
}

bool CModifyProgramForm::ChannelMode(int mode) const {
    return mode == kAnTv || mode == kQam || mode == kCofdm || mode == kVsb;
}

// ---- Controls ----

void CModifyProgramForm::Show(int id, bool shown) {
    m_surface.Show(id, shown && !Contains(m_member.neverShown, id));
}

void CModifyProgramForm::HideArrows() {
    Show(kIdcArrowDown, false);
    Show(kIdcArrowUp, false);
}

void CModifyProgramForm::ShowArrows(int searchResult) {
    Show(kIdcArrowUp, searchResult > 0);
    Show(kIdcArrowDown, searchResult < 0);
}

void CModifyProgramForm::ShowOpeningArrows() {
    if (!Plan(values.country) || Plan(values.country)->GetCount() == 0) return HideArrows();
    const double d = std::trunc((ChannelFrequency(values.channel) - (values.frequencyMHz - values.localOscMHz)) * 1000.0);
    Show(kIdcArrowUp, d > 0);
    Show(kIdcArrowDown, d < 0);
}

void CModifyProgramForm::ShowChannelControls(bool shown) {
    for (int id : {kIdcChannelLabel, kIdcChannel, kIdcCountryLabel, kIdcCountry}) Show(id, shown);
}

void CModifyProgramForm::FillChannels() {
    m_surface.ResetList(kIdcChannel);
    CStdPlanRecord* plan = Plan(values.country);
    const int count = plan ? plan->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        CString name;
        plan->GetEntryNameAt(static_cast<WORD>(i), name);
        m_surface.AddEntry(kIdcChannel, name, i);
    }
}

// Positions 1 and 2, and 3 and 4, show each other's texts; each entry's value is its position.
void CModifyProgramForm::FillDcList() {
    m_surface.ResetList(kIdcPolarisation);
    const int count = static_cast<int>(context.dcSupplyTexts.size());
    for (int p = 0; p < count; ++p) {
        int q = p == 1 || p == 3 ? p + 1 : p == 2 || p == 4 ? p - 1 : p;
        if (q >= count) q = p;
        m_surface.AddEntry(kIdcPolarisation, context.dcSupplyTexts[static_cast<size_t>(q)], p);
    }
}

void CModifyProgramForm::FillLnbList() {
    m_surface.ResetList(kIdcPolarisation);
    int value = 0;
    for (UINT id : m_member.lnbTexts) m_surface.AddEntry(kIdcPolarisation, CString::FromId(id), value++);
}

void CModifyProgramForm::SelectPolarisation() {
    if (values.polarisation < 0 || values.polarisation >= m_surface.EntryCount(kIdcPolarisation)) values.polarisation = 0;
    m_surface.SelectEntry(kIdcPolarisation, values.polarisation);
}

void CModifyProgramForm::FillFec() {
    m_surface.ResetList(kIdcFec);
    const int qpskType = values.type == 1 ? 1 : 0;
    const int count = qpskType == 0 ? kDvbFecCount : kDssFecCount;
    for (int i = 0; i < count; ++i)
        m_surface.AddEntry(kIdcFec, CChannel_Custom_ZX::GetFecText(qpskType, static_cast<BYTE>(i)), i);
}

// ---- Layout ----

void CModifyProgramForm::Relayout(int mode, int type) {
    const bool fecRules = m_member.rules == FamilyRules::kFec;
    const bool terRules = m_member.rules == FamilyRules::kTerrestrial;
    const bool fecInstrument = fecRules && context.instrumentModel == kFecModel;
    values.mode = mode;
    values.type = type;
    Show(kIdcTypeLabel, true);
    Show(kIdcType, true);
    HideArrows();
    if (mode < 0 || mode >= kModeCount) {
        Write();
        return;
    }
    const ModeLimits& limits = kModeLimits[mode];
    // The DC supply or LNB polarisation list.
    if (!terRules) {
        if (!limits.satellite) {
            for (int id : {kIdcDiseqcLabel, kIdcDiseqc, kIdcFecLabel, kIdcFec}) Show(id, false);
            values.polarisationCaption = "DC @ RFin";
            FillDcList();
        } else {
            const bool diseqcShown = !fecInstrument && !(fecRules && mode == kAnSat && fecInstrument);
            Show(kIdcDiseqcLabel, diseqcShown);
            Show(kIdcDiseqc, diseqcShown);
            Show(kIdcFecLabel, fecInstrument && mode == kQpsk);
            Show(kIdcFec, fecInstrument && mode == kQpsk);
            values.polarisationCaption = "LNB Polar.";
            FillLnbList();
        }
        SelectPolarisation();
    }
    // Channel and country.
    if (terRules) {
        const bool countryShown = ChannelMode(mode) || mode == kFmRadio;
        Show(kIdcCountryLabel, countryShown);
        Show(kIdcCountry, countryShown);
        if (mode != kDab) {
            Show(kIdcChannelLabel, !limits.satellite);
            Show(kIdcChannel, !limits.satellite);
        }
    } else if (ChannelMode(mode)) {
        ShowChannelControls(true);
        ShowOpeningArrows();
    } else {
        ShowChannelControls(false);
    }
    m_surface.ResetList(kIdcType);
    m_surface.ResetList(kIdcParameterList);
    m_localOscMaxMHz = limits.localOscMax;
    m_parameterMax = limits.parameterMax;
    m_parameterMin = limits.parameterMin;
    m_freqMinMHz = limits.satellite ? context.satMinMHz : context.terrMinMHz;
    m_freqMaxMHz = limits.satellite ? context.satMaxMHz : context.terrMaxMHz;
    values.parameterCaption = limits.caption;
    Show(kIdcParameter, limits.control == ParameterControl::kEdit);
    Show(kIdcParameterList, limits.control == ParameterControl::kList);
    // The Type list.
    const TypeRun& run = kTypeRuns[mode];
    for (int i = 0; i < run.count; ++i) m_surface.AddEntry(kIdcType, StandardText(run.firstCode + i), i);
    if (mode == kAnTv) {
        int value = 0;
        for (const char* text : m_member.analogueTypes) m_surface.AddEntry(kIdcType, text, value++);
        // Standard codes in; the FM/AM list reads NTSC and PAL as FM.
        int code = values.type;
        if (code != 0 && code != 3 && code != 4) code = CountryDefaultCode();
        values.type = SoundModulation() ? (code == 4 ? 1 : 0) : (code == 0 ? 0 : code - 2);
        const bool shortList = Contains(m_member.shortSoundModels, context.modelCode);
        const size_t sounds = m_member.soundTexts.size() - (shortList ? 1 : 0);
        for (size_t i = 0; i < sounds; ++i)
            m_surface.AddEntry(kIdcParameterList, CString::FromId(m_member.soundTexts[i]), static_cast<int>(i));
        if (values.parameterIndex < 0 || values.parameterIndex >= static_cast<int>(sounds))
            values.parameterIndex = CountryItem(PVT_SOUND1);
    } else if (run.count > 0) {
        if (values.type < 0 || values.type >= run.count) values.type = 0;
    }
    if (mode == kCofdm) {
        int value = 0;
        for (const char* text : kBandwidthTexts) m_surface.AddEntry(kIdcParameterList, text, value++);
        if (values.parameterIndex < 0 || values.parameterIndex > 2) values.parameterIndex = 0;
        if (terRules) {
            Show(kIdcTypeLabel, false);
            Show(kIdcType, false);
        }
    }
    if (mode == kFmRadio || mode == kDab) {
        Show(kIdcTypeLabel, false);
        Show(kIdcType, false);
    }
    if (limits.satellite) {
        if (IntermediateMHz(values.localOscMHz) < context.satMinMHz)
            values.frequencyMHz = context.satMinMHz + values.localOscMHz;
        if (fecRules && mode == kAnSat) {
            values.parameterCaption = "";
            for (int id : {kIdcTypeLabel, kIdcType, kIdcParameter, kIdcParameterList}) Show(id, false);
        }
        if (fecInstrument && mode == kQpsk) FillFec();
    }
    Write();
}

// Frequency to intermediate frequency: the FEC member takes the distance on either side of the
// LO, the other C-band members LO - frequency inside their band, the rest frequency - LO.
double CModifyProgramForm::IntermediateMHz(double localOscMHz) const {
    if (m_member.rules == FamilyRules::kFec ? values.frequencyMHz < localOscMHz : InCBand(localOscMHz))
        return localOscMHz - values.frequencyMHz;
    return values.frequencyMHz - localOscMHz;
}

double CModifyProgramForm::FrequencyFromIntermediate(double intermediate, double localOscMHz) const {
    return InCBand(localOscMHz) ? localOscMHz - intermediate : localOscMHz + intermediate;
}

// ---- Opening ----

void CModifyProgramForm::OnInitDialog() {
    for (Slot& slot : m_slots) slot.filled = false;
    const bool fecRules = m_member.rules == FamilyRules::kFec;
    const bool terRules = m_member.rules == FamilyRules::kTerrestrial;
    if (fecRules && values.mode != kAnSat && values.mode != kQpsk) {
        // Only the satellite modes can be written back: the programme opens as QPSK DVB.
        values.mode = kQpsk;
        values.type = 0;
        modeTypePicked = true;
    }
    m_openedFrequency = values.frequencyMHz;
    m_checkedLocalOsc = values.localOscMHz;
    if (terRules) values.frequencyMHz = std::trunc(values.frequencyMHz * 100.0) / 100.0;
    m_cutFrequency = values.frequencyMHz;
    m_surface.ResetList(kIdcMode);
    for (int mode : m_member.modes) m_surface.AddEntry(kIdcMode, CString::FromId(kModeTexts[mode]), mode);
    if (context.countryCount > 0 && (values.country < 0 || values.country >= context.countryCount)) values.country = 0;
    if (fecRules) {
        m_surface.Enable(kIdcChannel, false);
        m_surface.Enable(kIdcCountry, false);
    } else {
        FillChannels();
        Search(values.frequencyMHz - values.localOscMHz);
        m_surface.ResetList(kIdcCountry);
        for (int i = 0; i < context.countryCount && static_cast<size_t>(i) < context.countryPlans.size(); ++i)
            m_surface.AddEntry(kIdcCountry, context.countryPlans[static_cast<size_t>(i)]->GetName(), i);
    }
    m_surface.ResetList(kIdcDiseqc);
    int value = 0;
    for (UINT id : m_member.diseqcTexts) m_surface.AddEntry(kIdcDiseqc, CString::FromId(id), value++);
    Relayout(values.mode, values.type);
    m_surface.SetTitle(context.caption);
    Write();
}

// ---- Handlers ----

void CModifyProgramForm::SaveSlot(int mode) {
    if (mode < 0 || mode >= kModeCount) return;
    m_slots[static_cast<size_t>(mode)] = {.filled = true, .v = values};
}

bool CModifyProgramForm::RestoreSlot(int mode) {
    if (mode < 0 || mode >= kModeCount || !m_slots[static_cast<size_t>(mode)].filled) return false;
    const ProgramValues& s = m_slots[static_cast<size_t>(mode)].v;
    const unsigned keep = kSlotFields[mode];
    if (keep & kKeepType) values.type = s.type;
    if (keep & kKeepChannel) values.channel = s.channel;
    if (keep & kKeepCountry) values.country = s.country;
    if (keep & kKeepPolarisation) values.polarisation = s.polarisation;
    if (keep & kKeepFrequency) values.frequencyMHz = s.frequencyMHz;
    if (keep & kKeepLocalOsc) values.localOscMHz = s.localOscMHz;
    if (keep & kKeepParameter) values.parameter = s.parameter;
    if (keep & kKeepParameterIndex) values.parameterIndex = s.parameterIndex;
    if (keep & kKeepDiseqc) values.diseqc = s.diseqc;
    if (keep & kKeepFec) values.fecIndex = s.fecIndex;
    // The layout reads the analogue standard as a code: the kept position goes back into one.
    if (mode == kAnTv) {
        values.type = SoundModulation() ? (values.type == 1 ? 4 : 0) : (values.type <= 0 ? 0 : values.type + 2);
    }
    if (ChannelMode(mode)) FillChannels();
    return true;
}

void CModifyProgramForm::OnModeChange() {
    SaveSlot(values.mode);
    if (!Read()) return;
    modeTypePicked = true;
    const bool restored = RestoreSlot(values.mode);
    const double previousLocalOscMax = m_localOscMaxMHz;
    const double previousParameterMax = m_parameterMax;
    Relayout(values.mode, values.type);
    if (previousLocalOscMax > m_localOscMaxMHz && values.localOscMHz > m_localOscMaxMHz) values.localOscMHz = 0;
    if (!restored && m_parameterMax != previousParameterMax) values.parameter = m_parameterMin;
    Write();
    if (!restored) OnChannelChange();
}

void CModifyProgramForm::OnTypeChange() {
    if (!Read()) return;
    modeTypePicked = true;
    if (m_member.rules == FamilyRules::kFec && context.instrumentModel == kFecModel && values.mode == kQpsk) {
        FillFec();
        values.fecIndex = 0;
    }
    Write();
}

void CModifyProgramForm::OnChannelChange() {
    if (!Read()) return;
    if (!Satellite(values.mode) && Plan(values.country) && values.channel >= 0) {
        const double raster = ChannelFrequency(values.channel);
        if (m_member.rules != FamilyRules::kTerrestrial) {
            values.frequencyMHz = raster + values.localOscMHz + CentreOffset();
            HideArrows();
        } else if (!NewFormatPlan()) {
            values.frequencyMHz = raster + CentreOffset();
        } else if (values.mode == kQam || values.mode == kCofdm) {
            // A plan without a centre for its model: the raster plus the bandwidth's offset.
            const double second = SecondFrequency(values.channel);
            values.frequencyMHz = std::isnan(second) ? raster + CentreOffset() : second;
        } else {
            values.frequencyMHz = raster;
        }
    }
    Write();
}

void CModifyProgramForm::OnCountryChange() {
    if (!Read()) return;
    FillChannels();
    const int result = Search(values.frequencyMHz - values.localOscMHz);
    if (m_member.rules != FamilyRules::kTerrestrial) ShowArrows(result);
    m_surface.SelectEntry(kIdcChannel, values.channel);
    if (!Read()) return;
    // The country's analogue defaults name nothing in the digital lists.
    const bool analogue = values.mode == kAnTv;
    if (analogue) {
        values.type = CountryDefaultCode();
        modeTypePicked = true;
    }
    Relayout(values.mode, values.type);
    if (analogue) values.parameterIndex = CountryItem(PVT_SOUND1);
    Write();
}

void CModifyProgramForm::OnFrequencyKillFocus() {
    if (!Read()) return;
    if (m_member.searchesTypedFrequency && ChannelMode(values.mode)) {
        const int result = Search(values.frequencyMHz - values.localOscMHz - CentreOffset());
        ShowArrows(result);
    } else {
        HideArrows();
    }
    Write();
}

void CModifyProgramForm::OnLocalOscChange() {
    const double before = values.localOscMHz;
    if (HasCBand()) {
        const double intermediate = InCBand(before) ? before - values.frequencyMHz : values.frequencyMHz - before;
        if (!Read()) return;
        values.frequencyMHz = FrequencyFromIntermediate(intermediate, values.localOscMHz);
        cBand = InCBand(values.localOscMHz) ? 1 : 0;
        Write();
        return;
    }
    if (!Read()) return;
    values.frequencyMHz -= before;
    if (values.localOscMHz == before) values.localOscMHz = 0;
    values.frequencyMHz += values.localOscMHz;
    Write();
}

void CModifyProgramForm::OnLocalOscKillFocus() {
    const double before = m_checkedLocalOsc;
    if (!Read()) return;
    const bool cBandRules = HasCBand();
    double intermediate = InCBand(values.localOscMHz) ? values.localOscMHz - values.frequencyMHz
                                                                    : values.frequencyMHz - values.localOscMHz;
    // Only a changed oscillator is cut to whole tens (through a 16-bit count of tens).
    if (values.localOscMHz != before && !(cBandRules && values.localOscMHz < 0)) {
        const auto tens = static_cast<uint16_t>(static_cast<int64_t>(std::trunc(values.localOscMHz / 10.0)));
        values.localOscMHz = 10.0 * tens;
    }
    Write();
    if (values.localOscMHz > m_localOscMaxMHz || values.localOscMHz < 0) {
        values.localOscMHz = 0;
        Write();
        LocalOscError();
    }
    if (cBandRules) {
        values.frequencyMHz = FrequencyFromIntermediate(intermediate, values.localOscMHz);
        cBand = InCBand(values.localOscMHz) ? 1 : 0;
    } else {
        values.frequencyMHz = intermediate + values.localOscMHz;
    }
    m_checkedLocalOsc = values.localOscMHz;
    Write();
}

void CModifyProgramForm::LocalOscError() {
    CString range;
    range.Format("%f %s  %f", 0.0, static_cast<const char*>(AndText()), m_localOscMaxMHz);
    m_surface.ReportError(CString::FromId(kIdsLocalOscRange) + range);
}

void CModifyProgramForm::OnParameterKillFocus() {
    const double before = values.parameter;
    if (!Read()) return;
    if (m_parameterMax == 0 || m_member.rules == FamilyRules::kTerrestrial) {
        Write();
        return;
    }
    const int mode = values.mode;
    const bool symbolRate = mode == kQam || mode == kQpsk || mode == kVsb;
    // Only a changed value is cut; the cut goes by the digits the value reads with.
    if (values.parameter != before) values.parameter = CutDecimals(values.parameter, symbolRate ? 3 : 2);
    Write();
    if (symbolRate && (values.parameter > m_parameterMax || values.parameter < m_parameterMin)) {
        CString range;
        range.Format("%f %s %f MS/s", m_parameterMin, static_cast<const char*>(AndText()), m_parameterMax);
        values.parameter = m_parameterMin;
        m_surface.ReportError(CString::FromId(kIdsSymbolRateRange) + range);
    } else if (!symbolRate && (values.parameter > kAudioMax || values.parameter < kAudioMin)) {
        m_surface.ReportError(CString::FromId(kIdsAudioRange));
    }
    Write();
}

void CModifyProgramForm::OnPolarisationChange() {
    const int value = m_surface.SelectedValue(kIdcPolarisation);
    if (value >= 0) values.polarisation = value;
}

void CModifyProgramForm::OnProgramNumberKillFocus() {
    if (!Read()) return;
    if (static_cast<unsigned>(values.programNumber) > static_cast<unsigned>(values.maxPrograms)) {
        CString number, highest, text;
        number.Format("%d", values.programNumber);
        highest.Format("%d", values.maxPrograms);
        AfxFormatString2(text, kIdsProgramRange, number, highest);
        m_surface.ReportError(text);
        values.programNumber = values.maxPrograms;
        Write();
    }
}

void CModifyProgramForm::FrequencyRangeError(double low, double high) {
    CString range;
    range.Format("%6.0f %s  %6.0f", low, static_cast<const char*>(AndText()), high);
    m_surface.ReportError(CString::FromId(kIdsFrequencyRange) + range);
}

void CModifyProgramForm::OnOkButton() {
    if (!Read()) return;
    double low = m_freqMinMHz + values.localOscMHz;
    double high = m_freqMaxMHz + values.localOscMHz;
    // The C-band members check the terrestrial modes without the LO.
    if (m_member.rules == FamilyRules::kTerrestrial || (HasCBand() && !Satellite(values.mode))) {
        low = m_freqMinMHz;
        high = m_freqMaxMHz;
    } else if (InCBand(values.localOscMHz)) {
        low = values.localOscMHz - m_freqMaxMHz;
        high = values.localOscMHz - m_freqMinMHz;
    }
    if (values.frequencyMHz < low || values.frequencyMHz > high) return FrequencyRangeError(low, high);
    if (!Read()) return;
    m_surface.Close();
}

ProgramValues CModifyProgramForm::Result() const {
    ProgramValues result = values;
    if (result.frequencyMHz == m_cutFrequency) result.frequencyMHz = m_openedFrequency;
    return result;
}

}  // namespace modify_program
