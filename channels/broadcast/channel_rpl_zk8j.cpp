/*
 * Manages a list of presets, each with a name, a frequency span, a reference level, a reference
 * line and a dB-per-division code, and moves it between the dialog, archives, text files and the
 * instrument. Presets stay in list order; a new one goes right after the one it was copied from.
 * The number of presets is held in m_wCount, in the property record and in a byte of the list
 * header: SetCount serves the first two, and UpdateCountByte must follow an insertion or deletion
 * for the third. Uploads and archive loads fill a separate array first and swap it in when
 * complete.
 */
#include "channels/broadcast/channel_rpl_zk8j.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/title_columns.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"

// Schema number 4 of the stored form; Serialize handles one layout and does not look at the
// number.
IMPLEMENT_SERIAL(CChannel_rpl_zk8j, CObject, 4)

namespace {

constexpr BYTE kTypeCode = 18;
// Exists for its constructor, which receives the type code and the runtime class; nothing else
// uses the object.
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_rpl_zk8j));

using Rpl = CChannel_rpl_zk8j;

// The titles give the widths of the row text's columns.
constexpr const char* kTitles[] = {" Prg ",           "  Name  ",      "Start Freq.[MHz]", "Stop Freq.[MHz]",
                                   "Ref.Lev[dBuV]",   "Ref.Line[dBuV]", " dB/Div "};
// The position is the code kept in the entry: 0 is 1dB, 3 is 10dB. A code of 4 or more has no text
// and shows as an empty cell.
constexpr const char* kDbTexts[] = {"1dB", "2dB", "5dB", "10dB"};
// The doubles of an entry, in stored order: start, stop, reference level, reference line.
constexpr int kValueOffsets[] = {Rpl::kStartOffset, Rpl::kStopOffset, Rpl::kLevelOffset, Rpl::kLineOffset};
// The name, four 8-byte doubles, and two bytes starting at the dB code. It must match what the
// loops in Serialize write and read.
constexpr size_t kStoredEntrySize = Rpl::kNameBytes + 4 * sizeof(double) + 2;

constexpr const char* kNewPresetName = "New Rpl";
constexpr UINT kIdErrorInFile = 21739;

// Properties form 221.
constexpr int IDC_RPL_NAME = 1150;
constexpr int IDC_RPL_COUNT = 1151;
constexpr int kFormNameChars = 8;

// Going through LoadLE64 fixes the byte order of the stored double, whatever the order of the
// host.
double Value(const BYTE* entry, int offset) { return std::bit_cast<double>(LoadLE64(entry + offset)); }
void PutValue(BYTE* entry, int offset, double value) { StoreLE64(entry + offset, std::bit_cast<uint64_t>(value)); }

// The characters before the first zero byte of the ten.
CString NameText(const BYTE* entry) { return ZeroPaddedName(entry, Rpl::kNameBytes); }

CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

// Holds at 65535 where a plain cast would wrap: 65536 would become 0.
WORD ClampedWord(size_t value) { return static_cast<WORD>(std::min<size_t>(value, 0xFFFF)); }

}  // namespace

// ---- Construction and storage ----------------------------------------------------------------

CChannel_rpl_zk8j::CChannel_rpl_zk8j() : CEntryListRecord(kEntrySize, kTitles) { m_byTypeCode = kTypeCode; }

// Reserves one slot beyond the recorded capacity: 9 gives 10. The sum is made in size_t and
// clamped, so 65535 stays 65535, and the result is not allowed below the count.
CChannel_rpl_zk8j::CChannel_rpl_zk8j(CPropriety* propriety) : CChannel_rpl_zk8j() {
    if (!propriety) return;
    SetPropriety(propriety);
    TakeStandardBytes(*propriety);
    m_wCount = propriety->GetCount();
    m_wCapacity = std::max(ClampedWord(propriety->GetCapacity() + size_t{1}), m_wCount);
    EnsureSlots(m_wCapacity);
}

// The index doubles as the value number asked of the property record. A value it does not answer
// leaves the byte here as it was.
void CChannel_rpl_zk8j::TakeStandardBytes(CPropriety& propriety) {
    for (BYTE type = 0; type < std::size(m_standard); ++type) {
        BYTE value = 0;
        if (propriety.GetValue(type, &value)) m_standard[type] = value;
    }
}

