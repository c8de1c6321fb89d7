// Loggers: the logger list of the last directory read uploaded into a folder of measurement
// tables, one logger's header and rows, and its erase. The USB meters send each cell of a row as
// text (0x85), after a first pass over the rows' measurement kinds that chooses the columns; the
// first serial branch sends the whole logger as one block of 50-byte records whose cells the
// program writes itself (logger_cells.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "channels/measure/channel_bin.h"
#include "channels/measure/channel_bin_kelvo5.h"
#include "channels/measure/channel_bin_zv32y.h"
#include "channels/measure/measure_row.h"
#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/logger_cells.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/plan_writes.h"
#include "plan/directory.h"
#include "plan/propriety_plans.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryLogger = 3;
constexpr UINT kIdLogger = 21267;
constexpr UINT kIdReadingLogger = 21692;
constexpr WORD kLoggerCapacity = 200;
constexpr BYTE kLoggerPositions = 99;

// The USB logger header: bytes 16-36 of the block (the first capped at 200) and the row count at 39.
constexpr size_t kHeaderFrom = 16;
constexpr size_t kHeaderCopied = 21;
constexpr BYTE kHeaderFirstCap = 200;
constexpr size_t kRowCountAt = 39;
constexpr size_t kHeaderBytes = 22;
// The serial branch's header: 98 bytes from 16; records of 50 bytes from 132.
constexpr size_t kSerialHeaderBytes = 98;
constexpr size_t kFirstRecordAt = 132;

constexpr int kKindCell = 1;
constexpr int kMarginCell = 16;
constexpr int kVerdictCell = 19;
// Cell 20 has no column kind: the mask's 20 bits end before it.
constexpr int kMaskedCells = 20;
constexpr int kFailuresPerRow = 10;
constexpr size_t kFormattedCellBytes = 12;
constexpr int kModelWithVerdicts = 34;

// ---- Record classes ----

using TableFactory = std::unique_ptr<CMeasureTableRecord> (*)(CPropriety*);

template <class Record>
std::unique_ptr<CMeasureTableRecord> Make(CPropriety* propriety) {
    return std::make_unique<Record>(propriety);
}

struct TableOfLine {
    FfLine line;
    TableFactory make;
};
const TableOfLine kTableOfLine[] = {
    {.line = FfLine::X7, .make = Make<CChannel_Bin_ZX>},
    {.line = FfLine::W7, .make = Make<CChannel_Bin_ZW>},
    {.line = FfLine::XW7, .make = Make<CChannel_Bin_ZXW>},
    {.line = FfLine::K7, .make = Make<CChannel_Bin_K7>},
    {.line = FfLine::ZV32Y, .make = Make<CChannel_Bin_ZV32Y>},
};

// The first serial branch by model code; the models not listed take CChannel_Bin_ZV32Y.
struct TableOfModels {
    std::span<const int> models;
    TableFactory make;
};
constexpr int kK7Models[] = {56, 66, 74, 76, 77, 82};
constexpr int kZxModels[] = {57, 61};
const TableOfModels kSerialBranchTables[] = {
    {.models = kK7Models, .make = Make<CChannel_Bin_K7>},
    {.models = kZxModels, .make = Make<CChannel_Bin_ZX>},
};

std::unique_ptr<CMeasureTableRecord> NewTable(const CInstrument_X_7& instrument, CPropriety* propriety) {
    if (IsCableBranch(instrument)) return Make<CChannel_Bin_KELVO5>(propriety);
    if (IsFirstSerialBranch(instrument)) {
        const int model = FfCurrentModelCode();
        for (const TableOfModels& row : kSerialBranchTables)
            if (std::ranges::find(row.models, model) != row.models.end()) return row.make(propriety);
        return Make<CChannel_Bin_ZV32Y>(propriety);
    }
    const FfLine line = LineOf(instrument).line;
    for (const TableOfLine& row : kTableOfLine)
        if (row.line == line) return row.make(propriety);
    return Make<CChannel_Bin_ZX>(propriety);
}

// The cable meters whose loggers carry the longer header.
constexpr int kKelvo1HeaderModels[] = {46, 48};

std::unique_ptr<CPropriety> NewLoggerPropriety(const CInstrument_X_7& instrument) {
    if (IsFirstSerialBranch(instrument)) return std::make_unique<CPropriety_Bin_KELVO5>();
    if (IsCableBranch(instrument)) {
        const int model = FfCurrentModelCode();
        if (std::ranges::find(kKelvo1HeaderModels, model) != std::end(kKelvo1HeaderModels))
            return std::make_unique<CPropriety_Bin_KELVO1>();
        return std::make_unique<CPropriety_Bin_KELVO5>();
    }
    return std::make_unique<CPropriety_Bin>();
}

