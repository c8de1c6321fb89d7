/*
 * Keeps a custom memory plan as one flat buffer of fixed-size programmes and lets a family table
 * decide how the bytes are decoded, drawn, edited, archived and exchanged with an instrument.
 * Drawing works on a copy whose first byte has gone through TableCode; kind, texts and frequency
 * are then looked up from that byte. Inserting and editing fill the dialog from a work copy and
 * write it back only after OK. Transfers pick a writer row by path, category and model and bring
 * the property record up to date before the whole buffer is handed over. The count and the
 * capacity are held apart from the buffer's real size, which is why several methods test Slots()
 * before they touch a programme.
 */
#include "channels/custom/custom_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "channels/broadcast/std_plan.h"
#include "channels/custom/custom_tables.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/plan_database.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"

namespace {

constexpr UINT kIdIdenticalPrograms = 21785;  // "There are two or more identical programs.\nCheck programs"
constexpr UINT kIdAnd = 21786;
constexpr UINT kIdIn = 22265;
constexpr UINT kIdModifyProgram = 21821;
constexpr const char* kAddProgram = "Add Program";

// Main and second audio carriers and colour standards (string ids).
constexpr UINT kAudio1Texts[] = {21216, 21217, 21218, 21219, 21680};
constexpr UINT kAudio2Texts[] = {21831, 21832, 21833, 21834, 21835};
constexpr UINT kColourTexts[] = {21225, 21226, 21227};
// Entry used for a stored carrier index that the list does not offer; it lies inside the
// four-carrier list as well.
constexpr BYTE kAudio1OutOfList = 1;
// Plans of these models offer four main audio carriers, not five.
constexpr ModelRange kFourAudio1Models[] = {{14, 16}};

// The supply voltages on the RF input, in the instrument's order. Model 6 feeds three; its
// fourth stored value also reads "18V".
constexpr int kThreeSupplyModel = 6;
constexpr UINT kSupplyTexts[] = {21669, 21671, 21670, 21673, 21672, 21674};
constexpr UINT kThreeSupplyTexts[] = {21669, 21671, 21673, 21673};
// The dialog is offered three texts, while drawing accepts the four stored values 0 to 3.
constexpr size_t kThreeSupplyOffered = 3;

constexpr const char* kNineBlanks = "         ";
constexpr const char* kUnknown = "????";
constexpr const char* kNoLabel = "   ";

constexpr int kFormNameChars = 8;

constexpr int kLongTitle = 128;  // a title this long or longer gives one "-" in the separator

CAppState* App() { return GetAppState(); }
// Null when there is no application state or it has no instrument, so callers test it before use.
CInstrument* CurrentInstrument() { return App() ? App()->m_pInstrument : nullptr; }

// Rounds to the nearest whole number and holds the result within T, so that a dialog value cannot
// wrap in a narrow field. For a WORD, 70000.0 gives 65535 and -3.0 gives 0.
template <class T>
T Rounded(double value) {
    const double r = std::round(value);
    // The negated comparison also catches NaN, whose conversion to an integer would be undefined.
    if (!(r >= 0.0)) return 0;
    return r >= static_cast<double>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                     : static_cast<T>(r);
}

// The dialog lists the supply voltages as OFF, 5V, 12V, 15V, 18V, 24V: stored 1 and 2, 3 and
// 4 change places.
int SwapSupply(int index) {
    // The exchange is its own inverse, so the same call serves filling the dialog and taking its
    // answer.
    switch (index) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        default: return index;
    }
}

// Blanks on one side of a cell, from the column's rule and the text's length. Width 10, divisor 2,
// times 1, fixed 1 and the rest 0 give a 5-character text (10 - 5) / 2 = 2 blanks plus the fixed
// one, so 3.
int BlankCount(const CustomBlanks& blanks, int length) {
    // A divisor of 0 in the table counts as 1, so the division is defined.
    const int divisor = std::max<int>(1, blanks.divisor);
    // A text longer than the width makes the difference negative; the run is then held at 0 or
    // above instead of eating into the fixed blanks.
    const int run = std::max(0, (blanks.width - length) / divisor + blanks.adjust);
    return blanks.fixed + blanks.times * run + (length < blanks.oneMoreBelow ? 1 : 0);
}

// Selects by position after replacing the items. A form without the control, or with another type
// of control under that id, is left as it is; the form itself must not be null.
void FillCombo(CWnd* form, int id, std::span<const UINT> texts, int selection) {
    auto* combo = dynamic_cast<CComboBox*>(form->GetDlgItem(id));
    if (!combo) return;
    combo->ResetContent();
    for (UINT text : texts) combo->AddString(CString::FromId(text));
    combo->SetCurSel(selection);
}

// The stored fields of a programme, neighbouring ones joined: what is copied per programme
// between the file's block and the programme buffer.
struct StoredRun {
    size_t offset;
    size_t length;
};

// A field joins the previous run only when it starts exactly where that run ends, so the table's
// order is also the byte order in the file. Fields at 0 (length 1), 1 (length 4) and 8 (length 2)
// give two runs: 0 with length 5 and 8 with length 2.
std::vector<StoredRun> StoredRuns(std::span<const CustomBytes> fields) {
    std::vector<StoredRun> runs;
    for (const CustomBytes& field : fields) {
        if (!runs.empty() && runs.back().offset + runs.back().length == field.offset)
            runs.back().length += field.length;
        else
            runs.push_back({field.offset, field.length});
    }
    return runs;
}

// Bytes that one programme takes in the file; bytes outside the runs are not stored, so this can
// be less than its size in memory.
size_t StoredSize(const std::vector<StoredRun>& runs) {
    size_t size = 0;
    for (const StoredRun& run : runs) size += run.length;
    return size;
}

}  // namespace

// ---- Construction and storage ----------------------------------------------------------------

CCustomPlanRecord::CCustomPlanRecord(const CustomFamily& family) : m_family(family) {
    m_byTypeCode = family.typeCode;
}

CCustomPlanRecord::CCustomPlanRecord(const CustomFamily& family, WORD capacity) : CCustomPlanRecord(family) {
    SetCapacity(capacity);
}

CCustomPlanRecord::CCustomPlanRecord(const CustomFamily& family, CPropriety* propriety) : CCustomPlanRecord(family) {
    if (!propriety) return;
    SetPropriety(propriety);
    m_wCount = propriety->GetCount();
    m_wCapacity = propriety->GetCapacity();
    // The capacity already has this value, so the call cannot take the shrinking branch and goes
    // on to allocate the zeroed buffer.
    SetCapacity(m_wCapacity);
}

