/*
 * Drives a programme editing dialog that exists in several variants, each described by a constant
 * ProgramMember table of modes, texts, model lists and limits. CModifyProgramForm combines one
 * table with the context (models, country plans, frequency ranges) and reaches the controls
 * through a surface. OnInitDialog settles the mode, fills the lists and calls Relayout, which
 * rebuilds the mode-dependent part; most handlers then Read, adjust values and Write. Changing
 * mode saves the old mode's fields in a slot and restores them on return. The analogue type enters
 * Relayout as a standard code and normally leaves it as a list position, so callers must convert
 * it back.
 */
#include "views/dialogs/modify_program_form.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_zx.h"
#include "plan/propriety_plans.h"
#include "views/dialogs/channel_search.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace modify_program {

namespace {

// Indexed by mode and shorter than kModeCount, so a member that offers a mode past the last entry
// here has to bring its own modeNames.
constexpr UINT kModeTexts[] = {21601, 21602, 21603, 21604, 21605, 21606, 21678, 21896};
constexpr UINT kStandardTextFirst = 21568;  // codes 0-32; code 33 is "DAB"
constexpr UINT kDabText = 21678;
// This code needs its own text: 21568 + 33 would be 21601, which is already the name of the first
// mode.
constexpr int kDabCode = 33;

// A mode's Type list: a run of the standard-code texts.
struct TypeRun {
    int firstCode;
    int count;
};
// Indexed by mode, and used when a member has no typeLists. The QAM run covers codes 5 to 16, that
// is texts 21573 to 21584, and VSB follows with codes 17 and 18, texts 21585 and 21586.
constexpr TypeRun kTypeRuns[kModeCount] = {
    /* kAnTv */ {.firstCode = 0, .count = 0},  // the member's own analogue list
    /* kQam */ {.firstCode = 5, .count = 12},
    /* kCofdm */ {.firstCode = 19, .count = 6},
    /* kAnSat */ {.firstCode = 25, .count = 4},
    /* kQpsk */ {.firstCode = 31, .count = 2},
    /* kFmRadio */ {.firstCode = 0, .count = 0},
    /* kDab */ {.firstCode = 0, .count = 0},
    /* kVsb */ {.firstCode = 17, .count = 2},
    /* kDtmb */ {.firstCode = 0, .count = 0},  // the modes past the reference's have the
    /* kDocsis */ {.firstCode = 0, .count = 0},  // member's own lists
    /* kDisable */ {.firstCode = 0, .count = 0},
    /* kIsdbt */ {.firstCode = 0, .count = 0},
};

// The limits and parameter control of each mode.
enum class ParameterControl : BYTE { kNone, kEdit, kList };
// The table below fills this by position, so the order of the fields is part of the data: the
// parameter's maximum stands before its minimum.
struct ModeLimits {
    double localOscMax;
    // Zero marks a mode without a typed parameter; OnParameterKillFocus then skips the range
    // check.
    double parameterMax;
    double parameterMin;
    // Selects the satellite or terrestrial frequency range. Which controls appear is a separate
    // question, answered by SatelliteLayout, and the two can differ for one mode.
    bool satellite;
    const char* caption;
    // The edit field and the list are alternatives; kNone hides both.
    ParameterControl control;
};
// Rows must stay in the order of the mode values, because Relayout indexes the table with the
// mode.
constexpr ModeLimits kModeLimits[kModeCount] = {
    /* kAnTv */ {2500, 0, 0, false, "Audio Freq. [MHz]", ParameterControl::kList},
    /* kQam */ {2500, 8, 1, false, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kCofdm */ {2500, 0, 0, false, "CH B.W. [MHz]:", ParameterControl::kList},
    /* kAnSat */ {20000, 8.5, 4.5, true, "Audio Freq. [MHz]", ParameterControl::kEdit},
    /* kQpsk */ {20000, 45, 1, true, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kFmRadio */ {2500, 0, 0, false, " ", ParameterControl::kNone},
    /* kDab */ {2500, 0, 0, false, " ", ParameterControl::kNone},
    /* kVsb */ {2500, 8, 1, false, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kDtmb */ {2500, 0, 0, false, "CH B.W. [MHz]:", ParameterControl::kList},
    /* kDocsis */ {2500, 8, 1, false, "Sym. Rate [MS/s]", ParameterControl::kEdit},
    /* kDisable */ {2500, 0, 0, false, " ", ParameterControl::kNone},
    /* kIsdbt */ {2500, 0, 0, false, "CH B.W. [MHz]:", ParameterControl::kList},
};
// The position is what values.parameterIndex holds in the bandwidth modes, so 0 is 6 MHz and 2 is
// 8 MHz. Relayout checks the index against 2, which has to follow the length of this list.
constexpr const char* kBandwidthTexts[] = {"6", "7", "8"};
constexpr const char* kLayerTexts[] = {"  A ", "  B ", "  C "};
constexpr UINT kSixFiveText = 21219;  // "6.500 "
// Fixed symbol rates, MS/s: VSB, and the QAM B types (Type list positions 5 and 6).
constexpr double kVsbRate = 5.381, kQam64BRate = 5.057, kQam256BRate = 5.361;
// Positions, not standard codes: in kQamATexts they are texts 21578 and 21579, which kTypeRuns
// reaches as codes 10 and 11.
constexpr int kQamBType = 5, kQam256BType = 6;

// What a mode's memory slot keeps.
enum SlotField : unsigned {
    // These bits choose what RestoreSlot copies back. SaveSlot stores the whole of values, so a
    // field without its bit simply keeps what the mode being left had in it.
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
    kKeepIsi = 1u << 10,
};
constexpr unsigned kEveryMode = kKeepPolarisation | kKeepFrequency | kKeepLocalOsc;
constexpr unsigned kCountryMode = kEveryMode | kKeepType | kKeepChannel | kKeepCountry;
constexpr unsigned kSatMode = kEveryMode | kKeepType | kKeepParameter | kKeepDiseqc;
// Indexed by mode. A mask of zero also stops SaveSlot, so such a mode counts as a first visit each
// time it is chosen.
constexpr unsigned kSlotFields[kModeCount] = {
    /* kAnTv */ kCountryMode | kKeepParameterIndex,
    /* kQam */ kCountryMode | kKeepParameter,
    /* kCofdm */ kCountryMode | kKeepParameterIndex,
    /* kAnSat */ kSatMode,
    /* kQpsk */ kSatMode | kKeepFec | kKeepIsi,
    /* kFmRadio */ kEveryMode,
    /* kDab */ kEveryMode,
    /* kVsb */ kCountryMode | kKeepParameter,
    /* kDtmb */ kCountryMode | kKeepParameterIndex,
    /* kDocsis */ kCountryMode | kKeepParameter,
    /* kDisable */ kEveryMode,
    /* kIsdbt */ 0,  // no slot: ISDBT starts from the layout each time
};

// Entry counts of the list FillFec builds: this one for QPSK type 0, the next for type 1.
constexpr int kDvbFecCount = 22;
constexpr int kDssFecCount = 5;
// Compared with context.instrumentModel, not modelCode. On this instrument the FEC member shows
// the FEC list in QPSK and hides the DiSEqC list.
constexpr int kFecModel = 61;

constexpr UINT kIdsFrequencyRange = 21802;
constexpr UINT kIdsLocalOscRange = 21902;
constexpr UINT kIdsSymbolRateRange = 21804;
constexpr UINT kIdsAudioRange = 21735;
constexpr UINT kIdsProgramRange = 21461;
constexpr UINT kIdsTiltLimit = 22306;
constexpr UINT kIdsTiltDisable = 21869;  // "DISABLE"
constexpr const char* kTiltEnable = "ENABLE";
constexpr int kTiltLimit = 8;
// The same bounds as the kAnSat row of kModeLimits. OnParameterKillFocus checks audio against
// these two, so a change has to be made in both places.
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
// The order carries meaning: FillLnbList numbers the entries from 0, and that number is stored in
// values.polarisation.
constexpr UINT kFecLnbTexts[] = {21607, 21621, 21622, 21623, 21624, 21626, 21625};
constexpr UINT kSoundTexts[] = {21216, 21217, 21218, 21219, 21680};
// The position is stored as values.parameterIndex. Four entries leave value 4 free for the AM
// entry that LayOutAnalogue adds, and position 3 has to stay the 6.5 MHz carrier.
constexpr UINT kTerSoundTexts[] = {21216, 21217, 21218, 21219};
// On these models LayOutAnalogue leaves out the last sound carrier of the member's list.
constexpr int kShortSoundModels[] = {14, 15, 16};
constexpr const char* kAnalogueTypes[] = {"NTSC", "PAL", "SECAM"};  // codes 0, 3, 4
// Position 1 corresponds to standard code 4 (SECAM) and position 0 to the other codes;
// LayOutAnalogue and RestoreSlot convert between the two.
constexpr const char* kModulationTypes[] = {"FM", "AM"};
// The modes whose frequency is a channel's centre.
constexpr int kCentreModes[] = {kQam, kCofdm, kVsb};
// Used instead of centreModes when the country's plan is of the new format, where the offset is
// computed from the channel's bandwidth.
constexpr int kTerCentreModesNew[] = {kAnTv, kQam, kCofdm, kFmRadio};
// The programme number fields stay hidden on every member; only the reference shows the arrows.
constexpr int kNumbersHidden[] = {kIdcNumberLabel, kIdcNumber, kIdcMaxLabel, kIdcMax};
constexpr int kFecHidden[] = {kIdcArrowDown, kIdcArrowUp, kIdcNumberLabel, kIdcNumber, kIdcMaxLabel, kIdcMax};
// Show filters every request through this list, so the shared layout code can ask for these
// controls without testing for this member.
constexpr int kTerHidden[] = {kIdcArrowDown,    kIdcArrowUp,    kIdcNumberLabel,       kIdcNumber,
                              kIdcMaxLabel,     kIdcMax,        kIdcLocalOscLabel,     kIdcLocalOsc,
                              kIdcNameLabel,    kIdcName,       kIdcDiseqcLabel,       kIdcDiseqc,
                              kIdcPolarisation, kIdcPolarisationLabel};

// A cBandLastMHz of 0 switches off the test in InCBand, so the intermediate frequency is frequency
// minus oscillator whatever the oscillator is.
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
    .neverShown = kNumbersHidden,
    .searchesTypedFrequency = true,
    .centreModes = kCentreModes,
};

// The band starts at 2000 MHz, against 5000 on the other members that have one. An oscillator of
// 3000 MHz therefore counts as inverted here and as normal there.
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
    .neverShown = kFecHidden,
    .searchesTypedFrequency = true,
    .centreModes = kCentreModes,
};

// With searchesTypedFrequency off, leaving the frequency field hides the arrows and runs no
// channel search.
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
    .neverShown = kTerHidden,
    .searchesTypedFrequency = false,
    .centreModes = kCentreModes,
    .centreModesNew = kTerCentreModesNew,
};

// ---- The tilt member (the K7 lists): terrestrial and cable only, the frequency as such ----

constexpr UINT kTiltModeNames[kModeCount] = {21601, 21602, 21603, 21604, 21605, 2810,
                                             21678, 21896, 0,     22055, 21869, 0};
constexpr int kK7CofdmModels[] = {22, 30, 36, 66, 74, 76, 77};
constexpr int kK7DocsisModels[] = {39, 46, 48};
constexpr int kK7Model56[] = {56};
constexpr int kK7Model82[] = {82};
constexpr int kK7CofdmModes[] = {kAnTv, kQam, kCofdm, kFmRadio};
constexpr int kK7DocsisModes[] = {kAnTv, kQam, kFmRadio, kVsb, kDocsis, kDisable};
constexpr int kK7Modes56[] = {kAnTv, kQam, kFmRadio};
constexpr int kK7Modes82[] = {kAnTv, kQam, kFmRadio, kVsb};
// ModeList takes the first row that contains the model. searched says how many leading modes the
// opening mode is looked up in: for model 82 it is 3 of 4, so a mode outside those three becomes
// the fourth. Where it equals the row's length, an unlisted mode is left as it is.
const ModeListRow kTiltModeLists[] = {
    {.models = kK7CofdmModels, .modes = kK7CofdmModes, .searched = 4},
    {.models = kK7DocsisModels, .modes = kK7DocsisModes, .searched = 6},
    {.models = kK7Model56, .modes = kK7Modes56, .searched = 3},
    {.models = kK7Model82, .modes = kK7Modes82, .searched = 3},  // an unknown mode selects VSB
};
// The ids are the ones codes 5 to 11 have in the standard run, so both ways of building the list
// show the same texts.
constexpr std::array<UINT, 7> kQamATexts = {21573, 21574, 21575, 21576, 21577, 21578, 21579};  // 16 QAM A ...
constexpr UINT kQamDvbCTexts[] = {21908, 21909, 21910, 21911, 21912, 21913, 21914};  // 16 QAM DVB-C ...
constexpr UINT kCofdmTexts[] = {21587, 21588, 21589, 21590, 21591, 21592};
constexpr UINT kVsbTexts[] = {21585, 21586};
constexpr UINT kVsb8Text[] = {21585};
constexpr UINT kAnSatTexts[] = {21595, 21596, 21597, 21598};
constexpr UINT kQpskTexts[] = {21599, 21600};
constexpr UINT kDtmbText[] = {21963};
constexpr UINT kIsdbtText[] = {22312};
constexpr UINT kDvbText = 22253;
// TypeTexts stops at the first row that fits both mode and model, and an empty model list fits
// every model. A row for particular models must therefore stand before the general row of its
// mode, or it would not be reached.
const TypeListRow kTiltTypeLists[] = {
    {.mode = kQam, .models = kK7DocsisModels, .texts = kQamATexts},
    {.mode = kQam, .models = {}, .texts = kQamDvbCTexts},
    {.mode = kDocsis, .models = {}, .texts = kQamATexts},
    {.mode = kCofdm, .models = {}, .texts = kCofdmTexts},
    {.mode = kVsb, .models = kK7DocsisModels, .texts = kVsb8Text},
    {.mode = kVsb, .models = {}, .texts = kVsbTexts},
};
// Matched against context.applicationModel, unlike most lists here, which go by modelCode.
constexpr int kK7DvbModels[] = {74};
constexpr int kK7TiltModels[] = {39, 46, 48, 56, 66, 74, 76, 77, 82};
// On these models the analogue list has one entry, taken from the country, and values.type stays a
// standard code instead of becoming a position.
constexpr int kK7SingleStandardModels[] = {22, 30, 36};
constexpr int kK7TiltOffModes[] = {kDisable};
// Compared with context.instrumentModel, although the same numbers also occur among the model
// codes of kK7TiltModels.
constexpr int kK7TiltLimitInstruments[] = {74, 76, 77};
// Model 82 is here but not in fixedRateModels: a first visit to QAM with a B type presets the rate
// there, yet the field stays open for editing.
constexpr int kK7PresetRateModels[] = {39, 46, 48, 82};
constexpr int kTiltCentreModes[] = {kQam, kCofdm, kVsb, kDocsis};
constexpr int kTiltCentreModesNew[] = {kAnTv, kQam, kCofdm, kFmRadio, kDab, kVsb, kDocsis, kDisable};

// The terrestrial rules make OnOkButton check the frequency without the oscillator, whose field is
// hidden through kTerHidden. The VSB rate is fixed on every model of this member, while the QAM B
// rates are fixed only on the listed ones.
const ProgramMember kTilt = {
    .idd = 235,
    .rules = FamilyRules::kTerrestrial,
    .modes = kTiltModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kLnbTexts,
    .soundTexts = kTerSoundTexts,
    .analogueTypes = kAnalogueTypes,
    .neverShown = kTerHidden,
    .centreModes = kTiltCentreModes,
    .centreModesNew = kTiltCentreModesNew,
    .modeNames = kTiltModeNames,
    .modeLists = kTiltModeLists,
    .typeLists = kTiltTypeLists,
    .dvbModels = kK7DvbModels,
    .analogueTypeModels = kK7DocsisModels,
    .singleStandardModels = kK7SingleStandardModels,
    .firstSoundWhenUnset = true,
    .tiltModels = kK7TiltModels,
    .tiltOffModes = kK7TiltOffModes,
    .tiltLimitInstruments = kK7TiltLimitInstruments,
    .fixedRateModels = kK7DocsisModels,
    .vsbRateFixed = true,
    .vsbFirstVisit = true,
    .presetRateModels = kK7PresetRateModels,
};

// ---- The terrestrial and satellite members with an inverted LNB from 5000 to 6000 MHz ----

constexpr UINT kTiltSatModeNames[kModeCount] = {21601, 21602, 21603, 21604, 21605, 2776,
                                                21678, 21896, 21963, 22055, 21869, 22312};
constexpr int kZv38SatelliteModels[] = {64, 99, 100, 102, 105};
constexpr int kZv38CofdmModels[] = {37, 42, 43, 44, 49, 55, 58, 59, 62, 63, 72, 73, 83, 89, 93, 97, 103, 104, 1001};
constexpr int kZv38VsbModels[] = {65, 67, 71, 84, 86, 90, 94, 98, 101};
constexpr int kZv38DtmbModels[] = {68, 69, 70, 75, 78, 87, 91, 95};
constexpr int kZv38IsdbtModels[] = {79, 80, 81, 85, 88, 92, 96};
// The four groups above and 99.
constexpr int kZv38SoundModels[] = {37, 42, 43, 44, 49, 55, 58, 59, 62, 63, 72, 73, 83, 89, 93, 97, 103, 104, 1001,
                                    65, 67, 71, 84, 86, 90, 94, 98, 101, 68, 69, 70, 75, 78, 87, 91, 95,
                                    79, 80, 81, 85, 88, 92, 96, 99};
constexpr int kZv38SatelliteModes[] = {kAnSat, kQpsk};
constexpr int kZv38CofdmModes[] = {kAnTv, kQam, kCofdm, kAnSat, kQpsk, kFmRadio, kDab};
constexpr int kZv38VsbModes[] = {kAnTv, kQam, kAnSat, kQpsk, kFmRadio, kDab, kVsb};
constexpr int kZv38DtmbModes[] = {kAnTv, kQam, kAnSat, kQpsk, kFmRadio, kDab, kDtmb};
constexpr int kZv38IsdbtModes[] = {kAnTv, kQam, kAnSat, kQpsk, kFmRadio, kDab, kIsdbt};
// The searched count of 7 exceeds the two modes of the first row; OnInitDialog cuts it to the
// row's length. No row has modes beyond its searched ones, so an opening mode that is not listed
// stays as it came.
const ModeListRow kTiltSatModeLists[] = {
    {.models = kZv38SatelliteModels, .modes = kZv38SatelliteModes, .searched = 7},
    {.models = kZv38CofdmModels, .modes = kZv38CofdmModes, .searched = 7},
    {.models = kZv38VsbModels, .modes = kZv38VsbModes, .searched = 7},
    {.models = kZv38DtmbModels, .modes = kZv38DtmbModes, .searched = 7},
    {.models = kZv38IsdbtModels, .modes = kZv38IsdbtModes, .searched = 7},
};
// A mode without a row, such as FM radio, gets an empty Type list, and Relayout then leaves
// values.type untouched.
const TypeListRow kTiltSatTypeLists[] = {
    {.mode = kQam, .models = {}, .texts = kQamDvbCTexts},
    {.mode = kCofdm, .models = {}, .texts = kCofdmTexts},
    {.mode = kAnSat, .models = {}, .texts = kAnSatTexts},
    {.mode = kQpsk, .models = {}, .texts = kQpskTexts},
    {.mode = kVsb, .models = {}, .texts = kVsbTexts},
    {.mode = kDtmb, .models = {}, .texts = kDtmbText},
    {.mode = kIsdbt, .models = {}, .texts = kIsdbtText},
};
// Matched against context.applicationModel; on these the COFDM list gets one more entry after its
// six texts, at position 6.
constexpr int kZv38DvbModels[] = {55, 58, 59, 62, 63, 72, 73, 83, 89, 93, 97, 99, 103, 104};
// The tilt list is shown on every model of this member, so these modes are what takes it away
// again; Relayout also resets the value to 0.
constexpr int kZv38TiltOffModes[] = {kAnSat, kQpsk, kDtmb, kIsdbt};
// All of these are also ISDB-T models of the list above. On them one control serves as the DiSEqC
// list in the satellite modes and as the layer list in ISDBT.
constexpr int kZv38LayerModels[] = {79, 80, 81};
// These models keep the 20000 MHz oscillator limit of kModeLimits in the satellite modes; the
// others of this member get satLocalOscMax, 22000.
constexpr int kZv38LocalOsc20000Models[] = {37, 42, 43, 44, 49, 73, 101, 1001};
constexpr int kTiltSatCentreModes[] = {kQam, kCofdm, kVsb, kDtmb, kIsdbt};
constexpr int kTiltSatCentreModesNew[] = {kAnTv, kQam, kCofdm, kFmRadio, kDab, kVsb, kDtmb, kIsdbt};

const ProgramMember kTiltSat = {
    .idd = 256,
    .rules = FamilyRules::kTerSat,
    .modes = kTiltSatModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kFecLnbTexts,
    .soundTexts = kTerSoundTexts,
    .analogueTypes = kModulationTypes,
    .cBandFirstMHz = 5000,
    .cBandLastMHz = 6000,
    .neverShown = kFecHidden,
    .centreModes = kTiltSatCentreModes,
    .centreModesNew = kTiltSatCentreModesNew,
    .modeNames = kTiltSatModeNames,
    .modeLists = kTiltSatModeLists,
    .typeLists = kTiltSatTypeLists,
    .dvbModels = kZv38DvbModels,
    .soundModulationModels = kZv38SoundModels,
    .firstSoundWhenUnset = true,
    .tiltOnEveryModel = true,
    .tiltOffModes = kZv38TiltOffModes,
    .vsbFirstVisit = true,
    .noCountryModels = kZv38SatelliteModels,
    .layerModels = kZv38LayerModels,
    .satLocalOscMax = 22000,
    .satLocalOsc20000Models = kZv38LocalOsc20000Models,
};

// ---- The ISI member (the ZV32Y lists): modes mode by mode, ISI, tilt and BON/BOFF by model ----

constexpr UINT kIsiModeNames[kModeCount] = {21601, 21602, 21603, 21604, 21605, 2776, 21678, 21896, 21963, 0, 0, 0};
constexpr int kZv32yCofdmModels[] = {28, 33, 34, 38, 47, 50, 51, 53, 60};
constexpr int kZv32yDabModels[] = {28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50};
constexpr int kZv32yVsbModels[] = {31, 52, 54};
constexpr int kZv32yDtmbModels[] = {32, 35, 40, 41};
// Each mode is tested by itself, and an empty model list offers it everywhere. Model 28, for
// example, gets the five general modes plus COFDM and DAB, in the order of this table.
const ModeOffer kIsiModeOffers[] = {
    {.mode = kAnTv, .models = {}},  {.mode = kQam, .models = {}},
    {.mode = kCofdm, .models = kZv32yCofdmModels}, {.mode = kAnSat, .models = {}},
    {.mode = kQpsk, .models = {}},  {.mode = kFmRadio, .models = {}},
    {.mode = kDab, .models = kZv32yDabModels},     {.mode = kVsb, .models = kZv32yVsbModels},
    {.mode = kDtmb, .models = kZv32yDtmbModels},
};
// These models get the first five of the seven QAM texts, so a stored type of 5 or 6 is reset to 0
// by Relayout.
constexpr int kZv32yFiveQamModels[] = {51, 53, 60};
// The number of entries still matters although the list is hidden: Relayout resets a type beyond
// the list, so three entries let types 0 to 2 pass unchanged.
constexpr UINT kDtmbTypeTexts[] = {21963, 21963, 21963};  // three types, never shown
const TypeListRow kIsiTypeLists[] = {
    {.mode = kQam, .models = kZv32yFiveQamModels, .texts = std::span<const UINT>(kQamDvbCTexts, 5)},
    {.mode = kQam, .models = {}, .texts = kQamDvbCTexts},
    {.mode = kCofdm, .models = {}, .texts = kCofdmTexts},
    {.mode = kAnSat, .models = {}, .texts = kAnSatTexts},
    {.mode = kQpsk, .models = {}, .texts = kQpskTexts},
    {.mode = kVsb, .models = {}, .texts = kVsbTexts},
    {.mode = kDtmb, .models = {}, .texts = kDtmbTypeTexts},
};
constexpr int kZv32yDvbApplications[] = {47, 60};
constexpr int kZv32ySoundModels[] = {28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50, 51, 52, 53, 54, 60};
constexpr int kZv32yTiltModels[] = {51, 52, 53, 54, 60};
constexpr int kSatelliteModes[] = {kAnSat, kQpsk};
constexpr int kZv32yIsiModels[] = {38};
constexpr int kZv32yLongDiseqcModels[] = {31, 52, 54};
// Matched against context.applicationModel. Elsewhere this member hides the type and the audio
// frequency in AN.SAT.
constexpr int kZv32yAnSatAudioApplications[] = {47, 50};
constexpr int kIsiCentreModes[] = {kQam, kCofdm, kVsb, kDtmb};
constexpr int kIsiCentreModesNew[] = {kAnTv, kQam, kCofdm, kFmRadio, kDab, kVsb, kDtmb};

// Modes come from modeOffers, as there are no modeLists here. ModeList then reports the whole
// result as searched, so a mode the model does not offer is left unchanged at opening.
const ProgramMember kIsi = {
    .idd = 238,
    .rules = FamilyRules::kTerSat,
    .modes = kIsiModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kFecLnbTexts,
    .soundTexts = kTerSoundTexts,
    .analogueTypes = kModulationTypes,
    .cBandFirstMHz = 5000,
    .cBandLastMHz = 6000,
    .neverShown = kFecHidden,
    .centreModes = kIsiCentreModes,
    .centreModesNew = kIsiCentreModesNew,
    .modeNames = kIsiModeNames,
    .modeOffers = kIsiModeOffers,
    .typeLists = kIsiTypeLists,
    .dvbModels = kZv32yDvbApplications,
    .soundModulationModels = kZv32ySoundModels,
    .firstSoundWhenUnset = true,
    .tiltModels = kZv32yTiltModels,
    .tiltOffModes = kSatelliteModes,
    .vsbFirstVisit = true,
    .isiModels = kZv32yIsiModels,
    .longDiseqcModels = kZv32yLongDiseqcModels,
    .longDiseqcTexts = kFecDiseqcTexts,
    .anSatAudioApplications = kZv32yAnSatAudioApplications,
};

// ---- The terrestrial-satellite member (the ZXW lists): six modes on every model ----

const TypeListRow kTerSatTypeLists[] = {
    {.mode = kQam, .models = {}, .texts = std::span<const UINT>(kQamATexts.data(), 5), .cut = 2},  // "16 QAM" ... "256 QAM"
    {.mode = kCofdm, .models = {}, .texts = kCofdmTexts},
    {.mode = kAnSat, .models = {}, .texts = kAnSatTexts},
    {.mode = kQpsk, .models = {}, .texts = kQpskTexts},
    {.mode = kVsb, .models = {}, .texts = kVsbTexts},
};
constexpr int kZxwSoundModels[] = {21, 24};
// DAB and VSB are laid out with the satellite fields, in the terrestrial range.
constexpr int kTerSatLayoutModes[] = {kAnSat, kQpsk, kDab, kVsb};
// Replaces centreModes when OnChannelChange decides whether to take the plan's digital centre. VSB
// is in centreModes but not here, so with a new-format plan it takes the plain channel frequency.
constexpr int kTerSatSecondFrequencyModes[] = {kQam, kCofdm};

// The modes, and so the Mode list, are the same on every model. satelliteLayoutModes changes which
// controls a mode shows, not its frequency range, which still comes from kModeLimits.
const ProgramMember kTerSat = {
    .idd = 233,
    .rules = FamilyRules::kTerSat,
    .modes = kTerSatModes,
    .diseqcTexts = kDiseqcTexts,
    .lnbTexts = kFecLnbTexts,
    .soundTexts = kTerSoundTexts,
    .analogueTypes = kModulationTypes,
    .cBandFirstMHz = 5000,
    .cBandLastMHz = 6000,
    .neverShown = kFecHidden,
    .centreModes = kCentreModes,
    .centreModesNew = kTerCentreModesNew,
    .typeLists = kTerSatTypeLists,
    .soundModulationModels = kZxwSoundModels,
    .firstSoundWhenUnset = true,
    .satelliteLayoutModes = kTerSatLayoutModes,
    .secondFrequencyModes = kTerSatSecondFrequencyModes,
};

// An empty list contains nothing, so a feature whose list is empty is off. Where empty is meant to
// say "every model", the caller has to test for it first, as ModeList and TypeTexts do.
template <typename T>
bool Contains(std::span<const T> list, T value) {
    for (T v : list)
        if (v == value) return true;
    return false;
}

CString StandardText(int code) {
    return CString::FromId(code == kDabCode ? kDabText : kStandardTextFirst + static_cast<UINT>(code));
}

}  // namespace

