/*
 * Describes the type 32 plans to the shared engine as constant tables and overrides the engine's
 * hooks where a table cannot say enough. The standards, kinds, columns and writers are gathered in
 * kZv38Family, which goes to the CSatFinderPlan constructor together with the Sat Finder rule. The
 * hooks choose by two different models: m_nModelCode, the plan's own, and ApplicationModel(), the
 * current one. An edit passes through FillFamilyValues, which loads the dialog data, and
 * CompleteFamilyFields, which writes it back. Both work on the same Parameter2 and flags bits that
 * the layer and tilt cells display.
 */
#include "channels/custom/channel_custom_zv38.h"

#include <array>
#include <limits>

#include "channels/custom/custom_tables.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "platform/ui/controls.h"

IMPLEMENT_SERIAL(CChannel_Custom_ZV38, CObject, 4)

namespace {

// Registers the class under 32 during static initialisation. The same number stands in
// kZv38Family.typeCode, so change both together.
const CChannelClassRegistrar kRegister(32, RUNTIME_CLASS(CChannel_Custom_ZV38));

using enum CustomCell;
using enum CustomParameter;
using enum CustomParameterText;
using enum CustomBand;
using custom_tables::ApplicationModel;

// ---- Model sets ----

constexpr ModelRange kFamilyModels[] = {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65},
                                        {67, 73}, {75, 75}, {78, 81}, {83, 105}, {1001, 1001}};
// The family without 64, 100, 102 and 105.
constexpr ModelRange kAnalogueModels[] = {{37, 37}, {42, 44}, {49, 49},   {55, 55},   {58, 59},
                                          {62, 63}, {65, 65}, {67, 73},   {75, 75},   {78, 81},
                                          {83, 99}, {101, 101}, {103, 104}, {1001, 1001}};
// Not the complement of kAnalogueModels: 99 is in both sets. A plan of model 99 therefore follows
// the audio carrier and still leaves its Standard line blank on the form.
constexpr ModelRange kSatelliteOnlyModels[] = {{64, 64}, {99, 100}, {102, 102}, {105, 105}};
constexpr ModelRange kLayerModels[] = {{79, 81}};
// 1001 is stored in its low byte.
constexpr BYTE kStoredModel1001 = 1001 & 0xFF;
constexpr int kModel1001 = 1001;

// ---- Codes and kinds ----

using custom_tables::sat_kinds::kAnalogTv;
using custom_tables::sat_kinds::kAnalogSat;
using custom_tables::sat_kinds::kCofdm;
using custom_tables::sat_kinds::kDab;
using custom_tables::sat_kinds::kDtmb;
using custom_tables::sat_kinds::kQam;
using custom_tables::sat_kinds::kQpsk;
using custom_tables::sat_kinds::kVsb;
constexpr BYTE kIsdbt = 11;  // kinds 9 and 10 are not this family's

// Codes are looked up by table entry, so a new code needs a line here, its kind in kKinds and, if
// it shows a label, a range in kLabelledCodes. Code 35 is a COFDM entry told apart by sub-index 6;
// the other three added codes are sub-index 0 of their kinds.
constexpr auto kStandards = custom_tables::Joined(
    custom_tables::kSatMeterStandards,
    std::array<CustomStandard, 4>{{
        {.code = 34, .textId = 21678, .kind = kDab, .subIndex = 0},    // DAB
        {.code = 35, .textId = 22253, .kind = kCofdm, .subIndex = 6},  // DVB
        {.code = 36, .textId = 21963, .kind = kDtmb, .subIndex = 0},
        {.code = 37, .textId = 22312, .kind = kIsdbt, .subIndex = 0},
    }});

// The firstCode of 37 is the ISDB-T code in kStandards, and the two have to agree.
constexpr auto kKinds = custom_tables::Joined(
    custom_tables::kSatMeterKinds,
    std::array<CustomKind, 1>{{
        {.kind = kIsdbt, .nameId = 22312, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 37},
    }});

// Satellite codes, the DVB of code 35 and the codes without a kind show no label.
constexpr CodeRange kLabelledCodes[] = {{0, 11}, {17, 24}, {34, 34}, {36, 37}};

constexpr const char* kLayerTexts[] = {"  A ", "  B ", "  C "};

// ---- Columns ----

enum : int { kTypeColumn = 4, kAudioColumn = 5, kDiseqcColumn = 7, kTiltColumn = 10 };

