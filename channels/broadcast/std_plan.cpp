/*
 * Holds a plan as one array of raw entry bytes plus a count, a capacity and three plan-wide bytes,
 * and reads what differs between the formats from the StdPlanFormat tables. The property record
 * carries a second copy of the count, capacity and plan-wide bytes: TakePlanValues and
 * LoadFromPropriety bring it in, UpdatePropriety pushes it out before a write. Edits work on a
 * copy of an entry and end in SetRecord, which keeps the frequency order. Writes check for
 * duplicates, update the property record, widen the array and then pass it to the writer. Uploads
 * and text imports fill a separate buffer that is swapped in after the whole read succeeded.
 */
#include "channels/broadcast/std_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "channels/broadcast/program_pairs.h"
#include "channels/broadcast/form_combo.h"
#include "channels/broadcast/frequency_order.h"
#include "channels/broadcast/title_columns.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory_special.h"
#include "plan/plan_database.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"

namespace {

constexpr UINT kIdModifyChannel = 21822;
constexpr UINT kIdIdenticalPrograms = 21785;  // "There are two or more identical programs.\nCheck programs"
constexpr UINT kIdAnd = 21786;
constexpr UINT kIdErrorInFile = 21739;

// Plan-wide texts by index (string ids).
constexpr UINT kAudio1Texts[] = {21216, 21217, 21218, 21219, 21680};
constexpr UINT kAudio2Texts[] = {21831, 21832, 21833, 21834, 21835};
constexpr UINT kStandardTexts[] = {21225, 21226, 21227};
// TableText falls back to this index, so a table given to it needs at least two texts. The entry
// texts below fall back to 0 instead.
constexpr UINT kOutOfRangeIndex = 1;
constexpr int kCentredWidth = 14;

// Texts of the new format's entries; an index out of the table reads as 0.
constexpr const char* kEntryAudio1Texts[] = {" 4.500 ", " 5.500 ", " 6.000 ", " 6.500 ", " 5.742 "};
constexpr const char* kChannelTypeTexts[] = {" ANALOG TV ", " DIGITAL TV ", " DAB ", " FM RADIO "};
template <size_t N>
const char* EntryText(const char* const (&table)[N], BYTE index) {
    return table[index < N ? index : 0];
}

// Models whose audio-1 table has 4 entries, not 5.
constexpr ModelRange kFourAudio1Models[] = {{14, 16}};
// Models whose cached MHz values are authoritative once a file carried them.
constexpr ModelRange kCachedFrequencyModels[] = {{11, 12}, {25, 25}};

// How many file numbers the properties form offers ("1" to n - 1), by the plan's model.
struct FileNumberRow {
    std::span<const ModelRange> models;  // empty: every other model
    int n;
};
constexpr ModelRange kModel10[] = {{10, 10}};
// RowFor takes the first row that matches, so the row without models has to stay last. Model 10
// offers numbers 1 to 50, models 11, 12 and 25 offer 1 to 4, the others 1 to 99.
constexpr FileNumberRow kFormFileNumbers[] = {
    {.models = kModel10, .n = 51},
    {.models = kCachedFrequencyModels, .n = 5},
    {.models = {}, .n = 100},
};

// How many entries a ".dat" file holds, by the current instrument's model.
struct ImportCountRow {
    std::span<const ModelRange> models;  // empty: every other model
    int entries;
};

// The models with named plans, less 57, whose 150-slot plans go through the writers of HeaderFirstModels.
constexpr ModelRange kNamedPlanModels[] = {{28, 28}, {30, 35},   {37, 44},   {46, 56},  {58, 60},
                                           {62, 63}, {65, 99}, {101, 101}, {103, 104}, {1001, 1001}};
// Shares no model with kNamedPlanModels, so the order in which Download tests the two lists does
// not matter. A model added here has to stay out of the other list.
constexpr ModelRange kHeaderFirstModels[] = {{18, 24}, {26, 27}, {36, 36}, {45, 45}, {57, 57}};
// Cuts across the two writer groups: 19 to 24, 36 and 45 are header-first models and still
// extended, while 18, 26, 27 and 57 are not.
constexpr ModelRange kExtendedEntryModels[] = {{19, 24}, {28, 28},   {30, 56},   {58, 60},  {62, 63},
                                               {65, 99}, {101, 101}, {103, 104}, {1001, 1001}};

// Model 57 is missing from the named-plan list and therefore falls through to the 150-entry row.
const ImportCountRow kImportCounts[] = {
    {.models = kNamedPlanModels, .entries = 200},
    {.models = {}, .entries = 150},
};

// The first row whose models hold the code; rows with no models take every code.
template <class Row>
const Row& RowFor(std::span<const Row> rows, int modelCode) {
    for (const Row& row : rows)
        if (row.models.empty() || InRanges(row.models, modelCode)) return row;
    // Reached when no row matches and none is a catch-all; the table must not be empty.
    return rows.back();
}

// One step of the 16-bit raster value: a stored 3220 is 3220 * 0.0625 = 201.25 MHz.
constexpr double kRasterMHz = 0.0625;
constexpr int kNameBytes = 4;
// The same offset as kCarrierHzOffset: bytes 8 and up are a cached MHz double in the raster format
// and the carrier in Hz in the other, so the format's frequency form decides how to read them.
constexpr int kCachedDoubleOffset = 8;
constexpr int kCachedDoubleSize = 8;
constexpr int kRasterOffset = 4;
constexpr int kCarrierHzOffset = 8;
constexpr int kCentreHzOffset = 12;

CAppState* App() { return GetAppState(); }
// Without an application state the model code is 0, which is in none of the model lists above.
int AppModelCode() { return App() ? App()->m_nModelCode : 0; }
CInstrument* CurrentInstrument() { return App() ? App()->m_pInstrument : nullptr; }

// Rebuilds the double from its eight little-endian bytes, so the entry needs no alignment for it.
double LoadDouble(const BYTE* p) { return std::bit_cast<double>(LoadLE64(p)); }

// valid may be smaller than the table, for models that know fewer texts than it holds; an index
// from valid upward takes the fallback text.
CString TableText(std::span<const UINT> ids, BYTE index, size_t valid) {
    return CString::FromId(ids[index < valid ? index : kOutOfRangeIndex]);
}

// The same number of blanks goes on both sides, rounded down: a 6-character text gets 4 and 4 and
// fills 14, a 7-character text gets 3 and 3 and ends at 13. A text longer than 14 is returned
// uncut and without padding.
CString Centred(const CString& text) {
    const int blanks = std::max(0, (kCentredWidth - text.GetLength()) / 2);
    const CString pad(' ', blanks);
    return pad + text + pad;
}

// The model's slot count: what the instrument writers and readers walk.
constexpr size_t kDataFileSlots = 200;

size_t ModelSlots(const CInstrument& instrument) {
    return static_cast<size_t>(ProgramsPerPlan(instrument.m_nModelCode));
}

// The stored count word keeps 10 bits of count: a plan holds no more entries than that, so that
// every plan saves whole.
constexpr int kMaxEntries = 0x3FF;
// Takes an int so that a WORD capacity plus 1 cannot wrap before it is limited: 65535 + 1 arrives
// as 65536 and becomes 1023.
WORD CapacityOf(int value) { return static_cast<WORD>(std::clamp(value, 0, kMaxEntries)); }

}  // namespace

