/*
 * Supplies the tables for one plan type and overrides the engine where a table cannot decide,
 * because the answer depends on a model number. Display runs from the code byte through
 * DecodeStandard to a kind and index, and StandardText turns those back into a code whose text is
 * looked up. Three model numbers are in play and are not interchangeable: the plan's own
 * m_nModelCode, InstrumentModel() and ApplicationModel(). Drawing has a side effect, since
 * TiltText raises m_byTiltCount, which ClearSelection resets and the edit dialog receives. Edits
 * come back through EncodeStandard and CompleteFamilyFields.
 */
#include "channels/custom/channel_custom_k7.h"

#include "channels/custom/custom_tables.h"
#include "plan/channel_types.h"

// Changing the schema number 4 makes MFC reject objects of this class archived under the old
// number.
IMPLEMENT_SERIAL(CChannel_Custom_K7, CObject, 4)

namespace {

// The same 27 stands as typeCode in kK7Family; change both or neither.
const CChannelClassRegistrar kRegister(27, RUNTIME_CLASS(CChannel_Custom_K7));

using namespace custom_tables;
using enum CustomCell;

// Kinds of the family.
enum : int {
    kAnalogue = 0,
    kQam = 1,
    kCofdm = 2,
    kRadio = 5,
    kDab = 6,
    kVsb = 7,
    kDocsis = 9,
    kDisabled = 10,
};
// Codes that the rules name.
constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4;
// The kFirst constants are the codes of index 0, to which StandardText adds the index. They must
// follow any renumbering of kStandards.
constexpr BYTE kFirstQamDvbC = 6, kFirstVsb = 18, kDabCode = 26, kFirstQamA = 28, kDvb = 35;
constexpr BYTE kLastUnshifted = 4;  // codes above it are numbered one lower under the shifted models
constexpr int kDvbSubIndex = 6;
constexpr int kDvbModel = 74;

// Models by the rule that reads them (plan, application or instrument model code).
constexpr ModelRange kFamilyModels[] = {{22, 22}, {30, 30}, {36, 36}, {39, 39}, {46, 46}, {48, 48},
                                        {56, 56}, {66, 66}, {74, 74}, {76, 77}, {82, 82}};
// The family's models without 22, 30 and 36. kQamANameModels and kShiftedModels split this list
// between them with no overlap, so a new tilt model needs a decision on which of the two it joins.
constexpr ModelRange kTiltModels[] = {{39, 39}, {46, 46}, {48, 48}, {56, 56}, {66, 66}, {74, 74}, {76, 77}, {82, 82}};
constexpr ModelRange kQamANameModels[] = {{39, 39}, {46, 46}, {48, 48}};
constexpr ModelRange kShiftedModels[] = {{56, 56}, {66, 66}, {74, 74}, {76, 77}, {82, 82}};
constexpr ModelRange kTiltLimitModels[] = {{74, 74}, {76, 77}};
// Together with kBlockWriteModels this covers kFamilyModels exactly once. A model added to the
// family but to neither list would find no memory-plan row in kWriters.
constexpr ModelRange kHeaderWriteModels[] = {{22, 22}, {36, 36}};
constexpr ModelRange kBlockWriteModels[] = {{30, 30}, {39, 39}, {46, 46}, {48, 48}, {56, 56},
                                            {66, 66}, {74, 74}, {76, 77}, {82, 82}};

constexpr BYTE kTiltBit = 0x01;
constexpr BYTE kMaxTiltShown = 8;
constexpr const char* kTiltEnabled = "ENABLE";
// An analogue programme preselects these standard plans for NTSC and SECAM, else the first.
constexpr int kNtscCountry = 10, kSecamCountry = 6, kOtherCountry = 0;

// Entries without a kind carry a text only. Code 35 is one of them because its kind depends on the
// instrument, which DecodeStandard settles before this table is consulted. For analogue entries
// the sub-index equals the code, and StandardText and ParameterCell rely on that.
constexpr CustomStandard kStandards[] = {
    {.code = 0, .textId = 21568, .kind = kAnalogue, .subIndex = 0},   // NTSC
    {.code = 1, .textId = 2810, .kind = kRadio, .subIndex = 0},       // RADIO
    {.code = 2, .textId = 21570, .kind = kAnalogue, .subIndex = 2},   // SCRAMB
    {.code = 3, .textId = 21571, .kind = kAnalogue, .subIndex = 3},   // PAL
    {.code = 4, .textId = 21572, .kind = kAnalogue, .subIndex = 4},   // SECAM
    {.code = 5, .textId = 21866, .kind = kAnalogue, .subIndex = 5},   // CW
    {.code = 6, .textId = 21908, .kind = kQam, .subIndex = 0},        // 16 QAM DVB-C
    {.code = 7, .textId = 21909, .kind = kQam, .subIndex = 1},
    {.code = 8, .textId = 21910, .kind = kQam, .subIndex = 2},
    {.code = 9, .textId = 21911, .kind = kQam, .subIndex = 3},
    {.code = 10, .textId = 21912, .kind = kQam, .subIndex = 4},
    {.code = 11, .textId = 21913, .kind = kQam, .subIndex = 5},       // 64 QAM J83
    {.code = 12, .textId = 21914, .kind = kQam, .subIndex = 6},
    {.code = 13, .textId = 21580},                                    // 16 QAM C ... 256 QAM C
    {.code = 14, .textId = 21581},
    {.code = 15, .textId = 21582},
    {.code = 16, .textId = 21583},
    {.code = 17, .textId = 21584},
    {.code = 18, .textId = 21585, .kind = kVsb, .subIndex = 0},       // 8VSB
    {.code = 19, .textId = 21586, .kind = kVsb, .subIndex = 1},
    {.code = 20, .textId = 21587, .kind = kCofdm, .subIndex = 0},     // QPSK 2K
    {.code = 21, .textId = 21588, .kind = kCofdm, .subIndex = 1},
    {.code = 22, .textId = 21589, .kind = kCofdm, .subIndex = 2},
    {.code = 23, .textId = 21590, .kind = kCofdm, .subIndex = 3},
    {.code = 24, .textId = 21591, .kind = kCofdm, .subIndex = 4},
    {.code = 25, .textId = 21592, .kind = kCofdm, .subIndex = 5},
    {.code = 26, .textId = 21678, .kind = kDab, .subIndex = 0},       // DAB
    {.code = 27, .textId = 21868},                                    // DATA
    {.code = 28, .textId = 21573, .kind = kDocsis, .subIndex = 0},    // 16 QAM A
    {.code = 29, .textId = 21574, .kind = kDocsis, .subIndex = 1},
    {.code = 30, .textId = 21575, .kind = kDocsis, .subIndex = 2},
    {.code = 31, .textId = 21576, .kind = kDocsis, .subIndex = 3},
    {.code = 32, .textId = 21577, .kind = kDocsis, .subIndex = 4},
    {.code = 33, .textId = 21578, .kind = kDocsis, .subIndex = 5},    // 64 QAM B
    {.code = 34, .textId = 21579, .kind = kDocsis, .subIndex = 6},
    {.code = 35, .textId = 22253},                                    // DVB: COFDM on model 74 only
    {.code = 36, .textId = 21869},                                    // DISABLE
    {.code = 63, .textId = 0, .kind = kDisabled, .subIndex = 0},      // a disabled programme
};

// firstCode plus the sub-index gives the code, so COFDM index 3 is 20 + 3 = 23. The kinds with
// perSubIndex off have a single code in kStandards: 1, 26 and 63. Analogue has no firstCode
// because EncodeStandard handles it by itself.
constexpr CustomKind kKinds[] = {
    {.kind = kAnalogue, .nameId = 21601, .parameter = kIndex, .parameterText = kAudio},  // AN.TV.
    {.kind = kQam, .nameId = 21602, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 6},
    {.kind = kCofdm, .nameId = 21603, .parameter = kIndex, .parameterText = kBandwidth, .firstCode = 20},
    {.kind = kRadio, .nameId = 2810, .firstCode = 1, .perSubIndex = false},
    {.kind = kDab, .nameId = 21678, .firstCode = 26, .perSubIndex = false},
    {.kind = kVsb, .nameId = 21896, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 18},
    {.kind = kDocsis, .nameId = 22055, .parameter = kThousandths, .parameterText = kSymbolRate, .firstCode = 28},
    {.kind = kDisabled, .nameId = 21869, .firstCode = 63, .perSubIndex = false},
};

// Radio, DAB, the disabled programme, every code below 26 and the DOCSIS codes show the label.
constexpr CodeRange kLabelledCodes[] = {{0, 26}, {28, 34}, {63, 63}};

// Positions in kColumns, tested by FamilyCell, InRows and GetColumnHeader. Moving a column means
// changing these numbers too.
enum : int { kTypeColumn = 4, kParameterColumn = 5, kTiltColumn = 6 };
// The last three entries, 7 to 9, are placeholders: they have no title, are kept out of rows, and
// FamilyCell gives them an empty text.
constexpr CustomColumn kColumns[] = {
    kNumberColumn,
    kModeColumn,
    kChannelColumn,
    kFrequencyColumn,
    kWideTypeColumn,
    kWideAudioColumn,
    kTiltChannelColumn,
    {.title = "", .cell = kFamily, .inRows = false},
    {.title = "", .cell = kFamily, .inRows = false},
    {.title = "", .cell = kFamily, .inRows = false},
};

// Adapter to the signature that kWriters holds; the unnamed last argument, the category, is
// dropped because WriteMemPlanB has no place for it.
int WriteB(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
    return instrument.WriteMemPlanB(file, programs, count, name, header);
}
// WriteMemPlanE does take a further argument, but this family passes a fixed 0 instead of the
// category it was given.
int WriteE(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
    return instrument.WriteMemPlanE(file, programs, count, name, header, 0);
}
int SaveDat(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, BYTE) {
    return instrument.SaveCustomPlanDat(file, programs, count, name, header, 0);
}

// The first row that fits is taken. An autoscan list sets the instrument's category flag only on
// the family's models; a memory plan is written only by the family's models.
constexpr CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .models = kFamilyModels,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kAutoscan,
     .write = WriteA},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .header = CustomHeaderStep::kAutoscan,
     .write = WriteA},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .models = kHeaderWriteModels,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = WriteA},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .models = kBlockWriteModels,
     .setsCategoryFlag = true,
     .write = WriteB},
    {.path = CustomWritePath::kDownloadAlt,
     .models = kHeaderWriteModels,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = WriteC},
    {.path = CustomWritePath::kDownloadAlt,
     .models = kBlockWriteModels,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = WriteE},
    {.path = CustomWritePath::kMemFile, .write = SaveDat},
};