const ProgramMember& ReferenceMember() { return kReference; }
const ProgramMember& FecMember() { return kFec; }
const ProgramMember& TerrestrialMember() { return kTerrestrial; }
const ProgramMember& TerSatMember() { return kTerSat; }
const ProgramMember& TiltMember() { return kTilt; }
const ProgramMember& IsiMember() { return kIsi; }
const ProgramMember& TiltSatMember() { return kTiltSat; }

// Binds only the table and the surface. The values and the context have to be filled in before
// OnInitDialog, which uses both from its first steps.
CModifyProgramForm::CModifyProgramForm(const ProgramMember& member, CProgramFormSurface& surface)
    : m_member(member), m_surface(surface) {}

// Both ends belong to the band. With 5000 to 6000, an oscillator of 5150 MHz is inside and one of
// 10600 is not; a last frequency of 0 means the member has no band.
bool CModifyProgramForm::InCBand(double localOscMHz) const {
    return m_member.cBandLastMHz != 0 && localOscMHz >= m_member.cBandFirstMHz &&
           localOscMHz <= m_member.cBandLastMHz;
}

void CModifyProgramForm::SetLnbOscillator(double localOscMHz) { cBand = InCBand(localOscMHz) ? 1 : 0; }

// ---- Country plans ----

CStdPlanRecord* CModifyProgramForm::Plan(int country) const {
    // The result can be null, so callers that use the plan's own methods test it first.
    return CountryPlan(context.countryPlans, context.countryCount, country);
}