void CChannel_rpl_zk8j::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    // References into the list header, so both directions work on the same two bytes.
    BYTE& further = m_listHeader[kHeaderFurther];
    BYTE& countByte = m_listHeader[kHeaderCount];
    if (ar.IsStoring()) {
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wCapacity << m_strStoredPath << m_bHasStoredPath << m_standard[0] << m_standard[1]
           << m_standard[2] << m_bHasPropriety << m_fTerrMaxFreq << m_fTerrMinFreq << static_cast<BYTE>(m_nModelCode);
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        // The word between the two bytes is converted to a number for the archive and put back
        // with StoreLE16 on loading, so its bytes in the header stay little-endian.
        ar << further << LoadLE16(m_listHeader + kHeaderWord) << countByte;
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* entry = Entry(i);
            ar.Write(entry, kNameBytes);
            for (int offset : kValueOffsets) ar.Write(entry + offset, sizeof(double));
            ar.Write(entry + kDbCodeOffset, 2);
        }
        return;
    }
    WORD count = 0, capacity = 0;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> count >> capacity >> m_strStoredPath >> m_bHasStoredPath >> m_standard[0] >> m_standard[1] >>
        m_standard[2] >> hasPropriety >> m_fTerrMaxFreq >> m_fTerrMinFreq >> model;
    m_nModelCode = model;
    // Only the presence of a property record is stored, so a CPropriety_Broad is created to read
    // it.
    SetPropriety(hasPropriety != 0 ? new CPropriety_Broad : nullptr);
    if (m_pPropriety) m_pPropriety->Serialize(ar);
    WORD word = 0;
    ar >> further >> word >> countByte;
    StoreLE16(m_listHeader + kHeaderWord, word);
    // The presets are read into an array of their own size; the capacity is a number until
    // presets are added.
    ar.EnsureAvailable(count, kStoredEntrySize);
    // Until the swap below, the old presets and the old count stay together, so an exception while
    // reading does not leave a count without its entries.
    std::vector<BYTE> entries(static_cast<size_t>(count) * kEntrySize, 0);
    for (WORD i = 0; i < count; ++i) {
        BYTE* entry = &entries[static_cast<size_t>(i) * kEntrySize];
        ar.ReadExact(entry, kNameBytes);
        for (int offset : kValueOffsets) ar.ReadExact(entry + offset, sizeof(double));
        ar.ReadExact(entry + kDbCodeOffset, 2);
    }
    m_entries.swap(entries);
    m_wCount = count;
    // A stored capacity smaller than the count is raised to it.
    m_wCapacity = std::max(capacity, count);
}

// ---- Presets -----------------------------------------------------------------------------------

int CChannel_rpl_zk8j::SetFileNumber(int number) {
    if (!m_pPropriety) return 0;
    m_pPropriety->SetFileNumber(static_cast<BYTE>(number));
    return 1;
}

// Raises the capacity when needed but does not lower it. The count byte of the list header is left
// to the caller.
void CChannel_rpl_zk8j::SetCount(WORD count) {
    EnsureSlots(count);
    m_wCount = count;
    m_wCapacity = std::max(m_wCapacity, count);
    if (m_pPropriety) m_pPropriety->SetCount(count);
}

