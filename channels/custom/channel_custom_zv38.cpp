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
constexpr ModelRange kSatelliteOnlyModels[] = {{64, 64}, {99, 100}, {102, 102}, {105, 105}};
constexpr ModelRange kLayerModels[] = {{79, 81}};
// 1001 is stored in its low byte.
constexpr BYTE kStoredModel1001 = 1001 & 0xFF;
constexpr int kModel1001 = 1001;

// ---- Codes and kinds ----

enum : BYTE {
    kAnalogTv = 0,
    kQam = 1,
    kCofdm = 2,
    kAnalogSat = 3,
    kQpsk = 4,
    kRadio = 5,
    kDab = 6,
    kVsb = 7,
    kDtmb = 8,
    kIsdbt = 11,  // kinds 9 and 10 are not this family's
};

constexpr CustomStandard kStandards[] = {
    {.code = 0, .textId = 21568, .kind = kAnalogTv, .subIndex = 0},  // NTSC
    {.code = 1, .textId = 2776, .kind = kRadio, .subIndex = 0},      // RADIO
    {.code = 2, .textId = 21570, .kind = kAnalogTv, .subIndex = 2},  // SCRAMB
    {.code = 3, .textId = 21571, .kind = kAnalogTv, .subIndex = 3},  // PAL
    {.code = 4, .textId = 21572, .kind = kAnalogTv, .subIndex = 4},  // SECAM
    {.code = 5, .textId = 21908, .kind = kQam, .subIndex = 0},       // 16 QAM DVB-C
    {.code = 6, .textId = 21909, .kind = kQam, .subIndex = 1},
    {.code = 7, .textId = 21910, .kind = kQam, .subIndex = 2},
    {.code = 8, .textId = 21911, .kind = kQam, .subIndex = 3},
    {.code = 9, .textId = 21912, .kind = kQam, .subIndex = 4},
    {.code = 10, .textId = 21913, .kind = kQam, .subIndex = 5},  // 64 QAM J83
    {.code = 11, .textId = 21914, .kind = kQam, .subIndex = 6},
    {.code = 12, .textId = 21580},  // 16 QAM C to 256 QAM C: no kind in this family
    {.code = 13, .textId = 21581},
    {.code = 14, .textId = 21582},
    {.code = 15, .textId = 21583},
    {.code = 16, .textId = 21584},
    {.code = 17, .textId = 21585, .kind = kVsb, .subIndex = 0},  // 8VSB
    {.code = 18, .textId = 21586, .kind = kVsb, .subIndex = 1},
    {.code = 19, .textId = 21587, .kind = kCofdm, .subIndex = 0},  // QPSK 2K
    {.code = 20, .textId = 21588, .kind = kCofdm, .subIndex = 1},
    {.code = 21, .textId = 21589, .kind = kCofdm, .subIndex = 2},
    {.code = 22, .textId = 21590, .kind = kCofdm, .subIndex = 3},
    {.code = 23, .textId = 21591, .kind = kCofdm, .subIndex = 4},
    {.code = 24, .textId = 21592, .kind = kCofdm, .subIndex = 5},
    {.code = 25, .textId = 21595, .kind = kAnalogSat, .subIndex = 0},  // NORMAL 50
    {.code = 26, .textId = 21596, .kind = kAnalogSat, .subIndex = 1},
    {.code = 27, .textId = 21597, .kind = kAnalogSat, .subIndex = 2},
    {.code = 28, .textId = 21598, .kind = kAnalogSat, .subIndex = 3},
    {.code = 29, .textId = 21593, .kind = kAnalogSat, .subIndex = 4},  // POS AUTO
    {.code = 30, .textId = 21594, .kind = kAnalogSat, .subIndex = 5},
    {.code = 31, .textId = 21599, .kind = kQpsk, .subIndex = 0},  // DVB
    {.code = 32, .textId = 21600, .kind = kQpsk, .subIndex = 1},  // DSS
    {.code = 33, .textId = 21628, .kind = kQpsk, .subIndex = 2},  // DVB
    {.code = 34, .textId = 21678, .kind = kDab, .subIndex = 0},   // DAB
    {.code = 35, .textId = 22253, .kind = kCofdm, .subIndex = 6}, // DVB
    {.code = 36, .textId = 21963, .kind = kDtmb, .subIndex = 0},
    {.code = 37, .textId = 22312, .kind = kIsdbt, .subIndex = 0},
};

