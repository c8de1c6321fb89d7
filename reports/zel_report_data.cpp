/*
 * Sorts the records of the assigned loggers into fixed-size tables, one step (terrestrial or
 * satellite) at a time. KindOf decides where a record belongs, and the small helpers after it turn
 * a kind and a position into a count, a room or an entry. BuildReportData runs Off Air, Launch and
 * the flats in that order, because the later two are held against Off Air's counts. Without
 * headend loggers the flats supply the Off Air channel list instead. CheckLoggerContents is a
 * separate check of the same logger list that files nothing; BuildReportData does not call it.
 */
#include "reports/zel_report_data.h"

#include "plan/program.h"
#include "plan/propriety.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"
#include "platform/base/string_table.h"

namespace {

enum : UINT {
    IDS_ZEL_DIFFERENT_PLANS = 22020,
    IDS_ZEL_NO_PROGRAM = 22021,
    IDS_ZEL_ERROR_EXTRACTING = 22022,
    IDS_ZEL_NO_TV_PROGRAM = 22023,
    IDS_ZEL_NO_SAT_PROGRAM = 22024,
    IDS_ZEL_OTHER_CHANNELS = 22026,
};

const StringTableEntry kRows[] = {
    {IDS_ZEL_DIFFERENT_PLANS, "All loggers must be built on the same plan!\n Check..."},
    {IDS_ZEL_NO_PROGRAM, "No program in selected loggers!\n Check..."},
    {IDS_ZEL_ERROR_EXTRACTING, "ERROR extracting data from loggers!"},
    {IDS_ZEL_NO_TV_PROGRAM, "No TV program in selected Plan!\n Check..."},
    {IDS_ZEL_NO_SAT_PROGRAM, "No SAT program in selected Plan!\n Check..."},
    {IDS_ZEL_OTHER_CHANNELS, "Launch and every flat must hold the same channels as Off Air!\n Check..."},
};
// Built during static initialisation, after kRows above it, so the texts are registered before a
// message box asks for them by id.
const CStringTableRegistrar kRegistrar(kRows);

constexpr int kCellDcVoltage = 9;

// Where a record of the step goes.
enum class ZelKind { kNone, kAnalog, kFm, kDab, kCofdm, kLowBand, kHighBand };

// The step decides which record types count: a COFDM record gives kNone in the satellite step, and
// a QPSK record gives kNone in the terrestrial one. Callers skip kNone records, so one logger may
// hold records for both steps.
ZelKind KindOf(int step, const CString& type, const MeasureRow& record) {
    if (step == CZelReportData::kStepTerrestrial) {
        if (type == kRecordTypes[kKindAnalogTv]) return ZelKind::kAnalog;
        if (type == kRecordTypes[kKindCofdm]) return ZelKind::kCofdm;
        if (type == kRecordTypes[kKindRadio]) return ZelKind::kFm;
        if (type == kRecordTypes[kKindDab]) return ZelKind::kDab;
        return ZelKind::kNone;
    }
    // The four satellite types share the two bands, split by the oscillator in the offset cell:
    // 9750 goes to the low band, 10600 to the high band, and exactly 10175 also to the high band.
    for (BYTE kind : {kKindQpskS1, kKindQpskS2, kKindQpsk, kKind8PskS2})
        if (type == kRecordTypes[kind])
            return ReadDecimal(record.Cell(kCellOffset)) < CZelReportData::kHighBandOscillator ? ZelKind::kLowBand
                                                                                              : ZelKind::kHighBand;
    return ZelKind::kNone;
}

// Indexed by the step number, so the rows must stay in the order of kStepTerrestrial (0) and
// kStepSatellite (1). kNone pads the shorter row, and each loop over a row has to skip it.
constexpr ZelKind kStepKinds[2][4] = {
    {ZelKind::kAnalog, ZelKind::kCofdm, ZelKind::kFm, ZelKind::kDab},
    {ZelKind::kLowBand, ZelKind::kHighBand, ZelKind::kNone, ZelKind::kNone},
};

// Returns a reference so that callers can clear or raise the count in place. kNone ends up at the
// high band count, so it must be filtered out before the call.
int& CountOf(ZelTestPoint& point, ZelKind kind) {
    switch (kind) {
        case ZelKind::kAnalog: return point.analogCount;
        case ZelKind::kFm: return point.fmCount;
        case ZelKind::kDab: return point.dabCount;
        case ZelKind::kCofdm: return point.cofdmCount;
        case ZelKind::kLowBand: return point.lowBandCount;
        case ZelKind::kHighBand:
        case ZelKind::kNone: break;
    }
    return point.highBandCount;
}

// The number of entries a kind can hold, used as the limit before an entry is written. FM and DAB
// have one each, in the analog TV table.
int RoomOf(ZelKind kind) {
    switch (kind) {
        case ZelKind::kAnalog: return ZelTestPoint::kAnalogRoom;
        case ZelKind::kCofdm: return ZelTestPoint::kCofdmRoom;
        case ZelKind::kLowBand:
        case ZelKind::kHighBand: return ZelTestPoint::kBandRoom;
        case ZelKind::kFm:
        case ZelKind::kDab: return 1;
        case ZelKind::kNone: break;
    }
    return 0;
}

// The position of entry i of the kind in the analog TV table (FM and DAB have their own).
size_t TvSlot(ZelKind kind, int i) {
    if (kind == ZelKind::kFm) return ZelTestPoint::kFmAt;
    if (kind == ZelKind::kDab) return ZelTestPoint::kDabAt;
    return static_cast<size_t>(i);
}

// A kind other than COFDM or low band lands in the high band, so TV kinds must be sent to TvSlot
// instead. The position is not checked here; callers keep it below the room.
ZelDigitalEntry& DigitalEntry(ZelTestPoint& point, ZelKind kind, int i) {
    const auto at = static_cast<size_t>(i);
    if (kind == ZelKind::kCofdm) return point.cofdm[at];
    return kind == ZelKind::kLowBand ? point.lowBand[at] : point.highBand[at];
}

bool IsTv(ZelKind kind) { return kind == ZelKind::kAnalog || kind == ZelKind::kFm || kind == ZelKind::kDab; }

// Cell 3 minus cell 4, the frequency the report shows.
CString FrequencyText(const MeasureRow& record, const char* format) {
    CString text;
    // For a satellite record at 11778 with an oscillator of 10600 this gives 1178, written
    // "1178.0" with one decimal.
    text.Format(format, ReadDecimal(record.Cell(kCellFrequency)) - ReadDecimal(record.Cell(kCellOffset)));
    return text;
}

// Channel or name and frequency: what a flat also gives the Off Air list without headend loggers.
void FillHeading(ZelTestPoint& point, ZelKind kind, int i, const MeasureRow& r) {
    if (IsTv(kind)) {
        ZelTvEntry& e = point.tv[TvSlot(kind, i)];
        e.channel.Set(r.Cell(kCellChannel));
        e.frequency.Set(FrequencyText(r, "%5.2f"));
        return;
    }
    ZelDigitalEntry& e = DigitalEntry(point, kind, i);
    if (kind == ZelKind::kCofdm) {
        e.name.Set(r.Cell(kCellChannel));
        e.frequency.Set(FrequencyText(r, "%5.2f"));
    } else {
        e.name.Set(r.Cell(kCellName));
        // The frequency and the DC text share one field, parted by a line break: 1178 with a DC
        // text of "18" is stored as "1178.0\n18". The logger viewer relies on that break to join
        // them on one line.
        e.frequency.Set(FrequencyText(r, "%5.1f") + "\n" + r.Cell(kCellDcVoltage));
    }
}

void FillEntry(ZelTestPoint& point, ZelKind kind, int i, const MeasureRow& r) {
    FillHeading(point, kind, i, r);
    if (IsTv(kind)) {
        ZelTvEntry& e = point.tv[TvSlot(kind, i)];
        e.level.Set(LevelText(r.Cell(kCellLevel)));
        // FM and DAB entries get an empty C/N text, so the field holds no measurement for them.
        e.cn.Set(kind == ZelKind::kAnalog ? OverflowText(r.Cell(kCellCnMer), "<0", ">50") : CString());
        return;
    }
    ZelDigitalEntry& e = DigitalEntry(point, kind, i);
    e.level.Set(LevelText(r.Cell(kCellLevel)));
    e.ber.Set(r.Cell(kCellBerA));
    e.cnMer.Set(r.Cell(kCellCnMer));
}

// Here f is the flat's index and i the channel position within the kind. The default case serves
// analog TV, FM and DAB, which share one row of seven levels through TvSlot.
IctField<14>& FlatLevel(ZelFlatLevels& flats, size_t f, ZelKind kind, int i) {
    switch (kind) {
        case ZelKind::kCofdm: return flats.cofdm[f][static_cast<size_t>(i)];
        case ZelKind::kLowBand: return flats.lowBand[f][static_cast<size_t>(i)];
        case ZelKind::kHighBand: return flats.highBand[f][static_cast<size_t>(i)];
        default: return flats.terrestrial[f][TvSlot(kind, i)];
    }
}

// Guards the lookups in kStepKinds, which use the step as an index. FileLogger does not check the
// step itself and relies on its callers for it.
bool ValidStep(int step) { return step == CZelReportData::kStepTerrestrial || step == CZelReportData::kStepSatellite; }

// Touches the counts of one step, so filling the satellite step leaves the terrestrial results in
// place.
void ClearStepCounts(ZelTestPoint& point, int step) {
    for (ZelKind kind : kStepKinds[step])
        if (kind != ZelKind::kNone) CountOf(point, kind) = 0;
}

}  // namespace

