#include "channels/custom/channel_custom.h"

#include "link/instrument.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Custom, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(13, RUNTIME_CLASS(CChannel_Custom));

using enum CustomCell;
using enum CustomParameter;
using enum CustomParameterText;
using enum CustomBand;

constexpr CustomStandard kStandards[] = {
    {.code = 0, .textId = 21568, .kind = 0, .subIndex = 0},    // NTSC
    {.code = 1, .textId = 21569, .kind = 5, .subIndex = 0},    // FM
    {.code = 2, .textId = 21570, .kind = 0, .subIndex = 2},    // SCRAMB
    {.code = 3, .textId = 21571, .kind = 0, .subIndex = 3},    // PAL
    {.code = 4, .textId = 21572, .kind = 0, .subIndex = 4},    // SECAM
    {.code = 5, .textId = 21573, .kind = 1, .subIndex = 0},    // 16 QAM A
    {.code = 6, .textId = 21574, .kind = 1, .subIndex = 1},
    {.code = 7, .textId = 21575, .kind = 1, .subIndex = 2},
    {.code = 8, .textId = 21576, .kind = 1, .subIndex = 3},
    {.code = 9, .textId = 21577, .kind = 1, .subIndex = 4},
    {.code = 10, .textId = 21578, .kind = 1, .subIndex = 5},   // 64 QAM B
    {.code = 11, .textId = 21579, .kind = 1, .subIndex = 6},
    {.code = 12, .textId = 21580, .kind = 1, .subIndex = 7},   // 16 QAM C
    {.code = 13, .textId = 21581, .kind = 1, .subIndex = 8},
    {.code = 14, .textId = 21582, .kind = 1, .subIndex = 9},
    {.code = 15, .textId = 21583, .kind = 1, .subIndex = 10},
    {.code = 16, .textId = 21584, .kind = 1, .subIndex = 11},
    {.code = 17, .textId = 21585, .kind = 7, .subIndex = 0},   // 8VSB
    {.code = 18, .textId = 21586, .kind = 7, .subIndex = 1},
    {.code = 19, .textId = 21587, .kind = 2, .subIndex = 0},   // QPSK 2K
    {.code = 20, .textId = 21588, .kind = 2, .subIndex = 1},
    {.code = 21, .textId = 21589, .kind = 2, .subIndex = 2},
    {.code = 22, .textId = 21590, .kind = 2, .subIndex = 3},
    {.code = 23, .textId = 21591, .kind = 2, .subIndex = 4},
    {.code = 24, .textId = 21592, .kind = 2, .subIndex = 5},
    {.code = 25, .textId = 21595, .kind = 3, .subIndex = 0},   // NORMAL 50
    {.code = 26, .textId = 21596, .kind = 3, .subIndex = 1},
    {.code = 27, .textId = 21597, .kind = 3, .subIndex = 2},
    {.code = 28, .textId = 21598, .kind = 3, .subIndex = 3},
    {.code = 29, .textId = 21593, .kind = 3, .subIndex = 4},   // POS AUTO
    {.code = 30, .textId = 21594, .kind = 3, .subIndex = 5},
    {.code = 31, .textId = 21599, .kind = 4, .subIndex = 0},   // DVB
    {.code = 32, .textId = 21600, .kind = 4, .subIndex = 1},   // DSS
    {.code = 33, .textId = 21678, .kind = 6, .subIndex = 0},   // DAB
};

constexpr CustomKind kKinds[] = {
    {.kind = 0, .nameId = 21601, .parameter = kIndex, .parameterText = kAudio},  // AN.TV.
    {.kind = 1, .nameId = 21602, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 5},
    {.kind = 2, .nameId = 21603, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 19},
    {.kind = 3,
     .nameId = 21604,
     .satellite = true,
     .band = kSatellite,
     .parameter = kThousandths,
     .parameterText = kSubcarrier,
     .firstCode = 25},
    {.kind = 4,
     .nameId = 21605,
     .satellite = true,
     .band = kSatellite,
     .parameter = kThousandths,
     .parameterText = kSymbolRate,
     .firstCode = 31},
    {.kind = 5, .nameId = 21606, .firstCode = 1, .perSubIndex = false},   // FM RADIO
    {.kind = 6, .nameId = 21678, .firstCode = 33, .perSubIndex = false},  // DAB
    {.kind = 7, .nameId = 21896, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 17},
};

