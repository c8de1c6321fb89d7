/*
 * Describes the type 21 plans, whose dialog offers analogue satellite and QPSK programmes, and
 * handles the model kZxFecModel, which has a FEC rate where the others have DiSEqC. With that
 * instrument the first byte of the channel label holds the FEC index, which FillFamilyValues
 * loads, CompleteFamilyFields stores and FamilyCell shows. FecInstrument() decides the columns and
 * the edited data, FecApplication() the read-only byte, the number range and the form. In an edit
 * FillFamilyValues has to run first, because it saves the DiSEqC value that CompleteFamilyFields
 * may put back.
 */
#include "channels/custom/channel_custom_zx.h"

#include <algorithm>

#include "channels/custom/custom_tables.h"
#include "platform/base/archive.h"
#include "plan/channel_types.h"
#include "platform/ui/wnd.h"

IMPLEMENT_SERIAL(CChannel_Custom_ZX, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(21, RUNTIME_CLASS(CChannel_Custom_ZX));

using namespace custom_tables;
using enum CustomCell;

// Used twice, by IsZxFamilyModel and as the readOnlyModels of kZxFamily, so a model added here
// changes both.
constexpr ModelRange kFamilyModels[] = {{18, 18}, {26, 27}, {57, 57}, {61, 61}, {1000, 1000}};
// Models whose plans go with the header block in one write.
constexpr ModelRange kBlockWriteModels[] = {{57, 57}, {61, 61}};
constexpr int kHundredNumbers = 100;
// 1000 is stored in its low byte.
constexpr BYTE kStoredModel1000 = 1000 & 0xFF;
constexpr int kModel1000 = 1000;

enum : int { kAnalogueSat = 3, kQpskKind = 4 };
constexpr int kDialogFirstKind = kAnalogueSat;  // the dialog lists AN.SAT and QPSK only

// The analogue satellite subcarrier is not shown.
constexpr auto kZxKinds = [] {
    // Works on a copy, so the shared kinds table keeps its subcarrier text for its other users.
    auto kinds = kKinds;
    for (CustomKind& kind : kinds)
        if (kind.kind == kAnalogueSat) kind.parameterText = CustomParameterText::kBlanks;
    return kinds;
}();

// FM, DAB and the satellite codes show no label.
constexpr CodeRange kLabelledCodes[] = {{0, 0}, {2, 24}};

// Every kind: the intermediate frequency on the 100 kHz raster with the oscillator.
constexpr CustomBandRule kZxRule = {
    .step = 1000, .addsOscillator = true, .cBandFirst = 2000, .cBandLast = 6000, .format = "%6.1f"};

// Positions in the list built below. kLastColumn is 7, the place of the column passed to
// MakeColumns, although oscillator and name still follow at 8 and 9.
enum : int { kKindColumn = 1, kLabelColumn = 2, kParameterColumn = 5, kLastColumn = 7 };

constexpr std::array<CustomColumn, 10> MakeColumns(CustomColumn seventh) {
    // The shared column is copied and its satellite restriction lifted in the copy only, so that
    // here the cell is not kept for satellite programmes alone.
    CustomColumn lnb = kLnbColumn;
    lnb.satelliteOnly = false;
    return {{
        {.title = " Prg ",
         .cell = kNumber,
         .before = {.width = 8, .divisor = 2, .adjust = -1},
         .after = {.width = 8, .divisor = 2, .adjust = -1}},
        {.title = "  Mode  ", .cell = kKindName, .after = {.width = 8}},
        {.title = "", .cell = kChannelLabel, .inRows = false},
        {.title = " Freq.[MHz] ", .cell = kFrequency, .before = {.width = 12}},
        {.title = "  Type  ", .cell = kStandardText, .before = {.width = 8}},
        {.title = "  Symbol Rate  ", .cell = kParameterText, .before = {.width = 14, .fixed = 1}},
        lnb,
        seventh,
        {.title = " Loc.Osc. ", .cell = kLocalOscillator, .before = {.width = 10}},
        {.title = "  Name   ", .cell = kName, .before = {.width = 9}},
    }};
}
constexpr auto kColumns = MakeColumns(
    {.title = "Disecq", .cell = kDiseqcText, .before = {.width = 10, .divisor = 4}, .after = {.width = 10, .divisor = 4}});
// Centred in 19: (20 - L) / 2 blanks before, (19 - L) / 2 after.
constexpr auto kFecColumns = MakeColumns({.title = "        FEC        ",
                                          .cell = kFamily,
                                          .before = {.width = 20, .divisor = 2},
                                          .after = {.width = 19, .divisor = 2}});

// The fifth position only ends the pass.
constexpr CustomLine kInfoLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kSatFinder,
                                     CustomLine::kReadOnly, CustomLine::kNone};