int CChannel_rpl_zk8j::SetCapacity(WORD count) {
    // The request is first raised to the count, so no preset falls outside: asking for 5 with 8
    // presets gives 9. The member changes once the slots are there; a failed allocation answers 0
    // and keeps the old capacity.
    const WORD capacity = ClampedWord(std::max(count, m_wCount) + size_t{1});
    try {
        EnsureSlots(capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_wCapacity = capacity;
    return 1;
}

// Takes over the numbers and makes room but does not fill any preset; the import reads those
// afterwards.
void CChannel_rpl_zk8j::LoadFromPropriety() {
    if (!m_pPropriety) return;
    TakeStandardBytes(*m_pPropriety);
    m_wCount = m_pPropriety->GetCount();
    m_wCapacity = std::max(m_pPropriety->GetCapacity(), m_wCount);
    EnsureSlots(m_wCount);
}

// Copies a full entry to its slot without sorting. The source must lie outside that slot, since
// memcpy does not allow overlap.
int CChannel_rpl_zk8j::SetRecord(WORD index, const BYTE* source) {
    if (!source || index >= m_wCount) return 0;
    std::memcpy(Entry(index), source, kEntrySize);
    return 1;
}

void CChannel_rpl_zk8j::UpdateCountByte() { m_listHeader[kHeaderCount] = static_cast<BYTE>(m_wCount); }

// The name is a separate argument so that an insertion can offer a fresh name while the other
// values come from the copied preset. Cancelling leaves the work entry unchanged.
int CChannel_rpl_zk8j::RunPresetDialog(BYTE* work, const CString& name) {
    CModifyRplValues values;
    values.name = name;
    values.start = Value(work, kStartOffset);
    values.stop = Value(work, kStopOffset);
    values.refLevel = Value(work, kLevelOffset);
    values.refLine = Value(work, kLineOffset);
    values.dbPerDiv = work[kDbCodeOffset];
    if (RunModifyRplDialog(values) != IDOK) return 0;
    // The rest of the field is zeroed, so a shorter name leaves nothing of the old one. A name
    // that fills the field has no closing zero, which is why NameText reads with a length limit.
    for (int i = 0; i < kNameBytes; ++i)
        work[i] = i < values.name.GetLength() ? static_cast<BYTE>(values.name.GetAt(i)) : 0;
    PutValue(work, kStartOffset, values.start);
    PutValue(work, kStopOffset, values.stop);
    PutValue(work, kLevelOffset, values.refLevel);
    PutValue(work, kLineOffset, values.refLine);
    // A list without a selection leaves the code as it was.
    if (values.dbPerDiv >= 0 && values.dbPerDiv < static_cast<int>(std::size(kDbTexts)))
        work[kDbCodeOffset] = static_cast<BYTE>(values.dbPerDiv);
    return 1;
}

int CChannel_rpl_zk8j::EditRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // The dialog works on a copy, and the stored preset is replaced after OK.
    std::vector<BYTE> work(Entry(index), Entry(index) + kEntrySize);
    if (!RunPresetDialog(work.data(), NameText(work.data()))) return 0;
    SetRecord(index, work.data());
    return 1;
}

int CChannel_rpl_zk8j::InsertRecord(WORD index) {
    // The count byte can say no more.
    if (m_wCount >= kMaxPresets) return 0;
    const bool empty = m_wCount == 0;
    // An index past the end counts as the last preset, so the new one is then appended.
    const WORD templateIndex = empty ? 0 : std::min<WORD>(index, static_cast<WORD>(m_wCount - 1));
    std::vector<BYTE> work(kEntrySize, 0);
    if (!empty) std::memcpy(work.data(), Entry(templateIndex), kEntrySize);
    if (!RunPresetDialog(work.data(), kNewPresetName)) return 0;
    const WORD at = empty ? 0 : static_cast<WORD>(templateIndex + 1);
    // Makes the extra slot before anything is moved into it. This may relocate the array, which is
    // why the positions are looked up again below.
    SetCount(static_cast<WORD>(m_wCount + 1));
    // m_wCount already includes the new preset. With 5 presets and index 2, at is 3 and the count
    // 6, so 6 - 1 - 3 = 2 entries move from slots 3 and 4 to 4 and 5. The ranges overlap, hence
    // memmove.
    std::memmove(Entry(static_cast<WORD>(at + 1)), Entry(at), static_cast<size_t>(m_wCount - 1 - at) * kEntrySize);
    std::memcpy(Entry(at), work.data(), kEntrySize);
    UpdateCountByte();
    return 1;
}

// The header byte is refreshed after the base class has removed the entry, and stays as it is when
// the removal is refused.
int CChannel_rpl_zk8j::DeleteRecord(WORD index) {
    if (!CEntryListRecord::DeleteRecord(index)) return 0;
    UpdateCountByte();
    return 1;
}

// ---- Texts -------------------------------------------------------------------------------------

CString CChannel_rpl_zk8j::CellText(const BYTE* entry, int column) {
    CString text;
    switch (column) {
        case 1:
            text = NameText(entry);
            break;
        case 2:
            text.Format("%6.3f", Value(entry, kStartOffset));
            break;
        case 3:
            text.Format("%6.3f", Value(entry, kStopOffset));
            break;
        case 4:
            text.Format("%3.1f", Value(entry, kLevelOffset));
            break;
        case 5:
            text.Format("%3.1f", Value(entry, kLineOffset));
            break;
        case 6:
            if (entry[kDbCodeOffset] < std::size(kDbTexts)) text = kDbTexts[entry[kDbCodeOffset]];
            break;
        default:
            break;
    }
    return text;
}

// Spaces at the end of a name are dropped for the row, while CellText keeps them.
CString CChannel_rpl_zk8j::RowCell(const BYTE* entry, int column) {
    CString cell = CellText(entry, column);
    if (column == 1) cell.TrimRight(' ');
    return cell;
}

// Gives two lines over two calls: the answer 1 means another follows, 0 marks the last and starts
// over.
int CChannel_rpl_zk8j::GetInfoLine(CString& text) {
    if (m_byInfoLine == 0) {
        text.Format("File Name: %s", GetName().GetString());
        m_byInfoLine = 1;
        return 1;
    }
    text.Format("Number of programs: %d", m_wCount);
    m_byInfoLine = 0;
    return 0;
}

CString CChannel_rpl_zk8j::GetExportText() {
    CString count;
    count.Format("%d", m_wCount);
    return "NAME: " + GetName() + "\n" + "NUMBER OF PROGRAMS: " + count + "\n\n";
}

// ---- Properties form 221 -----------------------------------------------------------------------

int CChannel_rpl_zk8j::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_RPL_NAME))) {
        name->SetWindowText(GetName());
        name->LimitText(kFormNameChars);
    }
    // ReadPropertiesForm writes the count into the form rather than reading from it, so it serves
    // here as well.
    ReadPropertiesForm(form);
    return 1;
}