constexpr CustomKind kKinds[] = {
    {.kind = kAnalogTv, .nameId = 21601, .parameter = kIndex, .parameterText = kAudio},
    {.kind = kQam, .nameId = 21602, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 5},
    {.kind = kCofdm, .nameId = 21603, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 19},
    // The audio subcarrier is kept but not shown.
    {.kind = kAnalogSat,
     .nameId = 21604,
     .satellite = true,
     .band = kSatellite,
     .parameter = kThousandths,
     .parameterText = kBlanks,
     .firstCode = 25},
    {.kind = kQpsk,
     .nameId = 21605,
     .satellite = true,
     .band = kSatellite,
     .parameter = kThousandths,
     .parameterText = kSymbolRate,
     .firstCode = 31},
    {.kind = kRadio, .nameId = 2776, .firstCode = 1, .perSubIndex = false},
    {.kind = kDab, .nameId = 21678, .firstCode = 34, .perSubIndex = false},
    {.kind = kVsb, .nameId = 21896, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 17},
    {.kind = kDtmb, .nameId = 21963, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 36},
    {.kind = kIsdbt, .nameId = 22312, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 37},
};

// Satellite codes, the DVB of code 35 and the codes without a kind show no label.
constexpr CodeRange kLabelledCodes[] = {{0, 11}, {17, 24}, {34, 34}, {36, 37}};

// OFF, VL(12V) - WB_V, VH (12V-22KHz), HL(18V) - WB_H, HH (18V-22KHz), RHCP (12V), LHCP (18V)
constexpr UINT kLnbTexts[] = {21607, 21621, 21622, 21623, 21624, 21626, 21625};
constexpr const char* kLayerTexts[] = {"  A ", "  B ", "  C "};

// ---- Columns ----

enum : int { kTypeColumn = 4, kAudioColumn = 5, kDiseqcColumn = 7, kTiltColumn = 10 };

