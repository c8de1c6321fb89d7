/*
 * Turns raw big-endian logger records into flat little-endian entries, and those entries into
 * archive fields, cell texts and padded row texts. What differs between the four lists sits in
 * constant tables of moves, stored runs and columns; CLoggerListRecord walks them, so the tables
 * of one list have to agree on the entry offsets. The column mask decides which optional columns
 * exist, and titles, cells and rows all go through LogicalColumn to apply it. Channel names come
 * from a linked plan folder and stay empty until RefreshFileNumber has found it.
 */
#include "channels/measure/channel_logger.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/string_table.h"

// The four classes name CObject as their runtime base although they derive from CLoggerListRecord
// in C++. They share its Serialize, so a change to the common fields there alters the stored form
// of all four.
IMPLEMENT_SERIAL(CChannel_Logger_analog, CObject, 3)
IMPLEMENT_SERIAL(CChannel_Logger_digital, CObject, 3)
IMPLEMENT_SERIAL(CChannel_Logger_OFDM, CObject, 3)
IMPLEMENT_SERIAL(CChannel_Logger_QAM, CObject, 3)

namespace {

// The codes 3 to 6 given to these registrars repeat the typeCode of the matching family below and
// have to stay equal to it.
const CChannelClassRegistrar kRegisterAnalog(3, RUNTIME_CLASS(CChannel_Logger_analog));
const CChannelClassRegistrar kRegisterDigital(4, RUNTIME_CLASS(CChannel_Logger_digital));
const CChannelClassRegistrar kRegisterOfdm(5, RUNTIME_CLASS(CChannel_Logger_OFDM));
const CChannelClassRegistrar kRegisterQam(6, RUNTIME_CLASS(CChannel_Logger_QAM));

const StringTableEntry kStrings[] = {
#include "channels/measure/strings_logger.inc"
};
// Stands after kStrings because objects of one source file are initialised in the order of their
// declaration.
const CStringTableRegistrar kRegisterStrings(kStrings);

// ---- The four lists --------------------------------------------------------------------------

constexpr LoggerMove kAnalogMoves[] = {
    {.raw = 8, .entry = 14, .width = 1, .count = 4},
    {.raw = 12, .entry = 20, .width = 2, .count = 4},
};
// Raw bytes 16 to 25 become the five words at entry offsets 20 to 29, which kDigitalColumns reads.
// Bytes 0 to 7 are missing here because AddEntry places them itself for every list.
constexpr LoggerMove kDigitalMoves[] = {
    {.raw = 8, .entry = 8, .width = 1},
    {.raw = 9, .entry = 13, .width = 1},
    {.raw = 10, .entry = 14, .width = 2},
    {.raw = 12, .entry = 16, .width = 1, .count = 4},
    {.raw = 16, .entry = 20, .width = 2, .count = 5},
};
// Differs from the digital moves only in a sixth word, raw 26 to entry 30, which ends exactly at
// the entry size of 32.
constexpr LoggerMove kQamMoves[] = {
    {.raw = 8, .entry = 8, .width = 1},
    {.raw = 9, .entry = 13, .width = 1},
    {.raw = 10, .entry = 14, .width = 2},
    {.raw = 12, .entry = 16, .width = 1, .count = 4},
    {.raw = 16, .entry = 20, .width = 2, .count = 6},
};
// The words from raw byte 19 on start at an odd offset and go to even ones: raw 19 to entry 24,
// raw 21 to entry 26. Entry byte 23 is left as a gap.
constexpr LoggerMove kOfdmMoves[] = {
    {.raw = 8, .entry = 8, .width = 1},
    {.raw = 9, .entry = 13, .width = 1},
    {.raw = 10, .entry = 14, .width = 2},
    {.raw = 12, .entry = 16, .width = 1, .count = 4},
    {.raw = 16, .entry = 20, .width = 2},
    {.raw = 18, .entry = 22, .width = 1},
    {.raw = 19, .entry = 24, .width = 2, .count = 6},
    {.raw = 31, .entry = 36, .width = 1, .count = 6},
};

// Has to cover the bytes AddEntry fills; a field left out would come back as zero after loading.
// The gaps at 8 to 13 and 18 to 19 are not stored, so an entry of 28 bytes takes 20 in the
// archive.
constexpr LoggerField kAnalogStored[] = {
    {.offset = 0, .width = 1, .count = 4},
    {.offset = 4, .width = 4},
    {.offset = 14, .width = 1, .count = 4},
    {.offset = 20, .width = 2, .count = 4},
};
constexpr LoggerField kDigitalStored[] = {
    {.offset = 0, .width = 1, .count = 4}, {.offset = 4, .width = 4},  {.offset = 8, .width = 1},
    {.offset = 13, .width = 1},            {.offset = 14, .width = 2}, {.offset = 16, .width = 1, .count = 4},
    {.offset = 20, .width = 2, .count = 5},
};
constexpr LoggerField kQamStored[] = {
    {.offset = 0, .width = 1, .count = 4}, {.offset = 4, .width = 4},  {.offset = 8, .width = 1},
    {.offset = 13, .width = 1},            {.offset = 14, .width = 2}, {.offset = 16, .width = 1, .count = 4},
    {.offset = 20, .width = 2, .count = 6},
};
// The order of the runs is the order in the archive, so moving or inserting one makes existing
// data unreadable. The runs add up to 37 bytes of the 44-byte entry.
constexpr LoggerField kOfdmStored[] = {
    {.offset = 0, .width = 1, .count = 4}, {.offset = 4, .width = 4},  {.offset = 8, .width = 1},
    {.offset = 13, .width = 1},            {.offset = 14, .width = 2}, {.offset = 16, .width = 1, .count = 4},
    {.offset = 20, .width = 2},            {.offset = 22, .width = 1}, {.offset = 24, .width = 2, .count = 6},
    {.offset = 36, .width = 1, .count = 6},
};

// Entry offsets every list shares.
constexpr int kPlanPosition = 0;
constexpr int kEntryNumber = 2;
constexpr int kChannelIndex = 3;
constexpr int kFrequency = 4;
// A 16-bit value in tenths, so 653 is shown as 65.30.
constexpr int kLevel = 20;
// Analog: the sound carrier codes and the second carrier's ratio.
constexpr int kSound1 = 14;
constexpr int kSound2 = 15;
// Holds the distance between level and carrier, also in tenths. The S1 column subtracts it: level
// 653 and ratio 130 give 52.30.
constexpr int kVs1 = 24;
constexpr int kVs2 = 26;
// Digital, OFDM, QAM: modulation, symbol rate, reception mode.
constexpr int kModulation = 8;
constexpr int kSymbolRate = 14;
constexpr int kReception = 17;

// The order fixes the mask bits: bit 0 is the level, bit 6 is STEREO. STEREO has no field of its
// own and tests the second carrier's ratio at kVs2 for nonzero.
constexpr LoggerColumn kAnalogColumns[] = {
    {.title = " Lev[dBuV] ", .value = LoggerValue::kTenths, .offset = kLevel},
    {.title = " C/N[dB] ", .value = LoggerValue::kTenths, .offset = 22},
    {.title = " S1[dB] ", .value = LoggerValue::kDifference, .offset = kLevel, .minus = kVs1},
    {.title = " S2[dB] ", .value = LoggerValue::kDifference, .offset = kLevel, .minus = kVs2},
    {.title = " V/S1[dB] ", .value = LoggerValue::kTenths, .offset = kVs1},
    {.title = " V/S2[dB] ", .value = LoggerValue::kTenths, .offset = kVs2},
    {.title = " STEREO", .value = LoggerValue::kStereo, .offset = kVs2},
};
constexpr LoggerColumn kDigitalColumns[] = {
    {.title = " Lev[dBuV] ", .value = LoggerValue::kTenths, .offset = kLevel},
    {.title = " Quality ", .value = LoggerValue::kInteger16, .offset = 22},
    {.title = " w_C_N ", .value = LoggerValue::kInteger16, .offset = 24},
    {.title = " c_C_N ", .value = LoggerValue::kInteger16, .offset = 26},
    {.title = " flat ", .value = LoggerValue::kInteger16, .offset = 28},
};
// The words at 24 and 30 and the bytes from 36 on are kept in the entry and stored, but no column
// shows them.
constexpr LoggerColumn kOfdmColumns[] = {
    {.title = " Lev[dBuV] ", .value = LoggerValue::kTenths, .offset = kLevel},
    {.title = " Quality ", .value = LoggerValue::kInteger8, .offset = 22},
    {.title = " C/N n", .value = LoggerValue::kInteger16, .offset = 26},
    {.title = " C/N W", .value = LoggerValue::kInteger16, .offset = 28},
    {.title = " BER ", .value = LoggerValue::kInteger16, .offset = 32},
    {.title = " BEC ", .value = LoggerValue::kInteger16, .offset = 34},
};
constexpr LoggerColumn kQamColumns[] = {
    {.title = " Lev[dBuV] ", .value = LoggerValue::kTenths, .offset = kLevel},
    {.title = " Quality ", .value = LoggerValue::kInteger16, .offset = 22},
    {.title = " C_N ", .value = LoggerValue::kInteger16, .offset = 24},
    {.title = " BER ", .value = LoggerValue::kInteger16, .offset = 26},
    {.title = " BEC ", .value = LoggerValue::kInteger16, .offset = 28},
    {.title = "uncor.", .value = LoggerValue::kInteger16, .offset = 30},
};

// The only family that takes its mask from the header, so the number of columns can differ from
// one analog list to another.
const LoggerListFamily kAnalog = {
    .typeCode = 3,
    .entrySize = 28,
    .moves = kAnalogMoves,
    .stored = kAnalogStored,
    .codeTitles = {" S1[MHz] ", " S2[MHz] "},
    .optional = kAnalogColumns,
    .codes = LoggerCodeColumns::kSoundCarriers,
    .centreWidth = 8,
    .pieceWidth = 8,
    .codesRightAligned = false,
    .maskFromHeader = true,
};
const LoggerListFamily kDigital = {
    .typeCode = 4,
    .entrySize = 32,
    .moves = kDigitalMoves,
    .stored = kDigitalStored,
    .codeTitles = {"  Mod  ", " Param. "},
    .optional = kDigitalColumns,
    .codes = LoggerCodeColumns::kModulation,
    .centreWidth = 8,
    .pieceWidth = 8,
    .codesRightAligned = true,
    .maskFromHeader = false,
};
const LoggerListFamily kOfdm = {
    .typeCode = 5,
    .entrySize = 44,
    .moves = kOfdmMoves,
    .stored = kOfdmStored,
    .codeTitles = {"  Mod  ", " Param. "},
    .optional = kOfdmColumns,
    .codes = LoggerCodeColumns::kModulation,
    .centreWidth = 10,
    .pieceWidth = 10,
    .codesRightAligned = true,
    .maskFromHeader = false,
};
const LoggerListFamily kQam = {
    .typeCode = 6,
    .entrySize = 32,
    .moves = kQamMoves,
    .stored = kQamStored,
    .codeTitles = {"  Mod  ", " Param. "},
    .optional = kQamColumns,
    .codes = LoggerCodeColumns::kModulation,
    .centreWidth = 10,
    .pieceWidth = 10,
    .codesRightAligned = true,
    .maskFromHeader = false,
};

// ---- Texts -------------------------------------------------------------------------------------

constexpr int kFixedColumns = 5;
constexpr const char* kFixedTitles[3] = {"Program", " Name ", " F[MHz] "};
// Has more bits than any family has optional columns; GetColumnCount masks off the surplus and
// LogicalColumn never looks at it.
constexpr DWORD kAllColumns = 0xFFFF;
// The largest count a WORD holds. AddEntry stops here, as index + 1 would otherwise wrap to 0.
constexpr WORD kMostEntries = 0xFFFF;

// Sound carrier texts by code (string ids); codes past the table read as code 1.
constexpr UINT kSound1Texts[] = {21216, 21217, 21218, 21219, 21680};
// Must be as long as kSound1Texts, because CodeText checks the codes of both carriers against the
// size of that table.
constexpr UINT kSound2Texts[] = {21831, 21832, 21833, 21834, 21835};
constexpr int kSoundFallback = 1;

// Modulation texts by code; codes past the table read "------".
constexpr const char* kModulationTexts[] = {"16 QAM A", "32 QAM A", "64 QAM A", "128 QAM A", "256 QAM A", "8 VSB",
                                            "16VSB",    "OFDM 2k",  "OFDM 8k",  "",          ""};
constexpr const char* kUnknownModulation = "------";
// Codes whose parameter is the symbol rate, and those whose parameter is the reception mode.
constexpr BYTE kSymbolRateCodes[] = {0, 1, 2, 12};
// A code in neither list, such as 5, leaves the parameter column blank.
constexpr BYTE kReceptionCodes[] = {3, 4};
constexpr UINT kIdStatic = 21238;
constexpr UINT kIdMobile = 21239;

// Framed by (width - length) / 2 spaces on each side; none when that is not positive.
CString Centred(const CString& text, int width) {
    // The division drops an odd blank, so the result can be one short of the width: "8 VSB" in
    // width 8 gets one space on each side and is 7 long.
    const int side = (width - text.GetLength()) / 2;
    if (side <= 0) return text;
    const CString spaces(' ', side);
    return spaces + text + spaces;
}

// With right set the blanks go in front, so "65.30" in width 8 gets three leading spaces. A text
// longer than the width is returned whole, never cut.
CString Padded(const CString& text, int width, bool right) {
    const int blanks = width - text.GetLength();
    if (blanks <= 0) return text;
    return right ? CString(' ', blanks) + text : text + CString(' ', blanks);
}

// N is deduced from the array, so code tables of different length need no size argument.
template <size_t N>
bool Contains(const BYTE (&codes)[N], BYTE code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

// ---- Construction and storage ----------------------------------------------------------------

CLoggerListRecord::CLoggerListRecord(const LoggerListFamily& family) : m_family(family) {
    m_byTypeCode = family.typeCode;
}

// The result of SetCapacity is not passed on; when the memory cannot be had, the list is simply
// empty with capacity 0.
CLoggerListRecord::CLoggerListRecord(const LoggerListFamily& family, WORD capacity) : CLoggerListRecord(family) {
    SetCapacity(capacity);
}

// Storing and loading have to name the same fields in the same order, since nothing in the archive
// marks them. The link to the plan folder is not stored, only its path and name, so
// RefreshFileNumber is needed after loading.
void CLoggerListRecord::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Brought up to date just before writing, because the loader decides by this flag whether
        // a property record follows.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wCapacity << m_strStoredPath << static_cast<DWORD>(m_bHasStoredPath);
        ar << m_strReferencePath << m_strReferenceName << static_cast<DWORD>(m_bHasPropriety) << m_dwColumnMask;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* entry = Entry(i);
            for (const LoggerField& field : m_family.stored)
                for (int k = 0; k < field.count; ++k) {
                    // Fields are converted from their little-endian bytes to numbers first, so the
                    // archive gets values and not the memory layout of the entry.
                    const BYTE* at = entry + field.offset + k * field.width;
                    if (field.width == 1)
                        ar << at[0];
                    else if (field.width == 2)
                        ar << LoadLE16(at);
                    else
                        ar << static_cast<int>(LoadLE32(at));
                }
        }
        return;
    }
    // Count and capacity wait in locals until the entries are read. If a read throws, the old
    // array, count and capacity still belong together, though the texts, mask and property record
    // may already be replaced.
    WORD count = 0, capacity = 0;
    DWORD hasStoredPath = 0, hasPropriety = 0;
    ar >> count >> capacity >> m_strStoredPath >> hasStoredPath;
    ar >> m_strReferencePath >> m_strReferenceName >> hasPropriety >> m_dwColumnMask;
    m_bHasStoredPath = static_cast<int>(hasStoredPath);
    // Both kinds of list store the same fields; the analog record serves them all.
    SetPropriety(hasPropriety != 0 ? new CPropriety_TVAnalog : nullptr);
    if (m_pPropriety) m_pPropriety->Serialize(ar);

    UINT storedSize = 0;
    // Counts archive bytes, not entry bytes: for the analog list 4 + 4 + 4 + 8 = 20, against an
    // entry size of 28.
    for (const LoggerField& field : m_family.stored) storedSize += static_cast<UINT>(field.width) * field.count;
    // A count that the file cannot hold is a damaged file, before anything is allocated for it.
    ar.EnsureAvailable(count, storedSize);
    // Takes the larger of the two because a stored capacity may lie below the count. The zero fill
    // supplies the gap bytes that the archive does not hold.
    std::vector<BYTE> entries((static_cast<size_t>(std::max(count, capacity)) + 1) * m_family.entrySize, 0);
    for (WORD i = 0; i < count; ++i) {
        BYTE* entry = &entries[static_cast<size_t>(i) * m_family.entrySize];
        for (const LoggerField& field : m_family.stored)
            for (int k = 0; k < field.count; ++k) {
                BYTE* at = entry + field.offset + k * field.width;
                if (field.width == 1) {
                    ar >> at[0];
                } else if (field.width == 2) {
                    WORD value = 0;
                    ar >> value;
                    StoreLE16(at, value);
                } else {
                    int value = 0;
                    ar >> value;
                    StoreLE32(at, static_cast<DWORD>(value));
                }
            }
    }
    // From here on nothing can fail, so array, count and capacity change together.
    m_entries.swap(entries);
    m_wCount = count;
    m_wCapacity = capacity;
}

