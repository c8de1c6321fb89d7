/*
 * Describes a plan type for terrestrial and satellite programmes whose codes 34 to 37 change
 * meaning with the model. Two free functions hold the code rules and take the model as an
 * argument, so they work without a plan object; the class passes InstrumentModel() when decoding
 * and ApplicationModel() when encoding. The plan's own m_nModelCode chooses the last column, which
 * is ISI, tilt or missing. Two bytes of a programme have a double use: the first label byte also
 * carries the ISI, and the flags byte is either the tilt flag or the Sat Finder mark, depending on
 * the kind. FillFamilyValues and CompleteFamilyFields must treat both alike.
 */
#include "channels/custom/channel_custom_zv32y.h"

#include <algorithm>

#include "channels/custom/custom_tables.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"

IMPLEMENT_SERIAL(CChannel_Custom_ZV32Y, CObject, 4)

namespace {

// The 30 is repeated as typeCode in kZv32yFamily and has to stay equal to it.
const CChannelClassRegistrar kRegister(30, RUNTIME_CLASS(CChannel_Custom_ZV32Y));

using namespace custom_tables;
using namespace custom_tables::sat_kinds;
using enum CustomCell;

// ---- Model sets ----

constexpr ModelRange kFamilyModels[] = {{28, 28}, {31, 35}, {38, 38}, {40, 41}, {47, 47}, {50, 54}, {60, 60}};
constexpr ModelRange kTiltModels[] = {{51, 54}, {60, 60}};
// Plans whose DiSEqC list holds BON and BOFF.
constexpr ModelRange kSwitchModels[] = {{31, 31}, {52, 52}, {54, 54}};
// Instruments (and plans) on which code 34 is COFDM and code 35 DAB.
constexpr ModelRange kDabModels[] = {{47, 47}, {50, 50}};
// Applies to the instrument when decoding and to the application model when encoding. Model 60 is
// also in kTiltModels.
constexpr int kDtmbCofdmModel = 60;  // code 35 is COFDM
constexpr int kAutoscanNumbersModel = 34;
constexpr int kAutoscanNumbers = 70;

// ---- Codes ----

constexpr BYTE kDabCode = 34, kDvbCode = 35, kLastDtmbCode = 37;
constexpr int kDvbSubIndex = 6;  // COFDM
constexpr BYTE kFirstQpskCode = 31, kLastQpskCode = 33;
// Equal to kDvbCode: code 35 is DTMB index 0 on models that do not give it another meaning.
constexpr BYTE kFirstDtmbCode = 35;
// Upper bound of the kinds that IsTiltKind accepts and that EncodeZv32yStandard leaves to the
// table.
constexpr BYTE kFamilyKinds = 9;

// Codes 34 and 35 take their kinds from the instrument; 36 and 37 have no text.
constexpr auto kStandards = Joined(kSatMeterStandards, std::array<CustomStandard, 2>{{
                                                           {.code = kDabCode, .textId = 21678},  // DAB
                                                           {.code = kDvbCode, .textId = 22253},  // DVB
                                                       }});

// Radio, DAB, DVB and DTMB show the label too.
constexpr CodeRange kLabelledCodes[] = {{0, 24}, {34, 37}};

// ---- Columns ----

enum : int { kKindColumn = 1, kTypeColumn = 4, kAudioColumn = 5, kLastColumn = 10 };
// A count, whereas kLastColumn is an index. Taking the first 10 keeps columns 0 to 9 and drops
// column 10.
constexpr BYTE kPlainColumns = 10;

// Both column sets share their first ten entries, so FamilyCell can use fixed column numbers for
// either. The doubled braces are needed: the outer pair is for std::array, the inner for the array
// inside it.
constexpr std::array<CustomColumn, 11> MakeColumns(CustomColumn last) {
    return {{
        kNumberColumn,
        kModeColumn,
        kChannelColumn,
        kSatFrequencyColumn,
        kWideTypeColumn,
        kWideAudioColumn,
        kLnbColumn,
        {.title = "Disecq",
         .cell = kDiseqcText,
         .before = {.width = 10, .divisor = 4},
         .after = {.width = 10, .divisor = 4},
         .satelliteOnly = true},
        kOscillatorColumn,
        {.title = "  Name   ", .cell = kName, .before = {.width = 9}, .satelliteOnly = true},
        last,
    }};
}
constexpr auto kIsiColumns = MakeColumns(
    {.title = "  ISI  ", .cell = kFamily, .before = {.width = 8, .divisor = 2}, .after = {.width = 8, .divisor = 2}});
constexpr auto kTiltColumns = MakeColumns(kTiltChannelColumn);

constexpr CustomLine kInfoLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kSatFinder,
                                     CustomLine::kReadOnly, CustomLine::kStandard};

int WriteB(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
    return instrument.WriteMemPlanB(file, programs, count, name, header);
}