// Grows the buffer only: existing programmes keep their bytes, new slots are zero, and neither
// count nor capacity changes. On false the buffer is as it was before.
bool CCustomPlanRecord::EnsureSlots(size_t slots) {
    if (Slots() >= slots) return true;
    try {
        m_programs.resize(slots * m_family.layout->size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Both halves follow the same fixed sequence of fields, so a change to one needs the same change
// in the other, or everything after it is read from the wrong place.
void CCustomPlanRecord::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // The loader relies on this flag to know whether a property record follows further on.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wCapacity << m_strStoredPath << static_cast<DWORD>(m_bHasStoredPath);
        ar << m_strReferencePath << m_strReferenceName << static_cast<DWORD>(m_bHasPropriety);
        ar << m_fTerrMaxFreq << m_fTerrMinFreq << m_fSatMaxFreq << m_fSatMinFreq;
        AdjustModelCode(false);
        // The archive holds the code in one byte, so it has to lie within 0 to 255 to come back
        // unchanged.
        ar << static_cast<BYTE>(m_nModelCode);
        if (m_family.storesReadOnly) ar << m_byReadOnly;
        if (m_family.storesCategory) ar << m_byCategory;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        // The stored bytes of all programmes go out as one block.
        const std::vector<StoredRun> runs = StoredRuns(m_family.storedFields);
        // Count times the stored size: 3 programmes with 14 stored bytes each make a block of 42
        // bytes.
        std::vector<BYTE> stored(static_cast<size_t>(m_wCount) * StoredSize(runs));
        BYTE* to = stored.data();
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* program = Program(i);
            for (const StoredRun& run : runs) {
                std::memcpy(to, program + run.offset, run.length);
                to += run.length;
            }
        }
        if (!stored.empty()) ar.Write(stored.data(), static_cast<UINT>(stored.size()));
        return;
    }
    // Count and capacity stay in locals until ReadStoredPrograms has the programmes. If loading
    // stops before that, the members still describe the old buffer.
    WORD count = 0, capacity = 0;
    DWORD hasStoredPath = 0, hasPropriety = 0;
    BYTE model = 0;
    ar >> count >> capacity >> m_strStoredPath >> hasStoredPath;
    ar >> m_strReferencePath >> m_strReferenceName >> hasPropriety;
    ar >> m_fTerrMaxFreq >> m_fTerrMinFreq >> m_fSatMaxFreq >> m_fSatMinFreq >> model;
    m_bHasStoredPath = static_cast<int>(hasStoredPath);
    m_nModelCode = model;
    AdjustModelCode(true);
    if (m_family.storesReadOnly) ar >> m_byReadOnly;
    if (m_family.storesCategory) ar >> m_byCategory;
    // The record must be in place first, because the next step lets it read its own part of the
    // archive.
    SetPropriety(hasPropriety != 0 ? new CPropriety_Custom : nullptr);
    if (m_pPropriety) m_pPropriety->Serialize(ar);
    ReadStoredPrograms(ar, count, capacity);
}

// Unpacks the stored runs into full-size programmes. The new buffer is built aside and swapped in
// at the end together with count and capacity, so that the three change as one.
void CCustomPlanRecord::ReadStoredPrograms(CArchive& ar, WORD count, WORD capacity) {
    const std::vector<StoredRun> runs = StoredRuns(m_family.storedFields);
    const size_t storedSize = StoredSize(runs);
    // A count that the file cannot hold is a damaged file, before anything is allocated for it.
    ar.EnsureAvailable(count, storedSize);
    // The stored bytes of all programmes come in as one block, then go to their places.
    std::vector<BYTE> stored(static_cast<size_t>(count) * storedSize);
    if (!stored.empty()) ar.ReadExact(stored.data(), static_cast<UINT>(stored.size()));
    const size_t size = m_family.layout->size;
    // Room for the larger of count and capacity plus one spare slot: count 12 and capacity 10 give
    // 13. The sum is made in size_t, so 65535 + 1 does not wrap, and bytes that the file does not
    // store stay zero.
    std::vector<BYTE> programs((static_cast<size_t>(std::max(count, capacity)) + 1) * size, 0);
    const BYTE* from = stored.data();
    for (WORD i = 0; i < count; ++i) {
        BYTE* program = &programs[static_cast<size_t>(i) * size];
        for (const StoredRun& run : runs) {
            std::memcpy(program + run.offset, from, run.length);
            from += run.length;
        }
    }
    m_programs.swap(programs);
    m_wCount = count;
    m_wCapacity = capacity;
}

// ---- Programmes --------------------------------------------------------------------------------

int CCustomPlanRecord::GetFileNumber() { return m_pPropriety ? m_pPropriety->GetFileNumber() : -1; }

int CCustomPlanRecord::SetCapacity(WORD count) {
    if (count < m_wCapacity) {
        // The buffer already holds the old capacity + 1 programmes.
        m_wCapacity = static_cast<WORD>(count + 1);
        return 1;
    }
    // An equal or larger capacity gets a new zeroed buffer into which the programmes are copied.
    // Members change only once the allocation has succeeded, so a return of 0 leaves the plan as
    // it was.
    const size_t size = m_family.layout->size;
    try {
        std::vector<BYTE> programs((static_cast<size_t>(std::max(count, m_wCount)) + 1) * size, 0);
        // The count can exceed what the buffer holds, as when the constructor takes it from the
        // property record before any buffer exists; only programmes that are really there are
        // copied.
        const size_t kept = std::min(static_cast<size_t>(m_wCount), Slots()) * size;
        std::copy_n(m_programs.begin(), kept, programs.begin());
        m_programs.swap(programs);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_wCapacity = count;
    return 1;
}

// Raises the capacity first when the new count needs it. If that fails the count stays as it was,
// and a caller learns of it only by reading m_wCount back. Programmes newly counted are not
// cleared here.
void CCustomPlanRecord::SetCount(WORD count) {
    if (count > m_wCapacity && !SetCapacity(count)) return;
    m_wCount = count;
}

// Bound by the buffer rather than by the count; an index outside it makes the call do nothing.
void CCustomPlanRecord::CopyRecord(WORD from, WORD to) {
    if (from < Slots() && to < Slots()) std::memmove(Program(to), Program(from), m_family.layout->size);
}

// Hands out the stored bytes as they are, without the TableCode step that Shown applies. The
// destination must hold layout->size bytes.
int CCustomPlanRecord::GetRecord(WORD index, BYTE* destination) {
    if (!destination || index >= m_wCount) return 0;
    std::memcpy(destination, Program(index), m_family.layout->size);
    return 1;
}

// Replaces an existing programme only, so a caller that adds one raises the count first. The move
// also copes with a source that lies inside the buffer.
int CCustomPlanRecord::SetRecord(WORD index, const BYTE* source) {
    if (!source || index >= m_wCount || index >= m_wCapacity) return 0;
    std::memmove(Program(index), source, m_family.layout->size);
    return 1;
}

int CCustomPlanRecord::DeleteRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // Closes the gap in rising order, so that each programme is read before it is overwritten:
    // deleting index 1 of 4 copies 2 to 1, then 3 to 2.
    for (WORD j = static_cast<WORD>(index + 1); j < m_wCount; ++j) CopyRecord(j, static_cast<WORD>(j - 1));
    SetCount(static_cast<WORD>(m_wCount - 1));
    return 1;
}

