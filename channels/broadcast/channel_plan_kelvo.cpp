/*
 * Edits, sorts, stores and transfers a plan whose programmes lie in one byte array and are decoded
 * by offset when a field is needed. Editing and inserting let the programme dialog change a copy,
 * which SetRecord then puts in its place by frequency. An insertion first goes through SetCount,
 * which brings capacity, array, count and header bytes into step. Archives hold selected fields of
 * each entry, while transfers pass the whole array with header and block to the current
 * instrument, under the file number of the property record. Loading and uploading finish by
 * pulling the two programme references back below the count.
 */
#include "channels/broadcast/channel_plan_kelvo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/form_combo.h"
#include "channels/broadcast/frequency_order.h"
#include "channels/broadcast/title_columns.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/ui/controls.h"

// The 4 is the schema number of the stored form. Serialize does not branch on it, so it reads and
// writes a single layout.
IMPLEMENT_SERIAL(CChannel_PlanKELVO, CObject, 4)

namespace {

constexpr BYTE kTypeCode = 17;
// Nothing refers to this object; it exists for its constructor, which is given the type code
// together with the runtime class.
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_PlanKELVO));

// Programme types in the dialog's order; every other code is "AN TV".
constexpr UINT kColourStandardText = 0;
// A row's position travels to the dialog and back as typeIndex, and RunProgramDialog stores the
// code of the row picked, so the order here must match the list on screen. Code 0 has no string of
// its own: its text id 0 tells GetStandardText to use the colour standard from the header.
constexpr KelvoProgrammeType kTypes[] = {
    {.code = 0, .textId = kColourStandardText},
    {.code = 1, .textId = 21866},   // "CW"
    {.code = 2, .textId = 21569},   // "FM"
    {.code = 3, .textId = 21570},   // "SCRAMB"
    {.code = 11, .textId = 21573},  // "16 QAM A"
    {.code = 12, .textId = 21574},
    {.code = 13, .textId = 21575},
    {.code = 14, .textId = 21576},
    {.code = 15, .textId = 21577},
    {.code = 16, .textId = 21578},
    {.code = 17, .textId = 21579},
    {.code = 18, .textId = 21580},
    {.code = 19, .textId = 21581},
    {.code = 20, .textId = 21582},
    {.code = 21, .textId = 21583},
    {.code = 22, .textId = 21584},
    {.code = 23, .textId = 21585},
    {.code = 24, .textId = 21586},  // "16VSB"
    {.code = 40, .textId = 21867},  // "QPSK"
    {.code = 41, .textId = 21868},  // "DATA"
    {.code = 63, .textId = 21869},  // "DISABLE"
};
constexpr UINT kOtherTypeText = 21865;  // "AN TV"

// Plan header texts by index.
constexpr const char* kSound1Texts[] = {"4.500", "5.500", "6.000", "6.500"};
constexpr const char* kSound2Texts[] = {"4.750", "5.740", "5.850", "6.552", "6.750"};
constexpr const char* kColourTexts[] = {"NTSC", "PAL", "SECAM"};
constexpr const char* kMissingText = "NOT AVAILABLE";
// N is deduced from the table passed in, so each table brings its own bound. An index past the end
// gives the missing text: colour 2 is SECAM, colour 3 reads NOT AVAILABLE.
template <size_t N>
CString HeaderText(const char* const (&texts)[N], BYTE index) {
    return index < N ? texts[index] : kMissingText;
}

// CellText numbers its columns by position in this list; column 0 gets no text there.
constexpr const char* kTitles[] = {"  Prg  ",    "  Chan ",      "  Type    ",
                                   "Freq.[MHz]", "S.Rate[MS/s]", "Off.Lev [dB]"};

// Entry fields.
constexpr int kNameChars = 3;
// The fourth byte is stored and loaded with the name, but the dialog rewrites just the first three
// and leaves it as it was.
constexpr int kNameBytes = 4;
constexpr int kFrequencyOffset = 8;
constexpr int kTypeOffset = 16;
constexpr int kValueOffset = 18;
constexpr BYTE kCodeMask = 0x7F;
constexpr BYTE kOffsetLevelCode = 3;
constexpr BYTE kFirstValueless = 3;  // codes below it keep their value bytes
// Codes 11 to 62 have a symbol rate, including those between them that have no row in kTypes.
constexpr int kFirstRateType = 11;
constexpr int kLastRateType = 62;
constexpr double kNoValue = -500.0;
constexpr size_t kStoredEntrySize = 15;  // type, name, frequency, value