int LoggerPlanNumber(CProgram* logger) {
    CPropriety* propriety = logger ? logger->GetPropriety() : nullptr;
    BYTE plan = 0;
    // -1 lies outside the range of a byte, so a logger without a plan cannot be taken for one with
    // plan 0 or 255.
    if (!propriety || propriety->GetValue(PVT_LOGGER_BYTE1, &plan) == 0) return -1;
    return plan;
}

void CZelReportData::ClearReportData() {
    m_terrestrialDone = m_satelliteDone = 0;
    m_terrestrialHeadendValid = m_satelliteHeadendValid = 0;
    for (int step : {kStepTerrestrial, kStepSatellite}) {
        ClearStepCounts(m_offAir, step);
        ClearStepCounts(m_launch, step);
    }
    m_terrestrialFlatCount = m_satelliteFlatCount = 0;
}

BOOL CZelReportData::CheckLoggerContents(int step, int a, int n, std::span<const BYTE> list) {
    if (!ValidStep(step) || a < 0 || n < 0) return FALSE;
    // With a = 1 and n = 3 the list holds five loggers: Off Air, Launch and three flats. An empty
    // selection or a list that is too short is refused without a message.
    const size_t used = static_cast<size_t>(n + 2 * a);
    if (used == 0 || list.size() < used) return FALSE;

    CProgram* first = GetLogger(list[0]);
    if (!first) return FALSE;
    // The first logger's plan is the reference for the rest. The plans are compared in a pass of
    // their own, before records are read.
    const int plan = LoggerPlanNumber(first);
    for (size_t p = 1; p < used; ++p) {
        CProgram* logger = GetLogger(list[p]);
        if (!logger) return FALSE;
        if (LoggerPlanNumber(logger) != plan) {
            AfxMessageBox(IDS_ZEL_DIFFERENT_PLANS, MB_ICONWARNING);
            return FALSE;
        }
    }
    for (size_t p = 0; p < used; ++p) {
        const WORD count = GetLoggerRecordCount(list[p]);
        if (count == 0) {
            AfxMessageBox(IDS_ZEL_NO_PROGRAM, MB_ICONWARNING);
            return FALSE;
        }
        bool found = false;
        for (WORD j = 0; j < count && !found; ++j) {
            BOOL ok = FALSE;
            MeasureRow record = GetLoggerRecord(list[p], j, ok);
            if (!ok) {
                AfxMessageBox(IDS_ZEL_ERROR_EXTRACTING, MB_ICONERROR);
                return FALSE;
            }
            // One matching record is enough, so the search stops there and the records after it
            // are not read.
            found = KindOf(step, GetRecordType(record), record) != ZelKind::kNone;
        }
        if (!found) {
            AfxMessageBox(step == kStepTerrestrial ? IDS_ZEL_NO_TV_PROGRAM : IDS_ZEL_NO_SAT_PROGRAM, MB_ICONWARNING);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CZelReportData::FileLogger(int step, BYTE index, ZelTestPoint& point) {
    ClearStepCounts(point, step);
    // The counts are cleared before this test, so without headend loggers the step is left with
    // zero channels and still succeeds.
    if (AntennasSelection() == 0) return TRUE;
    const WORD count = GetLoggerRecordCount(index);
    if (count == 0) return FALSE;
    for (WORD j = 0; j < count; ++j) {
        BOOL ok = FALSE;
        MeasureRow record = GetLoggerRecord(index, j, ok);
        if (!ok) {
            AfxMessageBox(IDS_ZEL_ERROR_EXTRACTING, MB_ICONERROR);
            return FALSE;
        }
        const ZelKind kind = KindOf(step, GetRecordType(record), record);
        if (kind == ZelKind::kNone) continue;
        int& filled = CountOf(point, kind);
        // Records beyond the room are passed over without failing: a sixth analog TV record is
        // dropped, while later records of other kinds are still filed.
        if (filled >= RoomOf(kind)) continue;
        FillEntry(point, kind, filled, record);
        ++filled;
    }
    return TRUE;
}

BOOL CZelReportData::ExtractOffAir(int step, BYTE index) {
    if (!ValidStep(step)) return FALSE;
    // With "No" the flag is left alone here; ExtractFlats lowers it once a flat has been filed.
    if (AntennasSelection() != 0) (step == kStepTerrestrial ? m_terrestrialHeadendValid : m_satelliteHeadendValid) = 1;
    return FileLogger(step, index, m_offAir);
}

BOOL CZelReportData::ExtractLaunch(int step, BYTE index) {
    if (!ValidStep(step)) return FALSE;
    if (!FileLogger(step, index, m_launch)) return FALSE;
    // Compares the number of channels per kind, not their names or frequencies: four analog
    // channels against Off Air's five are refused. Off Air must therefore be extracted first, also
    // without headend loggers, when both sides are zero.
    for (ZelKind kind : kStepKinds[step])
        if (kind != ZelKind::kNone && CountOf(m_launch, kind) != CountOf(m_offAir, kind)) {
            AfxMessageBox(IDS_ZEL_OTHER_CHANNELS, MB_ICONWARNING);
            return FALSE;
        }
    return TRUE;
}

BOOL CZelReportData::ExtractFlats(int step, int n, std::span<const BYTE> list) {
    if (!ValidStep(step) || n < 0 || n > kMaxFlats || list.size() < static_cast<size_t>(n)) return FALSE;
    for (size_t f = 0; f < static_cast<size_t>(n); ++f) {
        const bool headend = AntennasSelection() != 0;
        ZelTestPoint counters;  // only its counts are used
        // Without headend loggers Off Air has no channels yet, so its counts are raised to the
        // full room to serve as limits for this flat. They are set to the number really found
        // after the records are read.
        if (!headend)
            for (ZelKind kind : kStepKinds[step])
                if (kind != ZelKind::kNone) CountOf(m_offAir, kind) = RoomOf(kind);

        const WORD count = GetLoggerRecordCount(list[f]);
        if (count == 0) return FALSE;
        for (WORD j = 0; j < count; ++j) {
            BOOL ok = FALSE;
            MeasureRow record = GetLoggerRecord(list[f], j, ok);
            if (!ok) {
                AfxMessageBox(IDS_ZEL_ERROR_EXTRACTING, MB_ICONERROR);
                return FALSE;
            }
            const ZelKind kind = KindOf(step, GetRecordType(record), record);
            if (kind == ZelKind::kNone) continue;
            int& at = CountOf(counters, kind);
            // The limit is Off Air's count, so a flat's surplus records are ignored and levels
            // stay within the positions Off Air has.
            if (at >= CountOf(m_offAir, kind)) continue;
            if (!headend) FillHeading(m_offAir, kind, at, record);
            FlatLevel(m_flats, f, kind, at).Set(LevelText(record.Cell(kCellLevel)));
            ++at;
        }

        for (ZelKind kind : kStepKinds[step]) {
            if (kind == ZelKind::kNone) continue;
            // With headend loggers a count cannot exceed Off Air's because of the limit above, so
            // the refusal below means that channels are missing, such as three COFDM records
            // against four.
            if (!headend) CountOf(m_offAir, kind) = CountOf(counters, kind);
            else if (CountOf(counters, kind) != CountOf(m_offAir, kind)) {
                AfxMessageBox(IDS_ZEL_OTHER_CHANNELS, MB_ICONWARNING);
                return FALSE;
            }
        }
        if (!headend) (step == kStepTerrestrial ? m_terrestrialHeadendValid : m_satelliteHeadendValid) = 0;
    }
    return TRUE;
}

// The argument a has to agree with AntennasSelection: a decides how the list is split, while the
// extract methods ask the selection whether to read headend loggers.
BOOL CZelReportData::BuildReportData(int step, int a, int n, std::span<const BYTE> list) {
    if (!ValidStep(step) || a < 0 || n < 0) return FALSE;
    const size_t used = static_cast<size_t>(n + 2 * a);
    if (list.size() < used) return FALSE;
    // Without headend loggers Off Air and Launch only clear their counts: any index will do.
    const BYTE offAir = a ? list[0] : 0, launch = a ? list[1] : 0;
    BOOL ok = ExtractOffAir(step, offAir);
    if (ok) ok = ExtractLaunch(step, launch);
    // With headend loggers the flats start at the third entry of the list, otherwise at the first.
    // The size check above keeps subspan within the list.
    if (ok) ok = ExtractFlats(step, n, list.subspan(a ? 2 : 0));
    // A failure leaves the done flag as it was, and what the earlier steps filed stays in the
    // tables.
    if (!ok) return FALSE;
    (step == kStepTerrestrial ? m_terrestrialDone : m_satelliteDone) = 1;
    return TRUE;
}
