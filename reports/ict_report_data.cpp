/*
 * Sorts the measurement records of data loggers into fixed tables, one set per test point. A build
 * first works out where each test point's logger stands in the list, then fills headend inputs,
 * headend output, best branch points and worst branch points in that order, stopping at the first
 * failure. Each fill empties the step's tables and sends its loggers record by record through
 * FileLogger and FileIctRecord, which look up the record type in kFilings and append to the
 * matching table. The done flag of the step is set only after all four fills succeed.
 */
#include "reports/ict_report_data.h"

#include "platform/base/messagebox.h"

namespace {

constexpr UINT IDS_ERROR_EXTRACTING = 21971;  // "ERROR extracting data from loggers!"

enum class IctKind { kTvAnalog, kTvDigital, kSatAnalog, kSatDigital };

// Which record types each step files, and where.
struct IctFiling {
    int step;
    BYTE signalKind;  // its type text is the record type of this position
    IctKind table;
};
// A type counts only in the step it is listed under; one with no row for the step is passed over.
constexpr IctFiling kFilings[] = {
    {.step = CIctReportData::kStepTerrestrial, .signalKind = kKindAnalogTv, .table = IctKind::kTvAnalog},
    {.step = CIctReportData::kStepTerrestrial, .signalKind = kKindQam, .table = IctKind::kTvDigital},
    {.step = CIctReportData::kStepTerrestrial, .signalKind = kKindCofdm, .table = IctKind::kTvDigital},
    {.step = CIctReportData::kStepSatellite, .signalKind = kKindAnalogSat, .table = IctKind::kSatAnalog},
    {.step = CIctReportData::kStepSatellite, .signalKind = kKindQpskS1, .table = IctKind::kSatDigital},
    {.step = CIctReportData::kStepSatellite, .signalKind = kKindQpskS2, .table = IctKind::kSatDigital},
    {.step = CIctReportData::kStepSatellite, .signalKind = kKindQpsk, .table = IctKind::kSatDigital},
    {.step = CIctReportData::kStepSatellite, .signalKind = kKind8PskS2, .table = IctKind::kSatDigital},
};

// The result points into the constant kFilings and so stays valid. Null means the step does not
// file this type, which is no error.
const IctFiling* FilingOf(int step, const CString& type) {
    for (const IctFiling& f : kFilings)
        if (f.step == step && type == kRecordTypes[f.signalKind]) return &f;
    return nullptr;
}

const char* KindName(IctKind kind) {
    switch (kind) {
        case IctKind::kTvAnalog: return "TV analog";
        case IctKind::kTvDigital: return "TV digital";
        case IctKind::kSatAnalog: return "SAT analog";
        case IctKind::kSatDigital: return "SAT digital";
    }
    return "";
}

// Cell 3 minus cell 4, as the report shows frequencies.
CString FrequencyText(const MeasureRow& record) {
    CString text;
    // Width 5 pads on the left: "1.5" less "1" gives " 0.50", blank included. Longer numbers are
    // not cut by the format.
    text.Format("%5.2f", ReadDecimal(record.Cell(kCellFrequency)) - ReadDecimal(record.Cell(kCellOffset)));
    return text;
}

// The filed kind is left unnamed here because the carrier text decides between SECAM and plain
// analog TV.
void Fill(IctTvAnalogEntry& e, const MeasureRow& r, BYTE) {
    e.channel.Set(r.Cell(kCellChannel));
    e.frequency.Set(FrequencyText(r));
    const CString carrier = r.Cell(kCellAudioCarrier);
    e.audioCarrier.Set(carrier);
    e.level.Set(LevelText(r.Cell(kCellLevel)));
    e.va.Set(OverflowText(r.Cell(kCellVa), "<0", ">30"));
    // The length is tested first so that index 6 exists. "6.50 MA" has its A there and becomes
    // SECAM; "5.50 MHz" has an H and stays analog TV.
    e.signalKind = carrier.GetLength() > 6 && carrier[6] == 'A' ? kKindSecam : kKindAnalogTv;
}

void Fill(IctTvDigitalEntry& e, const MeasureRow& r, BYTE kind) {
    e.channel.Set(r.Cell(kCellChannel));
    e.frequency.Set(FrequencyText(r));
    e.level.Set(LevelText(r.Cell(kCellLevel)));
    e.ber.Set(r.Cell(kind == kKindCofdm ? kCellBerA : kCellBerB));
    e.cnMer.Set(r.Cell(kCellCnMer));
    e.signalKind = kind;
}

void Fill(IctSatAnalogEntry& e, const MeasureRow& r, BYTE kind) {
    e.name.Set(r.Cell(kCellName));
    e.frequency.Set(FrequencyText(r));
    e.level.Set(LevelText(r.Cell(kCellLevel)));
    e.signalKind = kind;
}

void Fill(IctSatDigitalEntry& e, const MeasureRow& r, BYTE kind) {
    e.name.Set(r.Cell(kCellName));
    e.frequency.Set(FrequencyText(r));
    e.level.Set(LevelText(r.Cell(kCellLevel)));
    e.ber.Set(r.Cell(kCellBerA));
    e.signalKind = kind;
}

// The entry type of the table selects the Fill overload, so a new table kind needs its own
// overload.
template <class Entry>
int Append(IctTable<Entry>& table, const MeasureRow& record, BYTE kind, const CString* branchNumber) {
    // Tested before anything is written: with a count of 200 the next record is refused and the
    // table stays as it was.
    if (table.count < 0 || table.count >= IctTable<Entry>::kCapacity) return -1;
    Fill(table.entries[static_cast<size_t>(table.count)], record, kind);
    ++table.count;
    if (branchNumber) table.branchNumber.Set(*branchNumber);
    return 1;
}

}  // namespace