// The layer models show the ISDB-T layer in the DiSEqC column, which is then 12 wide.
constexpr std::array<CustomColumn, 11> MakeColumns(const char* diseqcTitle, CustomBlanks diseqcBlanks) {
    return {{
        custom_tables::kNumberColumn,
        custom_tables::kModeColumn,
        custom_tables::kChannelColumn,
        {.title = "  Freq.[MHz]  ", .cell = kFrequency, .before = {.width = 14}, .kindOnly = true},
        {.title = "      Type      ", .cell = kFamily, .before = {.width = 16}},
        {.title = " Audio/S.R./B.W.", .cell = kFamily, .before = {.width = 15, .fixed = 1}},
        {.title = "    Lnb.Pol    ",
         .cell = kOptionText,
         .before = {.width = 14, .divisor = 2, .fixed = 1},
         .after = {.width = 14, .divisor = 2, .oneMoreBelow = 8},
         .satelliteOnly = true},
        {.title = diseqcTitle, .cell = kFamily, .before = diseqcBlanks, .after = diseqcBlanks},
        {.title = " Loc.Osc. ", .cell = kLocalOscillator, .before = {.width = 10}, .satelliteOnly = true},
        {.title = "  Name   ", .cell = kName, .before = {.width = 9}},
        {.title = "Tilt Channel", .cell = kFamily, .before = {.width = 11, .fixed = 1}},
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

// Every write hands the plan's read-only byte to the instrument.
constexpr ModelRange kEveryModel[] = {{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}};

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
    .satellite = {.step = 1000, .addsOscillator = true, .cBandFirst = 5000, .cBandLast = 6000, .format = "%6.1f"},
    .lnbTexts = kLnbTexts,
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
    .readOnlyModels = kEveryModel,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlanEx,
};

// ---- Sat Finder ----

constexpr BYTE kQpskKinds[] = {kQpsk};
const SatFinderRule kSatFinderRule = {.markedKinds = kQpskKinds,
                                      .firstKinds = kQpskKinds,
                                      .movedKind = kAnalogSat,
                                      .markIsBitZero = true,
                                      .sixMarkModel = kZv38LockedModel};

constexpr BYTE kTiltBit = 0x02;
constexpr BYTE kSatFinderBit = 0x01;

// ---- Properties form 257 ----

enum : int {
    IDC_FORM_READ_ONLY = 1186,
    IDC_FORM_QUICK_DISEQC = 1115,
};
constexpr const char* kNotSelected = "Not Selected";

void Enable(CWnd* form, int id, bool enable) {
    if (CWnd* control = form->GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

bool IsZv38FamilyModel(int model) { return InRanges(kFamilyModels, model); }
std::span<const ModelRange> Zv38FamilyModels() { return kFamilyModels; }
bool IsZv38AnalogueModel(int model) { return InRanges(kAnalogueModels, model); }
bool IsZv38SatelliteOnlyModel(int model) { return InRanges(kSatelliteOnlyModels, model); }
bool IsZv38LayerModel(int model) { return InRanges(kLayerModels, model); }

BOOL DecodeZv38Standard(BYTE code, int& kind, int& subIndex) {
    return DecodeCustomStandard(kZv38Family, code, kind, subIndex);
}

BYTE EncodeZv38Standard(BYTE code, int kind, int subIndex, BYTE colourStandard) {
    return EncodeCustomStandard(kZv38Family, code, kind, subIndex, colourStandard);
}

CChannel_Custom_ZV38::CChannel_Custom_ZV38() : CCustomPlanRecord(kZv38Family), m_satFinder(*this, kSatFinderRule) {}
CChannel_Custom_ZV38::CChannel_Custom_ZV38(WORD capacity)
    : CCustomPlanRecord(kZv38Family, capacity), m_satFinder(*this, kSatFinderRule) {}
CChannel_Custom_ZV38::CChannel_Custom_ZV38(CPropriety* propriety)
    : CCustomPlanRecord(kZv38Family, propriety), m_satFinder(*this, kSatFinderRule) {}

void CChannel_Custom_ZV38::Serialize(CArchive& ar) {
    m_satFinder.Sync();
    CCustomPlanRecord::Serialize(ar);
}

void CChannel_Custom_ZV38::AdjustModelCode(bool loading) {
    if (loading && m_nModelCode == kStoredModel1001) m_nModelCode = kModel1001;
    // The plan follows the current model only within the family.
    const int current = ApplicationModel();
    if (IsZv38FamilyModel(current)) m_nModelCode = current;
}

// ---- Texts ----

std::span<const CustomColumn> CChannel_Custom_ZV38::Columns() {
    return IsZv38LayerModel(m_nModelCode) ? std::span<const CustomColumn>(kLayerColumns)
                                          : std::span<const CustomColumn>(kColumns);
}

BYTE CChannel_Custom_ZV38::GetColumnCount() {
    return m_byReadOnly ? kReadOnlyColumns : static_cast<BYTE>(Columns().size());
}

CString CChannel_Custom_ZV38::GetStandardText(const BYTE* program) {
    return KindOf(program) ? CCustomPlanRecord::GetStandardText(program) : CString();
}

CString CChannel_Custom_ZV38::GetLayerText(const BYTE* program) {
    const BYTE layer = Fields(program).Parameter2() & 3;
    return layer < std::size(kLayerTexts) ? CString(kLayerTexts[layer]) : CString();
}

CString CChannel_Custom_ZV38::GetTiltText(const BYTE* program) {
    const bool shown = (Fields(program).Flags() & kTiltBit) && ApplicationModel() != kZv38LockedModel;
    return shown ? CString("ENABLE") : CString();
}

bool CChannel_Custom_ZV38::CellAbsent(const BYTE* program, int column) {
    if (column != kDiseqcColumn) return CCustomPlanRecord::CellAbsent(program, column);
    const CustomKind* kind = KindOf(program);
    return !kind || !(kind->satellite || (kind->kind == kIsdbt && IsZv38LayerModel(m_nModelCode)));
}

CString CChannel_Custom_ZV38::FamilyCell(BYTE* program, int column, bool forRow) {
    const CustomKind* kind = KindOf(program);
    switch (column) {
        case kTypeColumn: {
            // The database exchange writes every code's text; the list only the digital ones.
            const CAppState* app = GetAppState();
            if (!forRow && app && app->m_pPlanDatabase) return GetStandardText(program);
            const bool shown = kind && (kind->kind == kQpsk || kind->kind == kQam || kind->kind == kVsb ||
                                        kind->kind == kDtmb);
            return shown ? GetStandardText(program) : CString();
        }
        case kAudioColumn: {
            if (!kind || kind->kind != kAnalogTv) return GetParameterText(program);
            if (!IsZv38AnalogueModel(m_nModelCode)) return CString();
            const CString carrier = GetParameterText(program);
            CString text;
            switch (program[0]) {
                case 0:  // NTSC
                case 3:  // PAL
                    text.Format("%s  FM", carrier.GetString());
                    return text;
                case 4:  // SECAM
                    text.Format("%s  AM", carrier.GetString());
                    return text;
                default:
                    return GetStandardText(program);
            }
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
    if (line == CustomLine::kStandard && !exporting && IsZv38SatelliteOnlyModel(m_nModelCode)) return CString();
    return CCustomPlanRecord::LineText(line, exporting);
}

// ---- Parameters ----

void CChannel_Custom_ZV38::SetParameter(BYTE* program, double value, int index) {
    ProgramFields fields = Fields(program);
    const BYTE before = fields.Parameter();
    CCustomPlanRecord::SetParameter(program, value, index);
    const CustomKind* kind = KindOf(program);
    if (!kind || kind->kind != kAnalogTv || !IsZv38AnalogueModel(m_nModelCode) || fields.Parameter() == before) return;
    // The analogue standard follows a changed main audio carrier: 4.500 NTSC, 6.500 and up SECAM.
    constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4, kLastAudio = 3;
    if (fields.Parameter() > kLastAudio) {
        fields.SetParameter(kLastAudio);
        fields.SetStandard(kSecam);
    } else {
        fields.SetStandard(fields.Parameter() == 0 ? kNtsc : kPal);
    }
}

// ---- Editing ----

int CChannel_Custom_ZV38::InsertRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::InsertRecord(index); }
int CChannel_Custom_ZV38::EditRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::EditRecord(index); }
int CChannel_Custom_ZV38::DeleteRecord(WORD index) { return Locked() ? 0 : CCustomPlanRecord::DeleteRecord(index); }

void CChannel_Custom_ZV38::FillFamilyValues(BYTE* work, CModifyProgramData& data) {
    const ProgramFields fields = Fields(work);
    const CustomKind* kind = KindOf(work);
    if (kind && kind->kind == kIsdbt && IsZv38LayerModel(m_nModelCode)) data.diseqc = fields.Parameter2() & 3;
    data.tilt = !Locked() && (fields.Flags() & kTiltBit) ? 1 : 0;
    data.parent = m_satFinder.Form();
}

void CChannel_Custom_ZV38::CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) {
    ProgramFields fields = Fields(work);
    if (data.mode == kIsdbt && IsZv38LayerModel(m_nModelCode)) fields.SetParameter2(static_cast<BYTE>(data.diseqc & 3));
    BYTE flags = fields.Flags();
    flags = data.tilt > 0 ? flags | kTiltBit : flags & ~kTiltBit;
    // An edit keeps the Sat Finder mark; an added copy does not take it.
    if (inserting) flags &= ~kSatFinderBit;
    fields.SetFlags(flags);
}

// ---- Properties form and Sat Finder ----

int CChannel_Custom_ZV38::FillPropertiesForm(CWnd* form) {
    m_satFinder.AttachForm(form);
    return CCustomPlanRecord::FillPropertiesForm(form);
}

void CChannel_Custom_ZV38::FillFamilyForm(CWnd* form) {
    // Plans of the locked model are shown, not changed.
    const bool open = ApplicationModel() != kZv38LockedModel;
    Enable(form, IDC_FORM_NAME, open);
    if (!open) Enable(form, IDC_FORM_NUMBER, false);
    Enable(form, IDC_FORM_COUNTRY, open);
    for (int id : {IDC_FORM_AUDIO1, IDC_FORM_AUDIO2, IDC_FORM_STANDARD}) Enable(form, id, false);
    if (auto* readOnly = dynamic_cast<CButton*>(form->GetDlgItem(IDC_FORM_READ_ONLY))) {
        readOnly->SetCheck(m_byReadOnly ? BST_CHECKED : BST_UNCHECKED);
        readOnly->EnableWindow(FALSE);
    }
    m_satFinder.Show();
    if (auto* quick = dynamic_cast<CComboBox*>(form->GetDlgItem(IDC_FORM_QUICK_DISEQC))) {
        quick->ResetContent();
        for (UINT text : custom_tables::kDiseqcTexts) quick->AddString(CString::FromId(text));
        quick->SetCurSel(quick->AddString(kNotSelected));
        quick->EnableWindow(open ? TRUE : FALSE);
    }
    for (int k = 0; k < CSatFinderMarks::kShown; ++k) Enable(form, CSatFinderMarks::kFirstEdit + k, open);
}

void CChannel_Custom_ZV38::UpdateSatFinderPrograms() { m_satFinder.Update(); }

void CChannel_Custom_ZV38::GetSatFinderPrograms(int (&programs)[kSatFinderSlots]) { m_satFinder.GetPrograms(programs); }

void CChannel_Custom_ZV38::SatFinderNumbers(int numbers[3]) {
    m_satFinder.Sync();
    for (int k = 0; k < CSatFinderMarks::kShown; ++k) numbers[k] = m_satFinder.Entry(k) + 1;
}