// PLOVIS-JVR / JVR+ rates a COFDM row by the noise margin in cell 16: "PASS" above 6 dB, "MARG"
// from 0 to 6, "FAIL" below; a margin of "----" leaves the verdict as read.
void RateByMargin(BYTE* rows, WORD row) {
    const char* kind = CellAt(rows, row, kKindCell);
    if (std::string(kind, strnlen(kind, kCellBytes)).find("COFDM") == std::string::npos) return;
    const char* marginCell = CellAt(rows, row, kMarginCell);
    std::string margin(marginCell, strnlen(marginCell, kCellBytes));
    const size_t first = margin.find_first_not_of(' ');
    margin = first == std::string::npos ? std::string() : margin.substr(first, margin.find_last_not_of(' ') - first + 1);
    margin = margin.substr(0, margin.find(" dB"));
    if (margin == "----") return;
    const int value = std::atoi(margin.c_str());
    const char* verdict = value > 6 ? "PASS" : value >= 0 ? "MARG" : "FAIL";
    char* cell = CellAt(rows, row, kVerdictCell);
    std::memset(cell, 0, kCellBytes);
    std::memcpy(cell, verdict, std::strlen(verdict));
}

}  // namespace

DWORD CInstrument_X_7::GetMeasureKindMask(const char* kind) { return MeasureKindMaskOf(*this, kind); }

BOOL CInstrument_X_7::HoldLoggerBlock(BYTE file) {
    if (m_bBlockBufferHeld && m_pBlockBuffer) return TRUE;
    return ReadBlock2(kCategoryLogger, file);
}

int CInstrument_X_7::ReadBinList(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    CAscendingList list(m_loggerList);
    bool failed = false;
    for (const BYTE n : list.Numbers()) {
        std::unique_ptr<CPropriety> propriety = NewLoggerPropriety(*this);
        const CString text = NumberedText(kIdLogger, n);
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefaultValue);
        propriety->SetText(text);
        propriety->SetCapacity(kLoggerCapacity);
        propriety->SetPositions(kLoggerPositions);
        ReleaseBlock();
        bool ok = ReadBlock2(kCategoryLogger, n) != FALSE;
        if (ok) {
            ok = propriety->ReadFromInstrument() != 0;
        } else {
            propriety->SetCapacity(kLoggerCapacity);
            propriety->SetName(text);
        }
        const CString name = propriety->GetName();
        std::unique_ptr<CMeasureTableRecord> record = NewTable(*this, propriety.release());
        if (ok) ok = record->UploadFromInstrument() != 0;
        ReleaseBlock();
        CMeasureTableRecord* filed = record.get();
        if (InsertRecord(*folder, name, record)) {
            filed->SetReferenceName(info->m_strPath);
            filed->SetReferencePath(info->m_strText);
            filed->RefreshFileNumber();
            // The meter's revision is checked here, where it enters the table: one the table
            // could not load back from its file is kept as not given.
            filed->StampVersions(1, GetFirmwareRevision(), GetVersionMajor(), GetVersionMinor());
        }
        folder->RebuildPositions();
        // A logger that failed stays in the folder with what was read, and ends the list.
        if (!ok) {
            failed = true;
            break;
        }
    }
    return failed ? FailUpload(*this) : TRUE;
}

int CInstrument_X_7::ReadBinProperty(BYTE file, BYTE* header) {
    if (!HoldLoggerBlock(file)) return 0;
    // A block too short for the header is not a logger.
    if (m_dwBlockBufferLength <= kRowCountAt) {
        ReleaseBlock();
        return 0;
    }
    if (!header) return 1;
    const BYTE* block = m_pBlockBuffer.get();
    std::memcpy(header, block + kHeaderFrom, kHeaderCopied);
    header[0] = std::min(header[0], kHeaderFirstCap);
    header[kHeaderBytes - 1] = block[kRowCountAt];
    return 1;
}

int CInstrument_X_7::ReadBinPropertyAlt2(BYTE file, BYTE* header) {
    // The cable meters read their headers in a body of their own.
    if (!IsFirstSerialBranch(*this)) return CInstrument::ReadBinPropertyAlt2(file, header);
    return CopyLoggerHeader(file, header, kSerialHeaderBytes);
}

BOOL CInstrument_X_7::CopyLoggerHeader(BYTE file, BYTE* header, size_t count) {
    if (!HoldLoggerBlock(file)) return FALSE;
    if (m_dwBlockBufferLength < kHeaderFrom + count) {
        ReleaseBlock();
        return FALSE;
    }
    if (header) std::memcpy(header, m_pBlockBuffer.get() + kHeaderFrom, count);
    return TRUE;
}