// The reference path starts at the root of the tree, hence the climb through the parents first. A
// failed look-up clears the link, so names from a folder found earlier are no longer shown.
int CLoggerListRecord::RefreshFileNumber() {
    CPlan_Memory* root = this;
    CPlan_Memory* up = nullptr;
    while (root->GetParent(up)) root = up;
    CPlan_Memory* found = nullptr;
    const int result = root->FindChild(m_strReferencePath, found);
    m_linkedPlans = result ? found : nullptr;
    return result;
}

// ---- Entries ---------------------------------------------------------------------------------------

int CLoggerListRecord::SetCapacity(WORD n) {
    // Lowering moves no entry and leaves the count alone. With capacity 12 and count 10, n = 3
    // gives capacity 4; entries 4 to 9 can still be read, but SetRecord refuses them.
    if (n < m_wCapacity) {
        // The array already holds the old capacity + 1 entries.
        m_wCapacity = static_cast<WORD>(n + 1);
        return 1;
    }
    const size_t size = m_family.entrySize;
    try {
        // Makes room for the count as well, so that growing from a lowered capacity loses no
        // entry: count 10, capacity 4 and n = 5 give 11 entries and capacity 6.
        std::vector<BYTE> entries((static_cast<size_t>(std::max(n, m_wCount)) + 1) * size, 0);
        const size_t kept = std::min(static_cast<size_t>(m_wCount), Slots()) * size;
        std::copy_n(m_entries.begin(), kept, entries.begin());
        // Swapped in only after the copy, so a failed allocation above leaves the old entries
        // untouched.
        m_entries.swap(entries);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A request of 65535 keeps the largest capacity a WORD holds.
    m_wCapacity = n == 0xFFFF ? n : static_cast<WORD>(n + 1);
    return 1;
}

// Gives no sign of failure: when the array cannot grow, the count stays as it was and callers have
// to compare it. Lowering the count clears nothing, so raising it again within the capacity brings
// the old entries back.
void CLoggerListRecord::SetCount(WORD count) {
    if (count > m_wCapacity && !SetCapacity(count)) return;
    m_wCount = count;
}

void CLoggerListRecord::CopyRecord(WORD from, WORD to) {
    // Bounded by the array and not by the count, so spare entries past the count can be used as
    // source or target.
    if (from < Slots() && to < Slots()) std::memmove(Entry(to), Entry(from), m_family.entrySize);
}

// The destination needs room for GetRecordSize() bytes; the entry is copied in its little-endian
// form.
int CLoggerListRecord::GetRecord(WORD index, BYTE* destination) {
    if (!destination || index >= m_wCount) return 0;
    std::memcpy(destination, Entry(index), m_family.entrySize);
    return 1;
}

int CLoggerListRecord::SetRecord(WORD index, const BYTE* source) {
    // The capacity is tested as well as the count, because a lowered capacity can lie below it.
    if (!source || index >= m_wCount || index >= m_wCapacity) return 0;
    std::memmove(Entry(index), source, m_family.entrySize);
    return 1;
}

// The record must not point into this list's own array, since SetCount may replace that array
// before the record is read.
int CLoggerListRecord::AddEntry(const BYTE* record) {
    if (!record || m_wCount == kMostEntries) return 0;
    const WORD index = m_wCount;
    // Growth is by single steps: from an empty list, the first, third and fifth calls each
    // allocate and copy anew. Setting the capacity beforehand avoids this.
    SetCount(static_cast<WORD>(index + 1));
    // SetCount returns nothing, so an unchanged count is the only sign that the array could not
    // grow.
    if (m_wCount != index + 1) return 0;
    std::vector<BYTE> entry(m_family.entrySize, 0);
    entry[kPlanPosition] = record[0];
    entry[1] = record[1];
    // Byte 2 of the raw record is ignored; the place in this list is used instead.
    entry[kEntryNumber] = static_cast<BYTE>(index);
    entry[kChannelIndex] = record[3];
    StoreLE32(&entry[kFrequency], LoadBE32(record + 4));
    for (const LoggerMove& move : m_family.moves)
        for (int k = 0; k < move.count; ++k) {
            // For the analog list, k = 1 of the second move reads raw bytes 14 and 15 into entry
            // offset 22: 01 5E is 350, stored as 5E 01 and shown as 35.00 dB.
            const BYTE* from = record + move.raw + k * move.width;
            BYTE* to = &entry[move.entry + static_cast<size_t>(k) * move.width];
            if (move.width == 1)
                to[0] = from[0];
            else if (move.width == 2)
                StoreLE16(to, LoadBE16(from));
            else
                StoreLE32(to, LoadBE32(from));
        }
    return SetRecord(index, entry.data());
}

// Until this is called or a list is loaded, the mask is 0 and only the five fixed columns show. A
// null header leaves an analog list's mask as it was.
void CLoggerListRecord::SetColumnMask(const BYTE* header) {
    if (header) m_dwColumnMask = LoadBE32(header + 4);
    if (!m_family.maskFromHeader) m_dwColumnMask = kAllColumns;
}

double CLoggerListRecord::GetFrequencyMHz(WORD index) const {
    if (index >= m_wCount) return 0.0;
    // Read as a signed number of kHz: 474000 gives 474.0.
    return static_cast<int32_t>(LoadLE32(Entry(index) + kFrequency)) / 1000.0;
}

// ---- Columns and texts -----------------------------------------------------------------------

BYTE CLoggerListRecord::GetColumnCount() {
    // One bit for each optional column, 0x7F for the seven analog ones. Mask 0x41 then counts 5 +
    // 2 = 7 columns.
    const DWORD bits = (DWORD{1} << m_family.optional.size()) - 1;
    return static_cast<BYTE>(kFixedColumns + std::popcount(m_dwColumnMask & bits));
}

// Skips the hidden columns by counting set mask bits. With mask 0x41, column 5 gives 5 (level),
// column 6 gives 11 (STEREO) and column 7 gives -1, which ends the loops over the columns.
int CLoggerListRecord::LogicalColumn(int column) const {
    if (column < 0) return -1;
    if (column < kFixedColumns) return column;
    int wanted = column - kFixedColumns;
    for (size_t k = 0; k < m_family.optional.size(); ++k)
        if ((m_dwColumnMask >> k & 1) && wanted-- == 0) return kFixedColumns + static_cast<int>(k);
    return -1;
}

int CLoggerListRecord::GetColumnHeader(int column, CString& text) {
    text.Empty();
    const int logical = LogicalColumn(column);
    if (logical < 0) return 0;
    if (logical < 3)
        text = kFixedTitles[logical];
    else if (logical < kFixedColumns)
        text = m_family.codeTitles[logical - 3];
    else
        text = m_family.optional[static_cast<size_t>(logical - kFixedColumns)].title;
    return 1;
}

int CLoggerListRecord::GetHeaderLine(CString& text) {
    text.Empty();
    CString title;
    // Relies on GetColumnHeader returning 0 for the first column past the end.
    for (int column = 0; GetColumnHeader(column, title); ++column) text += title;
    return 0;
}

// Goes from the entry's plan position to the plan, then to that plan's record at the channel
// index, whose first bytes are the name. Any step that fails gives an empty name, so a missing
// folder never stops a row from being shown.
CString CLoggerListRecord::ChannelName(const BYTE* entry) const {
    auto* plans = dynamic_cast<CDirectory*>(m_linkedPlans.get());
    if (!plans) return CString();
    // The plan position counts occupied places only: with plans at positions 0 and 2, plan
    // position 1 means the one at 2. It is checked against their number before the plan is asked
    // for.
    int occupied = 0;
    for (INT_PTR i = 0; i < plans->GetPositionCount(); ++i)
        if (plans->GetAtPosition(i)) ++occupied;
    CProgram* plan = nullptr;
    if (entry[kPlanPosition] >= occupied || !plans->GetOccupied(entry[kPlanPosition], plan) || !plan) return CString();
    const WORD size = plan->GetRecordSize();
    if (size == 0) return CString();
    std::vector<BYTE> record(size, 0);
    if (!plan->GetRecord(entry[kChannelIndex], record.data())) return CString();
    const auto* name = reinterpret_cast<const char*>(record.data());
    // The length is limited to the record size, since a name may fill it without a closing zero.
    return CString(name, static_cast<int>(strnlen(name, size)));
}

CString CLoggerListRecord::CodeText(const BYTE* entry, int column) const {
    CString text;
    if (m_family.codes == LoggerCodeColumns::kSoundCarriers) {
        const UINT* ids = column == 3 ? kSound1Texts : kSound2Texts;
        const BYTE code = entry[column == 3 ? kSound1 : kSound2];
        // One size check serves both carriers; code 9, for example, reads as code 1.
        text = CString::FromId(ids[code < std::size(kSound1Texts) ? code : kSoundFallback]);
    } else if (const BYTE code = entry[kModulation]; column == 3) {
        // Codes 9 and 10 are inside the table but have empty texts, so they come out as blanks and
        // not as "------".
        text = code < std::size(kModulationTexts) ? kModulationTexts[code] : kUnknownModulation;
    } else if (Contains(kSymbolRateCodes, code)) {
        // A stored 6900 reads "6.900 MS/s". At 10 characters this exceeds the digital list's width
        // of 8, and Centred returns it unchanged.
        text.Format("%4.3f MS/s", LoadLE16(entry + kSymbolRate) / 1000.0);
    } else if (Contains(kReceptionCodes, code)) {
        text = CString::FromId(entry[kReception] != 0 ? kIdMobile : kIdStatic);
    }
    return Centred(text, m_family.centreWidth);
}

CString CLoggerListRecord::ValueText(const BYTE* entry, const LoggerColumn& column, bool forRow) const {
    CString text;
    const char* tenths = forRow ? "%4.2f" : "%6.2f";
    // Two bytes are read whatever the column kind, so a byte column also needs another entry byte
    // after its offset. kInteger8 then ignores this value.
    const WORD value = LoadLE16(entry + column.offset);
    switch (column.value) {
        case LoggerValue::kTenths:
            text.Format(tenths, value / 10.0);
            break;
        case LoggerValue::kDifference:
            // Worked out in int, so a ratio above the level gives a negative text: 100 and 130
            // read -3.00.
            text.Format(tenths, (static_cast<int>(value) - static_cast<int>(LoadLE16(entry + column.minus))) / 10.0);
            break;
        case LoggerValue::kStereo:
            text = value != 0 ? "YES" : "NO";
            break;
        case LoggerValue::kInteger8:
            text.Format("%d", entry[column.offset]);
            break;
        case LoggerValue::kInteger16:
            text.Format("%d", value);
            break;
    }
    return text;
}

// The row must be below the count; both callers check this before the entry is touched.
CString CLoggerListRecord::CellOf(WORD row, int logical, bool forRow) const {
    const BYTE* entry = Entry(row);
    CString text;
    switch (logical) {
        case 0:
            // Numbers are shown from 1 and rows add a leading space: entry number 0 reads "001" in
            // a cell and " 001" in a row.
            text.Format(forRow ? " %03d" : "%03d", entry[kEntryNumber] + 1);
            break;
        case 1:
            text = ChannelName(entry);
            break;
        case 2:
            text.Format("%6.3f", GetFrequencyMHz(row));
            break;
        case 3:
        case 4:
            text = CodeText(entry, logical);
            break;
        default:
            text = ValueText(entry, m_family.optional[static_cast<size_t>(logical - kFixedColumns)], forRow);
            break;
    }
    return text;
}

int CLoggerListRecord::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    const int logical = LogicalColumn(column);
    if (row >= m_wCount || logical < 0) return 0;
    text = CellOf(row, logical, false);
    return 1;
}