// The limit is the buffer, not the count. Outside it the flags read as 0, and SetFlagsAt does
// nothing.
BYTE CCustomPlanRecord::FlagsAt(WORD index) { return index < Slots() ? Fields(Program(index)).Flags() : 0; }

void CCustomPlanRecord::SetFlagsAt(WORD index, BYTE flags) {
    if (index < Slots()) Fields(Program(index)).SetFlags(flags);
}

// Decodes the stored code, not its TableCode form; -1 stands for a slot outside the buffer and for
// a code that does not decode.
int CCustomPlanRecord::KindAt(WORD index) {
    int kind = -1, subIndex = -1;
    return index < Slots() && DecodeStandard(Program(index), kind, subIndex) ? kind : -1;
}

// ---- Codes, parameters, frequencies ------------------------------------------------------------

const CustomKind* CCustomPlanRecord::KindRow(int kind) const {
    for (const CustomKind& row : m_family.kinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Goes from code to kind number and from there to the family's row. Null covers both a code that
// does not decode and a kind without a row, so callers must test it.
const CustomKind* CCustomPlanRecord::KindOf(const BYTE* program) {
    int kind = -1, subIndex = -1;
    return DecodeStandard(program, kind, subIndex) ? KindRow(kind) : nullptr;
}

bool CCustomPlanRecord::IsSatellite(const BYTE* program) {
    const CustomKind* kind = KindOf(program);
    return kind && kind->satellite;
}

// The first row with the code decides. On FALSE both outputs are left untouched, which is why
// callers preset them.
BOOL DecodeCustomStandard(const CustomFamily& family, BYTE code, int& kind, int& subIndex) {
    for (const CustomStandard& row : family.standards)
        if (row.code == code) {
            if (row.kind == kNoKind) return FALSE;
            kind = row.kind;
            subIndex = row.subIndex;
            return TRUE;
        }
    return FALSE;
}

// The reverse of decoding, tried in order: the analogue rule, an exact row of the standards table,
// then the kind's first code. If none applies, the code passed in is returned unchanged.
BYTE EncodeCustomStandard(const CustomFamily& family, BYTE code, int kind, int subIndex, BYTE colourStandard) {
    constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4;
    if (kind == kAnalogueTvKind) {
        // Here sub-index 0 gives 0, 1 gives 3 and 2 gives 4.
        if (family.analogCode == CustomAnalogCode::kSubIndexPlusTwo)
            return static_cast<BYTE>(subIndex == 0 ? kNtsc : subIndex + 2);
        // Here the sub-index only tells SECAM from the rest, and the colour standard parts the
        // others: sub-index 0 gives 0 with colour 0 and 3 with any other colour.
        return subIndex != 0 ? kSecam : colourStandard != 0 ? kPal : kNtsc;
    }
    for (const CustomStandard& row : family.standards)
        if (row.kind == kind && row.subIndex == subIndex) return row.code;
    // Reached by a sub-index without a row of its own. With first code 20 and perSubIndex set,
    // sub-index 3 gives 23; without perSubIndex it gives 20.
    for (const CustomKind& row : family.kinds)
        if (row.kind == kind) return static_cast<BYTE>(row.firstCode + (row.perSubIndex ? subIndex : 0));
    return code;
}

// The code is taken from byte 0 directly, here and elsewhere in the class, so a family's layout
// has to keep its standard there.
BOOL CCustomPlanRecord::DecodeStandard(const BYTE* program, int& kind, int& subIndex) {
    return DecodeCustomStandard(m_family, program[0], kind, subIndex);
}

// Without a property record the value is 0, the same as a stored first choice; a caller that must
// tell the two apart has to test m_pPropriety itself.
BYTE CCustomPlanRecord::PropertyValue(BYTE type) const {
    BYTE value = 0;
    if (m_pPropriety) m_pPropriety->GetValue(type, &value);
    return value;
}

void CCustomPlanRecord::EncodeStandard(BYTE* program, int kind, int subIndex) {
    program[0] = EncodeCustomStandard(m_family, program[0], kind, subIndex, PropertyValue(PVT_DEV_NOISE));
}

CString CCustomPlanRecord::GetKindName(const BYTE* program) {
    const CustomKind* kind = KindOf(program);
    return kind ? CString::FromId(kind->nameId) : CString(kUnknown);
}

// Searches the standards table directly instead of going through the kind, so a code listed with
// kNoKind still shows its text.
CString CCustomPlanRecord::GetStandardText(const BYTE* program) {
    for (const CustomStandard& row : m_family.standards)
        if (row.code == program[0]) return CString::FromId(row.textId);
    return kUnknown;
}

// Outside the labelled ranges the channel bytes are not shown; three blanks stand in for them.
CString CCustomPlanRecord::GetChannelLabel(const BYTE* program) {
    for (const CodeRange& range : m_family.labelledCodes)
        if (program[0] >= range.first && program[0] <= range.last) return Fields(program).Channel();
    return kNoLabel;
}

// Index 4 is a carrier of its own in the list of five, but with models 14 to 16 it is past the end
// and reads as entry 1.
CString CCustomPlanRecord::GetSoundText(BYTE index) {
    const size_t offered = InRanges(kFourAudio1Models, m_nModelCode) ? 4 : std::size(kAudio1Texts);
    return CString::FromId(kAudio1Texts[index < offered ? index : kAudio1OutOfList]);
}

// The kind's row, not the programme's bytes, decides how the parameter is read, because the same
// bytes hold an index for some kinds and thousandths for others.
CString CCustomPlanRecord::GetParameterText(const BYTE* program) {
    const CustomKind* kind = KindOf(program);
    if (!kind) return kUnknown;
    const ProgramFields fields = Fields(program);
    CString text;
    switch (kind->parameterText) {
        case CustomParameterText::kBlanks:
            return kNineBlanks;
        case CustomParameterText::kAudio:
            return GetSoundText(fields.Parameter()) + "MHz";
        case CustomParameterText::kBandwidth:
            // The stored value counts up from 6 MHz: 0 reads as 6 MHz and 2 as 8 MHz.
            text.Format("%d MHz", fields.Parameter() + 6);
            return text;
        case CustomParameterText::kSymbolRate:
            // Stored in thousandths: 27500 reads as 27.500.
            text.Format("%4.3f  MS/s", fields.ParameterWord() / 1000.0);
            return text;
        case CustomParameterText::kSubcarrier:
            text.Format("%1.3f MHz", fields.ParameterWord() / 1000.0);
            return text;
        case CustomParameterText::kUnknown:
            break;
    }
    return kUnknown;
}

// The same stored value means an LNB choice for a satellite programme and a voltage on the RF
// input for others. A value past the list gives an empty text.
CString CCustomPlanRecord::GetOptionText(const BYTE* program) {
    const BYTE index = Fields(program).Supply();
    if (IsSatellite(program))
        return index < m_family.lnbTexts.size() ? CString::FromId(m_family.lnbTexts[index]) : CString();
    const std::span<const UINT> texts = m_nModelCode == kThreeSupplyModel ? std::span<const UINT>(kThreeSupplyTexts)
                                                                          : std::span<const UINT>(kSupplyTexts);
    return index < texts.size() ? CString::FromId(texts[index]) : CString();
}

CString CCustomPlanRecord::GetDiseqcText(const BYTE* program) {
    const BYTE index = Fields(program).Diseqc();
    return index < m_family.diseqcTexts.size() ? CString::FromId(m_family.diseqcTexts[index]) : CString();
}

// The kind comes from the code now in the programme, so a new standard has to be encoded before
// this is called. With an unknown kind nothing is written.
void CCustomPlanRecord::SetParameter(BYTE* program, double value, int index) {
    const CustomKind* kind = KindOf(program);
    if (!kind) return;
    ProgramFields fields = Fields(program);
    // Taken before the write, because FollowAudioCarrier is given the previous carrier as well as
    // the changed fields.
    const BYTE before = fields.Parameter();
    if (kind->parameter == CustomParameter::kIndex) fields.SetParameter(static_cast<BYTE>(index));
    if (kind->parameter == CustomParameter::kThousandths) fields.SetParameterWord(Rounded<WORD>(value * 1000.0));
    if (kind->kind == kAnalogueTvKind && FollowsAudioCarrier()) custom_tables::FollowAudioCarrier(fields, before);
}

// Writes only what the kind defines: an unknown kind touches neither output, and kThousandths
// leaves the index alone, so the caller's initial values remain in those cases.
void CCustomPlanRecord::GetParameter(const BYTE* program, double& value, int& index) {
    const CustomKind* kind = KindOf(program);
    if (!kind) return;
    const ProgramFields fields = Fields(program);
    switch (kind->parameter) {
        case CustomParameter::kNone:
            value = 0.0;
            break;
        case CustomParameter::kIndex:
            index = fields.Parameter();
            value = 0.0;
            break;
        case CustomParameter::kThousandths:
            value = fields.ParameterWord() / 1000.0;
            break;
    }
}

// An unknown kind falls under the terrestrial rule, so there is a rule for any programme.
const CustomBandRule& CCustomPlanRecord::BandRule(const CustomKind* kind) const {
    return kind && kind->band == CustomBand::kSatellite ? m_family.satellite : m_family.terrestrial;
}

// Both ends belong to the band; a last value of 0 in the table means that the family has none.
bool CCustomPlanRecord::InCBand(const CustomBandRule& rule, WORD oscillator) const {
    return rule.cBandLast != 0 && oscillator >= rule.cBandFirst && oscillator <= rule.cBandLast;
}

// Turns the stored number, in units of 0.0001 MHz, into MHz: first rounded to the rule's step,
// then nudged, then combined with the local oscillator where the rule asks for it.
double CCustomPlanRecord::GetFrequency(const BYTE* program) {
    const CustomBandRule& rule = BandRule(KindOf(program));
    const ProgramFields fields = Fields(program);
    uint64_t stored = fields.Frequency();
    if (rule.step != 0) {
        const uint64_t r = stored % rule.step;
        // Goes to the nearest multiple of the step, a tie going down. With step 2500, 4746300
        // leaves 1300 and goes up to 4747500, while 4746250 leaves 1250 and goes down to 4745000.
        stored = rule.step - r < r ? stored + (rule.step - r) : stored - r;
    }
    double mhz = static_cast<double>(stored) / 10000.0;
    // The nudge is a tenth of the stored unit, so it can tip the last digit of a text but does not
    // reach the next stored value.
    if (rule.nudge) mhz += 0.00001;
    if (!rule.addsOscillator) return mhz;
    const WORD oscillator = fields.LocalOscillator();
    // In the C band the oscillator lies above the signal: 5150 - 1150 gives 4000 MHz. Otherwise it
    // lies below: 10600 + 1150 gives 11750 MHz.
    return InCBand(rule, oscillator) ? oscillator - mhz : oscillator + mhz;
}

// Works on the Shown copy, so that the band rule follows the table code as it does in the cells; a
// row past the last programme gives 0.
double CCustomPlanRecord::GetFrequencyAt(WORD row) { return row < m_wCount ? GetFrequency(Shown(row).data()) : 0.0; }

// Expects the value as it is to be stored, with the oscillator already taken off. 474.25 becomes
// 4742500, and a negative value becomes 0.
void CCustomPlanRecord::SetFrequency(BYTE* program, double mhz) { Fields(program).SetFrequency(Rounded<DWORD>(mhz * 10000.0)); }

// ---- Duplicates --------------------------------------------------------------------------------

BOOL CCustomPlanRecord::IsSameProgram(WORD i, WORD j) {
    // Only the family's duplicateFields are compared, so two programmes that differ elsewhere
    // still count as the same.
    if (i >= Slots() || j >= Slots()) return FALSE;
    for (const CustomBytes& field : m_family.duplicateFields)
        if (std::memcmp(Program(i) + field.offset, Program(j) + field.offset, field.length) != 0) return FALSE;
    return TRUE;
}

// Looks at each pair once and stops at the first match. The numbers are given from 1, as the
// message shows them: rows 0 and 3 come back as 1 and 4. Without a match the outputs are
// untouched.
BOOL CCustomPlanRecord::FindDuplicatePrograms(WORD& first, WORD& second) {
    for (WORD i = 0; i < m_wCount; ++i)
        for (WORD j = static_cast<WORD>(i + 1); j < m_wCount; ++j)
            if (IsSameProgram(i, j)) {
                first = static_cast<WORD>(i + 1);
                second = static_cast<WORD>(j + 1);
                return TRUE;
            }
    return FALSE;
}

// Reports only the first pair found, in a message box, and answers FALSE, on which Transfer stops.
// A null plan name leaves the plan out of the message.
BOOL CCustomPlanRecord::CheckNoDuplicates(const CString* planName) {
    WORD first = 0, second = 0;
    if (!FindDuplicatePrograms(first, second)) return TRUE;
    CString message;
    if (planName)
        message.Format("%s %d %s %d %s %s", CString::FromId(kIdIdenticalPrograms).GetString(), first,
                       CString::FromId(kIdAnd).GetString(), second, CString::FromId(kIdIn).GetString(),
                       planName->GetString());
    else
        message.Format("%s %d %s %d", CString::FromId(kIdIdenticalPrograms).GetString(), first,
                       CString::FromId(kIdAnd).GetString(), second);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return FALSE;
}

// ---- Texts -------------------------------------------------------------------------------------

int CCustomPlanRecord::GetColumnHeader(int column, CString& text) {
    if (column < 0 || column >= GetColumnCount()) return 0;
    text = Columns()[static_cast<size_t>(column)].title;
    return 1;
}

bool CCustomPlanRecord::InRows(int column) {
    return column < GetColumnCount() && Columns()[static_cast<size_t>(column)].inRows;
}

// The column must be a valid index. A kind-only column is empty when the code has no kind, a
// satellite-only one also when the kind is not satellite.
bool CCustomPlanRecord::CellAbsent(const BYTE* program, int column) {
    const CustomColumn& c = Columns()[static_cast<size_t>(column)];
    return (c.satelliteOnly && !IsSatellite(program)) || (c.kindOnly && !KindOf(program));
}

// A copy, so mapping the code for drawing leaves the plan's own bytes alone. The row is not
// checked here; callers test it against the count.
std::vector<BYTE> CCustomPlanRecord::Shown(WORD row) {
    std::vector<BYTE> shown(Program(row), Program(row) + m_family.layout->size);
    shown[0] = TableCode(shown[0]);
    return shown;
}

// Expects the bytes from Shown, not the stored ones, since the lookups go by the table code. The
// row serves only for the number cell.
CString CCustomPlanRecord::CellText(WORD row, BYTE* program, int column, bool forRow) {
    const CustomColumn& c = Columns()[static_cast<size_t>(column)];
    if (CellAbsent(program, column)) return CString();
    CString text;
    switch (c.cell) {
        case CustomCell::kNumber:
            // Row 4 reads as "005" in a text row and as " 5" in a cell.
            text.Format(forRow ? "%03d" : " %d", row + 1);
            break;
        case CustomCell::kKindName:
            return GetKindName(program);
        case CustomCell::kChannelLabel:
            return GetChannelLabel(program);
        case CustomCell::kFrequency: {
            const CustomBandRule& rule = BandRule(KindOf(program));
            // The shift is applied to the text only; GetFrequencyAt returns the value without it.
            text.Format(rule.format, GetFrequency(program) - rule.textShift);
            break;
        }
        case CustomCell::kStandardText:
            return GetStandardText(program);
        case CustomCell::kParameterText:
            return GetParameterText(program);
        case CustomCell::kOptionText:
            return GetOptionText(program);
        case CustomCell::kDiseqcText:
            return GetDiseqcText(program);
        case CustomCell::kLocalOscillator:
            text.Format("%d", Fields(program).LocalOscillator());
            break;
        case CustomCell::kName:
            return Fields(program).Name();
        case CustomCell::kFamily:
            return FamilyCell(program, column, forRow);
    }
    return text;
}

int CCustomPlanRecord::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    // What a column past the table answers is the family's choice; the text is empty in either
    // case.
    if (column < 0 || static_cast<size_t>(column) >= Columns().size()) return m_family.cellsPastColumnsSucceed;
    text = CellText(row, Shown(row).data(), column, false);
    return 1;
}

// Differs from GetCellText in the name column only: the name is fetched straight from the fields,
// so it also reaches the workbook where CellAbsent would leave the cell blank.
int CCustomPlanRecord::GetWorkbookCellText(WORD row, int column, CString& text) {
    const int answer = GetCellText(row, column, text);
    if (answer == 1 && column >= 0 && static_cast<size_t>(column) < Columns().size() &&
        Columns()[static_cast<size_t>(column)].cell == CustomCell::kName) {
        std::vector<BYTE> shown = Shown(row);
        text = Fields(shown.data()).Name();
    }
    return answer;
}

int CCustomPlanRecord::GetRowText(WORD row, CString& text) {
    if (row >= m_wCount) {
        text.Empty();
        return 0;
    }
    // The row is appended to what the caller passes in, unlike the header and separator lines,
    // which replace it; a fresh row needs an empty string.
    text += "!";
    std::vector<BYTE> shown = Shown(row);
    const std::span<const CustomColumn> columns = Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        if (!InRows(column)) continue;
        const CustomColumn& c = columns[static_cast<size_t>(column)];
        if (CellAbsent(shown.data(), column)) {
            // As wide as the title, so that the "!" marks stay under those of the header.
            text += CString(' ', static_cast<int>(strlen(c.title))) + "!";
            continue;
        }
        const CString cell = CellText(row, shown.data(), column, true);
        const int length = cell.GetLength();
        text += CString(' ', BlankCount(c.before, length)) + cell + CString(' ', BlankCount(c.after, length)) + "!";
    }
    return 1;
}

