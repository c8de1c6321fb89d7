// The KELVO2 family's memory items: the listing, the erases, and the two plan categories with
// their readers and writers. An item is written by erasing it, sending its blocks at offsets
// within it (0x85), and reading it back to compare every byte sent.
//
// Standard plan (category 0), N entries, 40 + 8 N bytes: header 16, name block 24 (its byte 17
// is N), names 4 N (3 characters and a NUL), frequencies 4 N (big-endian, 100 Hz units).
// Plan (category 1), N entries, 40 + 11 N bytes: header 16, name block 24, entry bytes 0-3 4 N,
// frequencies 4 N, standards N, 16-bit fields 2 N.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "platform/base/byte_order.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_WRITING_CH_PLAN = 21502;   // "Writing Ch.Plan"
constexpr UINT IDS_WRITING_MEM_PLAN = 21503;  // "Writing Mem.Plan"
constexpr UINT IDS_READING_MEM_PLAN = 21690;  // "Reading Mem. Plan Channel"
constexpr UINT IDS_READING_CH_PLAN = 21691;   // "Reading Ch. Plan Channel"

constexpr size_t kHeader = 16;
constexpr size_t kNameBlock = 24;
constexpr size_t kEntriesAt = kHeader + kNameBlock;  // 40
constexpr size_t kCountAt = 33;                      // N, byte 17 of the name block
constexpr size_t kNameBlockCount = 17;
constexpr size_t kItemName = 4;
constexpr size_t kItemNameSize = 8;
// Both writers put this mark in the last header byte, at item offset 15.
constexpr BYTE kValidMark = 0x37;
constexpr BYTE kStdKind = 0;
constexpr BYTE kPlanKind = 1;
// Sent by the two single-item erases whatever came of them, by WritePlan once its blocks have been
// tried, and by WriteStdPlan after a successful write.
constexpr BYTE kSaveKey = 14;
constexpr WORD kSettleMs = 50;

// A standard plan's entries on the document side: name 0-3, 1/16 MHz big-endian 4-5, MHz as a
// double at 8.
constexpr size_t kStdEntry = 16;
// This is 4 name bytes plus 4 frequency bytes. It gives the item's size, not the distance between
// two entries, because the item holds all names first and then all frequencies.
constexpr size_t kStdStride = 8;  // item bytes per entry
constexpr size_t kStdBlockEntries = 15;
// The record's entry array: a count above it would write past it.
constexpr size_t kStdMaxEntries = 150;
// A plan's entries: bytes 0-3, MHz as a double at 8, the standard at 16, a 16-bit field at 18.
constexpr size_t kPlanEntry = 24;
// The sum of the four groups: 4 + 4 + 1 + 2 bytes per entry.
constexpr size_t kPlanStride = 11;
constexpr size_t kPlanBlockEntries = 16;
constexpr size_t kMhzAt = 8;
constexpr size_t kStandardAt = 16;
constexpr size_t kFieldAt = 18;
constexpr BYTE kFmStandard = 2;
constexpr DWORD kUnitsPerMhz = 10000;  // 100 Hz
// 10000 / 16 = 625, so an integer division by it gives whole 1/16 MHz steps.
constexpr DWORD kUnitsPerRaster = 625;  // 1/16 MHz in 100 Hz

double LoadDoubleLE(const BYTE* p) { return std::bit_cast<double>(LoadLE64(p)); }
void StoreDoubleLE(BYTE* p, double v) { StoreLE64(p, std::bit_cast<uint64_t>(v)); }

// An entry's frequency in 100 Hz units, rounded to the nearest.
DWORD Units(const BYTE* entry) {
    // Zero, negative and NaN values fail the comparison and give 0. Rounding matters because a
    // product such as 522.8 * 10000 may land just below the whole number, and truncation would
    // then lose 100 Hz.
    const double mhz = LoadDoubleLE(entry + kMhzAt);
    return mhz > 0 ? static_cast<DWORD>(std::lround(mhz * kUnitsPerMhz)) : 0;
}