// These spans view the constant arrays above. Download picks the writer group by the first two,
// and the two-argument GetFrequency uses the third.
const std::span<const ModelRange> NamedPlanModels = kNamedPlanModels;
const std::span<const ModelRange> HeaderFirstModels = kHeaderFirstModels;
const std::span<const ModelRange> ExtendedEntryModels = kExtendedEntryModels;

// ---- Construction and storage ----------------------------------------------------------------

CStdPlanRecord::CStdPlanRecord(const StdPlanFormat& format)
    : CEntryListRecord(format.entrySize, format.columnTitles), m_format(format) {
    m_byTypeCode = format.typeCode;
}

// The extra slot is part of the capacity: a request for 99 gives 100, and one for 1023 or more
// stays at 1023.
CStdPlanRecord::CStdPlanRecord(const StdPlanFormat& format, WORD capacity) : CStdPlanRecord(format) {
    m_wCapacity = CapacityOf(capacity + 1);
    Fit();
}

// A null property record leaves the plan as the format constructor made it. Otherwise the count is
// taken as it stands, and Fit raises the capacity when the count is larger.
CStdPlanRecord::CStdPlanRecord(const StdPlanFormat& format, CPropriety* propriety) : CStdPlanRecord(format) {
    if (!propriety) return;
    m_pPropriety = propriety;
    m_bHasPropriety = 1;
    TakePlanValues(*propriety);
    m_wCount = propriety->GetCount();
    m_wCapacity = CapacityOf(propriety->GetCapacity() + 1);
    Fit();
}

// The capacity is raised before the slots are made, because the array is sized by it. A count
// above kMaxEntries therefore lifts the capacity past that limit too; the limit is enforced by
// InsertRecord and by the store.
void CStdPlanRecord::Fit() {
    m_wCapacity = std::max(m_wCapacity, m_wCount);
    EnsureSlots(m_wCapacity);
}

// The type code is used directly as the array index, so the types from PVT_SOUND1 to PVT_DEV_NOISE
// have to be 0, 1 and 2 in the order of this array. A value the property record does not supply
// leaves the plan's byte unchanged.
void CStdPlanRecord::TakePlanValues(CPropriety& propriety) {
    BYTE* values[] = {&m_byAudio1, &m_byAudio2, &m_byStandard};
    for (BYTE type = PVT_SOUND1; type <= PVT_DEV_NOISE; ++type) {
        BYTE value = 0;
        if (propriety.GetValue(type, &value)) *values[type] = value;
    }
}