int CCustomPlanRecord::GetHeaderLine(CString& text) {
    text = "!";
    const std::span<const CustomColumn> columns = Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column)
        if (InRows(column)) text += CString(columns[static_cast<size_t>(column)].title) + "!";
    // 0 is the normal answer here, with the text filled; it does not mean failure.
    return 0;
}

int CCustomPlanRecord::GetSeparatorLine(CString& text) {
    text = "+";
    const std::span<const CustomColumn> columns = Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        if (!InRows(column)) continue;
        const int length = static_cast<int>(strlen(columns[static_cast<size_t>(column)].title));
        // One dash for each character of the title, so the "+" marks meet the "!" marks of the
        // header: a title of 5 characters gives "-----+".
        text += CString('-', length >= kLongTitle ? 1 : length) + "+";
    }
    return 1;
}

// ---- Linking, info lines, export text ----------------------------------------------------------

int CCustomPlanRecord::RefreshFileNumber() {
    CPlan_Memory* root = this;
    CPlan_Memory* up = nullptr;
    while (root->GetParent(up)) root = up;
    CPlan_Memory* found = nullptr;
    if (!root->FindChild(m_strReferencePath, found) || !found) return 0;
    m_pLinkedPlans = found;
    if (m_pPropriety) m_pPropriety->SetValue(PVT_LINK, found);
    return 1;
}