// The tables have to agree with the overrides below: the columns with the three column numbers,
// the kinds with the switch in StandardText. Both bands use the same raster rule.
const CustomFamily kK7Family = {
    .typeCode = 27,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredWithFlags,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kStandards,
    .kinds = kKinds,
    .analogCode = CustomAnalogCode::kSubIndexPlusTwo,  // not used: EncodeStandard has its own
    .labelledCodes = kLabelledCodes,
    .terrestrial = kRasterRule,
    .satellite = kRasterRule,
    .lnbTexts = kLnbTexts,
    .diseqcTexts = kDiseqcTexts,
    .columns = kColumns,
    .cellsPastColumnsSucceed = true,
    .infoLines = kPlanLines,
    .exportLines = kPlanLines,
    .formId = 236,
    .numberItems = 25,
    .autoscanNumberItems = 30,
    .formControlsOff = kAnalogueFormControls,
    .dialogId = IDD_MODIFY_PROGRAM_TILT,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    .readOnlyModels = kFamilyModels,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlan,
};

// A null application state counts as no database, so texts can be asked for before the state
// exists.
bool DatabaseRunning() {
    const CAppState* app = GetAppState();
    return app && app->m_pPlanDatabase;
}

}  // namespace

CChannel_Custom_K7::CChannel_Custom_K7() : CCustomPlanRecord(kK7Family) {}
CChannel_Custom_K7::CChannel_Custom_K7(WORD capacity) : CCustomPlanRecord(kK7Family, capacity) {}
CChannel_Custom_K7::CChannel_Custom_K7(CPropriety* propriety) : CCustomPlanRecord(kK7Family, propriety) {}