void CStdPlanRecord::Serialize(CArchive& ar) {
    // A plan that the count word cannot announce is not saved at all rather than saved cut.
    if (ar.IsStoring() && m_wCount > kMaxEntries) {
        // Thrown before the base class stores its part, so nothing of this record has reached the
        // archive yet. Without a file behind the archive the exception carries an empty path.
        CFile* file = ar.GetFile();
        throw CArchiveException(CArchiveException::genericException, file ? file->GetFilePath() : CString());
    }
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Storing changes the plan itself: it takes over the application's model code before the
        // code goes into the count word.
        if (App() && App()->m_nModelCode != m_nModelCode) m_nModelCode = App()->m_nModelCode;
        // The model code plus 1 sits above the 10 count bits: model 10 with 99 entries gives 11 *
        // 1024 + 99 = 11363. The plus 1 keeps model code 0 from looking like a word without a
        // model, which a load treats differently.
        const auto countWord = static_cast<WORD>(static_cast<uint32_t>(m_nModelCode + 1) * 1024u | m_wCount);
        // The low byte is the capacity, the high byte the flag that cached doubles follow the
        // entries. A capacity of 300 is stored as 300 - 256 = 44.
        const auto capacityWord = static_cast<WORD>((m_wCapacity & 0xFF) | 0x100);
        m_bStoredDouble = 1;
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        // The load below reads these fields in the same order and widths; a change on one side has
        // to be made on the other.
        ar << countWord << capacityWord << m_strStoredPath << m_bHasStoredPath;
        ar << m_byAudio1 << m_byAudio2 << m_byStandard << m_bHasPropriety << m_fTerrMaxFreq << m_fTerrMinFreq;
        // Lies between the plan fields and the entries and is present only when the flag just
        // written is 1; the load uses that flag to know whether to read it.
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* entry = Entry(i);
            for (const StdByteRange& range : m_format.archiveEntry) ar.Write(entry + range.offset, range.length);
            if (m_format.archiveDoubles) ar.Write(entry + kCachedDoubleOffset, kCachedDoubleSize);
        }
        // What a load of these bytes gives.
        m_wCapacity &= 0xFF;
        // Lifts the shortened capacity back to the count where needed: with 250 entries and a
        // capacity of 300 the low byte is 44, and Fit makes it 250.
        Fit();
        return;
    }
    WORD countWord = 0, capacityWord = 0;
    int hasPropriety = 0;
    ar >> countWord >> capacityWord >> m_strStoredPath >> m_bHasStoredPath;
    ar >> m_byAudio1 >> m_byAudio2 >> m_byStandard >> hasPropriety >> m_fTerrMaxFreq >> m_fTerrMinFreq;
    WORD count = countWord;
    // The upper six bits serve only as a mark that a model was stored; the code itself is not
    // decoded, the application's is used. For 11363 the shift gives 11 and the mask gives the
    // count 99.
    if (countWord >> 10 != 0) {
        m_nModelCode = AppModelCode();
        count = countWord & 0x3FF;
    } else if (m_format.olderFilesGuessModel) {
        // Files from before the model code was stored: the oldest models reach below 47 MHz.
        m_nModelCode = m_fTerrMinFreq < 47.0f ? 8 : 6;
    } else {
        m_nModelCode = AppModelCode();
    }
    // A zero high byte means the archive holds no doubles, and ReadStoredEntries then computes
    // them.
    m_bStoredDouble = capacityWord >> 8;
    // Detaches the property record from before the load, so that an archive without one leaves the
    // plan without one.
    SetPropriety(nullptr);
    if (hasPropriety != 0) {
        SetPropriety(new CPropriety_Broad);
        m_pPropriety->Serialize(ar);
    }
    // Sets m_wCount, which the Fit below needs to raise the one-byte capacity to at least the
    // entries just read.
    ReadStoredEntries(ar, count);
    m_wCapacity = capacityWord & 0xFF;
    Fit();
}

// Reads the entries in the byte ranges in which Serialize wrote them. The size of a stored entry
// is the sum of its ranges, plus 8 when doubles follow: ranges of 8 bytes with a double make 16
// per entry.
void CStdPlanRecord::ReadStoredEntries(CArchive& ar, WORD count) {
    const bool doubles = m_format.archiveDoubles && m_bStoredDouble >= 1;
    UINT storedSize = doubles ? kCachedDoubleSize : 0;
    for (const StdByteRange& range : m_format.archiveEntry) storedSize += range.length;
    // Asked before the count is taken over and the slots are made, so that the count from the
    // archive is held against the archive's data first.
    ar.EnsureAvailable(count, storedSize);
    m_wCount = count;
    EnsureSlots(count);
    for (WORD i = 0; i < count; ++i) {
        BYTE* entry = Entry(i);
        // The archived ranges need not cover the whole entry, and the slot may still hold an
        // earlier entry; clearing it keeps those old bytes out.
        std::fill_n(entry, m_format.entrySize, 0);
        for (const StdByteRange& range : m_format.archiveEntry) ar.ReadExact(entry + range.offset, range.length);
        // Without a stored double the value is derived from the raster, 3220 giving 201.25, so the
        // cache field is filled either way for formats that have one.
        if (doubles)
            ar.ReadExact(entry + kCachedDoubleOffset, kCachedDoubleSize);
        else if (m_format.archiveDoubles)
            StoreLE64(entry + kCachedDoubleOffset, std::bit_cast<uint64_t>(LoadBE16(entry + kRasterOffset) * kRasterMHz));
    }
}

// ---- Entries -----------------------------------------------------------------------------------

int CStdPlanRecord::SetFileNumber(int number) {
    // The file number lives in the property record alone, so a plan without one has nowhere to
    // keep it.
    if (!m_pPropriety) return 0;
    m_pPropriety->SetFileNumber(static_cast<BYTE>(number));
    return 1;
}

// Keeps the property record's count in step. A smaller count leaves the capacity as it is; a
// larger one may raise it and the array with it.
void CStdPlanRecord::SetCount(WORD count) {
    m_wCount = count;
    if (m_pPropriety) m_pPropriety->SetCount(count);
    Fit();
}