// Each group of `stride` bytes per entry from `at`, in blocks of `perBlock` entries.
void AddGroupBlocks(std::vector<ItemBlockRange>& blocks, size_t at, size_t stride, size_t count, size_t perBlock) {
    // The last block takes what is left: 17 entries of stride 4 from offset 40, 16 per block, give
    // {40, 64} and {104, 4}. A count of 0 adds no block, so an empty plan sends no zero-length
    // one.
    for (size_t first = 0; first < count; first += perBlock)
        blocks.push_back({at + first * stride, std::min(perBlock, count - first) * stride});
}

}  // namespace

// ---- listing and erases -----------------------------------------------------------------------

void CInstrument_KELVO2::SortItemNumbers(CByteArray& numbers) { std::sort(numbers.vec().begin(), numbers.vec().end()); }

// Sorts a copy, so that the list passed in keeps the order in which the instrument gave its items.
CByteArray CInstrument_KELVO2::Ascending(const CByteArray& numbers) {
    CByteArray sorted;
    sorted.vec() = numbers.vec();
    SortItemNumbers(sorted);
    return sorted;
}

BOOL CInstrument_KELVO2::IsMemoryUnchanged() {
    // The old pairs are copied first because ReadDirectory replaces m_itemPairs. A failed listing
    // counts as changed. The new listing stays in place, so a second call compares against that
    // one and can answer TRUE after a first FALSE.
    const std::vector<BYTE> before = m_itemPairs.vec();
    return ReadDirectory() && m_itemPairs.vec() == before ? TRUE : FALSE;
}

// Callers hand this result on as their own failure value. It depends on m_bLastHeard, so it has to
// run before another exchange with the instrument.
int CInstrument_KELVO2::FailWriteStep() { return TellFailedStep(m_bLastHeard); }

// The reason is told before the listing and the key that follow, which would hear something else.
int CInstrument_KELVO2::EraseOneItem(BYTE category, BYTE file) {
    return EraseItem(category, file) ? 1 : FailWriteStep();
}

// Lists the memory and then erases all that was listed. An empty memory passes with TRUE, a failed
// listing ends before the first erase, and a failed erase leaves the items before it in the list
// in place.
BOOL CInstrument_KELVO2::CanWriteMemory() {
    if (!ReadDirectory()) return FailWriteStep();
    // The loop walks a copy of the listing, two bytes per item (category, number), so it does not
    // depend on what happens to m_itemPairs meanwhile.
    const std::vector<BYTE> pairs = m_itemPairs.vec();
    if (m_pProgress) m_pProgress->SetRange(static_cast<int>(pairs.size() / 2) + 1);
    bool erased = true;
    // The decrement sits in the condition, so the unsigned index runs from the last pair down to 0
    // without wrapping. After a failure the test on erased ends the loop before the index moves.
    for (size_t i = pairs.size() / 2; erased && i-- > 0;) {
        erased = EraseItem(pairs[2 * i], pairs[2 * i + 1]) != 0;
        if (m_pProgress) m_pProgress->Step();
    }
    if (m_pProgress) m_pProgress->StepGlobal();
    return erased ? TRUE : FailWriteStep();
}

// Erases items 0 to 3 of category 0 without consulting the listing, and does not list again
// afterwards. The first failure ends it, with the later items untouched.
BOOL CInstrument_KELVO2::EraseStandardMemory() {
    for (BYTE i = 0; i < 4; ++i)
        if (!EraseItem(kStdKind, i)) return FailWriteStep();
    return TRUE;
}

int CInstrument_KELVO2::EraseUnlistedMemPlans(std::span<const BYTE> occupied) {
    CWaitCursor cursor;
    // The item number is one byte, so the loop ends at 255; index 256 would be cast to 0 and erase
    // the first plan. Items numbered past the end of the span are left alone.
    for (size_t i = 0; i < occupied.size() && i <= 0xFF; ++i) {
        if (occupied[i] != 0) continue;
        if (!EraseItem(kPlanKind, static_cast<BYTE>(i))) return FailWriteStep();
        if (m_pProgress) m_pProgress->StepGlobal();
    }
    return 1;
}