std::vector<CProgram*> CCustomPlanRecord::GetStandardPlans() const {
    std::vector<CProgram*> plans;
    // A list loaded without its memory plan may be linked to a node that is no folder of plans.
    auto* folder = dynamic_cast<CDirectory*>(m_pLinkedPlans);
    // The lent folder is a fallback, used only when the plan's own link is no folder.
    if (!folder) folder = dynamic_cast<CDirectory*>(m_pLentPlans);
    if (!folder) return plans;
    // Asked past its last plan, the folder hands back the last one it walked.
    for (int n = 0;; ++n) {
        CProgram* plan = nullptr;
        if (!folder->GetOccupied(n, plan) || !plan || (!plans.empty() && plans.back() == plan)) break;
        plans.push_back(plan);
    }
    return plans;
}

CString CCustomPlanRecord::SelectedStandardName() {
    const std::vector<CProgram*> plans = GetStandardPlans();
    const BYTE selected = PropertyValue(PVT_STANDARD);
    // PropertyValue answers 0 without a record, which would pick the first plan; the test of
    // m_pPropriety prevents that.
    return m_pPropriety && selected < plans.size() ? plans[selected]->GetName() : CString();
}

void CCustomPlanRecord::SatFinderNumbers(int numbers[3]) {
    // Slots that GetSatFinderPrograms leaves alone read as programme 1. The array has room for all
    // slots, although only the first three are shown.
    int programs[kSatFinderSlots] = {1, 1, 1, 1, 1, 1};
    GetSatFinderPrograms(programs);
    std::copy_n(programs, 3, numbers);
}