// The slot at index is overwritten before the entry finds its place, so it must already be free or
// hold the entry being replaced: InsertRecord opens a gap for it and EditRecord closes the others
// up. Afterwards the entry may lie at another index.
int CStdPlanRecord::SetRecord(WORD index, const BYTE* source) {
    if (!source || index >= m_wCount) return 0;
    StoreInFrequencyOrder(m_entries.data(), m_format.entrySize, m_wCount, index, source,
                          [this](const BYTE* entry) { return GetFrequency(entry); });
    return 1;
}

// Does not go below the count: with 40 entries a request for 20 gives c = 40, an array of 41 slots
// and a capacity of 41. The new array is filled before the swap, so when memory runs out the plan
// is unchanged and the answer is 0. Slots past the count come out zeroed.
int CStdPlanRecord::SetCapacity(WORD count) {
    const int c = std::max<int>(m_wCount, count);
    try {
        std::vector<BYTE> entries(static_cast<size_t>(c + 1) * m_format.entrySize, 0);
        std::copy_n(m_entries.begin(), static_cast<size_t>(m_wCount) * m_format.entrySize, entries.begin());
        m_entries.swap(entries);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_wCapacity = std::max(CapacityOf(c + 1), m_wCount);
    return 1;
}

// Offers a copy of the entry at index as the starting values and proposes the place after it. With
// 5 entries and index 2 the copy is of entry 2 and the dialog shows number 4; AppendRecord passes
// index 5, which is limited to entry 4 and shows number 6. An empty plan starts from a zeroed
// entry.
int CStdPlanRecord::InsertRecord(WORD index) {
    if (m_wCount >= kMaxEntries) return 0;
    std::vector<BYTE> work(m_format.entrySize, 0);
    int number = index + 1;
    if (m_wCount > 0) {
        const WORD d = std::min<WORD>(index, static_cast<WORD>(m_wCount - 1));
        std::memcpy(work.data(), Entry(d), m_format.entrySize);
        number = d + 2;
    }
    if (!RunEntryDialog(work.data(), m_wCount + 1, number, "Add Channel")) return 0;
    // The dialog may have changed the number. A p equal to the count is allowed and means the end
    // of the list.
    const int p = number - 1;
    if (p < 0 || p > m_wCount) return 0;
    // Comes before the move because it makes room for one more entry. The move then works with the
    // new count: going from 5 to 6 entries with p = 3, it shifts 6 - 1 - 3 = 2 entries up by one
    // slot.
    SetCount(static_cast<WORD>(m_wCount + 1));
    std::memmove(Entry(static_cast<WORD>(p)) + m_format.entrySize, Entry(static_cast<WORD>(p)),
                 static_cast<size_t>(m_wCount - 1 - p) * m_format.entrySize);
    // The number typed sets the starting slot only; the frequency decides where the entry ends up.
    return SetRecord(static_cast<WORD>(p), work.data());
}

int CStdPlanRecord::EditRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // The dialog changes this copy, so a cancel or a number outside the plan leaves the entry as
    // it was.
    std::vector<BYTE> work(Entry(index), Entry(index) + m_format.entrySize);
    int number = index + 1;
    if (!RunEntryDialog(work.data(), m_wCount, number, CString::FromId(kIdModifyChannel))) return 0;
    const int p = number - 1;
    if (p < 0 || p >= m_wCount) return 0;
    // A new number moves the entry there and the ones between close up: none is overwritten.
    const size_t size = m_format.entrySize;
    // Moving entry 1 to place 3 shifts entries 2 and 3 down to 1 and 2. Slot 3 then holds a
    // leftover copy, which SetRecord overwrites with the edited entry.
    if (p > index)
        std::memmove(Entry(index), Entry(static_cast<WORD>(index + 1)), static_cast<size_t>(p - index) * size);
    else if (p < index)
        std::memmove(Entry(static_cast<WORD>(p + 1)), Entry(static_cast<WORD>(p)), static_cast<size_t>(index - p) * size);
    return SetRecord(static_cast<WORD>(p), work.data());
}

void CStdPlanRecord::PutEntryName(BYTE* entry, const CString& name) const {
    BYTE* field = entry + m_format.nameOffset;
    for (int i = 0; i < kNameBytes; ++i)
        field[i] = i < std::min(name.GetLength(), kNameBytes - 1) ? static_cast<BYTE>(name.GetAt(i)) : 0;
}

// ---- Own operations ----------------------------------------------------------------------------

double CStdPlanRecord::GetFrequency(const BYTE* entry) {
    // Hz, not MHz. It serves for ordering, where the unit does not matter; code that shows a
    // frequency uses the two-argument form.
    if (m_format.frequency == StdFrequencyForm::kHertz32) return LoadLE32(entry + kCarrierHzOffset);
    // The cached double counts only for these models and only once a load or a store has set the
    // flag; in other cases the raster value is used.
    if (ModelIn(kCachedFrequencyModels) && m_bStoredDouble != 0) return LoadDouble(entry + kCachedDoubleOffset);
    return LoadBE16(entry + kRasterOffset) * kRasterMHz;
}

double CStdPlanRecord::GetFrequency(const BYTE* entry, double& out) {
    // The raster form is in MHz already, so both results are the same number. The Hz form below is
    // divided by a million: 474000000 becomes 474.0.
    if (m_format.frequency == StdFrequencyForm::kRaster16) return out = GetFrequency(entry);
    if (ModelIn(ExtendedEntryModels)) out = LoadLE32(entry + kCentreHzOffset) / 1e6;
    return LoadLE32(entry + kCarrierHzOffset) / 1e6;
}