// Autoscan lists and memory plans are told apart by category alone; no row is limited to models.
// The alternative path has no category condition and instead hands the category to WriteMemPlanE.
constexpr CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kAutoscan,
     .write = WriteA},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .setsCategoryFlag = true,
     .write = WriteB},
    {.path = CustomWritePath::kDownloadAlt,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                 BYTE category) { return i.WriteMemPlanE(file, programs, count, name, header, category); }},
};

// Some entries are only the starting point: Columns() picks the column set for the plan's model,
// DiseqcTexts() may give the switch list, and NumberItems() can replace the autoscan count.
const CustomFamily kZv32yFamily = {
    .typeCode = 30,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredWithFlags,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kStandards,
    .kinds = kSatMeterKinds,
    .analogCode = CustomAnalogCode::kColourStandard,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kRasterRule,
    .satellite = kSatelliteRule,
    .lnbTexts = kPolarisationTexts,
    .diseqcTexts = kDiseqcTexts,
    .columns = kIsiColumns,
    .infoLines = kInfoLines,
    .exportLines = kInfoLines,
    .formId = 239,
    .numberItems = 25,
    .autoscanNumberItems = 10,
    .readOnlyLocksNumber = true,
    .dialogId = IDD_MODIFY_PROGRAM_ISI,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    // Every write hands the plan's read-only byte to the instrument.
    .readOnlyModels = kEveryModel,
    .writers = kWriters,
    .altErasesByCategory = true,
    .read = &CInstrument::ReadMemPlan,
};

// ---- Sat Finder: QPSK programmes; the others' flags byte is their tilt flag ----

constexpr BYTE kQpskKinds[] = {kQpsk};
const SatFinderRule kSatFinderRule = {.markedKinds = kQpskKinds,
                                      .firstKinds = kQpskKinds,
                                      .movedKind = kAnalogSat,
                                      .syncedKinds = kQpskKinds,
                                      .showCountsKinds = true};

constexpr BYTE kTiltBit = 0x01;

// An undecoded kind of -1 fails the range test. Analogue satellite and QPSK are left out so that
// the tilt code never reads or writes their flags byte as a tilt flag.
bool IsTiltKind(int kind) { return kind >= 0 && kind < kFamilyKinds && kind != kAnalogSat && kind != kQpsk; }

}  // namespace

// The model ranges have internal linkage, so other source files ask through these two functions.
bool IsZv32yFamilyModel(int model) { return InRanges(kFamilyModels, model); }
bool IsZv32yTiltModel(int model) { return InRanges(kTiltModels, model); }

// Code 34 is COFDM 6 on models 47 and 50, else DAB. Code 35 is DAB on 47 and 50, COFDM 6 on model
// 60, else DTMB 0. Codes 36 and 37 are DTMB 1 and 2, but nothing on 47 and 50, where FALSE leaves
// kind and subIndex as they were. These tests come before the table, whose entries for 34 and 35
// hold only a text.
BOOL DecodeZv32yStandard(BYTE code, int instrumentModel, int& kind, int& subIndex) {
    const bool dabModel = InRanges(kDabModels, instrumentModel);
    auto give = [&](int k, int s) {
        kind = k;
        subIndex = s;
        return TRUE;
    };
    if (code == kDabCode) return dabModel ? give(kCofdm, kDvbSubIndex) : give(kDab, 0);
    if (code == kDvbCode) {
        if (dabModel) return give(kDab, 0);
        return instrumentModel == kDtmbCofdmModel ? give(kCofdm, kDvbSubIndex) : give(kDtmb, 0);
    }
    if (code > kDvbCode && code <= kLastDtmbCode) return dabModel ? FALSE : give(kDtmb, code - kFirstDtmbCode);
    return DecodeCustomStandard(kZv32yFamily, code, kind, subIndex);
}

// Takes the present code because that is the answer when the kind has no code of its own under
// this model: COFDM index 6 on a model other than 47, 50 and 60 returns it unchanged.
BYTE EncodeZv32yStandard(BYTE code, int kind, int subIndex, BYTE colourStandard, int applicationModel) {
    const bool dabModel = InRanges(kDabModels, applicationModel);
    if (kind == kDab) return dabModel ? kDvbCode : kDabCode;
    if (kind == kDtmb) return static_cast<BYTE>(kFirstDtmbCode + subIndex);
    if (kind == kCofdm && subIndex == kDvbSubIndex) {
        if (dabModel) return kDabCode;
        return applicationModel == kDtmbCofdmModel ? kDvbCode : code;
    }
    // Placed after the DAB and DTMB cases, which therefore work whatever number those kinds have.
    if (kind >= kFamilyKinds) return code;
    return EncodeCustomStandard(kZv32yFamily, code, kind, subIndex, colourStandard);
}