// Serves both the info line on screen and the exported text, which has its own labels and line
// ends.
CString CCustomPlanRecord::LineText(CustomLine line, bool exporting) {
    CString text;
    switch (line) {
        case CustomLine::kFileName:
            return (exporting ? "NAME: " : "File Name: ") + GetName() + (exporting ? "\n" : "");
        case CustomLine::kFileNumber:
            // File numbers count from 0 but are shown from 1, so 4 reads as 5; without a property
            // record the -1 reads as 0.
            text.Format(exporting ? "PROGRAM NUMBER: %d\n" : "File Number: %d", GetFileNumber() + 1);
            return text;
        case CustomLine::kSatFinder: {
            int numbers[3];
            SatFinderNumbers(numbers);
            text.Format(exporting ? "Sat Finder Programs: %d - %d - %d\n" : "Sat Finder Programs: %d - %d - %d",
                        numbers[0], numbers[1], numbers[2]);
            return text;
        }
        case CustomLine::kReadOnly:
            text = m_byReadOnly ? "Read only file: YES" : "Read only file: NO";
            return exporting ? text + "\n\n" : text;
        case CustomLine::kStandard:
            return (exporting ? "STANDARD: " : "Standard: ") + SelectedStandardName() + (exporting ? "\n\n" : "");
        case CustomLine::kNone:
            break;
    }
    return text;
}

// Hands out one line per call and remembers the place in m_byInfoLine. The answer is 1 while more
// lines follow and 0 with the last, whose text still counts; three lines answer 1, 1, 0, and then
// it starts over.
int CCustomPlanRecord::GetInfoLine(CString& text) {
    const size_t lines = m_family.infoLines.size();
    if (lines == 0) {
        text.Empty();
        return 0;
    }
    // Held to the last line, so that a remembered place never points past the table.
    const size_t position = std::min<size_t>(m_byInfoLine, lines - 1);
    text = LineText(m_family.infoLines[position], false);
    if (position + 1 < lines) {
        m_byInfoLine = static_cast<BYTE>(position + 1);
        return 1;
    }
    m_byInfoLine = 0;
    return 0;
}

CString CCustomPlanRecord::GetExportText() {
    CString text;
    for (CustomLine line : m_family.exportLines) text += LineText(line, true);
    return text;
}

// ---- Properties form ---------------------------------------------------------------------------

int CCustomPlanRecord::NumberItems() {
    const bool autoscan = m_family.storesCategory && m_byCategory == kAutoscanCategory;
    // A 0 in autoscanNumberItems means that the family has no separate range, and the ordinary one
    // applies.
    return autoscan && m_family.autoscanNumberItems ? m_family.autoscanNumberItems : m_family.numberItems;
}

// Each control is looked up and passed over when missing, so one routine serves forms with
// different sets of controls.
int CCustomPlanRecord::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_FORM_NAME))) {
        name->SetWindowText(GetName());
        name->LimitText(kFormNameChars);
    }
    if (auto* number = dynamic_cast<CComboBox*>(form->GetDlgItem(IDC_FORM_NUMBER))) {
        number->ResetContent();
        CString item;
        if (NumberLocked()) {
            item.Format("%d", GetFileNumber() + 1);
            number->AddString(item);
            number->SetCurSel(0);
            number->EnableWindow(FALSE);
        } else {
            for (int k = 1; k <= NumberItems(); ++k) {
                item.Format("%d", k);
                number->AddString(item);
            }
            // Number k stands at position k - 1, so the file number selects directly: 4 selects
            // "5".
            number->SetCurSel(GetFileNumber());
            number->EnableWindow(TRUE);
        }
    }
    if (auto* country = dynamic_cast<CComboBox*>(form->GetDlgItem(IDC_FORM_COUNTRY))) {
        country->ResetContent();
        const std::vector<CProgram*> plans = GetStandardPlans();
        for (size_t i = 0; i < plans.size(); ++i) {
            CString item;
            item.Format("%d-", static_cast<int>(i + 1));
            country->AddString(item + plans[i]->GetName());
        }
        const BYTE selected = PropertyValue(PVT_STANDARD);
        // A choice past the linked plans shows the first one here, whereas DialogValues then
        // passes no country on.
        country->SetCurSel(selected < plans.size() ? selected : 0);
    }
    // The same limit as in GetSoundText; the two have to agree, or the form would offer a carrier
    // that the cells show as another.
    const size_t audio1Offered = InRanges(kFourAudio1Models, m_nModelCode) ? 4 : std::size(kAudio1Texts);
    const BYTE audio1 = PropertyValue(PVT_SOUND1);
    FillCombo(form, IDC_FORM_AUDIO1, std::span<const UINT>(kAudio1Texts).first(audio1Offered),
              audio1 < audio1Offered ? audio1 : kAudio1OutOfList);
    FillCombo(form, IDC_FORM_AUDIO2, kAudio2Texts, PropertyValue(PVT_SOUND2));
    FillCombo(form, IDC_FORM_STANDARD, kColourTexts, PropertyValue(PVT_DEV_NOISE));
    // Comes after the lists are filled, so controls that are switched off still hold their items
    // and selection.
    for (int id : m_family.formControlsOff)
        if (CWnd* control = form->GetDlgItem(id)) {
            control->EnableWindow(FALSE);
            control->ShowWindow(SW_HIDE);
        }
    // Follows the common controls, so what the family sets here stands; only the programme count
    // is written after it.
    FillFamilyForm(form);
    ReadPropertiesForm(form);
    return 1;
}

// Writes the current number of programmes into the form and takes nothing from it, so it can be
// called again whenever the count has changed.
void CCustomPlanRecord::ReadPropertiesForm(CWnd* form) {
    if (!form || !form->GetDlgItem(IDC_FORM_PROGRAMS)) return;
    CString count;
    count.Format("%d", m_wCount);
    form->SetDlgItemText(IDC_FORM_PROGRAMS, count);
}

// ---- Adding and editing ------------------------------------------------------------------------

void CCustomPlanRecord::DefaultProgram(BYTE* work) {
    constexpr BYTE kNtsc = 0, kPal = 3, kSecam = 4, kSecamAudio = 3;
    const BYTE audio1 = PropertyValue(PVT_SOUND1);
    const BYTE audio2 = PropertyValue(PVT_SOUND2);
    const BYTE colour = PropertyValue(PVT_DEV_NOISE);
    ProgramFields fields = Fields(work);
    fields.SetParameter(audio1);
    // The second carrier goes into the high four bits and the colour into the low four: carrier 2
    // and colour 1 give 33.
    fields.SetParameter2(static_cast<BYTE>(audio2 * 16 + colour));
    // Colour 0 means NTSC whatever the carrier; for other colours carrier index 3 makes it SECAM
    // and the rest PAL.
    fields.SetStandard(colour == 0 ? kNtsc : audio1 == kSecamAudio ? kSecam : kPal);
}