double CStdPlanRecord::GetFrequencyAt(WORD index, double& out) {
    return index < m_wCount ? GetFrequency(Entry(index), out) : 0.0;
}

double CStdPlanRecord::GetFrequencyAt(WORD index) { return index < m_wCount ? GetFrequency(Entry(index)) : 0.0; }

BYTE CStdPlanRecord::GetBandwidthAt(WORD index) { return index < m_wCount ? GetBandwidth(Entry(index)) : 0; }
BYTE CStdPlanRecord::GetAudioIndexAt(WORD index) { return index < m_wCount ? GetAudioIndex(Entry(index)) : 0; }
BYTE CStdPlanRecord::GetChannelTypeAt(WORD index) { return index < m_wCount ? GetChannelType(Entry(index)) : 0; }

int CStdPlanRecord::GetEntryName(const BYTE* entry, CString& name) {
    const auto* text = reinterpret_cast<const char*>(entry + m_format.nameOffset);
    // A name that fills all four bytes has no terminator, so the length is bounded by the field.
    name = CString(text, static_cast<int>(strnlen(text, kNameBytes)));
    return 1;
}

int CStdPlanRecord::GetEntryNameAt(WORD index, CString& name) {
    return index < m_wCount ? GetEntryName(Entry(index), name) : 0;
}

void CStdPlanRecord::GetAudio1Text(BYTE index, CString& text) {
    // On models 14 to 16 the fifth text is out of range: index 4 reads there as index 1.
    text = Centred(TableText(kAudio1Texts, index, ModelIn(kFourAudio1Models) ? 4 : std::size(kAudio1Texts)));
}

void CStdPlanRecord::GetAudio2Text(BYTE index, CString& text) {
    text = Centred(TableText(kAudio2Texts, index, std::size(kAudio2Texts)));
}

void CStdPlanRecord::GetStandardText(BYTE index, CString& text) {
    text = Centred(TableText(kStandardTexts, index, std::size(kStandardTexts)));
}

// Compares the stored bytes of the carrier, four for Hz or two for the raster, so equality is
// exact and free of rounding. The cached double takes no part. The bound is the number of slots,
// not the count.
BOOL CStdPlanRecord::IsSameProgram(WORD i, WORD j) {
    if (i >= Slots() || j >= Slots()) return FALSE;
    const bool hertz = m_format.frequency == StdFrequencyForm::kHertz32;
    const int offset = hertz ? kCarrierHzOffset : kRasterOffset;
    return std::memcmp(Entry(i) + offset, Entry(j) + offset, hertz ? 4 : 2) == 0;
}

BOOL CStdPlanRecord::FindDuplicatePrograms(WORD& i, WORD& j) {
    return FindFirstPair(m_wCount, i, j, [this](WORD a, WORD b) { return IsSameProgram(a, b); });
}

// ---- Texts -------------------------------------------------------------------------------------

CString CStdPlanRecord::CellOf(const BYTE* entry, StdCell cell) {
    CString text;
    // Receives the frequency paired with the carrier, which is not needed here. The two-argument
    // form is called because it answers in MHz for both formats.
    double paired = 0.0;
    switch (cell) {
        case StdCell::kEmpty:
            break;
        case StdCell::kName:
            GetEntryName(entry, text);
            break;
        case StdCell::kCarrier:
            text.Format(m_format.carrierFormat, GetFrequency(entry, paired));
            break;
        case StdCell::kEntryAudio1:
            text = EntryText(kEntryAudio1Texts, GetAudioIndex(entry));
            break;
        case StdCell::kCentre:
            // Read straight from the entry, since GetFrequency fills its second value for extended
            // models only.
            text.Format("%6.3f", LoadLE32(entry + kCentreHzOffset) / 1e6);
            break;
        case StdCell::kBandwidth:
            text.Format("%d", GetBandwidth(entry));
            break;
        case StdCell::kChannelType:
            text = EntryText(kChannelTypeTexts, GetChannelType(entry));
            break;
        case StdCell::kPlanAudio1:
            GetAudio1Text(m_byAudio1, text);
            break;
        case StdCell::kPlanAudio2:
            GetAudio2Text(m_byAudio2, text);
            break;
        case StdCell::kPlanStandard:
            GetStandardText(m_byStandard, text);
            break;
        case StdCell::kPlanAudio1Trimmed:
            GetAudio1Text(m_byAudio1, text);
            text.TrimRight();
            break;
    }
    return text;
}

// A row past the count answers 0. A column outside the format's cells still answers 1, with an
// empty text.
int CStdPlanRecord::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    if (column >= 0 && column < static_cast<int>(m_format.cells.size()))
        text = CellOf(Entry(row), m_format.cells[static_cast<size_t>(column)]);
    return 1;
}

int CStdPlanRecord::GetSeparatorLine(CString& text) {
    text = TitleRuleLine(ReportTitles());
    return 1;
}

int CStdPlanRecord::GetHeaderLine(CString& text) {
    text = TitleHeaderLine(ReportTitles());
    return 0;
}