// Judged by the plan's own model, not the connected instrument, so a plan keeps its tilt column
// and its analogue list whichever meter is attached.
bool CChannel_Custom_K7::IsTiltPlan() const { return InRanges(kTiltModels, m_nModelCode); }

// ---- Codes ----

BOOL CChannel_Custom_K7::DecodeStandard(const BYTE* program, int& kind, int& subIndex) {
    // Compares the stored byte itself, without TableCode, just as EncodeStandard writes 35 without
    // StoredCode.
    if (program[0] == kDvb) {
        // kind and subIndex stay as the caller set them, which is why the callers here start them
        // at -1.
        if (InstrumentModel() != kDvbModel) return FALSE;
        kind = kCofdm;
        subIndex = kDvbSubIndex;
        return TRUE;
    }
    return CCustomPlanRecord::DecodeStandard(program, kind, subIndex);
}

// The dialog's analogue index means different things by plan. On a tilt plan it is a position in a
// three-entry list, so index 2 writes code 4 (SECAM); on other plans it is the code, so index 2
// writes 2. An index below zero, or past the tilt list, leaves the old code in place. The three
// tilt codes are not above kLastUnshifted and so need no StoredCode.
void CChannel_Custom_K7::EncodeStandard(BYTE* program, int kind, int subIndex) {
    if (kind == kAnalogue) {
        constexpr BYTE kTiltAnalogue[] = {kNtsc, kPal, kSecam};
        if (!IsTiltPlan()) {
            if (subIndex >= 0) program[0] = static_cast<BYTE>(subIndex);
        } else if (subIndex >= 0 && static_cast<size_t>(subIndex) < std::size(kTiltAnalogue)) {
            program[0] = kTiltAnalogue[subIndex];
        }
        return;
    }
    // Must come before the base call: kStandards gives code 35 no kind or sub-index, so the table
    // cannot lead from COFDM index 6 to it. The test uses the application model, while decoding
    // asks the instrument.
    if (kind == kCofdm && subIndex == kDvbSubIndex && ApplicationModel() == kDvbModel) {
        program[0] = kDvb;
        return;
    }
    CCustomPlanRecord::EncodeStandard(program, kind, subIndex);
}