CChannel_Custom_ZV32Y::CChannel_Custom_ZV32Y() : CSatFinderPlan(kZv32yFamily, kSatFinderRule) {}
CChannel_Custom_ZV32Y::CChannel_Custom_ZV32Y(WORD capacity) : CSatFinderPlan(kZv32yFamily, kSatFinderRule, capacity) {}
CChannel_Custom_ZV32Y::CChannel_Custom_ZV32Y(CPropriety* propriety)
    : CSatFinderPlan(kZv32yFamily, kSatFinderRule, propriety) {}

// ---- Codes and texts ----

BOOL CChannel_Custom_ZV32Y::DecodeStandard(const BYTE* program, int& kind, int& subIndex) {
    return DecodeZv32yStandard(program[0], InstrumentModel(), kind, subIndex);
}

void CChannel_Custom_ZV32Y::EncodeStandard(BYTE* program, int kind, int subIndex) {
    // The old code is read before it is overwritten and serves as the fallback. The colour
    // standard comes from the property PVT_DEV_NOISE.
    program[0] = EncodeZv32yStandard(program[0], kind, subIndex, PropertyValue(PVT_DEV_NOISE), ApplicationModel());
}

CString CChannel_Custom_ZV32Y::GetStandardText(const BYTE* program) {
    // The table names 34 DAB and 35 DVB, the reverse of their meaning on instruments 47 and 50.
    // The lookup therefore runs on a copy with the two codes exchanged, leaving the caller's
    // programme as it is. The copy takes sizeof(CustomProgram) bytes, so program must point to a
    // whole programme, not just a code.
    if ((program[0] == kDabCode || program[0] == kDvbCode) && InRanges(kDabModels, InstrumentModel())) {
        BYTE swapped[sizeof(CustomProgram)];
        std::copy_n(program, sizeof(swapped), swapped);
        swapped[0] = program[0] == kDabCode ? kDvbCode : kDabCode;
        return CCustomPlanRecord::GetStandardText(swapped);
    }
    return CCustomPlanRecord::GetStandardText(program);
}

CString CChannel_Custom_ZV32Y::GetParameterText(const BYTE* program) {
    // KindOf gives null for a code without a kind, which then goes to the base text.
    const CustomKind* kind = KindOf(program);
    if (kind && kind->kind == kAnalogSat && InRanges(kDabModels, m_nModelCode)) {
        CString text;
        // The word is in thousandths: 27000 shows as "27.000 MHz".
        text.Format("%1.3f MHz", Fields(program).ParameterWord() / 1000.0);
        return text;
    }
    return CCustomPlanRecord::GetParameterText(program);
}

std::span<const UINT> CChannel_Custom_ZV32Y::DiseqcTexts() const {
    // Naming the span type in both branches gives the conditional one type, whatever the lengths
    // of the two arrays.
    return InRanges(kSwitchModels, m_nModelCode) ? std::span<const UINT>(kDiseqcSwitchTexts)
                                                 : std::span<const UINT>(kDiseqcTexts);
}

CString CChannel_Custom_ZV32Y::GetDiseqcText(const BYTE* program) {
    // The byte comes from the programme and may lie past the end of the shorter list, for instance
    // after a change of model; the cell is then empty.
    const BYTE index = Fields(program).Diseqc();
    const std::span<const UINT> texts = DiseqcTexts();
    return index < texts.size() ? CString::FromId(texts[index]) : CString();
}

CString CChannel_Custom_ZV32Y::GetIsiText(const BYTE* program) {
    if (program[0] < kFirstQpskCode || program[0] > kLastQpskCode) return " ";
    // The first label byte is a number here, not a character: 3 becomes "3". One digit is
    // produced, so the text is a number for 0 to 9.
    return CString(static_cast<char>('0' + program[m_family.layout->channel]), 1);
}

CString CChannel_Custom_ZV32Y::GetTiltText(const BYTE* program) {
    int kind = -1, subIndex = -1;
    const bool shown = IsTiltPlan() && DecodeStandard(program, kind, subIndex) && IsTiltKind(kind) &&
                       (Fields(program).Flags() & kTiltBit);
    return shown ? CString("ENABLE") : CString();
}

std::span<const CustomColumn> CChannel_Custom_ZV32Y::Columns() {
    // The spans refer to constant arrays that live as long as the program, so returning them is
    // enough. Plans that are neither ISI nor tilt get ten columns.
    if (m_nModelCode == kZv32yIsiModel) return kIsiColumns;
    if (IsTiltPlan()) return kTiltColumns;
    return std::span<const CustomColumn>(kIsiColumns).first(kPlainColumns);
}