int CStdPlanRecord::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    text = "!";
    for (const StdRowColumn& column : m_format.rowColumns) {
        const CString cell = CellOf(Entry(row), column.cell);
        // A carrier text "201.25" in a column of width 8 gets 2 blanks in front. A text wider than
        // its column is not cut, so the row grows; with fixedBlanks the width is the number of
        // blanks itself.
        const int blanks = column.fixedBlanks ? column.width : std::max(0, column.width - cell.GetLength());
        text += CString(' ', blanks) + cell + "!";
    }
    return 1;
}

// Gives one line per call and remembers the next in m_byInfoLine: 1 means more lines follow, 0
// marks the last and starts over. A caller that stops early leaves the next one in the middle of
// the cycle. The values come from the property record, not from the plan's own bytes.
int CStdPlanRecord::GetInfoLine(CString& text) {
    BYTE audio2 = 0, standard = 0;
    if (m_pPropriety) {
        m_pPropriety->GetValue(PVT_SOUND2, &audio2);
        m_pPropriety->GetValue(PVT_DEV_NOISE, &standard);
    }
    text.Empty();
    switch (m_byInfoLine) {
        case 0:
            text.Format("File Name: %s", GetName().GetString());
            m_byInfoLine = 1;
            return 1;
        case 1:
            // With standard 0 the line stays empty but is still delivered, so the sequence has
            // three lines either way.
            if (standard != 0)
                text.Format("Audio Freq 2: %s MHz", TableText(kAudio2Texts, audio2, std::size(kAudio2Texts)).GetString());
            m_byInfoLine = 2;
            return 1;
        default:
            text.Format("Standard: %s", TableText(kStandardTexts, standard, std::size(kStandardTexts)).GetString());
            m_byInfoLine = 0;
            return 0;
    }
}

// Takes its values from the property record like GetInfoLine, but leaves the second audio line out
// entirely when the standard is 0.
CString CStdPlanRecord::GetExportText() {
    BYTE audio2 = 0, standard = 0;
    if (m_pPropriety) {
        m_pPropriety->GetValue(PVT_SOUND2, &audio2);
        m_pPropriety->GetValue(PVT_DEV_NOISE, &standard);
    }
    CString text = "NAME: " + GetName() + "\n";
    if (standard != 0) text += "AUDIO 2: " + TableText(kAudio2Texts, audio2, std::size(kAudio2Texts)) + " MHz\n";
    return text + "STANDARD: " + TableText(kStandardTexts, standard, std::size(kStandardTexts)) + "\n\n";
}

// ---- Properties form 204 -----------------------------------------------------------------------

namespace {

enum : int {
    IDC_PLAN_NAME = 1108,
    IDC_PLAN_AUDIO1 = 1109,
    IDC_PLAN_AUDIO2 = 1110,
    IDC_PLAN_STANDARD = 1111,
    IDC_PLAN_CHANNELS = 1112,
    IDC_PLAN_NUMBER = 1113,
    IDC_PLAN_AUDIO2_LABEL = 1052,
};
constexpr int kNameChars = 8;

}  // namespace

// Fills the form from the property record; without one the values are 0. Controls that the form
// lacks are skipped where they are looked up here.
int CStdPlanRecord::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    BYTE audio1 = 0, audio2 = 0, standard = 0;
    if (m_pPropriety) {
        m_pPropriety->GetValue(PVT_SOUND1, &audio1);
        m_pPropriety->GetValue(PVT_SOUND2, &audio2);
        m_pPropriety->GetValue(PVT_DEV_NOISE, &standard);
    }
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_PLAN_NAME))) {
        name->SetWindowText(GetName());
        name->LimitText(kNameChars);
    }
    // The table holds one more than the highest number, hence the minus 1: 50 for model 10 and 99
    // for models without a row of their own.
    FillNumberCombo(form, IDC_PLAN_NUMBER, RowFor<FileNumberRow>(kFormFileNumbers, m_nModelCode).n - 1,
                    m_pPropriety ? m_pPropriety->GetFileNumber() : 0);
    const size_t audio1Count = ModelIn(kFourAudio1Models) ? 4 : std::size(kAudio1Texts);
    // The list is cut to the texts the model knows, and the selection is checked against that
    // shorter length, so it cannot point past the list.
    FillFormCombo(form, IDC_PLAN_AUDIO1, std::span<const UINT>(kAudio1Texts).first(audio1Count),
                  audio1 < audio1Count ? audio1 : kOutOfRangeIndex);
    FillFormCombo<UINT>(form, IDC_PLAN_AUDIO2, kAudio2Texts, audio2);
    FillFormCombo<UINT>(form, IDC_PLAN_STANDARD, kStandardTexts, standard);
    // The second audio carrier exists only beside PAL and SECAM.
    for (int id : {IDC_PLAN_AUDIO2_LABEL, IDC_PLAN_AUDIO2})
        if (CWnd* control = form->GetDlgItem(id)) control->ShowWindow(standard != 0 ? SW_SHOW : SW_HIDE);
    ReadPropertiesForm(form);
    return 1;
}

// Puts the entry count into the form and takes nothing from it. FillPropertiesForm uses it as its
// last step.
void CStdPlanRecord::ReadPropertiesForm(CWnd* form) {
    if (!form) return;
    CString count;
    count.Format("%d", m_wCount);
    form->SetDlgItemText(IDC_PLAN_CHANNELS, count);
}

// ---- Transfers -----------------------------------------------------------------------------

