/*
 * Describes the type 33 table to the measurement engine and adds the detail block, the instrument
 * read and the search for the cell count on load. The block is kept as raw bytes in m_detailBlock,
 * filled by SetDetailBlock or from the archive, and is parsed afresh at each GetCellDetail call.
 * The reading of rows is separate from it: ReadRowsFromInstrument takes the header first, then the
 * rows, then rebuilds the columns.
 */
#include "channels/measure/channel_bin_zv38.h"

#include <cstring>
#include <optional>

#include "channels/custom/channel_custom_zv38.h"
#include "channels/measure/cell_count_search.h"
#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"

IMPLEMENT_SERIAL(CChannel_Bin_ZV38, CObject, 4)

CPropriety* NewProprietyBinZV38() { return new CPropriety_Bin_ZV38; }

namespace {

const CChannelClassRegistrar kRegister(33, RUNTIME_CLASS(CChannel_Bin_ZV38));

// The blank kind 18 is at position 19, behind the nineteen others, so a count of nineteen columns
// drops it alone. The 21st entry repeats kind 0.
constexpr BYTE kOrder[] = {0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 0};

const MeasureFamily kFamily = {
    .typeCode = 33,
    .kinds = kZv38MeasureKinds,
    .defaultOrder = kOrder,
    .columnCount = MeasureColumnCount::kBitsNineteenAtTwenty,
    .fit = MeasureFit::kPadOrOneBlankFull,
    .sourceItem = PVT_SOURCE_ZV38,
    .unitList = true,
    .captionModels = Zv38FamilyModels(),
    .propriety = {.otherwise = NewProprietyBinZV38},
    // Read through ReadRowsFromInstrument; UploadFromInstrument reads nothing.
    .read = nullptr,
    .erase = &CInstrument::EraseLoggerItem,
};

// ---- The detail block ----

struct DetailItem {
    CString name;
    WORD value;
};

struct DetailEntry {
    CString name;
    std::vector<DetailItem> items;
};

// Marks an item that has a name but no value; GetCellDetail prints such an item without a number.
constexpr WORD kNoValue = 0xFFFF;

// The NUL-terminated text at `at`, which moves past its NUL; false when the block ends first.
bool ReadDetailText(std::span<const BYTE> block, size_t& at, CString& text) {
    const BYTE* start = block.data() + at;
    // With `at` at the end of the block the search length is 0 and the text counts as cut short.
    const void* nul = std::memchr(start, 0, block.size() - at);
    if (!nul) return false;
    const auto length = static_cast<size_t>(static_cast<const BYTE*>(nul) - start);
    text = CString(reinterpret_cast<const char*>(start), static_cast<int>(length));
    at += length + 1;
    return true;
}

// The entry of the row (row byte, name, item count, items of name and big-endian value). Every
// read stays inside the block: an entry cut short by its end is not found.
std::optional<DetailEntry> FindDetailEntry(std::span<const BYTE> block, WORD row) {
    // Example of an entry after the header: 02 'A' 00 01 'B' 00 01 2C is row 2, name "A", one item
    // "B" with value 300. A block no longer than the header has no entries.
    size_t at = CChannel_Bin_ZV38::kDetailHeaderSize;
    while (at < block.size()) {
        const BYTE entryRow = block[at++];
        DetailEntry entry;
        if (!ReadDetailText(block, at, entry.name) || at >= block.size()) return std::nullopt;
        const BYTE items = block[at++];
        for (BYTE i = 0; i < items; ++i) {
            DetailItem item;
            // ReadDetailText leaves `at` no further than the block's end, so the subtraction
            // cannot wrap.
            if (!ReadDetailText(block, at, item.name) || block.size() - at < 2) return std::nullopt;
            item.value = LoadBE16(&block[at]);
            at += 2;
            entry.items.push_back(std::move(item));
        }
        // Entries carry no length, so those before the wanted one must be parsed in full to get
        // past them. The first entry of the row wins.
        if (entryRow == row) return entry;
    }
    return std::nullopt;
}

}  // namespace