// Only the counts go back to 0. Old entries remain in the arrays until Fill overwrites them, so
// readers must go by the count. A step other than satellite is treated as terrestrial.
void ResetStepTables(IctMeasureTables& tables, int step) {
    if (step == CIctReportData::kStepSatellite) {
        tables.satAnalog.count = 0;
        tables.satDigital.count = 0;
    } else {
        tables.tvAnalog.count = 0;
        tables.tvDigital.count = 0;
    }
}

int FileIctRecord(int step, const MeasureRow& record, const CString& type, IctMeasureTables& tables,
                  const CString* branchNumber) {
    const IctFiling* filing = FilingOf(step, type);
    if (!filing) return 0;
    switch (filing->table) {
        case IctKind::kTvAnalog: return Append(tables.tvAnalog, record, filing->signalKind, branchNumber);
        case IctKind::kTvDigital: return Append(tables.tvDigital, record, filing->signalKind, branchNumber);
        case IctKind::kSatAnalog: return Append(tables.satAnalog, record, filing->signalKind, branchNumber);
        case IctKind::kSatDigital: return Append(tables.satDigital, record, filing->signalKind, branchNumber);
    }
    return 0;
}

// The 22 test points take up roughly 960,000 bytes together, so they live on the heap and the
// object itself stays small.
CIctReportData::CIctReportData(CPlan_Memory* group)
    : CLoggerGroupAccess(group), m_tables(std::make_unique<PointSets>()) {}

CIctReportData::~CIctReportData() = default;