// Under a shifted model a stored 5 becomes table code 6, while 4 stays 4. 0xFF is passed through,
// since adding one would wrap it to 0, the code of NTSC.
BYTE CChannel_Custom_K7::TableCode(BYTE stored) {
    const bool shifted = InRanges(kShiftedModels, ApplicationModel()) && stored > kLastUnshifted && stored < 0xFF;
    return shifted ? static_cast<BYTE>(stored + 1) : stored;
}

// Undoes TableCode for table codes from 6 up: 6 is stored as 5, and 36 as 35. Codes up to 4 are
// the same on both sides.
BYTE CChannel_Custom_K7::StoredCode(BYTE table) {
    const bool shifted = InRanges(kShiftedModels, ApplicationModel()) && table > kLastUnshifted;
    return shifted ? static_cast<BYTE>(table - 1) : table;
}

// ---- Texts ----

CString CChannel_Custom_K7::StandardText(int kind, int index) {
    // On plans of models 39, 46 and 48 the QAM kind borrows the names of the DOCSIS codes. Index 2
    // then shows the text of code 28 + 2 = 30 instead of 6 + 2 = 8; the programme's own code is
    // not touched.
    const bool qamANames = InRanges(kQamANameModels, m_nModelCode);
    // The call names the base class on purpose: the virtual GetStandardText leads back here and
    // would recurse without end. The array holds one byte, so the base lookup may read nothing but
    // the code.
    auto text = [this](int code) {
        const BYTE program[1] = {static_cast<BYTE>(code)};
        return CCustomPlanRecord::GetStandardText(program);
    };
    switch (kind) {
        case kAnalogue: return text(index);
        case kQam: return text((qamANames ? kFirstQamA : kFirstQamDvbC) + index);
        case kDab: return text(kDabCode);
        case kVsb: return text(kFirstVsb + index);
        // DOCSIS has names only on the plans that also use them for QAM; elsewhere the text is
        // empty.
        case kDocsis: return qamANames ? text(kFirstQamA + index) : CString();
        case kCofdm:
        case kRadio:
        case kDisabled: return CString();
        default: return "????";
    }
}

CString CChannel_Custom_K7::GetStandardText(const BYTE* program) {
    int kind = -1, index = -1;
    return DecodeStandard(program, kind, index) ? StandardText(kind, index) : CString();
}

// With forRow false and a database open, a programme with a kind gives whatever StandardText has
// for it. Otherwise the cell is limited to QAM, VSB and DOCSIS, with analogue added on models 39,
// 46 and 48.
CString CChannel_Custom_K7::TypeText(const BYTE* program, bool forRow) {
    int kind = -1, index = -1;
    if (!DecodeStandard(program, kind, index)) return CString();
    if (!forRow && DatabaseRunning()) return StandardText(kind, index);
    const bool shown = kind == kQam || kind == kVsb || kind == kDocsis ||
                       (kind == kAnalogue && InRanges(kQamANameModels, m_nModelCode));
    return shown ? StandardText(kind, index) : CString();
}