BOOL CStdPlanRecord::CheckNoDuplicates() {
    WORD i = 0, j = 0;
    if (!FindDuplicatePrograms(i, j)) return TRUE;
    CString message;
    message.Format("%s %d %s %d", CString::FromId(kIdIdenticalPrograms).GetString(), i, CString::FromId(kIdAnd).GetString(), j);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return FALSE;
}

// The counterpart of TakePlanValues. Download and ExportToMemFile call it before the header is
// written or handed on, so that the property record matches the plan by then.
void CStdPlanRecord::UpdatePropriety() {
    if (!m_pPropriety) return;
    m_pPropriety->SetValue(PVT_SOUND1, &m_byAudio1);
    m_pPropriety->SetValue(PVT_SOUND2, &m_byAudio2);
    m_pPropriety->SetValue(PVT_DEV_NOISE, &m_byStandard);
    m_pPropriety->SetCount(m_wCount);
    m_pPropriety->SetCapacity(m_wCapacity);
}

int CStdPlanRecord::Download(StdWritePath path) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const BYTE file = m_pPropriety->GetFileNumber();
    const CString name = m_pPropriety->GetName();
    // A marked plan is erased and not written, so neither the duplicate check nor the update of
    // the property record takes place.
    if (IsMarkedForErase()) {
        // This model erases plans itself when the whole memory is written.
        if (path == StdWritePath::kDownloadAlt && AppModelCode() == 10) return 1;
        return instrument->EraseChPlanItem(file, name);
    }
    if (!CheckNoDuplicates()) return 0;
    UpdatePropriety();
    // The writers walk the model's full slot count whatever the plan's count is. This must come
    // before m_entries.data() is taken below, as growing the array can move it.
    EnsureSlots(ModelSlots(*instrument));
    const int model = instrument->m_nModelCode;
    // Chosen by the connected instrument's model, not by the model code kept in the plan.
    const StdModelGroup group = InRanges(NamedPlanModels, model)     ? StdModelGroup::kNamedPlan
                                : InRanges(HeaderFirstModels, model) ? StdModelGroup::kHeaderFirst
                                                                          : StdModelGroup::kOther;
    for (const StdWriterRow& row : m_format.writers) {
        // A row for kOther fits each group, and the first fitting row is used. A row for a
        // particular group therefore has to stand before the kOther row of the same path.
        if (row.path != path || (row.models != group && row.models != StdModelGroup::kOther)) continue;
        BYTE* header = m_pPropriety->GetChPlanHeader();
        // A header that fails to write ends the transfer before any entry is sent.
        if (row.header == StdHeaderStep::kWrite && !(m_pPropriety->*m_format.writeHeader)()) return 0;
        if (row.header == StdHeaderStep::kWriteNamingPlan) {
            instrument->SetPlanName(1);
            const int written = (m_pPropriety->*m_format.writeHeader)();
            // Switched back before the result is looked at, so a failed header does not leave the
            // setting on.
            instrument->SetPlanName(0);
            if (!written) return 0;
        }
        return row.write(*instrument, file, m_entries.data(), name, m_wCount, header);
    }
    // The format has no writer for this path and model group.
    return 0;
}

int CStdPlanRecord::DownloadToInstrument() { return Download(StdWritePath::kDownload); }
int CStdPlanRecord::DownloadToInstrumentAlt() { return Download(StdWritePath::kDownloadAlt); }

int CStdPlanRecord::ExportToMemFile() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const CString name = m_pPropriety->GetName();
    if (!CheckNoDuplicates()) return 0;
    UpdatePropriety();
    // A data-file image holds 200 slots whatever the model: the 150-slot models' plans are read
    // that far too.
    EnsureSlots(std::max<size_t>(ModelSlots(*instrument), kDataFileSlots));
    return m_format.save(*instrument, m_pPropriety->GetFileNumber(), m_entries.data(), name, m_wCount,
                         m_pPropriety->GetChPlanHeader());
}

int CStdPlanRecord::ExportToDatabase() {
    CPlanDatabase* database = App() ? App()->m_pPlanDatabase : nullptr;
    if (!database || !m_pPropriety) return 0;
    return static_cast<BYTE>(database->ExportPlan(GetFileNumber(), this));
}

// Takes the capacity without the extra slot that the constructor adds: 200 gives 200 here and 201
// there. The existing entries stay in place; Fit only makes room.
void CStdPlanRecord::LoadFromPropriety() {
    if (!m_pPropriety) return;
    TakePlanValues(*m_pPropriety);
    m_wCount = m_pPropriety->GetCount();
    m_wCapacity = CapacityOf(m_pPropriety->GetCapacity());
    Fit();
}

int CStdPlanRecord::UploadFromInstrument() {
    // Done first, so the erase mark is gone even when the upload then fails.
    ClearEraseMark();
    CInstrument* instrument = CurrentInstrument();
    // The property record is read before the entries because its file number, count and capacity
    // are used to request and size them.
    if (!instrument || !m_pPropriety || !m_pPropriety->ReadFromInstrument()) return 0;
    // The reader fills the slots in place; a failed read leaves the plan as it was.
    const size_t slots = std::max({Slots(), ModelSlots(*instrument), static_cast<size_t>(m_pPropriety->GetCount()),
                                   static_cast<size_t>(m_pPropriety->GetCapacity())});
    // Starts as a copy, so slots the reader does not fill keep their present bytes. With 101 slots
    // held, 150 for the model, a count of 99 and a capacity of 200 the buffer gets 200.
    std::vector<BYTE> read = m_entries;
    read.resize(slots * m_format.entrySize, 0);
    if (!(instrument->*m_format.read)(m_pPropriety->GetFileNumber(), read.data())) return 0;
    // Swapped in before LoadFromPropriety, so that the new count and capacity are applied to the
    // array that was just read.
    m_entries.swap(read);
    LoadFromPropriety();
    return 1;
}