int CInstrument_X_7::ReadLogger(BYTE file, BYTE* rows, WORD count) {
    CProgressSteps progress(m_pProgress);
    if (IsFirstSerialBranch(*this)) {
        BOOL ok = HoldLoggerBlock(file);
        if (ok) ok = ReadLoggerRows(rows, count, FALSE);
        ReleaseBlock();
        progress.StepGlobal();
        return ok;
    }
    if (!HoldLoggerBlock(file)) return 0;
    const BOOL ok = ReadLoggerCells(file, rows, count);
    ReleaseBlock();
    progress.StepGlobal();
    return ok;
}

// One cell read into a zeroed field: the 12 bytes the instrument sends and the terminator.
BOOL CInstrument_X_7::ReadLoggerCell(BYTE file, WORD row, int cell, char* destination) {
    char text[kCellBytes] = {};
    if (!ReadMeasureBlock(file, static_cast<BYTE>(row + 1), static_cast<BYTE>(cell), reinterpret_cast<BYTE*>(text)))
        return FALSE;
    // The X-7 line sends characters its own display draws.
    if (LineOf(*this).line == FfLine::X7) StripNonPrintable14(text);
    std::memcpy(destination, text, kCellBytes);
    return TRUE;
}

BOOL CInstrument_X_7::ReadLoggerCells(BYTE file, BYTE* rows, WORD count) {
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingLogger));
    progress.SetRange(count);
    if (count > 0 && !rows) return FALSE;
    // The kind pass: cell 1 of every row chooses the row's columns.
    for (WORD r = 0; r < count; ++r) {
        char* kind = CellAt(rows, r, kKindCell);
        if (!ReadLoggerCell(file, r, kKindCell, kind)) return FALSE;
        SetRowMask(rows, r, GetMeasureKindMask(kind));
    }
    const bool rates = LineOf(*this).line == FfLine::ZV32Y && !IsFirstSerialBranch(*this) &&
                       FfCurrentModelCode() == kModelWithVerdicts;
    for (WORD r = 0; r < count; ++r) {
        const DWORD mask = RowMask(rows, r);
        int failures = 0;
        for (int k = 0; k < kMaskedCells + 1; ++k) {
            if (k == kKindCell) continue;
            char* cell = CellAt(rows, r, k);
            if (k >= kMaskedCells || (mask & (1u << k)) == 0) {
                cell[0] = '\0';
                continue;
            }
            while (!ReadLoggerCell(file, r, k, cell)) {
                // An instrument that fails ten times in a row's cells has stopped answering.
                if (++failures >= kFailuresPerRow) return FALSE;
            }
        }
        if (rates) RateByMargin(rows, r);
        progress.Step();
    }
    return TRUE;
}

BOOL CInstrument_X_7::ReadLoggerRows(BYTE* rows, WORD count, BOOL quiet) {
    CProgressSteps progress(quiet ? nullptr : m_pProgress);
    progress.SetText(CString::FromId(kIdReadingLogger));
    progress.SetRange(count);
    if (count > 0 && !rows) return FALSE;
    const int model = FfCurrentModelCode();
    for (WORD r = 0; r < count; ++r) {
        const size_t at = kFirstRecordAt + kLoggerRecordSize * r;
        // Rows come only from inside the block: a short block ends the read after the rows it holds.
        if (!m_pBlockBuffer || at + kLoggerRecordSize > m_dwBlockBufferLength) return FALSE;
        FfLoggerRecord record =
            DecodeLoggerRecord(std::span<const BYTE, kLoggerRecordSize>(m_pBlockBuffer.get() + at, kLoggerRecordSize));
        if (GetMeasureGroup(record.kind) == FfMeasureGroup::Qpsk && (record.byte41 & 0x80) != 0) record.kind = 33;
        const BYTE rowNumber = static_cast<BYTE>(r + 1);
        const std::string mode = FormatLoggerCell(rowNumber, kKindCell, record, model);
        const DWORD mask = GetMeasureKindMask(mode.c_str());
        SetRowMask(rows, r, mask);
        for (int k = 0; k <= kMaskedCells; ++k) {
            char* cell = CellAt(rows, r, k);
            std::memset(cell, 0, kCellBytes);
            if (k >= kMaskedCells || (mask & (1u << k)) == 0) continue;
            const std::string text = FormatLoggerCell(rowNumber, k, record, model);
            std::memcpy(cell, text.data(), std::min(text.size(), kFormattedCellBytes - 1));
            CleanCellText(cell);
        }
        progress.Step();
    }
    return TRUE;
}

int CInstrument_X_7::EraseLoggerItem(BYTE file) { return ErasePlanItem(kCategoryLogger, file); }