int CInstrument_KELVO2::EraseChPlanItem(BYTE file, const CString&) {
    CWaitCursor cursor;
    // The result is kept aside because the new listing and the key follow a failed erase as well,
    // and neither of them changes what the caller is told.
    const int erased = EraseOneItem(kStdKind, file);
    ReadDirectory();
    SendKey(kSaveKey);
    return erased;
}

int CInstrument_KELVO2::EraseMemPlanItem(BYTE file) {
    CWaitCursor cursor;
    const int erased = EraseOneItem(kPlanKind, file);
    ReadDirectory();
    SendKey(kSaveKey);
    return erased;
}

// ---- readers ----------------------------------------------------------------------------------

int CInstrument_KELVO2::ReadChPlanHeader(BYTE file, BYTE* header) {
    if (!header) return 0;
    // An item already held is used without a new transfer; otherwise it is read now. After this
    // line HeldItem can be dereferenced.
    if (!HeldItem(kStdKind, file) && !ReadItem(kStdKind, file)) return 0;
    const std::span<const BYTE> item = *HeldItem(kStdKind, file);
    // The copies below reach up to item byte 39, so a shorter item is released and refused before
    // the output is touched.
    if (item.size() < kEntriesAt) {
        FreeItemBuffer();
        return 0;
    }
    // The name comes from item bytes 4-11 and gets its NUL at header byte 8. Item bytes 33-39 then
    // go to header bytes 17-23, with the count first. Header bytes 9-16 keep what the caller had
    // there, and the buffer must hold at least 24 bytes.
    std::copy_n(item.data() + kItemName, kItemNameSize, header);
    header[kItemNameSize] = 0;
    std::copy(item.begin() + kCountAt, item.begin() + kEntriesAt, header + kNameBlockCount);
    // The entries reader takes the item from here.
    return 1;
}

int CInstrument_KELVO2::ReadTerStdPlan(BYTE file, BYTE* entries) {
    if (!HeldItem(kStdKind, file) && !ReadItem(kStdKind, file)) return 0;
    const std::span<const BYTE> item = *HeldItem(kStdKind, file);
    // An item too short to have a count byte gets n = 0 here and is then refused by the size
    // check, since it is also shorter than 40 bytes.
    const size_t n = item.size() > kCountAt ? item[kCountAt] : 0;
    // All checks come before the first write into entries. A count of 17 needs 40 + 8 * 17 = 176
    // bytes, so a 100-byte item claiming 17 entries is refused.
    if (!entries || item.size() < kEntriesAt + kStdStride * n || n > kStdMaxEntries) {
        FreeItemBuffer();
        return 0;
    }
    if (m_pProgress) {
        m_pProgress->SetText(IDS_READING_CH_PLAN);
        // Names and frequencies are read in separate passes, with one step per entry in each.
        m_pProgress->SetRange(static_cast<int>(2 * n));
    }
    for (size_t i = 0; i < n; ++i) {
        BYTE* entry = entries + i * kStdEntry;
        std::copy_n(item.data() + kEntriesAt + 4 * i, 3, entry);
        entry[3] = 0;
        if (m_pProgress) m_pProgress->Step();
    }
    for (size_t i = 0; i < n; ++i) {
        BYTE* entry = entries + i * kStdEntry;
        // The frequencies start behind all n names: with 15 entries the first is at 40 + 60 = 100.
        // A value of 5228000 becomes 522.8 MHz and 5228000 / 625 = 8364 whole raster steps. The
        // steps fit their 16 bits for frequencies below 4096 MHz.
        const DWORD units = LoadBE32(item.data() + kEntriesAt + 4 * n + 4 * i);
        StoreDoubleLE(entry + kMhzAt, static_cast<double>(units) / kUnitsPerMhz);
        // From the integer: a raster frequency keeps its step.
        StoreBE16(entry + 4, static_cast<WORD>(units / kUnitsPerRaster));
        if (m_pProgress) m_pProgress->Step();
    }
    FreeItemBuffer();
    if (m_pProgress) m_pProgress->StepGlobal();
    return 1;
}