constexpr CustomLine kExportLines[] = {CustomLine::kFileName, CustomLine::kFileNumber, CustomLine::kSatFinder,
                                       CustomLine::kReadOnly};

// Country and the analogue defaults stay out of sight.
constexpr int kHiddenFormControls[] = {1002, 1003, 1005, 1004};

int WriteB(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
    return instrument.WriteMemPlanB(file, programs, count, name, header);
}

// Each path has an entry limited to models 57 and 61 and a general one after it. Keep the limited
// entry first, since the general one names no models. The limited calls hand over the header
// themselves; the general ones ask for a separate header step.
constexpr CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload, .models = kBlockWriteModels, .write = WriteB},
    {.path = CustomWritePath::kDownload, .header = CustomHeaderStep::kMemoryPlan, .write = WriteA},
    {.path = CustomWritePath::kDownloadAlt,
     .models = kBlockWriteModels,
     .write = [](CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
         return i.WriteMemPlanE(file, programs, count, name, header, 0);
     }},
    {.path = CustomWritePath::kDownloadAlt, .header = CustomHeaderStep::kMemoryPlan, .write = WriteC},
};

const CustomFamily kZxFamily = {
    .typeCode = 21,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredWithFlags,
    .storesReadOnly = true,
    .standards = kStandards,
    .kinds = kZxKinds,
    .analogCode = CustomAnalogCode::kSubIndexPlusTwo,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kZxRule,
    .satellite = kZxRule,
    .lnbTexts = kPolarisationTexts,
    .diseqcTexts = kDiseqcSwitchTexts,
    .columns = kColumns,
    .cellsPastColumnsSucceed = true,
    .infoLines = kInfoLines,
    .exportLines = kExportLines,
    .formId = 205,
    .numberItems = 25,
    .formControlsOff = kHiddenFormControls,
    .dialogId = IDD_MODIFY_PROGRAM_FEC,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    .readOnlyModels = kFamilyModels,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlan,
};

// ---- Sat Finder: QPSK programmes; the form writes every flags byte; an analogue satellite
// entry moves to the first programme of another kind ----

constexpr BYTE kQpskKinds[] = {kQpskKind};
// Kinds 0 to 7 without 3, the kind being moved, so an entry cannot land on another analogue
// satellite programme.
constexpr BYTE kFirstKinds[] = {0, 1, 2, kQpskKind, 5, 6, 7};
const SatFinderRule kSatFinderRule = {.markedKinds = kQpskKinds, .firstKinds = kFirstKinds, .movedKind = kAnalogueSat};

