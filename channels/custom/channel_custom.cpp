/*
 * Describes a plan type as constant data and hands it to CCustomPlanRecord, which does the work.
 * The column, stored-byte and writer tables come together in one CustomFamily object, and the
 * three constructors pass that same object to the base. Standards, kinds, texts and plan lines are
 * taken from custom_tables. A registrar object ties the type code to the runtime class at program
 * start.
 */
#include "channels/custom/channel_custom.h"

#include "channels/custom/custom_tables.h"
#include "link/instrument.h"
#include "plan/channel_types.h"

// The macro names CObject as the base, so the runtime class chain does not include
// CCustomPlanRecord. Schema 4 goes into archives, and MFC rejects an object stored with a
// different schema.
IMPLEMENT_SERIAL(CChannel_Custom, CObject, 4)

namespace {

// Built during static initialisation. The 13 is repeated as typeCode in kCustomFamily, so the two
// have to change together.
const CChannelClassRegistrar kRegister(13, RUNTIME_CLASS(CChannel_Custom));

using enum CustomCell;

// FM, DAB and the satellite codes show no channel label.
constexpr CodeRange kLabelledCodes[] = {{0, 0}, {2, 24}};
// The stored value is the distance from the oscillator, shown as stored.
constexpr CustomBandRule kFrequencyRule = {.addsOscillator = true};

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

// Programmes in files: bytes 5-7, 17 and 27 hold nothing.
constexpr CustomBytes kStoredFields[] = {
    {.offset = 0, .length = 1},  {.offset = 1, .length = 4},  {.offset = 8, .length = 4}, {.offset = 12, .length = 2},
    {.offset = 14, .length = 2}, {.offset = 16, .length = 1}, {.offset = 18, .length = 9},
};
const CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = custom_tables::WriteA},
    {.path = CustomWritePath::kDownloadAlt,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE*, BYTE) {
         // WriteMemPlanD takes neither header nor category, so the lambda drops both to fit the
         // common writer signature.
         return i.WriteMemPlanD(file, programs, count, name);
     }},
};

// One rule serves both bands, so the oscillator is added for terrestrial and satellite programmes
// alike. The stored fields cover 1+4+4+2+2+1+9 = 23 of a programme's 28 bytes; data put in the
// other five would not reach a file.
const CustomFamily kCustomFamily = {
    .typeCode = 13,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredFields,
    .standards = custom_tables::kStandards,
    .kinds = custom_tables::kKinds,
    .analogCode = CustomAnalogCode::kSubIndexPlusTwo,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kFrequencyRule,
    .satellite = kFrequencyRule,
    .lnbTexts = custom_tables::kLnbTexts,
    .diseqcTexts = custom_tables::kDiseqcTexts,
    .columns = kColumns,
    .infoLines = custom_tables::kPlanLines,
    .exportLines = custom_tables::kPlanLines,
    .formId = 227,
    .numberItems = 99,
    .dialogId = IDD_MODIFY_PROGRAM,
    .defaultName = "PR. %d",
    .duplicateFields = custom_tables::kDuplicateFields,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlan,
};

}  // namespace

CChannel_Custom::CChannel_Custom() : CCustomPlanRecord(kCustomFamily) {}
CChannel_Custom::CChannel_Custom(WORD capacity) : CCustomPlanRecord(kCustomFamily, capacity) {}
CChannel_Custom::CChannel_Custom(CPropriety* propriety) : CCustomPlanRecord(kCustomFamily, propriety) {}