// FM, DAB and the satellite codes show no channel label.
constexpr CodeRange kLabelledCodes[] = {{0, 0}, {2, 24}};
// The stored value is the distance from the oscillator, shown as stored.
constexpr CustomBandRule kFrequencyRule = {.addsOscillator = true};

constexpr UINT kLnbTexts[] = {21607, 21608, 21609, 21610, 21611};     // OFF, V L, V H, H L, H H

constexpr CustomColumn kColumns[] = {
    {.title = " Prg ",
     .cell = kNumber,
     .before = {.width = 8, .divisor = 2, .adjust = -1},
     .after = {.width = 8, .divisor = 2, .adjust = -1}},
    {.title = "  Mode  ", .cell = kKindName, .after = {.width = 8}},
    {.title = "  Chan ", .cell = kChannelLabel, .before = {.width = 8, .divisor = 2}, .after = {.width = 8, .divisor = 2}},
    {.title = " Freq.[MHz] ", .cell = kFrequency, .before = {.width = 12}},
    {.title = "    Type     ", .cell = kStandardText, .before = {.width = 13}},
    {.title = "Audio/S.R./B.W.", .cell = kParameterText, .before = {.width = 14, .fixed = 1}},
    {.title = "Lnb.Pol/DC@RF",
     .cell = kOptionText,
     .before = {.width = 12, .divisor = 4, .fixed = 3},
     .after = {.width = 12, .divisor = 4, .fixed = 2, .oneMoreBelow = 5}},
    {.title = "Disecq", .cell = kDiseqcText, .before = {.width = 10, .divisor = 4}, .after = {.width = 10, .divisor = 4}},
    {.title = " Loc.Osc. ", .cell = kLocalOscillator, .before = {.width = 10}},
    {.title = "  Name   ", .cell = kName, .before = {.width = 9}},
};

constexpr CustomLine kLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kStandard};

// Programmes in files: bytes 5-7, 17 and 27 hold nothing.
constexpr CustomBytes kStoredFields[] = {
    {.offset = 0, .length = 1},  {.offset = 1, .length = 4},  {.offset = 8, .length = 4}, {.offset = 12, .length = 2},
    {.offset = 14, .length = 2}, {.offset = 16, .length = 1}, {.offset = 18, .length = 9},
};
// Standard, frequency, local oscillator, parameter bytes and option; not label, flags or name.
constexpr CustomBytes kDuplicateFields[] = {
    {.offset = 0, .length = 1},  {.offset = 8, .length = 4},  {.offset = 12, .length = 2},
    {.offset = 14, .length = 2}, {.offset = 16, .length = 1},
};

const CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE*, BYTE) {
         return i.WriteMemPlanA(file, programs, count, name);
     }},
    {.path = CustomWritePath::kDownloadAlt,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE*, BYTE) {
         return i.WriteMemPlanD(file, programs, count, name);
     }},
};

const CustomFamily kCustomFamily = {
    .typeCode = 13,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredFields,
    .standards = kStandards,
    .kinds = kKinds,
    .analogCode = CustomAnalogCode::kSubIndexPlusTwo,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kFrequencyRule,
    .satellite = kFrequencyRule,
    .lnbTexts = kLnbTexts,
    .diseqcTexts = kCustomDiseqcTexts,
    .columns = kColumns,
    .infoLines = kLines,
    .exportLines = kLines,
    .formId = 227,
    .numberItems = 99,
    .dialogId = IDD_MODIFY_PROGRAM,
    .defaultName = "PR. %d",
    .duplicateFields = kDuplicateFields,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlan,
};

}  // namespace

CChannel_Custom::CChannel_Custom() : CCustomPlanRecord(kCustomFamily) {}
CChannel_Custom::CChannel_Custom(WORD capacity) : CCustomPlanRecord(kCustomFamily, capacity) {}
CChannel_Custom::CChannel_Custom(CPropriety* propriety) : CCustomPlanRecord(kCustomFamily, propriety) {}