std::vector<CString> CCustomPlanRecord::SupplyTexts() const {
    std::vector<CString> texts;
    const size_t offered = m_nModelCode == kThreeSupplyModel ? kThreeSupplyOffered : std::size(kSupplyTexts);
    const UINT* ids = m_nModelCode == kThreeSupplyModel ? kThreeSupplyTexts : kSupplyTexts;
    for (size_t i = 0; i < offered; ++i) texts.push_back(CString::FromId(ids[i]));
    return texts;
}

// Translates the work copy, which must already carry the table code, into what the dialog shows.
// Complete makes the way back, so a conversion changed in one needs its inverse in the other.
CModifyProgramData CCustomPlanRecord::DialogValues(BYTE* work, int number, const CString& name,
                                                   const CString& caption, bool inserting) {
    ProgramFields fields = Fields(work);
    CModifyProgramData data;
    data.modelCode = m_nModelCode;
    data.caption = caption;
    data.standardPlans = GetStandardPlans();
    // These are the linked folder's own objects, not copies, so the model code stays in them after
    // the dialog closes.
    for (CProgram* plan : data.standardPlans) plan->m_nModelCode = m_nModelCode;
    // A selected plan past the linked ones selects none.
    const BYTE country = PropertyValue(PVT_STANDARD);
    if (m_pPropriety && country < data.standardPlans.size()) data.country = country;
    data.maxProgram = m_wCapacity;
    data.number = number;
    int kind = -1, subIndex = -1;
    // A code that does not decode leaves the dialog's initial mode and type.
    if (DecodeStandard(work, kind, subIndex)) {
        data.mode = kind;
        data.type = subIndex;
    }
    const CustomKind* kindRow = KindOf(work);
    data.localOscillator = fields.LocalOscillator();
    data.frequency = GetFrequency(work);
    data.cBandLnb = InCBand(BandRule(kindRow), fields.LocalOscillator());
    // Only the voltages on the RF input change places; a satellite programme's LNB choice is
    // passed as stored.
    data.supply = kindRow && kindRow->satellite ? fields.Supply() : SwapSupply(fields.Supply());
    data.diseqc = fields.Diseqc();
    data.name = name;
    GetParameter(work, data.parameterValue, data.parameterIndex);
    data.satMinimum = m_fSatMinFreq;
    data.satMaximum = m_fSatMaxFreq;
    data.terrMinimum = m_fTerrMinFreq;
    data.terrMaximum = m_fTerrMaxFreq;
    data.supplyTexts = SupplyTexts();
    // Comes last, so the family can replace any of the common values.
    FillFamilyValues(work, data, inserting);
    return data;
}

// The name is empty for a country or channel out of range and for a plan that is no
// CStdPlanRecord.
CString CCustomPlanRecord::ChannelNameFrom(int country, int channel) const {
    const std::vector<CProgram*> plans = GetStandardPlans();
    CString name;
    if (country < 0 || static_cast<size_t>(country) >= plans.size() || channel < 0) return name;
    if (auto* plan = dynamic_cast<CStdPlanRecord*>(plans[static_cast<size_t>(country)]))
        plan->GetEntryNameAt(static_cast<WORD>(channel), name);
    return name;
}

// An edited programme, or a new one copied from its neighbour, therefore does not carry the old
// flags over.
void CCustomPlanRecord::CompleteFamilyFields(BYTE* work, const CModifyProgramData&, bool) { Fields(work).SetFlags(0); }

// Turns the dialog's answer into the bytes of the work copy. The standard is encoded first,
// because SetParameter reads the kind from it, and goes back to its stored form last, because
// until then the lookups need the table code.
void CCustomPlanRecord::Complete(BYTE* work, BYTE stored, const CModifyProgramData& /*given*/,
                                 const CModifyProgramData& data, bool inserting) {
    // A standard confirmed unchanged keeps its code: the dialog lists fewer standards than the
    // codes it is shown.
    const BYTE shown = work[0];
    if (data.modeTypePicked) EncodeStandard(work, data.mode, data.type);
    const CustomKind* chosen = KindRow(data.mode);
    // The rule follows the kind chosen in the dialog and undoes what GetFrequency does: 11750 with
    // oscillator 10600 stores 1150, and so does 4000 in the C band with oscillator 5150.
    const CustomBandRule& rule = BandRule(chosen);
    ProgramFields fields = Fields(work);
    if (!rule.addsOscillator)
        SetFrequency(work, data.frequency);
    else if (rule.cBandLast != 0 && data.cBandLnb)
        SetFrequency(work, data.localOscillator - data.frequency);
    else
        SetFrequency(work, data.frequency - data.localOscillator);
    fields.SetLocalOscillator(Rounded<WORD>(data.localOscillator));
    // The label follows the channel chosen; a programme whose channel was left as the dialog
    // showed it keeps its own, also one its plan lacks (the dialog then shows the nearest one).
    if (!InRanges(m_family.unlabelledModels, m_nModelCode) && !(data.channelKept && !inserting))
        fields.SetChannel(ChannelNameFrom(data.country, data.channel));
    SetParameter(work, data.parameterValue, data.parameterIndex);
    const int supply = chosen && chosen->satellite ? data.supply : SwapSupply(data.supply);
    // The supply takes the top three bits and the DiSEqC value the low five: supply 4 and DiSEqC 3
    // give 131.
    fields.SetOption(static_cast<BYTE>(supply * 32 + (data.diseqc & 0x1F)));
    fields.SetName(data.name);
    CompleteFamilyFields(work, data, inserting);
    // The encoding, or a parameter that chooses the standard, may have moved the code.
    const bool moved = data.modeTypePicked || fields.Standard() != shown;
    // An unmoved code gets its original byte back instead of a trip through StoredCode, because
    // the work copy holds the TableCode form.
    fields.SetStandard(moved ? StoredCode(fields.Standard()) : stored);
}