BYTE CModifyProgramForm::CountryItem(int item) const {
    // Zero is also the answer when the country has no plan or no propriety record.
    // CountryDefaultCode reads that as NTSC, and as a sound index it is the first carrier.
    BYTE value = 0;
    if (CStdPlanRecord* plan = Plan(values.country))
        if (CPropriety* propriety = plan->GetPropriety()) propriety->GetValue(item, &value);
    return value;
}

int CModifyProgramForm::CountryDefaultCode() const {
    constexpr int kNtsc = 0, kPal = 3, kSecam = 4, kSecamSound = 3;
    // The colour item decides first: 0 is NTSC whatever the sound. Otherwise sound index 3
    // separates SECAM (code 4) from PAL (code 3).
    if (CountryItem(PVT_DEV_NOISE) == 0) return kNtsc;
    return CountryItem(PVT_SOUND1) == kSecamSound ? kSecam : kPal;
}

bool CModifyProgramForm::NewFormatPlan() const {
    // A missing plan gives false too, since a dynamic_cast of a null pointer yields null.
    return dynamic_cast<CChannel_ter_std_new*>(Plan(values.country)) != nullptr;
}

double CModifyProgramForm::ChannelFrequency(int channel) const { return ChannelMHz(Plan(values.country), channel); }

// The new format's digital centre; NaN when the plan keeps none for its model.
double CModifyProgramForm::SecondFrequency(int channel) const {
    // NaN serves as the "no such frequency" mark because 0 could be taken for a real value. It
    // also remains when there is no plan or the channel lies outside it, and the range test comes
    // before the cast to WORD.
    double second = std::numeric_limits<double>::quiet_NaN();
    CStdPlanRecord* plan = Plan(values.country);
    if (plan && channel >= 0 && channel < plan->GetCount()) plan->GetFrequencyAt(static_cast<WORD>(channel), second);
    return second;
}