// The layer models show the ISDB-T layer in the DiSEqC column, which is then 12 wide.
constexpr std::array<CustomColumn, 11> MakeColumns(const char* diseqcTitle, CustomBlanks diseqcBlanks) {
    // The order fixes the column numbers of the enum above, counted from zero: the title passed in
    // lands at 7 and Tilt Channel at 10. A column inserted in between would make FamilyCell and
    // CellAbsent answer for the wrong one.
    return {{
        custom_tables::kNumberColumn,
        custom_tables::kModeColumn,
        custom_tables::kChannelColumn,
        custom_tables::kSatFrequencyColumn,
        custom_tables::kWideTypeColumn,
        custom_tables::kWideAudioColumn,
        custom_tables::kLnbColumn,
        {.title = diseqcTitle, .cell = kFamily, .before = diseqcBlanks, .after = diseqcBlanks},
        custom_tables::kOscillatorColumn,
        {.title = "  Name   ", .cell = kName, .before = {.width = 9}},
        custom_tables::kTiltChannelColumn,
    }};
}

constexpr auto kColumns = MakeColumns("DiSEqC", {.width = 10, .divisor = 4});
constexpr auto kLayerColumns = MakeColumns("DiSEqC/Layer", {.width = 8});
constexpr BYTE kReadOnlyColumns = 10;  // without Tilt Channel

constexpr CustomLine kInfoLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kSatFinder,
                                     CustomLine::kReadOnly, CustomLine::kStandard};

// Programmes in files: 28 bytes; the padding (1-3, 8-11, 18-19, 33-35) is not kept.
constexpr CustomBytes kStoredFields[] = {
    {.offset = 0, .length = 1},  {.offset = 4, .length = 4},  {.offset = 12, .length = 4},
    {.offset = 22, .length = 2}, {.offset = 16, .length = 2}, {.offset = 20, .length = 2},
    {.offset = 24, .length = 9}, {.offset = 36, .length = 4},
};
// Standard, frequency, both parameter bytes, option and oscillator; not label, flags, name or extra.
constexpr CustomBytes kDuplicateFields[] = {
    {.offset = 0, .length = 1},  {.offset = 12, .length = 4}, {.offset = 16, .length = 2},
    {.offset = 20, .length = 1}, {.offset = 22, .length = 2},
};

// The instrument's calls take different arguments, so each lambda fits one of them to the common
// signature. The download path has two entries split by category: an autoscan list goes out
// without the header block, a memory plan with it. SaveCustomPlanDatEx gets a constant 0 as its
// last argument, not the byte handed to the lambda.
const CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kAutoscan,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE*, BYTE) {
         return i.WriteMemPlanExA(file, programs, count, name);
     }},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .setsCategoryFlag = true,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
         return i.WriteMemPlanExB(file, programs, count, name, header);
     }},
    {.path = CustomWritePath::kDownloadAlt,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
         return i.WriteMemPlanExD(file, programs, count, name, header);
     }},
    {.path = CustomWritePath::kMemFile,
     .duplicateNamesPlan = true,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
         return i.SaveCustomPlanDatEx(file, programs, count, name, header, 0);
     }},
};

// The constructors pass this one constant to the base class, and the codec functions below use it
// without a plan object, so plans and outside callers decode by the same tables.
const CustomFamily kZv38Family = {
    .typeCode = 32,
    .layout = &kCustomProgramExLayout,
    .storedFields = kStoredFields,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kStandards,
    .kinds = kKinds,
    .analogCode = CustomAnalogCode::kColourStandard,
    .labelledCodes = kLabelledCodes,
    .terrestrial = custom_tables::kRasterRule,
    .satellite = custom_tables::kSatelliteRule,
    .lnbTexts = custom_tables::kPolarisationTexts,
    .diseqcTexts = custom_tables::kDiseqcTexts,
    .columns = kColumns,
    .cellsPastColumnsSucceed = true,
    .infoLines = kInfoLines,
    .exportLines = kInfoLines,
    .formId = 257,
    .numberItems = 25,
    .autoscanNumberItems = 10,
    .readOnlyLocksNumber = true,
    .dialogId = IDD_MODIFY_PROGRAM_TILT_SAT,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    .unlabelledModels = kSatelliteOnlyModels,
    // Every write hands the plan's read-only byte to the instrument.
    .readOnlyModels = custom_tables::kEveryModel,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlanEx,
};

// ---- Sat Finder ----

constexpr BYTE kQpskKinds[] = {kQpsk};
// The mark is held in bit 0 of the flags byte, which leaves the tilt bit beside it free. This has
// to agree with kSatFinderBit, the mask used when a programme is added.
const SatFinderRule kSatFinderRule = {.markedKinds = kQpskKinds,
                                      .firstKinds = kQpskKinds,
                                      .movedKind = kAnalogSat,
                                      .markIsBitZero = true,
                                      .sixMarkModel = kZv38LockedModel};

// Tilt and mark are independent bits of one flags byte; 0x03 means both are set. Change them by
// masking, because assigning the whole byte would lose the other one.
constexpr BYTE kTiltBit = 0x02;
constexpr BYTE kSatFinderBit = 0x01;