// The new programme starts as a copy of the one at the index and is proposed for the place after
// it; an empty plan starts from the property defaults. The programmes are untouched until the
// dialog is confirmed.
int CCustomPlanRecord::InsertRecord(WORD index) {
    // One more would wrap the WORD count to 0.
    if (m_wCount == std::numeric_limits<WORD>::max()) return 0;
    std::vector<BYTE> work(m_family.layout->size, 0);
    int position = index;
    if (m_wCount == 0) {
        DefaultProgram(work.data());
    } else {
        // An index past the end means the last programme: with 5 programmes and index 9, index 4
        // is copied and number 6 proposed.
        position = std::min<int>(index, m_wCount - 1);
        std::memcpy(work.data(), Program(static_cast<WORD>(position)), work.size());
        ++position;
    }
    const BYTE stored = work[0];
    work[0] = TableCode(stored);
    CString name;
    name.Format(m_family.defaultName, position + 1);
    const CModifyProgramData given = DialogValues(work.data(), position + 1, name, kAddProgram, true);
    CModifyProgramData data = given;
    if (RunModifyProgramDialog(m_family.dialogId, data) != IDOK) return 0;
    TakeDialogValues(data);
    const WORD count = static_cast<WORD>(m_wCount + 1);
    SetCount(count);
    // SetCount returns nothing, so a failed allocation shows only in the unchanged count.
    if (m_wCount != count) return 0;
    // A number past the new last programme puts the programme last.
    const int p = std::clamp(data.number - 1, 0, count - 1);
    // Runs downwards, so that no programme is overwritten before it is copied: inserting at 1 into
    // 3 programmes copies 2 to 3, then 1 to 2.
    for (int j = count - 1; j > p; --j) CopyRecord(static_cast<WORD>(j - 1), static_cast<WORD>(j));
    Complete(work.data(), stored, given, data, true);
    return SetRecord(static_cast<WORD>(p), work.data());
}

int CCustomPlanRecord::EditRecord(WORD index) {
    if (index >= m_wCount) return 0;
    std::vector<BYTE> work = Shown(index);
    // The byte as stored is kept beside the mapped one in the work copy, so that Complete can put
    // it back when the standard has not changed.
    const BYTE stored = Program(index)[0];
    const CModifyProgramData given =
        DialogValues(work.data(), index + 1, Fields(work.data()).Name(), CString::FromId(kIdModifyProgram), false);
    CModifyProgramData data = given;
    if (RunModifyProgramDialog(m_family.dialogId, data) != IDOK) return 0;
    TakeDialogValues(data);
    // Only an existing number can be given; a new one moves the programme there and the ones
    // between close up, so that no programme is overwritten.
    const int p = data.number - 1;
    if (p < 0 || p >= m_wCount) return 0;
    Complete(work.data(), stored, given, data, false);
    // At most one of the two loops runs. Moving from 1 to 3 copies 2 to 1 and 3 to 2, which frees
    // slot 3 for the edited programme; an unchanged number runs neither.
    for (int j = index; j < p; ++j) CopyRecord(static_cast<WORD>(j + 1), static_cast<WORD>(j));
    for (int j = index; j > p; --j) CopyRecord(static_cast<WORD>(j - 1), static_cast<WORD>(j));
    return SetRecord(static_cast<WORD>(p), work.data());
}

// Stops at the capacity, whereas a direct InsertRecord raises it by way of SetCount.
int CCustomPlanRecord::AppendRecord() { return m_wCount >= m_wCapacity ? 0 : InsertRecord(m_wCount); }

// ---- Transfers ---------------------------------------------------------------------------------

int CCustomPlanRecord::WriteModel() {
    const CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->m_nModelCode : 0;
}

// The common path of both downloads and the memory file. The writer is chosen and duplicates are
// ruled out before the read-only flag, the property record or the category flag is changed, so a
// refusal there leaves them alone.
int CCustomPlanRecord::Transfer(CustomWritePath path) {
    CInstrument* instrument = CurrentInstrument();
    CPropriety* propriety = m_pPropriety;
    if (!instrument || !propriety) return 0;
    const CString name = propriety->GetName();
    const BYTE file = propriety->GetFileNumber();
    const bool autoscan = m_family.storesCategory && m_byCategory == kAutoscanCategory;
    // A plan marked for erase is erased on the instrument instead of written; the memory file
    // ignores the mark.
    if (path != CustomWritePath::kMemFile && IsMarkedForErase())
        return autoscan && (path == CustomWritePath::kDownload || m_family.altErasesByCategory)
                   ? instrument->EraseMemPlanItemEx(file)
                   : instrument->EraseMemPlanItem(file);
    const int model = WriteModel();
    const CustomWriter* writer = nullptr;
    // The first fitting row wins, so a row for certain models must stand before a general one. An
    // empty model list fits any model.
    for (const CustomWriter& row : m_family.writers) {
        const bool categoryFits = row.category == CustomCategoryIs::kAny ||
                                  (row.category == CustomCategoryIs::kAutoscan) == autoscan;
        if (row.path == path && categoryFits && (row.models.empty() || InRanges(row.models, model))) {
            writer = &row;
            break;
        }
    }
    if (!writer) return 0;
    if (!CheckNoDuplicates(writer->duplicateNamesPlan ? &name : nullptr)) return 0;
    if (path == CustomWritePath::kMemFile || InRanges(m_family.readOnlyModels, model))
        instrument->SetReadOnlyFlag(m_byReadOnly);
    // The record must hold the current numbers before the header steps below, which are calls on
    // that record.
    propriety->SetCount(m_wCount);
    propriety->SetCapacity(m_wCapacity);
    if (writer->setsCategoryFlag) instrument->m_bRplMode = autoscan ? 1 : 0;
    // A header that did not go fails the download: the entries are not written after it.
    if (writer->header == CustomHeaderStep::kMemoryPlan && !propriety->WriteHeader()) return 0;
    if (writer->header == CustomHeaderStep::kAutoscan && !propriety->WriteCustomHeader()) return 0;
    // The writer gets a buffer with at least one slot beyond the programmes counted.
    if (!EnsureSlots(static_cast<size_t>(m_wCount) + 1)) return 0;
    return writer->write(*instrument, file, m_programs.data(), m_wCount, name, propriety->GetMemPlanHeader(),
                         m_byCategory);
}

int CCustomPlanRecord::DownloadToInstrument() { return Transfer(CustomWritePath::kDownload); }
int CCustomPlanRecord::DownloadToInstrumentAlt() { return Transfer(CustomWritePath::kDownloadAlt); }
int CCustomPlanRecord::ExportToMemFile() { return Transfer(CustomWritePath::kMemFile); }

// The property record is read first, because its count and capacity decide the size of the buffer;
// the members take the new numbers only once the buffer has room for them.
int CCustomPlanRecord::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety || !m_pPropriety->ReadFromInstrument()) return 0;
    const WORD count = m_pPropriety->GetCount();
    const WORD capacity = m_pPropriety->GetCapacity();
    // The header's count, not the last capacity, decides how much the read fills.
    if (!EnsureSlots(static_cast<size_t>(std::max(count, capacity)) + 1)) return 0;
    m_wCount = count;
    m_wCapacity = capacity;
    // The family names the instrument's read routine through a member pointer, and it is handed
    // the plan's own buffer, so the room made above must not be reduced in between.
    return (instrument->*m_family.read)(m_pPropriety->GetFileNumber(), m_programs.data(), m_wCount);
}

int CCustomPlanRecord::ExportToDatabase() {
    CPlanDatabase* database = App() ? App()->m_pPlanDatabase : nullptr;
    if (!database || !m_pPropriety) return 0;
    return database->ExportPlan(GetFileNumber(), this) != 0 ? 1 : 0;
}