// Analogue TV on the family's models shows the standard, or for NTSC, PAL and SECAM the audio
// carrier (in rows with the modulation of the sound); elsewhere the parameter text.
CString CChannel_Custom_K7::ParameterCell(const BYTE* program, bool forRow) {
    int kind = -1, index = -1;
    // The order of the test matters: kind is meaningful only after a successful decode. A code
    // that does not decode takes the same way out as the digital kinds.
    if (!DecodeStandard(program, kind, index) || kind != kAnalogue) return GetParameterText(program);
    if (!InRanges(kFamilyModels, m_nModelCode)) return forRow ? GetParameterText(program) : CString();
    CString text;
    // The index is compared with code constants, which works because analogue sub-indexes equal
    // their codes in kStandards. SCRAMB (2) and CW (5) reach the default and show their name,
    // having no audio carrier text here.
    switch (index) {
        case kNtsc:
        case kPal:
            if (!forRow) return GetParameterText(program);
            text.Format("%s  FM", GetParameterText(program).GetString());
            return text;
        case kSecam:
            if (!forRow) return GetParameterText(program);
            text.Format("%s  AM", GetParameterText(program).GetString());
            return text;
        default:
            return StandardText(kAnalogue, index);
    }
}

// Counted while drawn: on models 74, 76 and 77 only the first eight since ClearSelection show.
CString CChannel_Custom_K7::TiltText(const BYTE* program) {
    // Call once per drawn programme. On the limited models a repeated call for the same programme
    // counts again, so ClearSelection has to run before a redraw starts over.
    if (!(Fields(program).Flags() & kTiltBit)) return CString();
    if (InRanges(kTiltLimitModels, InstrumentModel())) {
        // Tested before the increment, so the count stops at 8: the eighth flagged programme is
        // shown, and the ninth gets an empty cell although its flag stays set.
        if (m_byTiltCount >= kMaxTiltShown) return CString();
        ++m_byTiltCount;
    }
    return kTiltEnabled;
}

CString CChannel_Custom_K7::FamilyCell(BYTE* program, int column, bool forRow) {
    switch (column) {
        case kTypeColumn: return TypeText(program, forRow);
        case kParameterColumn: return ParameterCell(program, forRow);
        case kTiltColumn: return TiltText(program);
        default: return CString();
    }
}

bool CChannel_Custom_K7::InRows(int column) {
    return column == kTiltColumn ? IsTiltPlan() : CCustomPlanRecord::InRows(column);
}

// The tilt column sits in kColumns for every plan, so without this check the base would give its
// title to plans that have no tilt. InRows keeps the same column out of their rows.
int CChannel_Custom_K7::GetColumnHeader(int column, CString& text) {
    if (column == kTiltColumn && !IsTiltPlan()) {
        text.Empty();
        return 1;
    }
    return CCustomPlanRecord::GetColumnHeader(column, text);
}

// ---- The dialog ----

void CChannel_Custom_K7::FillFamilyValues(BYTE* work, CModifyProgramData& data, bool) {
    // Just bit 0 is read, and the result is handed over twice: tilt to be edited and tiltBefore as
    // the value at opening. tiltCount reflects what has been drawn so far, not a count over the
    // plan.
    const int tilt = Fields(work).Flags() & kTiltBit;
    data.tilt = tilt;
    data.tiltBefore = tilt;
    data.tiltCount = m_byTiltCount;
    int kind = -1, index = -1;
    // Under application models 39, 46 and 48, and for programmes that are not analogue,
    // data.country keeps the value it came with.
    if (DecodeStandard(work, kind, index) && kind == kAnalogue && !InRanges(kQamANameModels, ApplicationModel())) {
        const int country = index == kSecam ? kSecamCountry : index == kNtsc ? kNtscCountry : kOtherCountry;
        // A plan the linked folder does not hold selects none.
        data.country = static_cast<size_t>(country) < data.standardPlans.size() ? country : -1;
    }
}

void CChannel_Custom_K7::CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool) {
    // The whole flags byte is replaced, so bits other than the tilt bit are cleared. Zero and a
    // negative choice both mean no tilt.
    Fields(work).SetFlags(data.tilt > 0 ? kTiltBit : 0);
}