// The distance from the channel's listed frequency to the one the programme uses. It is 0 without
// a plan, a channel or countries, and in modes outside the member's lists. A member with an empty
// centreModesNew applies the older rule to new-format plans as well.
double CModifyProgramForm::CentreOffset() const {
    CStdPlanRecord* plan = Plan(values.country);
    const int mode = values.mode;
    if (!plan || plan->GetCount() == 0 || values.channel < 0 || NoCountries()) return 0.0;
    if (!m_member.centreModesNew.empty() && NewFormatPlan())
        return Contains(m_member.centreModesNew, mode) ? CentreOffsetByBandwidthMHz(*plan, values.channel) : 0.0;
    return Contains(m_member.centreModes, mode) ? CentreOffsetMHz(*plan, values.channel) : 0.0;
}

int CModifyProgramForm::Search(double mhz) {
    // Works in whole kilohertz. The sign of the result is what ShowArrows displays: above zero the
    // up arrow, below zero the down arrow, zero neither.
    return FindChannel(Plan(values.country), WholeKilohertz(mhz), values.channel);
}

bool CModifyProgramForm::ChannelMode(int mode) const {
    // ISDBT, DAB and FM radio are not among these, so RestoreSlot does not refill the channel list
    // for them and a typed frequency is not searched in the plan.
    return mode == kAnTv || mode == kQam || mode == kCofdm || mode == kVsb || mode == kDtmb || mode == kDocsis;
}

// ---- Controls ----

void CModifyProgramForm::Show(int id, bool shown) {
    // neverShown overrides any request to show. Calls that go straight to the surface would bypass
    // this, so visibility should be changed through this method.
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
    // The difference in kilohertz, cut toward zero so that rounding noise below 1 kHz shows no
    // arrow. A channel at 474 MHz with a programme at 473.5 and no oscillator gives 500, so the up
    // arrow appears.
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
    // A country without a plan leaves the list empty. Each entry's value is its index in the plan,
    // the same number values.channel holds.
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
        // The last entry has no partner when the list ends inside a pair: with four texts,
        // position 3 would ask for text 4, so it keeps its own.
        if (q >= count) q = p;
        m_surface.AddEntry(kIdcPolarisation, context.dcSupplyTexts[static_cast<size_t>(q)], p);
    }
}

void CModifyProgramForm::FillLnbList() {
    // The same control holds the DC supply list in the other layout, and both share
    // values.polarisation. SelectPolarisation therefore has to follow whichever fill was made.
    m_surface.ResetList(kIdcPolarisation);
    int value = 0;
    for (UINT id : m_member.lnbTexts) m_surface.AddEntry(kIdcPolarisation, CString::FromId(id), value++);
}

void CModifyProgramForm::SelectPolarisation() {
    // An index left over from a longer list falls back to the first entry, for example 6 from the
    // seven LNB texts when the new list has five.
    if (values.polarisation < 0 || values.polarisation >= m_surface.EntryCount(kIdcPolarisation)) values.polarisation = 0;
    m_surface.SelectEntry(kIdcPolarisation, values.polarisation);
}

void CModifyProgramForm::FillFec() {
    m_surface.ResetList(kIdcFec);
    // Type 1 selects the second, shorter text set; any other type counts as 0.
    const int qpskType = values.type == 1 ? 1 : 0;
    const int count = qpskType == 0 ? kDvbFecCount : kDssFecCount;
    for (int i = 0; i < count; ++i)
        m_surface.AddEntry(kIdcFec, CChannel_Custom_ZX::GetFecText(qpskType, static_cast<BYTE>(i)), i);
}

// ---- Layout ----