bool HasRate(int type) { return type >= kFirstRateType && type <= kLastRateType; }

double Frequency(const BYTE* entry) { return std::bit_cast<double>(LoadLE64(entry + kFrequencyOffset)); }
// Big-endian, unlike the frequency: bytes 1A DB are 6875 kS/s, which gives 6.875.
double SymbolRateMSs(const BYTE* entry) { return LoadBE16(entry + kValueOffset) / 1000.0; }
// The cast to a signed byte makes negative levels work: E7 is -25 tenths, so -2.5 dB.
double OffsetLevelDb(const BYTE* entry) { return static_cast<int8_t>(entry[kValueOffset]) / 10.0; }

// Rounded to the nearest unit and held within the field's range (a non-number reads as the low end).
long RoundedWithin(double value, long low, long high) {
    // The range is checked on the double, because converting one that does not fit a long is
    // undefined. With the level limits, -20 dB becomes -200 and is held at -128, or -12.8 dB.
    const double r = std::round(value);
    if (!(r >= low)) return low;
    return r > high ? high : static_cast<long>(r);
}

CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

// Properties form 218.
enum : int {
    IDC_KELVO_NAME = 1143,
    IDC_KELVO_NUMBER = 1144,
    IDC_KELVO_SOUND1 = 1145,
    IDC_KELVO_SOUND2 = 1146,
    IDC_KELVO_COLOUR = 1147,
    IDC_KELVO_PROGRAMS = 1042,
    IDC_KELVO_CCN = 30001,
    IDC_KELVO_HUM = 30002,
};
constexpr int kFormNameChars = 8;
constexpr int kFormFileNumbers = 20;

void ShowNumber(CWnd* form, int id, int value) {
    CString text;
    text.Format("%d", value);
    form->SetDlgItemText(id, text);
}

}  // namespace

const std::span<const KelvoProgrammeType> KelvoProgrammeTypes = kTypes;

// Expects the code without bit 7. The answer -1 is a normal result for an unlisted code, so
// callers must test it before indexing kTypes.
int KelvoTypeIndex(BYTE code) {
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i].code == code) return static_cast<int>(i);
    return -1;
}

// ---- Construction and storage ----------------------------------------------------------------

CChannel_PlanKELVO::CChannel_PlanKELVO() : CEntryListRecord(kEntrySize, kTitles) { m_byTypeCode = kTypeCode; }

CChannel_PlanKELVO::CChannel_PlanKELVO(CPropriety* propriety) : CChannel_PlanKELVO() {
    if (!propriety) return;
    m_pPropriety = propriety;
    m_bHasPropriety = 1;
    m_wCount = propriety->GetCount();
    m_wCapacity = propriety->GetCapacity();
    // The capacity passed equals the member just set, so SetCapacity takes its growing path and
    // reserves one slot more than the capacity.
    SetCapacity(m_wCapacity);
    EnsureSlots(m_wCount);
}