CChannel_Bin_ZV38::CChannel_Bin_ZV38() : CMeasureTableRecord(kFamily) {}
CChannel_Bin_ZV38::CChannel_Bin_ZV38(WORD capacity) : CMeasureTableRecord(kFamily, capacity) {}
CChannel_Bin_ZV38::CChannel_Bin_ZV38(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {}

int CChannel_Bin_ZV38::GetCellDetail(WORD row, BYTE mode, BYTE item, CString& text, BYTE& count) {
    text.Empty();
    // On this return count is left untouched; the caller can use it only after the entry lookup.
    if (row >= m_wCount || mode > 1 || m_detailBlock.empty()) return 0;
    const std::optional<DetailEntry> entry = FindDetailEntry(m_detailBlock, row);
    if (!entry) {
        count = 0;
        return 1;
    }
    // Fits a BYTE, since the entry's item count was itself read from one byte.
    count = static_cast<BYTE>(entry->items.size());
    if (item > count) return 0;
    if (mode == 0) {
        text = entry->name;
    } else if (item == 0) {
        // Items "A" = 5 and "B" without a value give "A: 5", a line break and "B: ".
        for (const DetailItem& one : entry->items) {
            text += one.name;
            if (one.value == kNoValue)
                text += ": \n";
            else
                text.AppendFormat(": %d\n", one.value);
        }
        // No line break after the last item.
        if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
    } else {
        // Items count from 1 here, as 0 asks for the whole list; the check against count above
        // keeps the index in range.
        const DetailItem& one = entry->items[item - 1];
        text = one.name;
        if (one.value == kNoValue)
            text += "\n";
        else
            text.AppendFormat("\n%d", one.value);
    }
    return 1;
}

void CChannel_Bin_ZV38::SetDetailBlock(const BYTE* bytes, WORD length) {
    if (!bytes) length = 0;
    // Null bytes come here with length 0 and empty the block. The source must not lie inside
    // m_detailBlock itself, which assign does not allow.
    m_detailBlock.assign(bytes, bytes + length);
}

int CChannel_Bin_ZV38::ReadRowsFromInstrument(BYTE mode, BYTE file) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    // Without a record no header is read, and the request below uses m_wCount as it stands.
    if (m_pPropriety && (!m_pPropriety->ReadFromInstrument() || !TakeHeaderCounts())) return 0;
    if (mode == 0) {
        // Mode 0 reads the record's own file.
        if (!m_pPropriety) return 0;
        file = m_pPropriety->GetFileNumber();
    }
    const int result = instrument->ReadLoggerEx(file, mode, m_rows.data(), m_wCount);
    RebuildColumns();
    return result;
}

BOOL CChannel_Bin_ZV38::DecodeStandard(const BYTE* program, int& kind, int& subIndex) {
    return DecodeZv38Standard(program[0], kind, subIndex);
}

void CChannel_Bin_ZV38::EncodeStandard(BYTE* program, int kind, int subIndex) {
    BYTE colourStandard = 0;
    // The colour standard stays 0 when the table has no record.
    if (m_pPropriety) m_pPropriety->GetValue(PVT_DEV_NOISE, &colourStandard);
    program[0] = EncodeZv38Standard(program[0], kind, subIndex, colourStandard);
}

void CChannel_Bin_ZV38::SerializeBeforePropriety(CArchive& ar) {
    if (ar.IsStoring()) {
        if (m_nVersionInfo != kVersionWithDetail) return;
        // The length goes first as a WORD; both SetDetailBlock and the load take a WORD length, so
        // the block fits it.
        ar << GetDetailLength();
        ar.Write(m_detailBlock.data(), GetDetailLength());
        return;
    }
    std::vector<BYTE> block;
    if (m_nVersionInfo == kVersionWithDetail) {
        WORD length = 0;
        ar >> length;
        // A length the file cannot hold is a damaged file, before anything is allocated for it.
        ar.EnsureAvailable(length);
        block.resize(length);
        ar.ReadExact(block.data(), length);
    }
    // Swapped in only after the whole block is read, and for every version: loading a table
    // without detail clears an older block.
    m_detailBlock.swap(block);
}

void CChannel_Bin_ZV38::LoadBody(CArchive& ar, WORD count, WORD capacity) {
    // Without versions nothing tells a wrong cell count: the class's count is read, unchecked.
    const bool checked = m_nVersionInfo >= 1;
    // The cell count comes from the family's row layout, so the KOJ table starts its search at 23.
    // Unchecked, the callback answers true and the first complete reading stands.
    SearchCellCount(ar, m_family.row->cells,
                    checked ? CellCountRetry::kOnRejectionOrArchiveError : CellCountRetry::kOnRejection,
                    [&](CArchive& body, int cells) {
                        ReadBody(body, count, capacity, cells);
                        return !checked || MeasureVersionsAccepted(cells, m_family.row->cells, m_nHardwareRevision,
                                                            m_nFirmwareMajor, m_nFirmwareMinor);
                    });
}