void CModifyProgramForm::Relayout(int mode, int type) {
    // Rebuilds the form for one mode. General rules show controls first and later exceptions hide
    // them or show them again, so the order of the blocks decides what is finally visible. In
    // AN.TV. the type must come in as a standard code; in the other modes it is a list position
    // and is checked against the new list.
    const bool fecRules = m_member.rules == FamilyRules::kFec;
    const bool terRules = m_member.rules == FamilyRules::kTerrestrial;
    const bool terSatRules = m_member.rules == FamilyRules::kTerSat;
    const bool fecInstrument = fecRules && context.instrumentModel == kFecModel;
    values.mode = mode;
    values.type = type;
    Show(kIdcTypeLabel, true);
    Show(kIdcType, true);
    const bool tiltShown = m_member.tiltOnEveryModel || ModelIn(m_member.tiltModels);
    Show(kIdcTiltLabel, tiltShown && !fecRules);
    Show(kIdcTilt, tiltShown);
    HideArrows();
    // A mode outside the tables cannot be used as an index below, so the limits and lists of the
    // previous layout stay in force.
    if (mode < 0 || mode >= kModeCount) {
        Write();
        return;
    }
    const ModeLimits& limits = kModeLimits[mode];
    if (!m_member.isiModels.empty()) {
        Show(kIdcIsiLabel, false);
        Show(kIdcIsi, false);
    }
    // The DC supply or LNB polarisation list.
    if (!terRules) {
        // Asks for the layout, not for limits.satellite, because a member may give terrestrial
        // modes the satellite controls.
        if (!SatelliteLayout(mode)) {
            Show(kIdcDiseqcLabel, false);
            Show(kIdcDiseqc, false);
            if (fecRules) {
                Show(kIdcFecLabel, false);
                Show(kIdcFec, false);
            }
            values.polarisationCaption = "DC @ RFin";
            FillDcList();
        } else {
            // On the FEC instrument the FEC list appears in place of the DiSEqC list, and then
            // only in QPSK.
            const bool diseqcShown = !fecInstrument;
            Show(kIdcDiseqcLabel, diseqcShown);
            Show(kIdcDiseqc, diseqcShown);
            if (fecRules) {
                Show(kIdcFecLabel, fecInstrument && mode == kQpsk);
                Show(kIdcFec, fecInstrument && mode == kQpsk);
            }
            values.polarisationCaption = "LNB Polar.";
            FillLnbList();
        }
        // Has to wait until the list is filled, since the index is checked against the number of
        // entries.
        SelectPolarisation();
    }
    // Channel and country.
    if (terSatRules) {
        LayOutTerSat(mode);
    } else if (terRules) {
        // FM radio is no channel mode but still shows the country and the channel on these
        // members.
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
    // On the layer models LayOutLayers refills this list in the satellite modes and ISDBT;
    // clearing it here leaves nothing stale in the remaining modes.
    if (!m_member.layerModels.empty() && ModelIn(m_member.layerModels)) m_surface.ResetList(kIdcDiseqc);
    // Taken from the mode's row, then replaced for satellite modes of members with their own
    // limit. On the member with 22000, model 64 gets 22000 while model 37 keeps 20000.
    m_localOscMaxMHz = limits.localOscMax;
    if (limits.satellite && m_member.satLocalOscMax != 0 && !ModelIn(m_member.satLocalOsc20000Models))
        m_localOscMaxMHz = m_member.satLocalOscMax;
    m_parameterMax = limits.parameterMax;
    m_parameterMin = limits.parameterMin;
    m_freqMinMHz = limits.satellite ? context.satMinMHz : context.terrMinMHz;
    m_freqMaxMHz = limits.satellite ? context.satMaxMHz : context.terrMaxMHz;
    values.parameterCaption = limits.caption;
    Show(kIdcParameter, limits.control == ParameterControl::kEdit);
    Show(kIdcParameterList, limits.control == ParameterControl::kList);
    // An earlier layout may have disabled the field for a fixed rate, so it is enabled again
    // before the VSB and QAM rules below decide anew.
    if (m_member.vsbRateFixed || !m_member.fixedRateModels.empty()) m_surface.Enable(kIdcParameter, true);
    // The Type list.
    if (mode == kAnTv) {
        LayOutAnalogue();
    } else {
        const std::vector<CString> texts = TypeTexts(mode);
        int value = 0;
        for (const CString& text : texts) m_surface.AddEntry(kIdcType, text, value++);
        // A type carried over from a longer list falls back to the first entry, such as position 6
        // of QAM on entering VSB with two types. With an empty list the value is left alone.
        if (!texts.empty() && (values.type < 0 || values.type >= static_cast<int>(texts.size()))) values.type = 0;
    }
    const bool bandwidthList = mode == kCofdm || mode == kDtmb || mode == kIsdbt;
    if (bandwidthList) {
        int value = 0;
        for (const char* text : kBandwidthTexts) m_surface.AddEntry(kIdcParameterList, text, value++);
        // The same index picks the sound carrier in AN.TV., so a value of 3 or 4 can arrive here;
        // it becomes 0, the 6 MHz entry.
        if (values.parameterIndex < 0 || values.parameterIndex > 2) values.parameterIndex = 0;
    }
    const bool anSatAudio = Contains(m_member.anSatAudioApplications, context.applicationModel);
    // Only the controls are hidden; the list stays filled and values.type keeps its value.
    const bool typeHidden = mode == kFmRadio || mode == kDab || mode == kDisable || mode == kDtmb || mode == kIsdbt ||
                            (bandwidthList && PlansAsSuch()) || (mode == kAnSat && terSatRules && !anSatAudio);
    if (typeHidden) {
        Show(kIdcTypeLabel, false);
        Show(kIdcType, false);
    }
    if (mode == kVsb && m_member.vsbRateFixed) {
        values.parameter = kVsbRate;
        m_surface.Enable(kIdcParameter, false);
    }
    // Comes after the Type list has been filled, because the fixed rate is chosen by the corrected
    // list position.
    if (mode == kQam || mode == kDocsis) ApplyFixedRate();
    if (Contains(m_member.tiltOffModes, mode)) {
        // Hiding the control alone would leave an enabled tilt in values, and so in Result.
        values.tilt = 0;
        Show(kIdcTiltLabel, false);
        Show(kIdcTilt, false);
    }
    if (limits.satellite) {
        // Raises a frequency that is too low to the start of the satellite range. Outside the C
        // band, with a minimum of 950 and an oscillator of 10600, a frequency of 800 MHz becomes
        // 11550.
        if (IntermediateMHz(values.localOscMHz) < context.satMinMHz)
            values.frequencyMHz = context.satMinMHz + values.localOscMHz;
        // Undoes the showing of the parameter field above: without audio settings AN.SAT has
        // neither type nor parameter to offer.
        if ((fecRules || terSatRules) && mode == kAnSat && !anSatAudio) {
            values.parameterCaption = "";
            for (int id : {kIdcTypeLabel, kIdcType, kIdcParameter, kIdcParameterList}) Show(id, false);
        }
        if (fecInstrument && mode == kQpsk) FillFec();
        if (!m_member.isiModels.empty()) {
            // Filled on every model of the member that has this list, even where it stays hidden,
            // which also brings values.isi into range.
            FillIsi();
            Show(kIdcIsiLabel, mode == kQpsk && ModelIn(m_member.isiModels));
            Show(kIdcIsi, mode == kQpsk && ModelIn(m_member.isiModels));
        }
    }
    // Must come after LayOutTerSat, which hides the DiSEqC controls in ISDBT; this step shows them
    // again as the layer list.
    LayOutLayers(mode);
    Write();
}

// The terrestrial modes show the channel, the country and the name; the satellite modes the
// name, the LO, the DiSEqC and the LNB polarisation.
void CModifyProgramForm::LayOutTerSat(int mode) {
    // Follows the member's layout list, so on the terrestrial-satellite member DAB and VSB show
    // the oscillator and polarisation fields instead of channel and country.
    const bool satellite = SatelliteLayout(mode);
    ShowChannelControls(!satellite);
    Show(kIdcNameLabel, true);
    Show(kIdcName, true);
    for (int id : {kIdcLocalOscLabel, kIdcLocalOsc, kIdcDiseqcLabel, kIdcDiseqc, kIdcPolarisationLabel,
                   kIdcPolarisation})
        Show(id, satellite);
}

// On the layer models the DiSEqC list is refilled by mode: positions "a" to "d" in the
// satellite modes (kept as they are), the ISDB-T layers in ISDBT.
void CModifyProgramForm::LayOutLayers(int mode) {
    if (m_member.layerModels.empty() || !ModelIn(m_member.layerModels)) return;
    if (Satellite(mode)) {
        Show(kIdcDiseqcLabel, true);
        Show(kIdcDiseqc, true);
        values.diseqcCaption = "DiSEqC";
        FillDiseqc(false);
    } else if (mode == kIsdbt) {
        Show(kIdcDiseqcLabel, true);
        Show(kIdcDiseqc, true);
        values.diseqcCaption = "Layer";
        FillDiseqc(true);
        // The field is shared with the DiSEqC position, which can be higher than the three layers;
        // such a value becomes layer A.
        if (values.diseqc < 0 || values.diseqc > 2) values.diseqc = 0;
    }
}

void CModifyProgramForm::FillDiseqc(bool layers) {
    m_surface.ResetList(kIdcDiseqc);
    int value = 0;
    if (layers) {
        for (const char* text : kLayerTexts) m_surface.AddEntry(kIdcDiseqc, text, value++);
    } else {
        // The long list has seven entries instead of five on the members that define both; its
        // first five are the same texts, so lower positions keep their meaning.
        const bool longList = ModelIn(m_member.longDiseqcModels);
        for (UINT id : longList ? m_member.longDiseqcTexts : m_member.diseqcTexts)
            m_surface.AddEntry(kIdcDiseqc, CString::FromId(id), value++);
    }
}

// 64 and 256 QAM B carry their own symbol rate on the models that fix it.
void CModifyProgramForm::ApplyFixedRate() {
    // Returning before Enable matters: on members without fixed rates this method must not touch
    // the state of the parameter field.
    if (m_member.fixedRateModels.empty()) return;
    const bool fixedModel = ModelIn(m_member.fixedRateModels);
    // On a fixed-rate model type 5 gives 5.057 and type 6 gives 5.361, and the field is locked.
    // For other types 0 stands for "no fixed rate": the field opens and the current value remains.
    const double rate = !fixedModel ? 0.0 : values.type == kQamBType ? kQam64BRate : values.type == kQam256BType ? kQam256BRate : 0.0;
    if (rate != 0) values.parameter = rate;
    m_surface.Enable(kIdcParameter, rate == 0);
}

// AN.TV.: the colour standard (or the sound modulation) and the sound carriers. The type comes
// in as a standard code (0 NTSC, 3 PAL, 4 SECAM; any other takes the country's) and leaves as a
// list position, except on the models of one standard, where it stays the code.
void CModifyProgramForm::LayOutAnalogue() {
    constexpr int kNtsc = 0, kPal = 3, kSecam = 4, kSecamPlanColour = 2, kSixFiveIndex = 3, kAmIndex = 4;
    int code = values.type;
    // A code such as -1 stands for no choice and takes the country's standard. A list position
    // passed in by mistake would be misread: 1 (PAL) is not a code and would also take the
    // country's.
    if (code != kNtsc && code != kPal && code != kSecam) code = CountryDefaultCode();
    if (ModelIn(m_member.singleStandardModels)) {
        // The country's colour item overrides the programme's own type here: 2 gives SECAM, 0 NTSC
        // and anything else PAL. The entry's value is the code itself, so selecting it stores a
        // code.
        const BYTE colour = CountryItem(PVT_DEV_NOISE);
        code = colour == kSecamPlanColour ? kSecam : colour == 0 ? kNtsc : kPal;
        m_surface.AddEntry(kIdcType, kAnalogueTypes[code == kNtsc ? 0 : code - 2], code);
        values.type = code;
    } else {
        int value = 0;
        for (const char* text : m_member.analogueTypes) m_surface.AddEntry(kIdcType, text, value++);
        // Code to position. In the colour list 0, 3 and 4 become 0, 1 and 2; in the sound
        // modulation list 4 becomes 1 (AM) and the rest 0 (FM). RestoreSlot holds the reverse and
        // has to be changed together with this line.
        values.type = SoundModulation() ? (code == kSecam ? 1 : 0) : (code == kNtsc ? 0 : code - 2);
    }
    const bool modulation = ModelIn(m_member.soundModulationModels);
    // A member that names models for the analogue type shows it just on those. Without such a list
    // it is shown unless the model puts the modulation into the carrier texts.
    const bool typeShown = m_member.analogueTypeModels.empty() ? !modulation : ModelIn(m_member.analogueTypeModels);
    Show(kIdcTypeLabel, typeShown);
    Show(kIdcType, typeShown);
    // The carriers.
    const bool shortList = Contains(m_member.shortSoundModels, context.modelCode);
    // Only the last carrier is dropped, so the remaining positions mean the same on all models.
    const size_t sounds = m_member.soundTexts.size() - (shortList ? 1 : 0);
    for (size_t i = 0; i < sounds; ++i) {
        CString text = CString::FromId(m_member.soundTexts[i]);
        if (modulation) text += "  FM";
        m_surface.AddEntry(kIdcParameterList, text, static_cast<int>(i));
    }
    // The fixed value 4 follows directly on the four carriers, 0 to 3, of the members that have
    // modulation models. A longer soundTexts there would give two entries the same value.
    if (modulation) m_surface.AddEntry(kIdcParameterList, CString::FromId(kSixFiveText) + "  AM", kAmIndex);
    // These members correct a negative index to the first carrier and leave larger ones alone. The
    // others replace any index outside the list by the country's sound carrier.
    if (m_member.firstSoundWhenUnset) {
        if (values.parameterIndex < 0) values.parameterIndex = 0;
        // 6.5 MHz of a SECAM programme is the AM entry, where the list has one.
        if (modulation && values.parameterIndex == kSixFiveIndex && code == kSecam) values.parameterIndex = kAmIndex;
    } else if (values.parameterIndex < 0 || values.parameterIndex >= static_cast<int>(sounds)) {
        values.parameterIndex = CountryItem(PVT_SOUND1);
    }
}

// Goes by context.modelCode. Lists meant for applicationModel or instrumentModel call Contains
// directly and must not be passed here.
bool CModifyProgramForm::ModelIn(std::span<const int> models) const { return Contains(models, context.modelCode); }

// A modeLists row for the model comes first, then the modeOffers that fit it, and modes only when
// the member has no offers. searched is set on every path: the row's own count, or the full
// length.
std::vector<int> CModifyProgramForm::ModeList(size_t& searched) const {
    std::vector<int> modes;
    for (const ModeListRow& row : m_member.modeLists)
        if (row.models.empty() || ModelIn(row.models)) {
            searched = row.searched;
            return {row.modes.begin(), row.modes.end()};
        }
    for (const ModeOffer& offer : m_member.modeOffers)
        if (offer.models.empty() || ModelIn(offer.models)) modes.push_back(offer.mode);
    if (m_member.modeOffers.empty()) modes.assign(m_member.modes.begin(), m_member.modes.end());
    searched = modes.size();
    return modes;
}

bool CModifyProgramForm::SatelliteLayout(int mode) const {
    // An empty list means the layout follows the nature of the mode; a filled one replaces that
    // rule entirely, so it has to name the satellite modes too.
    return m_member.satelliteLayoutModes.empty() ? Satellite(mode) : Contains(m_member.satelliteLayoutModes, mode);
}

void CModifyProgramForm::FillIsi() {
    constexpr int kIsiCount = 256;
    m_surface.ResetList(kIdcIsi);
    for (int i = 0; i < kIsiCount; ++i) {
        CString text;
        text.Format("%d", i);
        m_surface.AddEntry(kIdcIsi, text, i);
    }
    // The list offers 0 to 255, and an identifier outside that has no entry to select, so it
    // becomes 0.
    if (values.isi < 0 || values.isi >= kIsiCount) values.isi = 0;
}

std::vector<CString> CModifyProgramForm::TypeTexts(int mode) const {
    std::vector<CString> texts;
    if (m_member.typeLists.empty()) {
        // The mode is used as an index without a test, so callers must have checked it, as
        // Relayout does.
        const TypeRun& run = kTypeRuns[mode];
        for (int i = 0; i < run.count; ++i) texts.push_back(StandardText(run.firstCode + i));
        return texts;
    }
    for (const TypeListRow& row : m_member.typeLists)
        if (row.mode == mode && (row.models.empty() || ModelIn(row.models))) {
            for (UINT id : row.texts) {
                const CString text = CString::FromId(id);
                // cut removes characters from the end, for instance 2 to drop a trailing type
                // letter and the space before it. The lower bound of 0 covers a text shorter than
                // the cut.
                texts.push_back(text.Left(std::max(0, text.GetLength() - row.cut)));
            }
            break;
        }
    // Appended after the row's texts so that the positions of the ordinary COFDM types do not
    // shift.
    if (mode == kCofdm && Contains(m_member.dvbModels, context.applicationModel)) texts.push_back(CString::FromId(kDvbText));
    return texts;
}

// Frequency to intermediate frequency: the FEC member takes the distance on either side of the
// LO, the other C-band members LO - frequency inside their band, the rest frequency - LO.
double CModifyProgramForm::IntermediateMHz(double localOscMHz) const {
    // An oscillator of 5150 and a frequency of 3950 give 1200 MHz where the spectrum is inverted;
    // 10600 and 11800 give 1200 on the normal side. Either branch subtracts the smaller value in
    // these cases, so the result is positive.
    if (m_member.rules == FamilyRules::kFec ? values.frequencyMHz < localOscMHz : InCBand(localOscMHz))
        return localOscMHz - values.frequencyMHz;
    return values.frequencyMHz - localOscMHz;
}

double CModifyProgramForm::FrequencyFromIntermediate(double intermediate, double localOscMHz) const {
    // Goes by the band alone: 1200 MHz becomes 3950 with an oscillator of 5150 inside the band,
    // and 11800 with one of 10600 outside it.
    return InCBand(localOscMHz) ? localOscMHz - intermediate : localOscMHz + intermediate;
}

// ---- Opening ----

void CModifyProgramForm::OnInitDialog() {
    // Empties the slots of an earlier opening, whose settings belong to another programme.
    for (Slot& slot : m_slots) slot.filled = false;
    const bool fecRules = m_member.rules == FamilyRules::kFec;
    if (fecRules && values.mode != kAnSat && values.mode != kQpsk) {
        // Only the satellite modes can be written back: the programme opens as QPSK DVB.
        values.mode = kQpsk;
        values.type = 0;
        // The replaced mode and type count as a choice, just as if they had been picked from the
        // lists.
        modeTypePicked = true;
    }
    // Keep this ahead of the cut below: Result hands this exact value back when the frequency has
    // not been changed.
    m_openedFrequency = values.frequencyMHz;
    m_checkedLocalOsc = values.localOscMHz;
    // Cuts to two decimals, so 474.125 is edited as 474.12. m_cutFrequency then remembers the cut
    // value as the mark of "unchanged".
    if (PlansAsSuch()) values.frequencyMHz = std::trunc(values.frequencyMHz * 100.0) / 100.0;
    m_cutFrequency = values.frequencyMHz;
    m_surface.ResetList(kIdcMode);
    size_t searched = 0;
    const std::vector<int> modes = ModeList(searched);
    for (int mode : modes) {
        // Names are looked up by mode, not by place in the list, and the entry's value is the mode
        // itself.
        const UINT name = m_member.modeNames.empty() ? kModeTexts[mode] : m_member.modeNames[static_cast<size_t>(mode)];
        m_surface.AddEntry(kIdcMode, CString::FromId(name), mode);
    }
    // A mode not offered selects nothing, or on some lists the entry past the ones searched.
    if (!Contains(std::span<const int>(modes).first(std::min(searched, modes.size())), values.mode) &&
        searched < modes.size())
        values.mode = modes[searched];
    // Done before the channel list is filled, since that list and the search depend on the
    // country's plan.
    if (context.countryCount > 0 && (values.country < 0 || values.country >= context.countryCount)) values.country = 0;
    m_openedCountry = values.country;
    m_channelPicked = false;
    if (NoCountries()) {
        m_surface.ResetList(kIdcChannel);
        m_surface.ResetList(kIdcCountry);
    } else if (fecRules) {
        m_surface.Enable(kIdcChannel, false);
        m_surface.Enable(kIdcCountry, false);
    } else {
        FillChannels();
        // The result is not needed here: Relayout hides the arrows and, on the reference layout,
        // works them out again in ShowOpeningArrows.
        Search(values.frequencyMHz - values.localOscMHz);
        m_surface.ResetList(kIdcCountry);
        // Bounded by the stated count and by the number of plans really present, so a count that
        // is too high cannot index past the list.
        for (int i = 0; i < context.countryCount && static_cast<size_t>(i) < context.countryPlans.size(); ++i)
            m_surface.AddEntry(kIdcCountry, context.countryPlans[static_cast<size_t>(i)]->GetName(), i);
    }
    // Only a first filling on the layer models, where LayOutLayers replaces it according to the
    // mode.
    FillDiseqc(ModelIn(m_member.layerModels));
    if (!m_member.layerModels.empty()) values.diseqcCaption = "DiSEqC";
    m_surface.ResetList(kIdcTilt);
    m_surface.AddEntry(kIdcTilt, CString::FromId(kIdsTiltDisable), 0);
    m_surface.AddEntry(kIdcTilt, kTiltEnable, 1);
    // Needs the mode and country settled and the lists above in place, as it may select entries
    // and reset values that do not fit.
    Relayout(values.mode, values.type);
    m_surface.SetTitle(context.caption);
    Write();
}

// ---- Handlers ----

void CModifyProgramForm::SaveSlot(int mode) {
    // Modes without slot fields are not stored, so RestoreSlot reports them as not yet visited.
    if (mode < 0 || mode >= kModeCount || kSlotFields[mode] == 0) return;
    m_slots[static_cast<size_t>(mode)] = {.filled = true, .v = values};
}

bool CModifyProgramForm::RestoreSlot(int mode) {
    // False means the mode has not been left before in this dialog; OnModeChange then applies its
    // first-visit defaults.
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
    if (keep & kKeepIsi) values.isi = s.isi;
    // The layout reads the analogue standard as a code: the kept position goes back into one.
    if (mode == kAnTv && !ModelIn(m_member.singleStandardModels)) {
        // Position back to code: 0, 1 and 2 become 0, 3 and 4 in the colour list, and 1 becomes 4
        // in the modulation list. Without this, Relayout would take position 1 for an unknown code
        // and use the country's standard.
        values.type = SoundModulation() ? (values.type == 1 ? 4 : 0) : (values.type <= 0 ? 0 : values.type + 2);
    }
    // The slot may have brought back another country, whose channels differ from the ones now
    // listed.
    if (ChannelMode(mode)) FillChannels();
    return true;
}

void CModifyProgramForm::OnModeChange() {
    // Must run before Read, while values still hold the old mode and its fields; afterwards they
    // would be saved under the new mode.
    SaveSlot(values.mode);
    if (!Read()) return;
    modeTypePicked = true;
    const bool restored = RestoreSlot(values.mode);
    // Relayout overwrites both limits, so the old ones are kept for the comparisons below.
    const double previousLocalOscMax = m_localOscMaxMHz;
    const double previousParameterMax = m_parameterMax;
    Relayout(values.mode, values.type);
    // Going from a satellite mode (20000) to a terrestrial one (2500) would leave an oscillator of
    // 10600 out of range; it is cleared. An oscillator still within the new limit is kept.
    if (previousLocalOscMax > m_localOscMaxMHz && values.localOscMHz > m_localOscMaxMHz) values.localOscMHz = 0;
    if (!restored) {
        // Defaults for a first visit: the VSB rate, then the QAM B rate, otherwise the minimum if
        // the parameter's range has changed. From QAM (maximum 8) to QPSK (45) the rate becomes 1,
        // while QAM to DOCSIS, both 8, keeps it.
        const int mode = values.mode;
        const bool presets = ModelIn(m_member.presetRateModels);
        const bool qamB = (mode == kQam || mode == kDocsis) && (values.type == kQamBType || values.type == kQam256BType);
        if (mode == kVsb && m_member.vsbFirstVisit && (presets || m_member.presetRateModels.empty()))
            values.parameter = kVsbRate;
        else if (presets && qamB)
            values.parameter = values.type == kQamBType ? kQam64BRate : kQam256BRate;
        else if (m_parameterMax != previousParameterMax)
            values.parameter = m_parameterMin;
    }
    Write();
    // A first visit takes its frequency from the channel. After a restore this would overwrite the
    // frequency the slot has just returned. The Write before it matters because OnChannelChange
    // reads the controls again.
    if (!restored) OnChannelChange();
}

void CModifyProgramForm::OnTypeChange() {
    if (!Read()) return;
    modeTypePicked = true;
    if (m_member.rules == FamilyRules::kFec && context.instrumentModel == kFecModel && values.mode == kQpsk) {
        // The type decides which FEC texts and how many exist, 22 or 5, so the old index cannot be
        // carried over and goes back to 0.
        FillFec();
        values.fecIndex = 0;
    }
    if (values.mode == kQam || values.mode == kDocsis) ApplyFixedRate();
    Write();
}

void CModifyProgramForm::OnChannelChange() {
    if (NoCountries()) return;
    if (!Read()) return;
    m_channelPicked = true;
    // In the satellite modes the channel has no bearing on the frequency, so only the pick itself
    // is noted.
    if (!Satellite(values.mode) && Plan(values.country) && values.channel >= 0) {
        const double raster = ChannelFrequency(values.channel);
        if (!PlansAsSuch()) {
            // Channel frequency, oscillator and centre offset add up to the programme's frequency.
            // This agrees with the channel by construction, which is why the arrows are hidden
            // next.
            values.frequencyMHz = raster + values.localOscMHz + CentreOffset();
            HideArrows();
        } else if (!NewFormatPlan()) {
            values.frequencyMHz = raster + CentreOffset();
        } else if (Contains(m_member.secondFrequencyModes.empty() ? m_member.centreModes : m_member.secondFrequencyModes,
                            values.mode)) {
            // A plan without a centre for its model: the raster plus the bandwidth's offset.
            const double second = SecondFrequency(values.channel);
            values.frequencyMHz = std::isnan(second) ? raster + CentreOffset() : second;
        } else {
            // Modes outside the list use the channel's listed frequency without any offset.
            values.frequencyMHz = raster;
        }
    }
    Write();
}

void CModifyProgramForm::OnCountryChange() {
    if (!Read()) return;
    m_channelPicked = true;
    FillChannels();
    // The frequency stays and the new country's plan is searched for it, so a change of country
    // does not move the programme.
    const int result = Search(values.frequencyMHz - values.localOscMHz);
    if (!PlansAsSuch()) ShowArrows(result);
    m_surface.SelectEntry(kIdcChannel, values.channel);
    if (!Read()) return;
    // The country's analogue defaults name nothing in the digital lists.
    const bool analogue = values.mode == kAnTv;
    if (analogue) {
        // Has to be a code, not a position, because Relayout converts it.
        values.type = CountryDefaultCode();
        modeTypePicked = true;
    }
    Relayout(values.mode, values.type);
    // Set after Relayout, which would keep the previous carrier as long as its index fits the
    // list.
    if (analogue) values.parameterIndex = CountryItem(PVT_SOUND1);
    Write();
}

void CModifyProgramForm::OnFrequencyKillFocus() {
    if (!Read()) return;
    if (m_member.searchesTypedFrequency && ChannelMode(values.mode)) {
        // Takes off what OnChannelChange adds, so that the plan is searched by its listed channel
        // frequencies.
        const int result = Search(values.frequencyMHz - values.localOscMHz - CentreOffset());
        ShowArrows(result);
    } else {
        HideArrows();
    }
    Write();
}

void CModifyProgramForm::OnLocalOscChange() {
    // Taken before Read, which brings in the newly chosen oscillator.
    const double before = values.localOscMHz;
    if (HasCBand()) {
        // The intermediate frequency is held constant while the oscillator changes: 11800 with
        // 10600 is 1200 MHz, so a change to 5150, inside the band, gives 3950.
        const double intermediate = InCBand(before) ? before - values.frequencyMHz : values.frequencyMHz - before;
        if (!Read()) return;
        values.frequencyMHz = FrequencyFromIntermediate(intermediate, values.localOscMHz);
        cBand = InCBand(values.localOscMHz) ? 1 : 0;
        Write();
        return;
    }
    if (!Read()) return;
    values.frequencyMHz -= before;
    // Choosing the oscillator already in use switches it off and leaves the intermediate frequency
    // in the field. Otherwise the frequency moves with it: 11800 at 10600 becomes 10950 at 9750.
    if (values.localOscMHz == before) values.localOscMHz = 0;
    values.frequencyMHz += values.localOscMHz;
    Write();
}

void CModifyProgramForm::OnLocalOscKillFocus() {
    // The value last accepted here or at opening. values.localOscMHz cannot serve, since other
    // handlers may already have read the typed number into it.
    const double before = m_checkedLocalOsc;
    if (!Read()) return;
    const bool cBandRules = HasCBand();
    // Measured with the oscillator as typed, before it is cut. With 10604 and 11804 it is 1200, so
    // after the cut to 10600 the frequency follows to 11800.
    double intermediate = InCBand(values.localOscMHz) ? values.localOscMHz - values.frequencyMHz
                                                                    : values.frequencyMHz - values.localOscMHz;
    // Only a changed oscillator is cut to whole tens (through a 16-bit count of tens).
    if (values.localOscMHz != before && !(cBandRules && values.localOscMHz < 0)) {
        // 10604 gives 1060 tens, so 10600. A negative value wraps in the 16-bit count: -50 is -5
        // tens, stored as 65531, which makes 655310 and is refused by the limit below.
        const auto tens = static_cast<uint16_t>(static_cast<int64_t>(std::trunc(values.localOscMHz / 10.0)));
        values.localOscMHz = 10.0 * tens;
    }
    Write();
    if (values.localOscMHz > m_localOscMaxMHz || values.localOscMHz < 0) {
        // Corrected and written before the message appears, so the controls already hold the valid
        // value while the box is open.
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
    // Remembers the accepted value, so leaving the field again without a change does not cut it.
    m_checkedLocalOsc = values.localOscMHz;
    Write();
}

void CModifyProgramForm::LocalOscError() {
    ReportError(RangeText(kIdsLocalOscRange, "%f %s  %f", 0.0, m_localOscMaxMHz));
}

void CModifyProgramForm::OnParameterKillFocus() {
    // Read replaces the value, so the old one is needed to tell an edit from merely passing
    // through the field. An untouched value keeps its digits.
    const double before = values.parameter;
    if (!Read()) return;
    if (m_parameterMax == 0) {
        Write();
        return;
    }
    const int mode = values.mode;
    const bool symbolRate = mode == kQam || mode == kQpsk || mode == kVsb || mode == kDocsis;
    // Only a changed value is cut; the cut goes by the digits the value reads with.
    if (values.parameter != before) values.parameter = CutDecimals(values.parameter, symbolRate ? 3 : 2);
    Write();
    if (symbolRate && (values.parameter > m_parameterMax || values.parameter < m_parameterMin)) {
        ReportError(RangeText(kIdsSymbolRateRange, "%f %s %f MS/s", m_parameterMin, m_parameterMax));
        // A symbol rate out of range is replaced by the minimum of the mode. An audio frequency
        // out of range is reported, but the value stays.
        values.parameter = m_parameterMin;
    } else if (!symbolRate && (values.parameter > kAudioMax || values.parameter < kAudioMin)) {
        ReportError(CString::FromId(kIdsAudioRange));
    }
    Write();
}

void CModifyProgramForm::OnPolarisationChange() {
    const int value = m_surface.SelectedValue(kIdcPolarisation);
    // Takes in this one control without a full Read. A negative value means nothing is selected,
    // and the previous choice stays.
    if (value >= 0) values.polarisation = value;
}

// On the instruments that show eight tilt channels at most, a ninth is refused.
void CModifyProgramForm::OnTiltChange() {
    if (!Read()) return;
    // Refuses only a newly enabled tilt. A programme that already had it when the dialog opened
    // can be switched off and on again even with eight in use.
    if (Contains(m_member.tiltLimitInstruments, context.instrumentModel) && context.tiltCount >= kTiltLimit &&
        values.tilt == 1 && context.tiltWasSet == 0) {
        values.tilt = 0;
        Write();
        ReportError(CString::FromId(kIdsTiltLimit));
    }
    Write();
}

void CModifyProgramForm::ProgramRangeError() {
    CString number, highest, text;
    number.Format("%d", values.programNumber);
    highest.Format("%d", values.maxPrograms);
    AfxFormatString2(text, kIdsProgramRange, number, highest);
    ReportError(text);
}

void CModifyProgramForm::OnProgramNumberKillFocus() {
    if (!Read()) return;
    // Comparing as unsigned also catches negative numbers, as -1 turns into a very large value.
    // Zero passes here and is refused by OnOkButton.
    if (static_cast<unsigned>(values.programNumber) > static_cast<unsigned>(values.maxPrograms)) {
        ProgramRangeError();
        values.programNumber = values.maxPrograms;
        Write();
    }
}

// A message box lets other controls hear from the user's last move (the field just entered
// loses the focus to the box): their handlers must not read the form while it is being corrected.
void CModifyProgramForm::ReportError(const CString& text) {
    // The former state is restored instead of being set to false, so a report raised inside
    // another one does not end the protection of the outer one.
    const bool reporting = m_reporting;
    m_reporting = true;
    m_surface.ReportError(text);
    m_reporting = reporting;
}

void CModifyProgramForm::FrequencyRangeError(double low, double high) {
    ReportError(RangeText(kIdsFrequencyRange, "%6.0f %s  %6.0f", low, high));
}

void CModifyProgramForm::OnOkButton() {
    if (!Read()) return;
    // A programme past the plan's capacity (a file whose count exceeds it) has no place the plan
    // can store it at: refused here rather than dropped after the dialog closed.
    if (values.programNumber < 1 || values.programNumber > values.maxPrograms) return ProgramRangeError();
    // The limits are intermediate frequencies, so they are shifted by the oscillator. A range of
    // 950 to 2150 with 10600 allows 11550 to 12750.
    double low = m_freqMinMHz + values.localOscMHz;
    double high = m_freqMaxMHz + values.localOscMHz;
    // The C-band members check the terrestrial modes without the LO.
    if (m_member.rules == FamilyRules::kTerrestrial || (HasCBand() && !Satellite(values.mode))) {
        low = m_freqMinMHz;
        high = m_freqMaxMHz;
    } else if (InCBand(values.localOscMHz)) {
        // In the inverted band the ends change places: 950 to 2150 with an oscillator of 5150
        // allows 3000 to 4200.
        low = values.localOscMHz - m_freqMaxMHz;
        high = values.localOscMHz - m_freqMinMHz;
    }
    // Both ends are allowed. Any refusal returns before Close, so the dialog stays open with the
    // entered values.
    if (values.frequencyMHz < low || values.frequencyMHz > high) return FrequencyRangeError(low, high);
    if (!Read()) return;
    m_surface.Close();
}

bool CModifyProgramForm::ChannelKept() const {
    // Compares with the cut frequency because that is what values held after opening; the uncut
    // one would look changed on members that cut.
    return !m_channelPicked && values.country == m_openedCountry && values.frequencyMHz == m_cutFrequency;
}

ProgramValues CModifyProgramForm::Result() const {
    ProgramValues result = values;
    // Undoes the cut made at opening: a programme at 474.125, edited as 474.12 and not altered,
    // goes back as 474.125. An edited frequency is returned as entered.
    if (result.frequencyMHz == m_cutFrequency) result.frequencyMHz = m_openedFrequency;
    return result;
}

}  // namespace modify_program