// ---- Properties form 257 ----

}  // namespace

bool IsZv38FamilyModel(int model) { return InRanges(kFamilyModels, model); }
// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const ModelRange> Zv38FamilyModels() { return kFamilyModels; }
// Both ends of a range count. Model 64 falls between {62, 63} and {65, 65} and gives false here,
// while the family set accepts it through {62, 65}.
bool IsZv38AnalogueModel(int model) { return InRanges(kAnalogueModels, model); }
bool IsZv38SatelliteOnlyModel(int model) { return InRanges(kSatelliteOnlyModels, model); }
bool IsZv38LayerModel(int model) { return InRanges(kLayerModels, model); }

// Works without a plan, from the joined table alone: code 35 gives the COFDM kind and sub-index 6.
BOOL DecodeZv38Standard(BYTE code, int& kind, int& subIndex) {
    return DecodeCustomStandard(kZv38Family, code, kind, subIndex);
}

BYTE EncodeZv38Standard(BYTE code, int kind, int subIndex, BYTE colourStandard) {
    return EncodeCustomStandard(kZv38Family, code, kind, subIndex, colourStandard);
}

CChannel_Custom_ZV38::CChannel_Custom_ZV38() : CSatFinderPlan(kZv38Family, kSatFinderRule) {}
CChannel_Custom_ZV38::CChannel_Custom_ZV38(WORD capacity) : CSatFinderPlan(kZv38Family, kSatFinderRule, capacity) {}
CChannel_Custom_ZV38::CChannel_Custom_ZV38(CPropriety* propriety)
    : CSatFinderPlan(kZv38Family, kSatFinderRule, propriety) {}

void CChannel_Custom_ZV38::AdjustModelCode(bool loading) {
    // 1001 is 0x3E9, so a stored plan carries 0xE9, which is 233 and lies outside the family's
    // ranges. It has to be restored before the step below, which may leave the model as it is. A
    // loaded 233 ends as 44 under an application of model 44, but as 1001 under one of model 18.
    if (loading && m_nModelCode == kStoredModel1001) m_nModelCode = kModel1001;
    // The plan follows the current model only within the family.
    const int current = ApplicationModel();
    if (IsZv38FamilyModel(current)) m_nModelCode = current;
}

// ---- Texts ----

std::span<const CustomColumn> CChannel_Custom_ZV38::Columns() {
    // The two lists differ only in the title and blanks of column 7, so the column numbers hold
    // for both.
    return IsZv38LayerModel(m_nModelCode) ? std::span<const CustomColumn>(kLayerColumns)
                                          : std::span<const CustomColumn>(kColumns);
}

BYTE CChannel_Custom_ZV38::GetColumnCount() {
    // Cutting the count from 11 to 10 hides Tilt Channel only because it is the last column;
    // Columns() itself still lists it.
    return m_byReadOnly ? kReadOnlyColumns : static_cast<BYTE>(Columns().size());
}

CString CChannel_Custom_ZV38::GetStandardText(const BYTE* program) {
    // A code without a kind gives an empty text here and does not reach the engine's lookup.
    return KindOf(program) ? CCustomPlanRecord::GetStandardText(program) : CString();
}

CString CChannel_Custom_ZV38::GetLayerText(const BYTE* program) {
    // The low two bits hold the layer: 0, 1 and 2 are A, B and C, and 3 has no text and leaves the
    // cell empty. A Parameter2 of 0x06 gives 2, layer C.
    const BYTE layer = Fields(program).Parameter2() & 3;
    return layer < std::size(kLayerTexts) ? CString(kLayerTexts[layer]) : CString();
}

CString CChannel_Custom_ZV38::GetTiltText(const BYTE* program) {
    // Asks for the application's model, whereas Locked() asks for the plan's, so the column can be
    // empty although the bit is set in the programme.
    const bool shown = (Fields(program).Flags() & kTiltBit) && ApplicationModel() != kZv38LockedModel;
    return shown ? CString("ENABLE") : CString();
}

bool CChannel_Custom_ZV38::CellAbsent(const BYTE* program, int column) {
    if (column != kDiseqcColumn) return CCustomPlanRecord::CellAbsent(program, column);
    const CustomKind* kind = KindOf(program);
    // Column 7 has two uses: DiSEqC for satellite kinds and the layer for ISDB-T. An ISDB-T
    // programme has the cell in a plan of model 80 but not in one of model 90. The model is tested
    // here because FamilyCell picks the layer text by kind alone.
    return !kind || !(kind->satellite || (kind->kind == kIsdbt && IsZv38LayerModel(m_nModelCode)));
}