// ---- ".dat" import -----------------------------------------------------------------------------

int CStdPlanRecord::ReadEntryPart(CStdioFile* file, int entries, std::vector<BYTE>& out) const {
    out = m_entries;
    out.resize(std::max(Slots(), static_cast<size_t>(entries)) * m_format.entrySize, 0);
    if (!file) return 0;
    // Keeps the low byte of each number, so 256 reads as 0. A number that cannot be read ends the
    // whole entry part with 0.
    const auto next = [file](DWORD& value) {
        int number = 0;
        if (!file->ReadDecimal(number)) return false;
        value = static_cast<BYTE>(number);
        return true;
    };
    // Joins four numbers, highest first: 0, 3, 18, 34 give 3 * 65536 + 18 * 256 + 34 = 201250.
    const auto word = [&next](DWORD& value) {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            DWORD b = 0;
            if (!next(b)) return false;
            value = value << 8 | b;
        }
        return true;
    };
    // The pass loop is the outer one because the file is laid out by pass: a pass covers all
    // entries before the next begins. The order of the steps is the order of the numbers in the
    // file. On failure out is left partly filled, and the callers discard it.
    for (const StdTextPass& pass : m_format.textEntry)
        for (int e = 0; e < entries; ++e) {
            BYTE* entry = &out[static_cast<size_t>(e) * m_format.entrySize];
            for (const StdTextStep& step : pass.steps) {
                BYTE* field = entry + step.offset;
                DWORD value = 0;
                switch (step.field) {
                    case StdTextField::kName:
                        for (int k = 0; k < kNameBytes - 1; ++k) {
                            if (!next(value)) return 0;
                            field[k] = static_cast<BYTE>(value);
                        }
                        field[kNameBytes - 1] = 0;
                        break;
                    case StdTextField::kByte:
                        if (!next(value)) return 0;
                        *field = static_cast<BYTE>(value);
                        break;
                    case StdTextField::kKilohertzToRaster:
                        if (!word(value)) return 0;
                        // One raster step is 62.5 kHz, so kHz * 10 / 625 counts the steps: 201250
                        // gives 3220. A remainder is dropped, 201300 giving 3220 as well.
                        StoreBE16(field, static_cast<WORD>(value * 10u / 625u));
                        break;
                    case StdTextField::kHertz:
                        if (!word(value)) return 0;
                        StoreLE32(field, value);
                        break;
                }
            }
        }
    return 1;
}

namespace {
// Goes by the connected instrument. With none, the model is taken as 0 and the answer is 150.
int ImportEntries() {
    const CInstrument* instrument = CurrentInstrument();
    return RowFor<ImportCountRow>(kImportCounts, instrument ? instrument->m_nModelCode : 0).entries;
}
}  // namespace

// Reads from the file's present position, which has to be the start of the entry part. The count,
// the capacity and the property record are not changed.
int CStdPlanRecord::ReadEntriesFromTextFile(CStdioFile* file) {
    std::vector<BYTE> read;
    if (!ReadEntryPart(file, ImportEntries(), read)) return 0;
    m_entries.swap(read);
    return 1;
}

int CStdPlanRecord::ImportFromTextFile(CString path) {
    if (!m_pPropriety) return 0;
    CStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeText)) {
        AfxMessageBox(kIdErrorInFile, MB_OK | MB_ICONWARNING);
        return 0;
    }
    // A trial on a fresh property record of the same kind first: a file that does not hold a
    // whole plan changes nothing.
    std::unique_ptr<CObject> trialObject(m_pPropriety->GetRuntimeClass()->CreateObject());
    // Null when the created object is not a property record, which the check below rejects;
    // trialObject still owns the object.
    auto* trial = dynamic_cast<CPropriety*>(trialObject.get());
    // The file holds the entries of the model it was made for: one of another size would be read
    // out of step (names taken for frequencies), so it must end where the model's entries do, and
    // announce no more entries than it holds.
    std::vector<BYTE> read;
    const int entries = ImportEntries();
    int more = 0;
    // The tests run from left to right along the file: first the property part, then the entries,
    // and last a read that has to fail because no number may follow. Changing their order would
    // read the file out of step.
    if (!trial || !trial->ReadFromFile(&file) || trial->GetCount() > entries ||
        !ReadEntryPart(&file, entries, read) || file.ReadDecimal(more)) {
        AfxMessageBox(kIdErrorInFile, MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The trial has consumed the file, so the plan's own property record is read from the
    // beginning again.
    file.SeekToBegin();
    if (!m_pPropriety->ReadFromFile(&file)) return 0;
    LoadFromPropriety();
    SetName(m_pPropriety->GetName());
    m_entries.swap(read);
    // The buffer was sized before LoadFromPropriety took the new capacity, so after the swap the
    // array may be shorter than that and has to be fitted again.
    Fit();
    return 1;
}