// The position is the number stored in the programme: 0 to 4 are DVB-S, 5 to 21 DVB-S2. Inserting
// or reordering entries would change what existing plans show.
constexpr const char* kDvbFecTexts[] = {
    "(DVB-S)  1/2",         "(DVB-S)  2/3",         "(DVB-S)  3/4",        "(DVB-S)  5/6",
    "(DVB-S)  7/8",         "(DVB-S2)  QPSK 1/4",   "(DVB-S2)  QPSK 1/3",  "(DVB-S2)  QPSK 2/5",
    "(DVB-S2)  QPSK 1/2",   "(DVB-S2)  QPSK 3/5",   "(DVB-S2)  QPSK 2/3",  "(DVB-S2)  QPSK 3/4",
    "(DVB-S2)  QPSK 4/5",   "(DVB-S2)  QPSK 5/6",   "(DVB-S2)  QPSK 8/9",  "(DVB-S2)  QPSK 9/10",
    "(DVB-S2)  8PSK 3/5",   "(DVB-S2)  8PSK 2/3",   "(DVB-S2)  8PSK 3/4",  "(DVB-S2)  8PSK 5/6",
    "(DVB-S2)  8PSK 8/9",   "(DVB-S2)  8PSK 9/10",
};
constexpr const char* kDssFecTexts[] = {"(DSS)  1/2", "(DSS)  2/3", "(DSS)  3/4", "(DSS)  5/6", "(DSS)  7/8"};

bool FecInstrument() { return InstrumentModel() == kZxFecModel; }
bool FecApplication() { return ApplicationModel() == kZxFecModel; }

}  // namespace

bool IsZxFamilyModel(int model) { return InRanges(kFamilyModels, model); }

CChannel_Custom_ZX::CChannel_Custom_ZX() : CSatFinderPlan(kZxFamily, kSatFinderRule) {}
CChannel_Custom_ZX::CChannel_Custom_ZX(WORD capacity) : CSatFinderPlan(kZxFamily, kSatFinderRule, capacity) {}
CChannel_Custom_ZX::CChannel_Custom_ZX(CPropriety* propriety) : CSatFinderPlan(kZxFamily, kSatFinderRule, propriety) {}

void CChannel_Custom_ZX::Serialize(CArchive& ar) {
    // Cleared before the base class writes and again after it reads, so under this application the
    // byte is neither stored as set nor taken from a file. Storing also clears it in the plan in
    // memory.
    if (ar.IsStoring() && FecApplication()) m_byReadOnly = 0;
    CSatFinderPlan::Serialize(ar);
    if (!ar.IsStoring() && FecApplication()) m_byReadOnly = 0;
}

void CChannel_Custom_ZX::AdjustModelCode(bool loading) {
    // 1000 is 0x3E8, so its low byte is 0xE8, or 232. Only a loaded value is translated; a model
    // set in memory is left alone.
    if (loading && m_nModelCode == kStoredModel1000) m_nModelCode = kModel1000;
}

int CChannel_Custom_ZX::WriteModel() { return ApplicationModel(); }

// ---- Texts ----

CString CChannel_Custom_ZX::GetFecText(int qpskIndex, BYTE fec) {
    // Sub-index 0 reads the 22 DVB texts, any other the five DSS ones. A fec of 6 gives "(DVB-S2)
    // QPSK 1/3" with sub-index 0, but lies past the DSS list and gives an empty text with
    // sub-index 1.
    const std::span<const char* const> texts =
        qpskIndex == 0 ? std::span<const char* const>(kDvbFecTexts) : std::span<const char* const>(kDssFecTexts);
    return fec < texts.size() ? CString(texts[fec]) : CString();
}

int CChannel_Custom_ZX::GetColumnHeader(int column, CString& text) {
    // The label column has no header: the result is 0 and the caller's text stays untouched.
    return column == kLabelColumn ? 0 : CCustomPlanRecord::GetColumnHeader(column, text);
}

CString CChannel_Custom_ZX::GetStandardText(const BYTE* program) {
    const CustomKind* kind = KindOf(program);
    // A code without a kind is passed on to the engine; only analogue satellite is blanked here.
    return kind && kind->kind == kAnalogueSat ? CString() : CCustomPlanRecord::GetStandardText(program);
}

// Goes by the instrument, not by the plan's model, so one and the same plan can show either
// column.
std::span<const CustomColumn> CChannel_Custom_ZX::Columns() { return FecInstrument() ? kFecColumns : kColumns; }