void CChannel_PlanKELVO::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Taken afresh from the pointer, because the loading side relies on this flag to know
        // whether a property record follows in the archive.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wCapacity << m_strStoredPath << m_bHasStoredPath << m_strReferencePath
           << m_strReferenceName << m_bHasPropriety << m_fTerrMaxFreq << m_fTerrMinFreq << m_fSatMaxFreq
           << m_fSatMinFreq << static_cast<BYTE>(m_nModelCode);
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        ar.Write(m_block, kBlockSize);
        // The header goes out in two pieces, 17 bytes and then the 8 from the count byte on.
        // Loading reads the same 25 bytes in one go.
        ar.Write(m_header, kHeaderCount);
        ar.Write(m_header + kHeaderCount, kHeaderSize - kHeaderCount);
        // Fifteen of the 24 bytes are stored, type first: 1 + 4 + 8 + 2. The loading loop must
        // keep the same order and sizes, and kStoredEntrySize must follow any change.
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* entry = Entry(i);
            ar.Write(entry + kTypeOffset, 1);
            ar.Write(entry, kNameBytes);
            ar.Write(entry + kFrequencyOffset, 8);
            ar.Write(entry + kValueOffset, 2);
        }
        return;
    }
    WORD count = 0, capacity = 0;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> count >> capacity >> m_strStoredPath >> m_bHasStoredPath >> m_strReferencePath >> m_strReferenceName >>
        hasPropriety >> m_fTerrMaxFreq >> m_fTerrMinFreq >> m_fSatMaxFreq >> m_fSatMinFreq >> model;
    m_nModelCode = model;
    // The archive tells whether there was a property record but not its class, so a
    // CPropriety_Custom is created to read it.
    SetPropriety(hasPropriety != 0 ? new CPropriety_Custom : nullptr);
    // The stored capacity as it was, whatever this record held before.
    m_wCapacity = 0;
    // Without the reset to 0, loading a capacity of 20 into a record that had 50 would take the
    // shrinking path and come out as 21.
    SetCapacity(capacity);
    if (m_pPropriety) m_pPropriety->Serialize(ar);
    ar.ReadExact(m_block, kBlockSize);
    ar.ReadExact(m_header, kHeaderSize);
    // The count is checked against the stored entry size before the array is grown for it.
    ar.EnsureAvailable(count, kStoredEntrySize);
    EnsureSlots(count);
    m_wCount = count;
    for (WORD i = 0; i < count; ++i) {
        BYTE* entry = Entry(i);
        // Bytes 4 to 7, 17 and 20 to 23 are not in the archive, so they are cleared here rather
        // than left from an earlier plan in the same slot.
        std::fill_n(entry, kEntrySize, 0);
        ar.ReadExact(entry + kTypeOffset, 1);
        ar.ReadExact(entry, kNameBytes);
        ar.ReadExact(entry + kFrequencyOffset, 8);
        ar.ReadExact(entry + kValueOffset, 2);
    }
    // The two programme positions came in with the header and are checked once the new count is
    // known.
    KeepProgrammesWithinCount();
}

// Needs a parent: a record outside a tree answers 0 and keeps the link it had, as does a look-up
// that finds nothing.
int CChannel_PlanKELVO::RefreshFileNumber() {
    CPlan_Memory* root = nullptr;
    if (!GetParent(root)) return 0;
    // Climbs until a node reports no parent; the reference path is resolved from that topmost
    // node.
    for (CPlan_Memory* up = nullptr; root->GetParent(up);) root = up;
    CPlan_Memory* node = nullptr;
    const int found = root->FindChild(m_strReferencePath, node);
    if (found && node) {
        m_linkedDirectory = node;
        if (m_pPropriety) m_pPropriety->SetValue(PVT_LINK, node);
    }
    return found;
}

// ---- Entries -----------------------------------------------------------------------------------

void CChannel_PlanKELVO::KeepProgrammesWithinCount() {
    // With 5 programmes, a stored 7 becomes 4; in an empty plan it becomes 0. The cast loses
    // nothing, because the replacement is smaller than the byte it replaces.
    for (int position : {kHeaderCcn, kHeaderHum})
        if (m_header[position] >= m_wCount) m_header[position] = static_cast<BYTE>(m_wCount > 0 ? m_wCount - 1 : 0);
}

// The slots are secured before m_wCount changes, so if growing the array throws, the count still
// describes entries that exist. The clamping comes after the new count because it compares with
// m_wCount.
void CChannel_PlanKELVO::SetCount(WORD count) {
    if (m_wCapacity < count) SetCapacity(count);
    EnsureSlots(count);
    m_wCount = count;
    m_header[kHeaderCount] = static_cast<BYTE>(count);
    KeepProgrammesWithinCount();
    // The header holds these positions from 0, while the form shows them from 1.
    if (CWnd* form = m_form.get()) {
        ShowNumber(form, IDC_KELVO_CCN, m_header[kHeaderCcn] + 1);
        ShowNumber(form, IDC_KELVO_HUM, m_header[kHeaderHum] + 1);
    }
}