// The caller gives the entry count; the count byte inside the item is not consulted. The groups
// are located from this number, so it must be the one the item was written with.
int CInstrument_KELVO2::ReadPlanList(BYTE file, BYTE* header, BYTE* entries, WORD count) {
    if (!HeldItem(kPlanKind, file) && !ReadItem(kPlanKind, file)) return 0;
    const std::span<const BYTE> item = *HeldItem(kPlanKind, file);
    const size_t n = count;
    // With a count of 0 the entries pointer may be null, and the name block alone is read.
    if (!header || (n > 0 && !entries) || item.size() < kEntriesAt + kPlanStride * n) {
        FreeItemBuffer();
        return 0;
    }
    if (m_pProgress) {
        m_pProgress->SetText(IDS_READING_MEM_PLAN);
        m_pProgress->SetRange(static_cast<int>(4 * n));
    }
    // The whole 24-byte name block is copied, with the count at its byte 17. No NUL is added.
    std::copy(item.begin() + kHeader, item.begin() + kEntriesAt, header);
    const BYTE* names = item.data() + kEntriesAt;
    const BYTE* frequencies = names + 4 * n;
    const BYTE* standards = frequencies + 4 * n;
    const BYTE* fields = standards + n;
    const auto step = [this] {
        if (m_pProgress) m_pProgress->Step();
    };
    for (size_t i = 0; i < n; ++i, step()) std::copy_n(names + 4 * i, 4, entries + i * kPlanEntry);
    for (size_t i = 0; i < n; ++i, step())
        StoreDoubleLE(entries + i * kPlanEntry + kMhzAt, static_cast<double>(LoadBE32(frequencies + 4 * i)) / kUnitsPerMhz);
    // This pass has to come before the next one, which looks up the standard in the entry to
    // choose the byte order of the field.
    for (size_t i = 0; i < n; ++i, step()) entries[i * kPlanEntry + kStandardAt] = standards[i];
    for (size_t i = 0; i < n; ++i, step()) {
        BYTE* field = entries + i * kPlanEntry + kFieldAt;
        // The instrument keeps an FM entry's field the other way round.
        const bool swapped = entries[i * kPlanEntry + kStandardAt] == kFmStandard;
        field[swapped ? 1 : 0] = fields[2 * i];
        field[swapped ? 0 : 1] = fields[2 * i + 1];
    }
    // The group pointers above point into the held item, so it is released only after the last
    // pass.
    FreeItemBuffer();
    if (m_pProgress) m_pProgress->StepGlobal();
    return 1;
}

// ---- writers ----------------------------------------------------------------------------------

