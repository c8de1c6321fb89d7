#include "channels/custom/channel_custom_zxw.h"

#include "channels/custom/custom_tables.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Custom_ZXW, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(25, RUNTIME_CLASS(CChannel_Custom_ZXW));

using namespace custom_tables;
using enum CustomCell;

// Kinds of the generic table.
enum : int { kAnalogue = 0, kQamKind = 1, kCofdmKind = 2, kAnalogueSat = 3, kQpskKind = 4, kRadioKind = 5 };
constexpr BYTE kScrambled = 2, kSecam = 4;

// The analogue satellite subcarrier is not shown; DAB has no parameter text. DAB and VSB take
// the satellite raster with the oscillator.
constexpr auto kZxwKinds = [] {
    auto kinds = kRadioKinds;
    for (CustomKind& kind : kinds) {
        if (kind.kind == kAnalogueSat) kind.parameterText = CustomParameterText::kBlanks;
        if (kind.kind == 6) kind.parameterText = CustomParameterText::kUnknown;
        if (kind.kind == 6 || kind.kind == 7) kind.band = CustomBand::kSatellite;
    }
    return kinds;
}();

constexpr CodeRange kLabelledCodes[] = {{0, 24}};

// Plans of these models name the analogue sound in the Type column, of the others in the audio
// column; these follow the audio carrier with the standard.
constexpr ModelRange kTypeSoundModels[] = {{20, 20}, {45, 45}};
constexpr ModelRange kAudioSoundModels[] = {{21, 21}, {24, 24}};
constexpr ModelRange kReadOnlyModels[] = {{20, 21}, {24, 24}, {45, 45}};

enum : int { kKindColumn = 1, kFrequencyCell = 3, kTypeColumn = 4, kAudioColumn = 5 };
constexpr CustomColumn kColumns[] = {
    kNumberColumn,
    kModeColumn,
    kChannelColumn,
    {.title = "  Freq.[MHz]  ", .cell = kFrequency, .before = {.width = 14}},
    {.title = "  Type  ", .cell = kFamily, .before = {.width = 8}},
    {.title = "Audio/S.R./B.W.", .cell = kFamily, .before = {.width = 14, .fixed = 1}},
    kLnbColumn,
    {.title = "Disecq",
     .cell = kDiseqcText,
     .before = {.width = 10, .divisor = 4},
     .after = {.width = 10, .divisor = 4},
     .satelliteOnly = true},
    kOscillatorColumn,
    {.title = "  Name   ", .cell = kName, .before = {.width = 9}, .satelliteOnly = true},
};

constexpr CustomLine kInfoLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kSatFinder,
                                     CustomLine::kReadOnly, CustomLine::kStandard};

const CustomFamily kZxwFamily = {
    .typeCode = 25,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredWithFlags,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kRadioStandards,
    .kinds = kZxwKinds,
    .analogCode = CustomAnalogCode::kColourStandard,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kRasterRule,
    .satellite = kSatelliteRule,
    .lnbTexts = kPolarisationTexts,
    .diseqcTexts = kDiseqcTexts,
    .columns = kColumns,
    .infoLines = kInfoLines,
    .exportLines = kInfoLines,
    .formId = 234,
    .numberItems = 25,
    .autoscanNumberItems = 10,
    .readOnlyLocksNumber = true,
    .dialogId = IDD_MODIFY_PROGRAM_TER_SAT,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    .readOnlyModels = kReadOnlyModels,
    .writers = kCategoryWriters,
    .read = &CInstrument::ReadMemPlan,
};

// ---- Sat Finder: QPSK programmes; the form writes every programme's flags byte ----

constexpr BYTE kQpskKinds[] = {kQpskKind};
constexpr BYTE kFirstKinds[] = {kQpskKind, 6, 7};  // QPSK, DAB, VSB
const SatFinderRule kSatFinderRule = {.markedKinds = kQpskKinds, .firstKinds = kFirstKinds};

}  // namespace

CChannel_Custom_ZXW::CChannel_Custom_ZXW() : CSatFinderPlan(kZxwFamily, kSatFinderRule) {}
CChannel_Custom_ZXW::CChannel_Custom_ZXW(WORD capacity) : CSatFinderPlan(kZxwFamily, kSatFinderRule, capacity) {}
CChannel_Custom_ZXW::CChannel_Custom_ZXW(CPropriety* propriety)
    : CSatFinderPlan(kZxwFamily, kSatFinderRule, propriety) {}

int CChannel_Custom_ZXW::WriteModel() { return ApplicationModel(); }

bool CChannel_Custom_ZXW::FollowsAudioCarrier() { return InRanges(kAudioSoundModels, m_nModelCode); }

bool CChannel_Custom_ZXW::CellAbsent(const BYTE* program, int column) {
    const CustomKind* kind = KindOf(program);
    // A code without a kind shows only its number, "????" as Mode and as parameter.
    if (!kind) return column != 0 && column != kKindColumn && column != kAudioColumn;
    // DAB and VSB show no frequency.
    if (column == kFrequencyCell) return !kind->satellite && kind->band == CustomBand::kSatellite;
    return CCustomPlanRecord::CellAbsent(program, column);
}

CString CChannel_Custom_ZXW::FamilyCell(BYTE* program, int column, bool forRow) {
    const CustomKind* row = KindOf(program);
    if (!row) return GetParameterText(program);  // "????"
    const int kind = row->kind;
    const BYTE code = program[0];
    if (column == kTypeColumn) {
        // The database exchange writes every code's text.
        const CAppState* app = GetAppState();
        if (!forRow && app && app->m_pPlanDatabase) return GetStandardText(program);
        if (kind == kQpskKind) return GetStandardText(program);
        // "16 QAM A" names "16 QAM".
        if (kind == kQamKind) {
            const CString text = GetStandardText(program);
            return text.Left(text.GetLength() - 2);
        }
        if (kind != kAnalogue || !InRanges(kTypeSoundModels, m_nModelCode)) return CString();
        if (code == kScrambled) return GetStandardText(program);
        return code == kSecam ? "AM" : "FM";
    }
    if (kind != kAnalogue || !InRanges(kAudioSoundModels, m_nModelCode)) return GetParameterText(program);
    return AnalogueSoundCell(code, GetParameterText(program), GetStandardText(program));
}

void CChannel_Custom_ZXW::CompleteFamilyFields(BYTE* work, const CModifyProgramData&, bool inserting) {
    // An added copy does not take the Sat Finder mark; an edit keeps it.
    if (inserting) Fields(work).SetFlags(0);
}

void CChannel_Custom_ZXW::FillFamilyForm(CWnd* form) {
    FillSatMeterForm(form, kDiseqcTexts);
}