// From a capacity of 50, asking for 10 gives 11 and leaves the array alone; asking for 60 gives 60
// with at least 61 slots. m_wCapacity is raised after the slots exist, so a failed allocation
// changes nothing.
int CChannel_PlanKELVO::SetCapacity(WORD count) {
    if (count < m_wCapacity) {
        // The array already holds the old capacity's entries.
        m_wCapacity = static_cast<WORD>(count + 1);
        return 1;
    }
    try {
        EnsureSlots(std::max<size_t>(static_cast<size_t>(count) + 1, m_wCount));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_wCapacity = count;
    return 1;
}

// The index names the slot to overwrite, not where the entry ends up: a changed frequency moves
// it, so an index kept by a caller may afterwards mean another programme.
int CChannel_PlanKELVO::SetRecord(WORD index, const BYTE* source) {
    if (!source || index >= m_wCount || index >= m_wCapacity) return 0;
    StoreInFrequencyOrder(m_entries.data(), kEntrySize, m_wCount, index, source, Frequency);
    return 1;
}

// Refuses when the capacity is used up, whereas a direct InsertRecord raises the capacity through
// SetCount.
int CChannel_PlanKELVO::AppendRecord() { return m_wCount >= m_wCapacity ? 0 : InsertRecord(m_wCount); }

// The index picks the programme whose values the dialog starts with; it does not set the position
// of the new one, which follows from the frequency.
int CChannel_PlanKELVO::InsertRecord(WORD index) {
    if (m_wCount == 0xFFFF) return 0;
    std::vector<BYTE> work(kEntrySize, 0);
    // An index past the end falls back to the last programme, which is the case for AppendRecord.
    // An empty plan starts from a zeroed entry.
    if (m_wCount > 0) std::memcpy(work.data(), Entry(std::min<WORD>(index, static_cast<WORD>(m_wCount - 1))), kEntrySize);
    if (!RunProgramDialog(work.data())) return 0;
    const WORD last = m_wCount;
    // The new slot must be counted first, since SetRecord rejects an index at or beyond the count
    // or the capacity. The work copy lives outside the array, so growing the array does not
    // disturb it.
    SetCount(static_cast<WORD>(last + 1));
    SetRecord(last, work.data());
    return 1;
}

int CChannel_PlanKELVO::EditRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // A copy is edited so that cancelling leaves the plan untouched, and so that sorting does not
    // move the bytes being stored.
    std::vector<BYTE> work(Entry(index), Entry(index) + kEntrySize);
    if (!RunProgramDialog(work.data())) return 0;
    SetRecord(index, work.data());
    return 1;
}

// Decodes the work entry into dialog values and, on OK, encodes them back. Until the user
// confirms, neither the entry nor the remembered quick selection is changed by the answers.
int CChannel_PlanKELVO::RunProgramDialog(BYTE* work) {
    CModifyPlanProgramValues values;
    values.name = ZeroPaddedName(work, kNameChars);
    values.frequency = Frequency(work);
    const BYTE code = work[kTypeOffset] & kCodeMask;
    values.typeIndex = KelvoTypeIndex(code);
    values.typeCode = work[kTypeOffset];
    values.value = HasRate(code) ? SymbolRateMSs(work) : code < kFirstValueless ? kNoValue : OffsetLevelDb(work);
    if (auto* directory = dynamic_cast<CDirectory*>(m_linkedDirectory.get())) {
        // Asked past its last record, the directory hands back the last one it walked.
        CProgram* record = nullptr;
        for (int n = 0; directory->GetOccupied(n, record) && record; ++n) {
            if (!values.quickSelection.empty() && values.quickSelection.back() == record) break;
            values.quickSelection.push_back(record);
        }
    }
    // The list may have become shorter since the last dialog, so a remembered position beyond it
    // returns to the first entry.
    if (m_nQuickIndex < 0 || m_nQuickIndex >= static_cast<int>(values.quickSelection.size())) m_nQuickIndex = 0;
    values.quickIndex = m_nQuickIndex;
    values.lowerLimit = GetTerrMinFreq();
    values.upperLimit = GetTerrMaxFreq();
    if (RunModifyPlanProgramDialog(values) != IDOK) return 0;

    StoreLE64(work + kFrequencyOffset, std::bit_cast<uint64_t>(values.frequency));
    for (int i = 0; i < kNameChars; ++i)
        work[i] = i < values.name.GetLength() ? static_cast<BYTE>(values.name.GetAt(i)) : 0;
    // The type byte is replaced when the user picked a row. Otherwise bit 7 and a code without a
    // row, shown as index -1, survive the edit.
    if (values.typePicked && values.typeIndex >= 0 && values.typeIndex < static_cast<int>(std::size(kTypes)))
        work[kTypeOffset] = kTypes[values.typeIndex].code;
    const BYTE newCode = work[kTypeOffset] & kCodeMask;
    // Decided by the new code, since the same two bytes mean a rate or a level. 6.875 becomes 6875
    // and is stored as 1A DB.
    if (HasRate(newCode)) {
        StoreBE16(work + kValueOffset, static_cast<WORD>(RoundedWithin(values.value * 1000.0, 0, 0xFFFF)));
    } else if (newCode >= kFirstValueless) {
        // Widening to 16 bits before storing fills the second byte with the sign: -2.5 dB is -25,
        // stored as E7 FF. Codes 0 to 2 reach neither branch and keep both bytes.
        const auto tenths = static_cast<int16_t>(RoundedWithin(values.value * 10.0, INT8_MIN, INT8_MAX));
        StoreLE16(work + kValueOffset, static_cast<WORD>(tenths));
    }
    m_nQuickIndex = values.quickIndex;
    return 1;
}