bool CChannel_Custom_ZX::CellAbsent(const BYTE* program, int column) {
    // A code without a kind shows only its number, "????" as Mode and as parameter.
    if (!KindOf(program)) return column != 0 && column != kKindColumn && column != kParameterColumn;
    return CCustomPlanRecord::CellAbsent(program, column);
}

CString CChannel_Custom_ZX::FamilyCell(BYTE* program, int column, bool) {
    int kind = -1, subIndex = -1;
    if (column != kLastColumn || !DecodeStandard(program, kind, subIndex) || kind == kAnalogueSat) return CString();
    // Only QPSK sub-indexes choose between DVB and DSS. Another kind's sub-index means something
    // else, so 0 is passed for it and the DVB list is used.
    return GetFecText(kind == kQpskKind ? subIndex : 0, program[m_family.layout->channel]);
}

// ---- Editing ----

void CChannel_Custom_ZX::FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) {
    const ProgramFields fields = Fields(work);
    // Saved for CompleteFamilyFields, which needs it when the dialog data comes back without a
    // DiSEqC value.
    m_byDiseqcBefore = fields.Diseqc();
    // Only an edit lists the supplies in the dialog's order.
    if (inserting) data.supply = fields.Supply();
    if (!FecInstrument()) return;
    data.fec = work[m_family.layout->channel];
    // The -1 marks DiSEqC as not offered in this edit, and CompleteFamilyFields answers it by
    // restoring the saved value.
    if (!inserting) data.diseqc = -1;
}

void CChannel_Custom_ZX::TakeDialogValues(CModifyProgramData& data) {
    // The dialog counts from its own first entry, so position 0 becomes kind 3 and position 1 kind
    // 4. A negative mode passes unchanged. Run this once per dialog result, as a second pass would
    // shift the kind again.
    if (data.mode >= 0) data.mode += kDialogFirstKind;
}

// Rewrites the label bytes and, if needed, the DiSEqC bits. The mask 0xE0 keeps the top three bits
// of the option byte and the saved value fills the rest: an option of 0x65 with a saved 2 becomes
// 0x62.
void CChannel_Custom_ZX::CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) {
    ProgramFields fields = Fields(work);
    BYTE* label = work + m_family.layout->channel;
    // The whole label goes first, its end byte included, and only then is the FEC index stored;
    // the other order would wipe the index.
    std::fill_n(label, kChannelLabelChars + 1, 0);
    // A negative fec is stored as 0. Without the limit, -1 would become 255, which is past both
    // text lists.
    if (FecInstrument()) label[0] = static_cast<BYTE>(std::max(0, data.fec));
    // No DiSEqC handed back: the programme keeps its own.
    if (data.diseqc < 0) fields.SetOption(static_cast<BYTE>((fields.Option() & 0xE0) | m_byDiseqcBefore));
    // An added programme starts with no flags, so it does not take over the Sat Finder mark of the
    // one it was copied from.
    if (inserting) fields.SetFlags(0);
}

// ---- Properties form ----

int CChannel_Custom_ZX::NumberItems() { return FecApplication() ? kHundredNumbers : m_family.numberItems; }

bool CChannel_Custom_ZX::NumberLocked() { return m_byReadOnly && !FecApplication(); }

void CChannel_Custom_ZX::FillFamilyForm(CWnd* form) {
    // The last argument repeats the condition of NumberLocked, so the two should change together.
    FillSatFinderForm(form, kDiseqcSwitchTexts, m_byReadOnly && !FecApplication());
    // Both controls are set in either case, so one hidden earlier comes back under another model.
    // An id that the form lacks is skipped.
    for (int id : {IDC_FORM_QUICK_DISEQC, IDC_FORM_QUICK_LABEL})
        if (CWnd* control = form->GetDlgItem(id)) control->ShowWindow(FecApplication() ? SW_HIDE : SW_SHOW);
}
