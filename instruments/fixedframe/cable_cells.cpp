/*
 * Turns a raw logger entry into the padded cell texts of one measurement row. The type byte picks
 * a row of kStandards, whose group decides which fields are meaningful, and FormatKelvoCell looks
 * up a text function by cell number, then cuts and pads its result. The cells of a row are not
 * independent: the level, MER, margin and pre-correction error ratio are written back to the entry
 * or the row state, and the verdict in cell 19 reads them. A row therefore has to be formatted in
 * ascending cell order with the same entry and state.
 */
#include "instruments/fixedframe/cable_cells.h"

#include <algorithm>
#include <cstring>

#include "instruments/fixedframe/logger_cells.h"
#include "plan/level_codes.h"
#include "platform/base/byte_order.h"
#include "platform/base/c_text.h"
#include "platform/base/cstring.h"

namespace fixedframe {

// The fixed-extent span guarantees 50 bytes, so the constant offsets, the highest being 49, need
// no length check.
KelvoLoggerEntry DecodeKelvoEntry(std::span<const BYTE, kKelvoEntrySize> bytes) {
    const BYTE* b = bytes.data();
    KelvoLoggerEntry e;
    e.type = b[0];
    // Channel and name are copied as raw characters and may fill their arrays with no terminating
    // zero, so readers must bound the length as Chars does.
    std::memcpy(e.channel, b + 1, sizeof e.channel);
    e.freqFraction = LoadLE32(b + 4);
    e.symbolRate = LoadLE16(b + 8);
    e.freqMHz = LoadLE16(b + 12);
    std::memcpy(e.name, b + 14, sizeof e.name);
    // The cast restores the sign: the bytes 30 F8 load as 63536 and become -2000, the value Level
    // tests for.
    e.level = static_cast<short>(LoadLE16(b + 22));
    e.mer = static_cast<short>(LoadLE16(b + 24));
    e.aBerCode = LoadLE16(b + 26);
    e.bBerCode = LoadLE16(b + 28);
    e.cn = static_cast<short>(LoadLE16(b + 30));
    e.margin = static_cast<short>(LoadLE16(b + 34));
    e.aBerMissing = b[43];
    e.bBerMissing = b[45];
    e.marginMissing = b[49];
    return e;
}

namespace {

constexpr int kGroupAnalogTv = 0;
constexpr int kGroupQam = 1;
constexpr int kGroupCofdm = 2;
constexpr int kGroupVsb = 7;
constexpr int kGroupDocsis = 8;
constexpr int kGroupDisabled = 9;

// ---- The channel standards, in type order ----

struct Standard {
    UINT nameId = 0;           // the name from the string table, or
    const char* literal = "";  // the name as it stands
    // Mode uses this as an index into kGroupNameIds, so it must stay within 0 to 9.
    int group;
    short threshold = 0;       // noise-margin threshold, tenths of dB (digital rows)
    // Whole dB, while the entry's MER is in tenths: CnOrMer divides the MER by 10 to compare, and
    // NoiseMargin multiplies the ceiling by 10 to store it.
    int merCeiling = 0;        // whole dB (digital rows)
    UINT constellationId = 0;  // cell 6 (digital rows); 0: "64 QAM A"
};

constexpr UINT k16QamA = 21573, k32QamA = 21574, k64QamA = 21575, k128QamA = 21576, k256QamA = 21577;
constexpr UINT k64QamB = 21578, k256QamB = 21579, k8Vsb = 21585;

// The position in the array is the type code, because StandardOf indexes it directly. Inserting or
// removing a row in the middle would shift every type after it.
constexpr Standard kStandards[] = {
    /* 0 */ {.nameId = 21568, .group = 0},
    /* 1 */ {.nameId = 21569, .group = 5},
    /* 2 */ {.nameId = 21570, .group = 0},
    /* 3 */ {.nameId = 21571, .group = 0},
    /* 4 */ {.nameId = 21572, .group = 0},
    /* 5 */ {.nameId = 21866, .group = 0},
    /* 6 */ {.nameId = 21573, .group = 1, .threshold = 154, .merCeiling = 36, .constellationId = k16QamA},
    /* 7 */ {.nameId = 21574, .group = 1, .threshold = 185, .merCeiling = 36, .constellationId = k32QamA},
    /* 8 */ {.nameId = 21575, .group = 1, .threshold = 240, .merCeiling = 36},
    /* 9 */ {.nameId = 21576, .group = 1, .threshold = 260, .merCeiling = 38, .constellationId = k128QamA},
    /* 10 */ {.nameId = 21577, .group = 1, .threshold = 280, .merCeiling = 40, .constellationId = k256QamA},
    /* 11 */ {.nameId = 21578, .group = 1, .threshold = 240, .merCeiling = 36, .constellationId = k64QamB},
    /* 12 */ {.nameId = 21579, .group = 1, .threshold = 280, .merCeiling = 40, .constellationId = k256QamB},
    /* 13 */ {.nameId = 21580, .group = 1, .threshold = 154, .merCeiling = 36, .constellationId = k16QamA},
    /* 14 */ {.nameId = 21581, .group = 1, .threshold = 185, .merCeiling = 36, .constellationId = k32QamA},
    /* 15 */ {.nameId = 21582, .group = 1, .threshold = 240, .merCeiling = 36},
    /* 16 */ {.nameId = 21583, .group = 1, .threshold = 260, .merCeiling = 38, .constellationId = k128QamA},
    /* 17 */ {.nameId = 21584, .group = 1, .threshold = 280, .merCeiling = 40, .constellationId = k256QamA},
    /* 18 */ {.nameId = 21585, .group = 7, .threshold = 155, .merCeiling = 36, .constellationId = k8Vsb},
    /* 19 */ {.nameId = 21586, .group = 7, .threshold = 240, .merCeiling = 12},
    /* 20 */ {.literal = "OFDM_QPSK_2K", .group = 2},
    /* 21 */ {.literal = "OFDM_QPSK_8K", .group = 2},
    /* 22 */ {.literal = "OFDM_QAM16_2K", .group = 2},
    /* 23 */ {.literal = "OFDM_QAM16_8K", .group = 2},
    /* 24 */ {.literal = "OFDM_QAM64_2K", .group = 2},
    /* 25 */ {.literal = "OFDM_QAM64_8K", .group = 2},
    /* 26 */ {.nameId = 21867, .group = 6},
    /* 27 */ {.literal = "RDATA", .group = kGroupDisabled},
    /* 28 */ {.literal = "DOCSIS QAM16A", .group = 8, .threshold = 154, .merCeiling = 36, .constellationId = k16QamA},
    /* 29 */ {.literal = "DOCSIS QAM32A", .group = 8, .threshold = 185, .merCeiling = 36, .constellationId = k32QamA},
    /* 30 */ {.literal = "DOCSIS QAM64A", .group = 8, .threshold = 240, .merCeiling = 36},
    /* 31 */ {.literal = "DOCSIS QAM128A", .group = 8, .threshold = 260, .merCeiling = 38, .constellationId = k128QamA},
    /* 32 */ {.literal = "DOCSIS QAM256A", .group = 8, .threshold = 280, .merCeiling = 40, .constellationId = k256QamA},
    /* 33 */ {.literal = "DOCSIS QAM64B", .group = 8, .threshold = 240, .merCeiling = 36, .constellationId = k64QamB},
    /* 34 */ {.literal = "DOCSIS QAM256B", .group = 8, .threshold = 280, .merCeiling = 40, .constellationId = k256QamB},
};
// Type 63 (no name) and every type beyond the table.
constexpr Standard kDisabledStandard = {.group = kGroupDisabled};

// BYTE is unsigned, so the upper bound is the only check needed; types 35 to 255 get the disabled
// standard. The reference points at a constant with static lifetime and stays valid.
const Standard& StandardOf(BYTE type) { return type < std::size(kStandards) ? kStandards[type] : kDisabledStandard; }

// Group names by group.
constexpr UINT kGroupNameIds[] = {21601, 21602, 21603, 21604, 21605, 22162, 21678, 21585, 22055, 21869};

}  // namespace

int GetStandardGroup(BYTE type) { return StandardOf(type).group; }

bool IsDigitalGroup(int group) { return group == kGroupQam || group == kGroupVsb || group == kGroupDocsis; }

// For type 10 a MER of 300 gives 300 - 280 = 20, a margin of 2.0 dB; a negative result means the
// MER is under the threshold.
short GetThresholdMargin(short value, BYTE type) { return static_cast<short>(value - StandardOf(type).threshold); }

// ---- Cell texts --------------------------------------------------------------------------------------

namespace {

constexpr const char* kNotMeasured = "----";
// Applied before padding, so an overlong text is cut to 11 characters whatever its column width.
constexpr size_t kMaxCellText = 11;
// This and kAboveRange are markers, not measurements, and have to be compared before any unit
// conversion changes the number.
constexpr short kBelowRange = -2000;
constexpr short kAboveRange = 2000;
constexpr UINT kIdLow = 22159;
constexpr UINT kIdHigh = 22160;
constexpr UINT kUnitNameIds[] = {22066, 22067, 22068};  // dBuV, dBmV, dBm
// What a level in dBuV loses in each unit, tenths.
constexpr short kUnitOffsets[] = {0, 600, 1070};
constexpr int kAnalogCnCeiling = 50;
constexpr double kAudioRatioCeiling = 30.0;
const char* const kBandwidths[] = {"6 MHz", "7 MHz", "8 MHz"};
constexpr int kAudioCarriersKHz[] = {4500, 5500, 6000, 6500};
constexpr BYTE kAudioTypes[] = {0, 3, 4};  // NTSC, PAL, SECAM
constexpr int kLargestBerExponent = 9;

std::string Id(UINT id) { return CString::FromId(id).GetString(); }
// strnlen stops at the first zero or at n, so a name using all eight bytes is read without running
// past the array.
std::string Chars(const char* chars, size_t n) { return std::string(chars, strnlen(chars, n)); }

// An unknown unit leaves the level in dBuV, which agrees with Level falling back to unit 0. With
// unit 2, 655 becomes 655 - 1070 = -415.
short ToUnit(short level, BYTE unit) {
    return unit < std::size(kUnitOffsets) ? static_cast<short>(level - kUnitOffsets[unit]) : level;
}

struct Cell {
    BYTE row;
    // A reference, so the text functions can change the caller's entry although they take a const
    // Cell; the same goes for state.
    KelvoLoggerEntry& e;
    int group;
    const KelvoLimits& limits;
    KelvoRowState& state;