// ---- Texts -------------------------------------------------------------------------------------

void CChannel_PlanKELVO::GetStandardText(const BYTE* entry, CString& text) {
    // Bit 7 is masked off because the table holds plain codes.
    const int row = KelvoTypeIndex(entry[kTypeOffset] & kCodeMask);
    if (row < 0)
        text = CString::FromId(kOtherTypeText);
    else if (kTypes[row].textId == kColourStandardText)
        text = HeaderText(kColourTexts, m_header[kHeaderColour]);
    else
        text = CString::FromId(kTypes[row].textId);
}

CString CChannel_PlanKELVO::CellText(const BYTE* entry, int column) {
    CString text;
    switch (column) {
        case 1:
            text = ZeroPaddedName(entry, kNameBytes);
            break;
        case 2:
            GetStandardText(entry, text);
            break;
        case 3:
            text.Format("%6.4f", Frequency(entry));
            break;
        case 4:
            if (HasRate(entry[kTypeOffset])) text.Format("%3.3f", SymbolRateMSs(entry));
            break;
        case 5:
            if ((entry[kTypeOffset] & kCodeMask) == kOffsetLevelCode) text.Format("%1.1f", OffsetLevelDb(entry));
            break;
        default:
            break;
    }
    return text;
}

CString CChannel_PlanKELVO::RowCell(const BYTE* entry, int column) {
    // CellText takes all four name bytes, so the carried fourth one could otherwise appear in the
    // row.
    return column == 1 ? ZeroPaddedName(entry, kNameChars) : CellText(entry, column);
}

// Called repeatedly: each call gives one line and advances m_byInfoLine. The answer 1 announces a
// further line; 0 comes with the last one and resets the sequence.
int CChannel_PlanKELVO::GetInfoLine(CString& text) {
    switch (m_byInfoLine) {
        case 0:
            text.Format("File Name: %s", GetName().GetString());
            m_byInfoLine = 1;
            return 1;
        case 1:
            text.Format("Number of Programs: %d", m_wCount);
            m_byInfoLine = 2;
            return 1;
        default:
            text.Format("Sound1: %s MHz - Sound2: %s MHz - Noise: %s",
                        HeaderText(kSound1Texts, m_header[kHeaderSound1]).GetString(),
                        HeaderText(kSound2Texts, m_header[kHeaderSound2]).GetString(),
                        HeaderText(kColourTexts, m_header[kHeaderColour]).GetString());
            m_byInfoLine = 0;
            return 0;
    }
}