// FamilyCell depends on this: its type column reads the kind without a null test, while its audio
// column is still reached without a kind and tests for it.
bool CChannel_Custom_ZV32Y::CellAbsent(const BYTE* program, int column) {
    // A code without a kind shows only its number, "????" as Mode and as parameter.
    if (!KindOf(program)) return column != 0 && column != kKindColumn && column != kAudioColumn;
    return CCustomPlanRecord::CellAbsent(program, column);
}

CString CChannel_Custom_ZV32Y::FamilyCell(BYTE* program, int column, bool forRow) {
    const CustomKind* kind = KindOf(program);
    switch (column) {
        case kTypeColumn: {
            // The database exchange writes every code's text; the list only the digital ones.
            const CAppState* app = GetAppState();
            if (!forRow && app && app->m_pPlanDatabase) return GetStandardText(program);
            // A list row follows the connected instrument, other uses the plan's own model; this
            // matters only for analogue satellite, whose type shows on models 47 and 50.
            const int typeModel = forRow ? InstrumentModel() : m_nModelCode;
            const bool shown = kind->kind == kQpsk || kind->kind == kQam || kind->kind == kVsb ||
                               kind->kind == kDtmb || (kind->kind == kAnalogSat && InRanges(kDabModels, typeModel));
            return shown ? GetStandardText(program) : CString();
        }
        case kAudioColumn:
            // A missing kind is tested first, so the kind is never read through null.
            if (!kind || kind->kind != kAnalogTv) return GetParameterText(program);
            if (!IsZv32yFamilyModel(m_nModelCode)) return CString();
            return AnalogueSoundCell(program[0], GetParameterText(program), GetStandardText(program));
        case kLastColumn:
            return m_nModelCode == kZv32yIsiModel ? GetIsiText(program) : GetTiltText(program);
        default:
            return CString();
    }
}

// ---- Parameters and duplicates ----

bool CChannel_Custom_ZV32Y::FollowsAudioCarrier() { return IsZv32yFamilyModel(m_nModelCode); }

// The ISI is compared on top of the base fields only for codes 31 to 33, and only when plan and
// application are both the ISI model. Two programmes that differ in nothing but ISI 1 and 2 are
// then kept apart; elsewhere that label byte does not count.
BOOL CChannel_Custom_ZV32Y::IsSameProgram(WORD i, WORD j) {
    if (!CCustomPlanRecord::IsSameProgram(i, j)) return FALSE;
    const BYTE code = Program(i)[0];
    const bool isiCounts = code >= kFirstQpskCode && code <= kLastQpskCode && m_nModelCode == kZv32yIsiModel &&
                           ApplicationModel() == kZv32yIsiModel;
    const BYTE label = m_family.layout->channel;
    return !isiCounts || Program(i)[label] == Program(j)[label];
}

// ---- Editing ----

void CChannel_Custom_ZV32Y::FillFamilyValues(BYTE* work, CModifyProgramData& data, bool) {
    // Read whatever the kind; for a kind that uses the label this is just its first character, and
    // CompleteFamilyFields ignores the choice unless the mode is QPSK.
    data.isi = work[m_family.layout->channel];
    if (IsTiltPlan()) data.tilt = Fields(work).Flags();
    data.parent = m_satFinder.Form();
}

void CChannel_Custom_ZV32Y::CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) {
    ProgramFields fields = Fields(work);
    if (data.mode == kQpsk && m_nModelCode == kZv32yIsiModel) {
        // The ISI choice in place of the label.
        BYTE* label = work + m_family.layout->channel;
        // Clears the label characters and the byte after them, so nothing of an earlier label
        // remains behind the ISI.
        std::fill_n(label, kChannelLabelChars + 1, 0);
        // No selection (-1) is stored as 0; choice 3 is stored as the byte 3, which GetIsiText
        // shows as "3".
        label[0] = static_cast<BYTE>(std::max(0, data.isi));
    }
    // Uses the mode chosen in the dialog, not the old code, so a programme changed to a tilt kind
    // has its former Sat Finder mark overwritten by the tilt choice.
    if (IsTiltPlan() && IsTiltKind(data.mode))
        fields.SetFlags(static_cast<BYTE>(std::max(0, data.tilt)));
    else if (inserting)
        fields.SetFlags(0);  // an added copy does not take the Sat Finder mark; an edit keeps it
}

// ---- Properties form ----

int CChannel_Custom_ZV32Y::NumberItems() {
    const int items = CCustomPlanRecord::NumberItems();
    // Only an autoscan list of model 34 gets 70 numbers; other plans keep the engine's count.
    return m_byCategory == kAutoscanCategory && m_nModelCode == kAutoscanNumbersModel ? kAutoscanNumbers : items;
}

void CChannel_Custom_ZV32Y::FillFamilyForm(CWnd* form) {
    // Passes the same list that GetDiseqcText reads, so a position in the form and the text in the
    // column mean the same entry.
    FillSatMeterForm(form, DiseqcTexts());
}