// Appends to what the tables already hold, so the caller must empty them first. After a failure
// the records filed before it remain.
BOOL CIctReportData::FileLogger(int step, BYTE logger, IctMeasureTables& tables, const CString* branchNumber) {
    const WORD count = GetLoggerRecordCount(logger);
    if (count == 0) return FALSE;
    for (WORD j = 0; j < count; ++j) {
        BOOL ok = FALSE;
        MeasureRow record = GetLoggerRecord(logger, j, ok);
        if (!ok) {
            AfxMessageBox(IDS_ERROR_EXTRACTING, MB_ICONERROR);
            return FALSE;
        }
        const CString type = GetRecordType(record);
        // Only a negative result stops the fill; 0 is a type of the other step, so a logger with
        // mixed types passes.
        if (FileIctRecord(step, record, type, tables, branchNumber) < 0) {
            CString text;
            // A full table is reported only after a filing was found, so this second lookup is not
            // null. The capacity is the same for each entry type.
            text.Format("More than %d %s programs for one test point!\n Check...", IctTable<IctTvAnalogEntry>::kCapacity,
                        KindName(FilingOf(step, type)->table));
            AfxMessageBox(text, MB_ICONWARNING);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CIctReportData::FillHeadendInputTables(int step, int n, std::span<const BYTE> loggers) {
    // Emptied ahead of the count test, so that a call with no loggers also clears earlier results.
    ResetStepTables(HeadendInput(), step);
    if (n <= 0) return TRUE;
    if (static_cast<size_t>(n) > loggers.size()) return FALSE;
    // All inputs share one set of tables, and so share the limit of 200 per kind.
    for (int i = 0; i < n; ++i)
        if (!FileLogger(step, loggers[static_cast<size_t>(i)], HeadendInput(), nullptr)) return FALSE;
    return TRUE;
}

BOOL CIctReportData::FillHeadendOutputTables(int step, int n, BYTE logger) {
    ResetStepTables(HeadendOutput(), step);
    if (n <= 0) return TRUE;
    return FileLogger(step, logger, HeadendOutput(), nullptr);
}

BOOL CIctReportData::FillBranchTables(int step, int branches, std::span<const BYTE> loggers,
                                      std::array<IctMeasureTables, kBranchRows>& rows) {
    // All ten rows are emptied, so a build with fewer branches keeps no entries from a larger one.
    for (IctMeasureTables& row : rows) ResetStepTables(row, step);
    if (branches <= 0) return TRUE;
    // Guards both the row index and the logger index. The list may be longer than needed: the best
    // points receive the worst ones behind them.
    if (branches > kBranchRows || static_cast<size_t>(branches) > loggers.size()) return FALSE;
    for (int r = 0; r < branches; ++r) {
        CString number;
        number.Format("%d", m_branchNumbers[static_cast<size_t>(r)]);
        if (!FileLogger(step, loggers[static_cast<size_t>(r)], rows[static_cast<size_t>(r)], &number)) return FALSE;
    }
    return TRUE;
}

BOOL CIctReportData::FillBranchBestTables(int step, int branches, std::span<const BYTE> loggers) {
    return FillBranchTables(step, branches, loggers, m_tables->branchBest);
}

BOOL CIctReportData::FillBranchWorstTables(int step, int branches, std::span<const BYTE> loggers) {
    return FillBranchTables(step, branches, loggers, m_tables->branchWorst);
}

BOOL CIctReportData::BuildMeasureTables(int step, int antennas, int branches, std::span<const BYTE> loggers) {
    const bool ifSimulator = step == kStepSatellite && m_signalSource == kSourceIfSimulator;
    // Set to zero before the range test, so the caller's antenna count has no effect with the IF
    // simulator.
    if (ifSimulator) antennas = 0;
    if (antennas < 0 || branches < 0) return FALSE;

    // Where the output and the branch loggers stand in the list. With the IF simulator the
    // output leads the list only when there is one: the list holds just the loggers chosen.
    const int outputCount = ifSimulator ? m_totalAntennas : antennas;
    const size_t outputAt = ifSimulator ? 0 : static_cast<size_t>(antennas);
    const size_t branchesAt = outputAt + (outputCount > 0 ? 1 : 0);
    // With 2 antennas and 2 branches the output is at 2, the best points start at 3, the worst at
    // 5, and 7 loggers are needed.
    const size_t needed = branchesAt + 2 * static_cast<size_t>(branches);
    if (loggers.size() < needed) return FALSE;

    BOOL ok = FillHeadendInputTables(step, antennas, loggers);
    // Without an output the list may have no element at that index, so 0 is passed instead; the
    // fill returns before using it.
    if (ok) ok = FillHeadendOutputTables(step, outputCount, outputCount > 0 ? loggers[outputAt] : 0);
    if (ok) ok = FillBranchBestTables(step, branches, loggers.subspan(branchesAt));
    if (ok) ok = FillBranchWorstTables(step, branches, loggers.subspan(branchesAt + static_cast<size_t>(branches)));
    if (!ok) return FALSE;
    (step == kStepSatellite ? m_satelliteDone : m_terrestrialDone) = 1;
    return TRUE;
}