CString CChannel_Custom_ZV38::FamilyCell(BYTE* program, int column, bool forRow) {
    const CustomKind* kind = KindOf(program);
    switch (column) {
        case kTypeColumn: {
            // The database exchange writes every code's text; the list only the digital ones.
            const CAppState* app = GetAppState();
            if (!forRow && app && app->m_pPlanDatabase) return GetStandardText(program);
            // Narrower than all digital kinds: COFDM, DAB and ISDB-T programmes get an empty Type
            // cell in the list.
            const bool shown = kind && (kind->kind == kQpsk || kind->kind == kQam || kind->kind == kVsb ||
                                        kind->kind == kDtmb);
            return shown ? GetStandardText(program) : CString();
        }
        case kAudioColumn: {
            // A code without a kind takes this way out too, so the null test must stay in front of
            // the access to the kind.
            if (!kind || kind->kind != kAnalogTv) return GetParameterText(program);
            if (!IsZv38AnalogueModel(m_nModelCode)) return CString();
            return custom_tables::AnalogueSoundCell(program[0], GetParameterText(program), GetStandardText(program));
        }
        case kDiseqcColumn:
            return kind && kind->kind == kIsdbt ? GetLayerText(program) : GetDiseqcText(program);
        case kTiltColumn:
            return GetTiltText(program);
        default:
            return CString();
    }
}

CString CChannel_Custom_ZV38::LineText(CustomLine line, bool exporting) {
    // Only the display loses the line; an export of the same plan still writes the standard.
    if (line == CustomLine::kStandard && !exporting && IsZv38SatelliteOnlyModel(m_nModelCode)) return CString();
    return CCustomPlanRecord::LineText(line, exporting);
}

// ---- Parameters ----

bool CChannel_Custom_ZV38::FollowsAudioCarrier() { return IsZv38AnalogueModel(m_nModelCode); }

// ---- Editing ----

int CChannel_Custom_ZV38::InsertRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::InsertRecord(index); }
// A locked plan answers 0 before the engine is reached, so nothing in it changes. Insert, edit and
// delete share this guard. The answer can change with AdjustModelCode, since a plan that takes
// over model 99 becomes locked.
int CChannel_Custom_ZV38::EditRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::EditRecord(index); }
int CChannel_Custom_ZV38::DeleteRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::DeleteRecord(index); }

// The layer has no field of its own in the dialog data and travels in data.diseqc.
// CompleteFamilyFields takes it from there under the matching test, so the two methods must be
// changed together.
void CChannel_Custom_ZV38::FillFamilyValues(BYTE* work, CModifyProgramData& data, bool) {
    const ProgramFields fields = Fields(work);
    const CustomKind* kind = KindOf(work);
    if (kind && kind->kind == kIsdbt && IsZv38LayerModel(m_nModelCode)) data.diseqc = fields.Parameter2() & 3;
    data.tilt = !Locked() && (fields.Flags() & kTiltBit) ? 1 : 0;
    data.parent = m_satFinder.Form();
}

void CChannel_Custom_ZV38::CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) {
    ProgramFields fields = Fields(work);
    // The test is on the mode the dialog returned, not on the kind the programme had, so one
    // changed to ISDB-T also gets its layer. The mask keeps the value within two bits: a diseqc of
    // -1 is stored as 3, which shows no layer.
    if (data.mode == kIsdbt && IsZv38LayerModel(m_nModelCode)) fields.SetParameter2(static_cast<BYTE>(data.diseqc & 3));
    BYTE flags = fields.Flags();
    // Touches the tilt bit alone, and zero or a negative value clears it. Flags of 0x01 with tilt
    // 1 become 0x03; if the programme is being added, the next step leaves 0x02.
    flags = data.tilt > 0 ? flags | kTiltBit : flags & ~kTiltBit;
    // An edit keeps the Sat Finder mark; an added copy does not take it.
    if (inserting) flags &= ~kSatFinderBit;
    fields.SetFlags(flags);
}

// ---- Properties form and Sat Finder ----

void CChannel_Custom_ZV38::FillFamilyForm(CWnd* form) {
    // Plans of the locked model are shown, not changed.
    const bool open = ApplicationModel() != kZv38LockedModel;
    Enable(form, IDC_FORM_NAME, open);
    // The number box is only ever switched off here. Switching it on for the other models could
    // undo the lock that readOnlyLocksNumber asks for.
    if (!open) Enable(form, IDC_FORM_NUMBER, false);
    Enable(form, IDC_FORM_COUNTRY, open);
    FillSatMeterForm(form, custom_tables::kDiseqcTexts);
    Enable(form, IDC_FORM_QUICK_DISEQC, open);
    // Relies on the mark boxes having consecutive control ids from kFirstEdit on. It runs after
    // FillSatMeterForm, so this state is the last one set in this method.
    for (int k = 0; k < CSatFinderMarks::kShown; ++k) Enable(form, CSatFinderMarks::kFirstEdit + k, open);
}

