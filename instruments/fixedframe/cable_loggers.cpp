// The cable meters' loggers: the category-5 items that give the unit and the OEM record read
// before the logger list, the logger headers of the two lengths, and the measurement rows built
// from a logger's 50-byte entries (cable_cells.h writes their texts).
#include <algorithm>
#include <cstring>
#include <vector>

#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/logger_cells.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/plan_writes.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryFurther = 5;
constexpr UINT kIdReadingLogger = 21692;
constexpr size_t kUnitAt = 510;
constexpr BYTE kLargestUnit = 2;
constexpr size_t kKelvo5HeaderBytes = 116;
constexpr size_t kKelvo1HeaderBytes = 144;
constexpr int kKindCell = 1;
// Cell 20 has no column kind: the mask's 20 bits end before it.
constexpr int kMaskedCells = 20;
constexpr size_t kScratchBytes = 12;

}  // namespace

namespace fixedframe {

bool IsCableBranch(const CInstrument_X_7& instrument) {
    return dynamic_cast<const CInstrument_KELVO5*>(&instrument) != nullptr;
}

}  // namespace fixedframe

// The unit stays as it was when no block was read or the last one has no byte 510.
BOOL CInstrument_KELVO5::ReadCategory5Items() {
    const std::vector<BYTE> items = m_furtherItemList.vec();
    BOOL ok = TRUE;
    for (const BYTE m : items) {
        ReleaseBlock();
        ok = ReadBlock2(kCategoryFurther, m);
        if (!ok) break;
        if (m_dwBlockBufferLength > kUnitAt) {
            const BYTE unit = m_pBlockBuffer[kUnitAt];
            m_byLevelUnit = unit > kLargestUnit ? 0 : unit;
        }
    }
    ReleaseBlock();
    return ok;
}

int CInstrument_KELVO5::ReadBinList(CDirectoryNodeInfo* info) {
    if (!FolderOf(info)) return FALSE;
    if (!ReadCategory5Items() || !ReadOemRecord(m_oemRecord)) return FailUpload(*this);
    return CInstrument_X_7::ReadBinList(info);
}

int CInstrument_KELVO5::ReadBinPropertyAlt2(BYTE file, BYTE* header) {
    return CopyLoggerHeader(file, header, kKelvo5HeaderBytes);
}

int CInstrument_KELVO1::ReadBinPropertyAlt1(BYTE file, BYTE* header) {
    return CopyLoggerHeader(file, header, kKelvo1HeaderBytes);
}

int CInstrument_KELVO5::ReadLogger(BYTE file, BYTE* rows, WORD count) {
    CProgressSteps progress(m_pProgress);
    BOOL ok = HoldLoggerBlock(file);
    if (ok) ok = BuildLoggerRows(rows, count, FALSE);
    ReleaseBlock();
    progress.StepGlobal();
    return ok;
}

int CInstrument_KELVO5::ReadBlock2Items(BYTE file, BYTE* rows, WORD count) {
    BOOL ok = HoldLoggerBlock(file);
    if (ok) ok = BuildLoggerRows(rows, count, TRUE);
    ReleaseBlock();
    return ok;
}

BOOL CInstrument_KELVO5::DecodeLoggerEntry(BYTE i, KelvoLoggerEntry* entry) {
    if (i == 0 || !entry || !m_pBlockBuffer) return FALSE;
    const size_t at = FirstEntryOffset() + kKelvoEntrySize * (i - 1u);
    if (at + kKelvoEntrySize > m_dwBlockBufferLength) return FALSE;
    *entry = DecodeKelvoEntry(std::span<const BYTE, kKelvoEntrySize>(m_pBlockBuffer.get() + at, kKelvoEntrySize));
    return TRUE;
}

BOOL CInstrument_KELVO5::FormatLoggerCell(BYTE row, BYTE cell, KelvoLoggerEntry* entry, int group, char* out) {
    std::memset(out, 0, kScratchBytes);
    const KelvoLimits limits = {.minQAMPower = minQAMPower, .minQAMNmarg = minQAMNmarg, .maxQAMAber = maxQAMAber,
                                .minAnLevel = minAnLevel, .minAnCN = minAnCN};
    const std::string text = FormatKelvoCell(row, cell, *entry, group, limits, m_rowState);
    std::memcpy(out, text.data(), std::min(text.size(), kScratchBytes - 1));
    return TRUE;
}

// Rows come only from inside the block: a block with fewer entries than the count builds the
// rows it holds and fails.
BOOL CInstrument_KELVO5::BuildLoggerRows(BYTE* rows, WORD count, BOOL quiet) {
    CProgressSteps progress(quiet ? nullptr : m_pProgress);
    progress.SetText(CString::FromId(kIdReadingLogger));
    progress.SetRange(count);
    if (count > 0 && !rows) return FALSE;
    for (WORD r = 0; r < count; ++r) {
        const BYTE row = static_cast<BYTE>(r + 1);
        KelvoLoggerEntry entry;
        if (!DecodeLoggerEntry(row, &entry)) return FALSE;
        const int group = GetStandardGroup(entry.type);
        m_rowState.unit = m_byLevelUnit;
        char scratch[kCellBytes] = {};
        FormatLoggerCell(row, kKindCell, &entry, group, scratch);
        const DWORD mask = GetMeasureKindMask(scratch);
        SetRowMask(rows, r, mask);
        for (int k = 0; k <= kMaskedCells; ++k) {
            char* cell = CellAt(rows, r, k);
            std::memset(cell, 0, kCellBytes);
            if (k >= kMaskedCells || (mask & (1u << k)) == 0) continue;
            FormatLoggerCell(row, static_cast<BYTE>(k), &entry, group, cell);
            StripNonPrintable14(cell);
        }
        progress.Step();
    }
    return TRUE;
}