    bool Digital() const { return IsDigitalGroup(group); }
    const Standard& Std() const { return StandardOf(e.type); }
};

std::string Number(const Cell& c) { return FormatInCLocale("%3d", c.row); }

// Analogue rows show the standard's own name, all others the name of their group, so type 28 reads
// DOCSIS and not its literal.
std::string Mode(const Cell& c) {
    if (c.group != kGroupAnalogTv) return Id(kGroupNameIds[c.group]);
    return c.Std().nameId ? Id(c.Std().nameId) : c.Std().literal;
}

std::string Channel(const Cell& c) { return Chars(c.e.channel, sizeof c.e.channel); }

std::string Frequency(const Cell& c) {
    // 602 MHz with a fraction of 5000 gives 6025000 / 10000, printed as 602.50.
    return FormatInCLocale("%3.2f", (static_cast<double>(c.e.freqMHz) * 10000.0 + c.e.freqFraction) / 10000.0);
}

std::string WholeMHz(const Cell& c) { return FormatInCLocale("%5u", static_cast<unsigned>(c.e.freqMHz)); }

std::string Name(const Cell& c) { return Chars(c.e.name, sizeof c.e.name); }

std::string Constellation(const Cell& c) {
    if (!c.Digital()) return {};
    // An id of 0 stands for 64 QAM A, which is why rows such as 8, 15 and 30 leave it out.
    return Id(c.Std().constellationId ? c.Std().constellationId : k64QamA);
}

std::string RateOrBandwidth(const Cell& c) {
    if (c.Digital()) return FormatInCLocale("%1.3f", c.e.symbolRate / 1000.0);
    if (c.group != kGroupCofdm) return {};
    // The top bit is not part of the index: 0x82 becomes 2, which is 8 MHz, while 3 lies outside
    // the table and prints as not measured.
    const int index = c.e.Byte8() & 0x7F;
    return index < static_cast<int>(std::size(kBandwidths)) ? kBandwidths[index] : kNotMeasured;
}

std::string AudioCarrier(const Cell& c) {
    if (c.group != kGroupAnalogTv || std::ranges::find(kAudioTypes, c.e.type) == std::end(kAudioTypes)) return {};
    const int index = c.e.Byte8();
    if (index >= static_cast<int>(std::size(kAudioCarriersKHz))) return kNotMeasured;
    // The three trailing blanks make this text eight characters long, wider than the column's 5;
    // padding does not shorten it.
    return FormatInCLocale("%1.3f   ", kAudioCarriersKHz[index] / 1000.0);
}

std::string Empty(const Cell&) { return {}; }

std::string Level(const Cell& c) {
    // Both markers return before the conversion, so the entry keeps -2000 or 2000 for the verdict.
    if (c.e.level == kBelowRange) return Id(kIdLow);
    if (c.e.level == kAboveRange) return Id(kIdHigh);
    const BYTE unit = c.state.unit < std::size(kUnitNameIds) ? c.state.unit : 0;
    // The converted level replaces the one in the entry because Verdict compares it in the user's
    // unit. Formatting this cell twice on one entry would subtract the offset twice: in dBmV 655
    // becomes 55, then -545.
    c.e.level = ToUnit(c.e.level, unit);
    return FormatInCLocale("%3.1f", c.e.level / 10.0) + Id(kUnitNameIds[unit]);
}

std::string CnOrMer(const Cell& c) {
    if (c.group == kGroupAnalogTv) {
        if (c.e.cn == kBelowRange) return Id(kIdLow);
        if (c.e.cn == kAboveRange) return FormatInCLocale(">%2ddB", kAnalogCnCeiling);
        return FormatInCLocale("%2.1fdB", c.e.cn / 10.0);
    }
    if (!c.Digital()) return {};
    if (c.e.mer == 0) return kNotMeasured;
    const int ceiling = c.Std().merCeiling;
    // Integer division makes the ceiling inclusive: for type 10, 400 prints >40dB and 398 prints
    // 39.8dB. The above-range value 2000 gives 200 and is caught here too.
    if (c.e.mer / 10 >= ceiling) return FormatInCLocale(">%ddB", ceiling);
    return FormatInCLocale("%2.1fdB", c.e.mer / 10.0);
}

std::string AudioRatio(const Cell& c) {
    if (c.group != kGroupAnalogTv) return {};
    // On analogue rows the MER field holds the video-to-audio ratio.
    if (c.e.mer == kBelowRange) return Id(kIdLow);
    if (c.e.mer == kAboveRange) return FormatInCLocale(">%2.1fdB", kAudioRatioCeiling);
    return FormatInCLocale("%2.1fdB", c.e.mer / 10.0);
}

std::string BerBefore(const Cell& c) {
    if (!c.Digital()) return {};
    if (c.e.aBerMissing == 1) return kNotMeasured;
    // Kept for cell 19. A missing ratio returns earlier and leaves the state alone, so it counts
    // as 0 after the previous verdict's reset.
    c.state.keptAber = LevelCodeToDouble(c.e.aBerCode);
    return BerCellText(c.e.aBerCode, kLargestBerExponent);
}

std::string BerAfter(const Cell& c) {
    if (!c.Digital()) return {};
    if (c.e.bBerMissing == 1) return kNotMeasured;
    // Codes with the top bit set, such as 0xFFFF, are negative as a short and get a fixed text
    // instead of being decoded.
    if (static_cast<short>(c.e.bBerCode) < 0) return "1x10-2";
    return BerCellText(c.e.bBerCode, kLargestBerExponent);
}

std::string NoiseMargin(const Cell& c) {
    if (!c.Digital()) return {};
    if (c.e.marginMissing == 1) return kNotMeasured;
    // Remembered first, because the next step overwrites the marker that the choice of format
    // depends on.
    const bool above = c.e.mer == kAboveRange;
    // For type 8 the marker 2000 becomes 360, so the margin is 360 - 240 = 120 and the cell reads
    // >12 dB.
    if (above) c.e.mer = static_cast<short>(c.Std().merCeiling * 10);
    c.e.margin = GetThresholdMargin(c.e.mer, c.e.type);
    // Division truncates toward zero, so a margin of -5 tenths prints as 0 dB although the verdict
    // treats it as negative.
    return FormatInCLocale(above ? ">%2d dB" : "%2d dB", c.e.margin / 10);
}

// The verdict needs the limits of its rows; before an import sets them there is none.
std::string Verdict(const Cell& c) {
    const KelvoLimits& l = c.limits;
    std::string verdict = kNotMeasured;
    if (c.Digital()) {
        // All three limits must be set, otherwise the verdict stays at not measured.
        if (l.minQAMNmarg && l.minQAMPower && l.maxQAMAber) {
            // Worked out again from the MER, since cell 16 leaves the entry's margin untouched
            // when it is flagged missing.
            const short margin = GetThresholdMargin(c.e.mer, c.e.type);
            // With a margin of 20, a limit of 10 gives PASS and a limit of 30 gives MARG; zero or
            // less is FAIL.
            verdict = margin > *l.minQAMNmarg ? "PASS" : margin > 0 ? "MARG" : "FAIL";
            // The limit is in dBuV and the level was converted by cell 11, so the limit gets the
            // same shift. A level equal to the limit fails, and either condition overrides a PASS
            // or MARG.
            if (c.e.level <= ToUnit(*l.minQAMPower, c.state.unit) || c.state.keptAber > *l.maxQAMAber) verdict = "FAIL";
        }
    } else if (l.minAnLevel && l.minAnCN) {
        // Every non-digital group lands here, COFDM included. Level and C/N must both lie strictly
        // above their limits.
        verdict = c.e.level <= ToUnit(*l.minAnLevel, c.state.unit) ? "FAIL" : c.e.cn > *l.minAnCN ? "PASS" : "FAIL";
    }
    // Cleared on every path, so a following row without a measured ratio is not judged by this
    // one's.
    c.state.keptAber = 0;
    return verdict;
}

// ---- The cell rules, by cell ----

struct CellRule {
    std::string (*text)(const Cell&);
    BYTE width;  // padded with blanks up to it
};
// Indexed by cell number; its size is also the range check in FormatKelvoCell, so columns without
// text still need their row.
constexpr CellRule kCellRules[] = {
    /* 0 Prg */ {.text = Number, .width = 3},
    /* 1 Mode */ {.text = Mode, .width = 8},
    /* 2 Ch */ {.text = Channel, .width = 3},
    /* 3 Freq. */ {.text = Frequency, .width = 7},
    /* 4 Offs. */ {.text = WholeMHz, .width = 5},
    /* 5 Prg.Name */ {.text = Name, .width = 8},
    /* 6 Stand. */ {.text = Constellation, .width = 7},
    /* 7 S.Rate / CH.BW. */ {.text = RateOrBandwidth, .width = 6},
    /* 8 AU.FR */ {.text = AudioCarrier, .width = 5},
    /* 9 */ {.text = Empty, .width = 3},
    /* 10 */ {.text = Empty, .width = 4},
    /* 11 Level */ {.text = Level, .width = 9},
    /* 12 C/N / MER */ {.text = CnOrMer, .width = 5},
    /* 13 V/A */ {.text = AudioRatio, .width = 9},
    /* 14 aBER */ {.text = BerBefore, .width = 6},
    /* 15 bBER */ {.text = BerAfter, .width = 6},
    /* 16 N.MA. */ {.text = NoiseMargin, .width = 5},
    /* 17 FEC */ {.text = Empty, .width = 7},
    /* 18 AFC */ {.text = Empty, .width = 0},
    /* 19 QLTY */ {.text = Verdict, .width = 4},
    /* 20 */ {.text = Empty, .width = 0},
};

}  // namespace

// A cell number outside the table yields an empty string without padding. The group must be the
// one belonging to the entry's type, because it selects the branches while the type selects the
// thresholds and ceilings.
std::string FormatKelvoCell(BYTE row, int cell, KelvoLoggerEntry& entry, int group, const KelvoLimits& limits,
                            KelvoRowState& state) {
    if (cell < 0 || cell >= static_cast<int>(std::size(kCellRules))) return {};
    const Cell c{.row = row, .e = entry, .group = group, .limits = limits, .state = state};
    const CellRule& rule = kCellRules[cell];
    return PadCell(rule.text(c).substr(0, kMaxCellText), rule.width);
}

}  // namespace fixedframe