int CLoggerListRecord::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    // The assignment in the condition keeps the logical column for the body, and -1 ends the loop
    // after the last shown column.
    for (int column = 0, logical = 0; (logical = LogicalColumn(column)) >= 0; ++column) {
        // Program, name and frequency are always left-aligned and measured values always
        // right-aligned; only the two code columns depend on the family.
        const bool right = logical >= kFixedColumns || (logical >= 3 && m_family.codesRightAligned);
        // Pieces join without a separator, so a text longer than pieceWidth, such as a long
        // channel name, shifts the rest of that row to the right.
        text += Padded(CellOf(row, logical, true), m_family.pieceWidth, right);
    }
    return 1;
}

// ---- The four classes ----------------------------------------------------------------------------

CChannel_Logger_analog::CChannel_Logger_analog() : CLoggerListRecord(kAnalog) {}
// A capacity of 100 gives an array of 101 entries, and GetCapacity then answers 101. The default
// constructors allocate nothing, and loading replaces the array in any case.
CChannel_Logger_analog::CChannel_Logger_analog(WORD capacity) : CLoggerListRecord(kAnalog, capacity) {}
CChannel_Logger_digital::CChannel_Logger_digital() : CLoggerListRecord(kDigital) {}
CChannel_Logger_digital::CChannel_Logger_digital(WORD capacity) : CLoggerListRecord(kDigital, capacity) {}
CChannel_Logger_OFDM::CChannel_Logger_OFDM() : CLoggerListRecord(kOfdm) {}
CChannel_Logger_OFDM::CChannel_Logger_OFDM(WORD capacity) : CLoggerListRecord(kOfdm, capacity) {}
CChannel_Logger_QAM::CChannel_Logger_QAM() : CLoggerListRecord(kQam) {}
CChannel_Logger_QAM::CChannel_Logger_QAM(WORD capacity) : CLoggerListRecord(kQam, capacity) {}