CString CChannel_PlanKELVO::GetExportText() {
    CString count;
    count.Format("%d\n", m_wCount);
    return "NAME: " + GetName() + "\n" + "NUMBER of PROGRAMS: " + count +
           "SOUND1: " + HeaderText(kSound1Texts, m_header[kHeaderSound1]) +
           "\tSOUND2: " + HeaderText(kSound2Texts, m_header[kHeaderSound2]) +
           "\tNOISE: " + HeaderText(kColourTexts, m_header[kHeaderColour]) + "\n\n";
}

// ---- Properties form 218 -----------------------------------------------------------------------

int CChannel_PlanKELVO::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    // Remembered so that a later SetCount can refresh the two programme numbers on this form.
    m_form = form;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_KELVO_NAME))) {
        name->SetWindowText(GetName());
        name->LimitText(kFormNameChars);
    }
    FillNumberCombo(form, IDC_KELVO_NUMBER, kFormFileNumbers, m_pPropriety ? m_pPropriety->GetFileNumber() : 0);
    FillFormCombo<const char*>(form, IDC_KELVO_SOUND1, kSound1Texts, m_header[kHeaderSound1]);
    FillFormCombo<const char*>(form, IDC_KELVO_SOUND2, kSound2Texts, m_header[kHeaderSound2]);
    FillFormCombo<const char*>(form, IDC_KELVO_COLOUR, kColourTexts, m_header[kHeaderColour]);
    ShowNumber(form, IDC_KELVO_PROGRAMS, m_wCount);
    for (const auto& [position, id] : {std::pair{kHeaderCcn, IDC_KELVO_CCN}, std::pair{kHeaderHum, IDC_KELVO_HUM}}) {
        // A position at or past the count goes back to the first programme in the header itself,
        // not just on the form. An empty plan therefore shows 1.
        if (m_header[position] >= m_wCount) m_header[position] = 0;
        ShowNumber(form, id, m_header[position] + 1);
    }
    return 1;
}

// Takes nothing from the form: it writes the current count into it, if the form has that field.
void CChannel_PlanKELVO::ReadPropertiesForm(CWnd* form) {
    if (form && form->GetDlgItem(IDC_KELVO_PROGRAMS)) ShowNumber(form, IDC_KELVO_PROGRAMS, m_wCount);
}

// ---- Transfers -----------------------------------------------------------------------------

int CChannel_PlanKELVO::Download(int (CInstrument::*write)(BYTE, BYTE*, BYTE, BYTE*, BYTE*, const CString&)) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const CString name = m_pPropriety->GetName();
    const BYTE file = m_pPropriety->GetFileNumber();
    // A plan marked for erasing is erased under its file number, and nothing is written.
    if (IsMarkedForErase()) return instrument->EraseMemPlanItem(file);
    // The property record must hold the current numbers before WriteHeader runs on it.
    m_pPropriety->SetCount(m_wCount);
    m_pPropriety->SetCapacity(m_wCapacity);
    // The answer is not asked for: the KELVO2 family takes no separate header (it writes the
    // header within the plan below) and answers 0.
    m_pPropriety->WriteHeader();
    return (instrument->*write)(file, m_entries.data(), static_cast<BYTE>(m_wCount), m_header, m_block, name);
}

int CChannel_PlanKELVO::DownloadToInstrument() { return Download(&CInstrument::WritePlanList); }
int CChannel_PlanKELVO::DownloadToInstrumentAlt() { return Download(&CInstrument::WriteMemPlanList); }

int CChannel_PlanKELVO::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    // Read into copies: a read that fails halfway leaves the plan as it was.
    BYTE header[kHeaderSize];
    std::memcpy(header, m_header, kHeaderSize);
    std::vector<BYTE> entries = m_entries;
    // The copy is sized for the larger of slots and count, so it has room for m_wCount entries;
    // bytes added by the resize are zero.
    entries.resize(std::max<size_t>(Slots(), m_wCount) * kEntrySize, 0);
    const int answer = instrument->ReadPlanList(m_pPropriety->GetFileNumber(), header, entries.data(), m_wCount);
    if (!answer) return 0;
    std::memcpy(m_header, header, kHeaderSize);
    m_entries.swap(entries);
    // The header just taken over may name programmes beyond the count.
    KeepProgrammesWithinCount();
    return answer;
}