void CChannel_rpl_zk8j::ReadPropertiesForm(CWnd* form) {
    if (!form || !form->GetDlgItem(IDC_RPL_COUNT)) return;
    CString count;
    count.Format("%d", m_wCount);
    form->SetDlgItemText(IDC_RPL_COUNT, count);
}

// ---- Transfers and import ----------------------------------------------------------------------

int CChannel_rpl_zk8j::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const CString name = m_pPropriety->GetName();
    const BYTE file = m_pPropriety->GetFileNumber();
    // A list marked for erasing is removed by file number and name, and no presets are sent.
    if (IsMarkedForErase()) return instrument->EraseRplItem(file, name);
    return instrument->WriteRplList(file, m_wCount, m_listHeader, m_entries.data(), name);
}

int CChannel_rpl_zk8j::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    CString name;
    BYTE header[kListHeaderSize];
    std::memcpy(header, m_listHeader, kListHeaderSize);
    // The buffer has room for the largest list, and the count passed along starts as that room and
    // comes back as the number of presets read.
    std::vector<BYTE> entries(static_cast<size_t>(kMaxPresets) * kEntrySize, 0);
    WORD count = kMaxPresets;  // the room
    const int answer = instrument->ReadRplList(name, header, entries.data(), &count);
    m_pPropriety->SetName(name);
    if (!answer) return 0;
    std::memcpy(m_listHeader, header, kListHeaderSize);
    // The new array is in place before SetCount, so its slot check applies to that array. The min
    // keeps the count within the buffer, and SetCount also passes it to the property record.
    m_entries.swap(entries);
    SetCount(std::min(count, kMaxPresets));
    return answer;
}

int CChannel_rpl_zk8j::ImportFromTextFile(CString path) {
    CStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeText)) {
        AfxMessageBox(kIdErrorInFile, MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The order matters: the property record reads its part first, LoadFromPropriety takes over
    // the numbers it found, and the presets are then read from where the file stands. If the first
    // part fails, the presets and count here are unchanged.
    if (!m_pPropriety || !m_pPropriety->ReadFromFile(&file)) return 0;
    LoadFromPropriety();
    SetName(m_pPropriety->GetName());
    return ReadEntriesFromTextFile(&file);
}