int CInstrument_KELVO2::WriteChPlanHeaderA(BYTE file, BYTE* header) {
    // Sends nothing: it prepares the header and name block that the next WriteStdPlan takes.
    // Clearing both first means that a null header leaves no earlier plan's blocks behind, and
    // that write is refused.
    m_stdPlanHeader.clear();
    m_stdPlanNameBlock.clear();
    if (!header) return 0;
    const size_t n = header[kNameBlockCount];
    // The length counts the bytes after the 16-byte header: 15 entries give 8 * 15 + 24 = 144,
    // stored as 00 90. The largest count, 255, gives 2064 and still fits.
    const WORD length = static_cast<WORD>(kStdStride * n + kNameBlock);
    m_stdPlanHeader = {kStdKind, file, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
    m_stdPlanHeader.insert(m_stdPlanHeader.end(), header, header + kItemNameSize);
    m_stdPlanHeader.insert(m_stdPlanHeader.end(), {0, 0, 0, kValidMark});
    m_stdPlanNameBlock.assign(header, header + kNameBlock);
    return 1;
}

bool CInstrument_KELVO2::WriteItemBlocks(BYTE category, BYTE file, const std::vector<BYTE>& image,
                                         std::span<const ItemBlockRange> blocks, CProgressDlg& progress) {
    // The blocks go into an erased item, so the old content is gone even if a later block fails.
    // The first failure ends the sending.
    bool written = EraseItem(category, file) != 0;
    for (size_t b = 0; written && b < blocks.size(); ++b) {
        written = WriteBlockVerified(static_cast<WORD>(blocks[b].offset), &image[blocks[b].offset],
                                     static_cast<DWORD>(blocks[b].length)) != 0;
        progress.Step();
    }
    return written || FailWriteStep();
}

bool CInstrument_KELVO2::ReadBackEquals(BYTE category, BYTE file, const std::vector<BYTE>& image) {
    bool same = false;
    if (ReadItem(category, file)) {
        const std::span<const BYTE> item = *HeldItem(category, file);
        // The item may be longer than the image; only the image's own length is compared. The size
        // test comes first, so a short answer is not read past its end.
        same = item.size() >= image.size() && std::equal(image.begin(), image.end(), item.begin());
    }
    FreeItemBuffer();
    return same || FailWriteStep();
}

int CInstrument_KELVO2::WriteStdPlan(BYTE file, BYTE* entries, const CString& name, CProgressDlg* callerWindow) {
    CWaitCursor cursor;
    // Without a fresh WriteChPlanHeaderA the write ends here. The prepared header already carries
    // an item number, so both calls must be given the same file.
    if (m_stdPlanHeader.size() != kHeader || m_stdPlanNameBlock.size() != kNameBlock) return 0;
    const size_t n = m_stdPlanNameBlock[kNameBlockCount];
    bool written = false;
    // A count past the record's entries would read past them: refused, nothing sent.
    if (entries && n <= kStdMaxEntries) {
        // The zero fill supplies the NUL behind each 3-character name, since only 3 bytes are
        // copied below.
        std::vector<BYTE> image(kEntriesAt + kStdStride * n, 0);
        std::copy(m_stdPlanHeader.begin(), m_stdPlanHeader.end(), image.begin());
        std::copy(m_stdPlanNameBlock.begin(), m_stdPlanNameBlock.end(), image.begin() + kHeader);
        for (size_t i = 0; i < n; ++i) {
            const BYTE* entry = entries + i * kStdEntry;
            std::copy_n(entry, 3, &image[kEntriesAt + 4 * i]);
            StoreBE32(&image[kEntriesAt + 4 * n + 4 * i], Units(entry));
        }
        // With 15 entries the blocks are {40, 60}, {100, 60}, {16, 24} and {0, 16}: the entry
        // groups first, the item's header last.
        std::vector<ItemBlockRange> blocks;
        AddGroupBlocks(blocks, kEntriesAt, 4, n, kStdBlockEntries);
        AddGroupBlocks(blocks, kEntriesAt + 4 * n, 4, n, kStdBlockEntries);
        blocks.push_back({kHeader, kNameBlock});
        blocks.push_back({0, kHeader});

        CProgressDlg own;
        CProgressDlg& progress = callerWindow ? *callerWindow : own;
        progress.Show(CString::FromId(IDS_WRITING_CH_PLAN) + " " + name);
        progress.SetRange(static_cast<int>(n / kStdBlockEntries * 2 + 2));
        written = WriteItemBlocks(kStdKind, file, image, blocks, progress);
        own.Close();
        if (written) {
            // The read-back waits for this pause and one ReadLongParameter, whose result is not
            // used. WritePlan compares without either.
            WaitMs(kSettleMs);
            ReadLongParameter();
            written = ReadBackEquals(kStdKind, file, image);
        }
    }
    // The prepared blocks serve one attempt, successful or not, so a repeated write needs
    // WriteChPlanHeaderA again.
    m_stdPlanHeader.clear();
    m_stdPlanNameBlock.clear();
    if (written) SendKey(kSaveKey);
    return written ? 1 : 0;
}

int CInstrument_KELVO2::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    return WriteStdPlan(file, entries, name, nullptr);
}

int CInstrument_KELVO2::WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) {
    CProgressDlg own;
    return WriteStdPlan(file, entries, name, m_pProgress ? m_pProgress : &own);
}

int CInstrument_KELVO2::WritePlan(BYTE file, BYTE* entries, BYTE count, const BYTE* nameBlock, const CString& name,
                                  CProgressDlg* callerWindow) {
    CWaitCursor cursor;
    if (!nameBlock || (count > 0 && !entries)) return 0;
    const size_t n = count;
    std::vector<BYTE> image(kEntriesAt + kPlanStride * n, 0);
    // For 17 entries this is 11 * 17 + 24 = 211, stored as 00 D3.
    const WORD length = static_cast<WORD>(kPlanStride * n + kNameBlock);
    const BYTE header[] = {kPlanKind, file, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
    std::copy(std::begin(header), std::end(header), image.begin());
    // Names longer than 8 characters are cut, so "LONGNAME123" is stored as "LONGNAME". Shorter
    // ones keep the zeros of the image behind them.
    for (int i = 0; i < static_cast<int>(kItemNameSize) && i < name.GetLength(); ++i)
        image[kItemName + i] = static_cast<BYTE>(name.GetAt(i));
    std::fill_n(&image[kItemName + kItemNameSize], 3, 0xFF);
    image[kHeader - 1] = kValidMark;
    // The name block is copied as given, so its byte 17 must already hold the same number as
    // count.
    std::copy_n(nameBlock, kNameBlock, &image[kHeader]);
    BYTE* names = &image[kEntriesAt];
    BYTE* frequencies = names + 4 * n;
    BYTE* standards = frequencies + 4 * n;
    BYTE* fields = standards + n;
    for (size_t i = 0; i < n; ++i) {
        const BYTE* entry = entries + i * kPlanEntry;
        std::copy_n(entry, 4, names + 4 * i);
        StoreBE32(frequencies + 4 * i, Units(entry));
        standards[i] = entry[kStandardAt];
        // In the entry's memory order, low byte first.
        std::copy_n(entry + kFieldAt, 2, fields + 2 * i);
    }
    // The name block goes out first here, and the header last as in the standard plan. For 17
    // entries the groups start at 40, 108, 176 and 193.
    std::vector<ItemBlockRange> blocks = {{kHeader, kNameBlock}};
    AddGroupBlocks(blocks, kEntriesAt, 4, n, kPlanBlockEntries);
    AddGroupBlocks(blocks, kEntriesAt + 4 * n, 4, n, kPlanBlockEntries);
    AddGroupBlocks(blocks, kEntriesAt + 8 * n, 1, n, kPlanBlockEntries);
    AddGroupBlocks(blocks, kEntriesAt + 9 * n, 2, n, kPlanBlockEntries);
    blocks.push_back({0, kHeader});

    CProgressDlg own;
    CProgressDlg& progress = callerWindow ? *callerWindow : own;
    progress.Show(IDS_WRITING_MEM_PLAN);
    progress.SetRange(static_cast<int>(n / kPlanBlockEntries * 4 + 4));
    bool written = WriteItemBlocks(kPlanKind, file, image, blocks, progress);
    own.Close();
    if (written) written = ReadBackEquals(kPlanKind, file, image);
    // The instrument leaves its plan screen whatever came of the write.
    SendKey(kSaveKey);
    return written ? 1 : 0;
}

// The fifth argument is not used: the 16-bit fields are taken from the entries themselves.
int CInstrument_KELVO2::WritePlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE*, const CString& name) {
    return WritePlan(file, entries, count, header, name, nullptr);
}

int CInstrument_KELVO2::WriteMemPlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE*,
                                         const CString& name) {
    CProgressDlg own;
    return WritePlan(file, entries, count, header, name, m_pProgress ? m_pProgress : &own);
}
