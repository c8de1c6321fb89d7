// The cable meters' cell texts from entries written byte by byte: groups, thresholds, ceilings,
// the level in each unit, BER texts, the verdict against the limits, also under a decimal-comma
// locale.
#include <gtest/gtest.h>

#include <locale.h>

#include <span>
#include <string>
#include <vector>

#include "instruments/fixedframe/cable_cells.h"
#include "instruments/fixedframe/cable_test_support.h"

namespace {

using namespace fixedframe;
using fftest::CableEntry;
using fftest::EntryBytes;

// Builds the raw bytes and sends them through the real decoder, so the cell tests depend on the
// offsets too. The entry comes back by value and holds nothing that points into the local bytes.
KelvoLoggerEntry Decoded(const CableEntry& fields) {
    const SimBytes bytes = EntryBytes(fields);
    return DecodeKelvoEntry(std::span<const BYTE, kKelvoEntrySize>(bytes.data(), kKelvoEntrySize));
}

TEST(CableEntry, FieldsAreLittleEndianAtTheirOffsets) {
    // Starting from zeros lets a field be set by its low byte alone, as with the margin at 34.
    SimBytes bytes(50, 0);
    // Covers bytes 0 to 9: type 0x1C = 28, the channel, the fraction and the symbol rate. The
    // number bytes all differ, so a swapped order or shifted offset would show.
    const SimBytes set = {0x1C, 'E', '2', '1', 0x04, 0x03, 0x02, 0x01, 0x06, 0x05};
    std::copy(set.begin(), set.end(), bytes.begin());
    // 0x025A is 602, the whole MHz.
    bytes[12] = 0x5A;
    bytes[13] = 0x02;
    // Fills all eight bytes with no terminator, which is why the check below passes the length
    // explicitly.
    std::memcpy(bytes.data() + 14, "PROGRAMM", 8);
    bytes[22] = 0x30;  // -2000 = 0xF830
    bytes[23] = 0xF8;
    bytes[24] = 0x9C;  // 412
    bytes[25] = 0x01;
    bytes[26] = 0x05;
    bytes[27] = 0x02;
    bytes[28] = 0xFF;
    bytes[29] = 0xFF;
    bytes[30] = 0xD0;  // 2000
    bytes[31] = 0x07;
    bytes[34] = 0x11;
    bytes[43] = 1;
    bytes[45] = 1;
    bytes[49] = 1;
    const KelvoLoggerEntry e = DecodeKelvoEntry(std::span<const BYTE, kKelvoEntrySize>(bytes.data(), kKelvoEntrySize));
    EXPECT_EQ(e.type, 28);
    EXPECT_EQ(std::string(e.channel, 3), "E21");
    EXPECT_EQ(e.freqFraction, 0x01020304u);
    EXPECT_EQ(e.symbolRate, 0x0506);
    // The low byte of the symbol rate 0x0506, which is the entry's byte 8.
    EXPECT_EQ(e.Byte8(), 0x06);
    EXPECT_EQ(e.freqMHz, 602);
    EXPECT_EQ(std::string(e.name, 8), "PROGRAMM");
    EXPECT_EQ(e.level, -2000);
    EXPECT_EQ(e.mer, 412);
    EXPECT_EQ(e.aBerCode, 0x0205);
    // Stays unsigned in the entry; the formatter makes the cast that turns it negative.
    EXPECT_EQ(e.bBerCode, 0xFFFF);
    EXPECT_EQ(e.cn, 2000);
    EXPECT_EQ(e.margin, 0x11);
    EXPECT_EQ(e.aBerMissing, 1);
    EXPECT_EQ(e.bBerMissing, 1);
    EXPECT_EQ(e.marginMissing, 1);
}

struct GroupCase {
    BYTE type;
    int group;
};
TEST(CableStandards, GroupsByType) {
    // Picks types on both sides of the points where the group changes, then 35, 62, 63, 64 and
    // 255, which lie beyond the table and must all be disabled.
    const GroupCase cases[] = {{0, 0},  {1, 5},  {2, 0},  {5, 0},  {6, 1},  {12, 1}, {13, 1}, {17, 1}, {18, 7},
                               {19, 7}, {20, 2}, {25, 2}, {26, 6}, {27, 9}, {28, 8}, {34, 8}, {35, 9}, {62, 9},
                               {63, 9}, {64, 9}, {255, 9}};
    // The cast makes a failure print the type as a number; a BYTE would be streamed as a
    // character.
    for (const GroupCase& c : cases) EXPECT_EQ(GetStandardGroup(c.type), c.group) << int(c.type);
}

TEST(CableStandards, ThresholdMarginsByType) {
    // 6-10, 13-17, 28-32: 154, 185, 240, 260, 280; 11-12, 33-34: 240, 280; 18-19: 155, 240.
    const std::vector<std::pair<BYTE, short>> thresholds = {
        {6, 154},  {7, 185},  {8, 240},  {9, 260},  {10, 280}, {13, 154}, {17, 280}, {28, 154}, {32, 280},
        {11, 240}, {12, 280}, {33, 240}, {34, 280}, {18, 155}, {19, 240}};
    // 300 is above every threshold, so the margins stay positive: type 6 gives 146 and type 10
    // gives 20.
    for (const auto& [type, threshold] : thresholds) EXPECT_EQ(GetThresholdMargin(300, type), 300 - threshold) << int(type);
}

// ---- Cells -----------------------------------------------------------------------------------------

struct CellCase {
    // Becomes part of the test's name, so it must be unique and made only of characters GoogleTest
    // accepts there.
    const char* name;
    CableEntry entry;
    int cell;
    // The complete cell, padding included, so trailing blanks count in the comparison.
    const char* text;
    BYTE unit = 0;
    BYTE row = 1;
};

// Each case formats a single cell on its own, so none may rely on what an earlier cell stored. The
// fields left out keep the defaults of CableEntry, and the last two values, where given, are the
// unit and the row number. The locale test below runs over the same cases, so a new one is checked
// under both locales.
const CellCase kCellCases[] = {
    {"RowNumber", {.type = 10}, 0, "  7", 0, 7},
    {"DocsisModeIsTheGroup", {.type = 28}, 1, "DOCSIS  "},
    {"DocsisConstellation", {.type = 28}, 6, "16 QAM A"},
    {"AnalogModeIsTheStandard", {.type = 2}, 1, "SCRAMB  "},
    {"QamCModeIsQam", {.type = 15}, 1, "QAM     "},
    {"Type63Disabled", {.type = 63}, 1, "DISABLE "},
    {"Type40Disabled", {.type = 40}, 1, "DISABLE "},
    {"VsbModeName", {.type = 19}, 1, "8VSB    "},
    {"Channel", {.type = 10, .channel = "S21"}, 2, "S21"},
    {"Frequency", {.type = 10, .freqFraction = 5000, .freqMHz = 602}, 3, "602.50 "},
    {"WholeMHz", {.type = 10, .freqFraction = 5000, .freqMHz = 602}, 4, "  602"},
    {"Name", {.type = 10, .name = "CANAL+"}, 5, "CANAL+  "},
    {"VsbConstellation", {.type = 18}, 6, "8VSB   "},
    {"OtherDigitalConstellation", {.type = 30}, 6, "64 QAM A"},
    {"AnalogHasNoConstellation", {.type = 3}, 6, "       "},
    {"SymbolRate", {.type = 10, .symbolRate = 6900}, 7, "6.900 "},
    {"CofdmBandwidth", {.type = 20, .symbolRate = 1}, 7, "7 MHz "},
    {"CofdmBandwidthHighBitIgnored", {.type = 20, .symbolRate = 0x82}, 7, "8 MHz "},
    {"CofdmBandwidthOutsideTable", {.type = 20, .symbolRate = 3}, 7, "----  "},
    {"PalAudioCarrier", {.type = 3, .symbolRate = 1}, 8, "5.500   "},
    {"AudioCarrierOutsideTable", {.type = 0, .symbolRate = 4}, 8, "---- "},
    {"ScrambledHasNoAudioCarrier", {.type = 2, .symbolRate = 1}, 8, "     "},
    {"Level", {.type = 10, .level = 655}, 11, "65.5dBuV "},
    {"LevelDbmv", {.type = 10, .level = 655}, 11, "5.5dBmV  ", 1},
    {"LevelDbm", {.type = 10, .level = 655}, 11, "-41.5dBm ", 2},
    {"LevelLow", {.type = 10, .level = -2000}, 11, "LOW      ", 2},
    {"LevelHigh", {.type = 10, .level = 2000}, 11, "HIG      ", 1},
    {"MerAboveCeiling", {.type = 10, .mer = 412}, 12, ">40dB"},
    {"MerBelowCeiling", {.type = 10, .mer = 398}, 12, "39.8dB"},
    {"MerNotMeasured", {.type = 10, .mer = 0}, 12, "---- "},
    {"MerAboveRange64Qam", {.type = 8, .mer = 2000}, 12, ">36dB"},
    {"MerCeiling16Vsb", {.type = 19, .mer = 130}, 12, ">12dB"},
    {"AnalogCn", {.type = 3, .cn = 452}, 12, "45.2dB"},
    {"AnalogCnLow", {.type = 3, .cn = -2000}, 12, "LOW  "},
    {"NtscCnAboveRange", {.type = 0, .cn = 2000}, 12, ">50dB"},
    {"CofdmHasNoMer", {.type = 20, .mer = 300}, 12, "     "},
    {"AudioRatio", {.type = 3, .mer = 155}, 13, "15.5dB   "},
    {"AudioRatioAboveRange", {.type = 3, .mer = 2000}, 13, ">30.0dB  "},
    {"AudioRatioLow", {.type = 3, .mer = -2000}, 13, "LOW      "},
    {"ABer", {.type = 10, .aBerCode = 0x0205}, 14, "2x10-5"},
    {"ABerTenDecimals", {.type = 10, .aBerCode = 0x010A}, 14, " <10-9"},
    {"ABerElevenDecimals", {.type = 10, .aBerCode = 0x010B}, 14, " <10-9"},
    {"ABerMissing", {.type = 10, .aBerCode = 0x0205, .aBerMissing = 1}, 14, "----  "},
    {"BBerNegative", {.type = 10, .bBerCode = 0xFFFF}, 15, "1x10-2"},
    {"BBer", {.type = 28, .bBerCode = 0x0307}, 15, "3x10-7"},
    {"BBerMissing", {.type = 28, .bBerCode = 0x0307, .bBerMissing = 1}, 15, "----  "},
    {"AnalogHasNoBer", {.type = 3, .aBerCode = 0x0205}, 14, "      "},
    {"Margin", {.type = 10, .mer = 300}, 16, " 2 dB"},
    {"MarginNegative", {.type = 10, .mer = 250}, 16, "-3 dB"},
    {"MarginAboveRange", {.type = 8, .mer = 2000}, 16, ">12 dB"},
    {"MarginMissing", {.type = 10, .mer = 300, .marginMissing = 1}, 16, "---- "},
    {"Fec", {.type = 10}, 17, "       "},
    {"NoLimitsNoVerdict", {.type = 10, .level = 655, .mer = 300}, 19, "----"},
    {"NoLimitsNoAnalogVerdict", {.type = 3, .level = 655, .cn = 450}, 19, "----"},
};

class CableCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CableCellTest, Text) {
    const CellCase& c = GetParam();
    KelvoLoggerEntry e = Decoded(c.entry);
    KelvoRowState state{.unit = c.unit};
    // The limits are empty, so the cell 19 cases can only expect the not-measured text.
    EXPECT_EQ(FormatKelvoCell(c.row, c.cell, e, GetStandardGroup(e.type), {}, state), c.text);
}

INSTANTIATE_TEST_SUITE_P(Entries, CableCellTest, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the side effects that the verdict relies on, not the texts, so the returned strings are
// dropped.
TEST(CableCells, TheFormatterWritesTheLevelMerAndMarginBack) {
    KelvoLoggerEntry e = Decoded({.type = 8, .level = 655, .mer = 2000});
    KelvoRowState state{.unit = 2};
    FormatKelvoCell(1, 11, e, 1, {}, state);
    FormatKelvoCell(1, 16, e, 1, {}, state);
    // 655 tenths of dBuV less 1070 is -415, or -41.5 dBm.
    EXPECT_EQ(e.level, 655 - 1070);
    // The above-range 2000 is replaced by type 8's ceiling of 36 dB in tenths; less the threshold
    // of 240 that leaves the margin of 120.
    EXPECT_EQ(e.mer, 360);
    EXPECT_EQ(e.margin, 120);
    // The below-range marker must survive cell 11 unconverted even though the state still asks for
    // dBm.
    KelvoLoggerEntry low = Decoded({.type = 8, .level = -2000});
    FormatKelvoCell(1, 11, low, 1, {}, state);
    EXPECT_EQ(low.level, -2000);
}

// ---- Verdicts ----------------------------------------------------------------------------------------

// The cells of a row formatted in ascending order, as the rows are built; cell 19's text.
std::string Verdict(const CableEntry& fields, const KelvoLimits& limits, BYTE unit = 0) {
    KelvoLoggerEntry e = Decoded(fields);
    KelvoRowState state{.unit = unit};
    const int group = GetStandardGroup(e.type);
    // Cells 11, 14 and 16 store what the verdict reads: the level in the user's unit, the error
    // ratio and the capped MER. Without cell 11 the level would still be in dBuV while the limit
    // is converted, and the two would not compare.
    for (int k : {11, 12, 13, 14, 15, 16}) FormatKelvoCell(1, k, e, group, limits, state);
    return FormatKelvoCell(1, 19, e, group, limits, state);
}

KelvoLimits QamLimits(short nmarg) {
    // Levels, margin and C/N are in tenths, so 450 is 45.0 dBuV. The digital and analogue limits
    // are both set, which lets one set serve every kind of row.
    return {.minQAMPower = 450, .minQAMNmarg = nmarg, .maxQAMAber = 1e-4, .minAnLevel = 600, .minAnCN = 430};
}

TEST(CableVerdicts, DigitalRowsByMarginLevelAndBer) {
    // The reference row: margin 300 - 280 = 20, level above 450 and an error ratio of 2e-5 under
    // the maximum of 1e-4. Only the margin limit then separates MARG from PASS.
    const CableEntry row = {.type = 10, .level = 655, .mer = 300, .aBerCode = 0x0205};
    EXPECT_EQ(Verdict(row, QamLimits(30)), "MARG");
    EXPECT_EQ(Verdict(row, QamLimits(10)), "PASS");
    // 250 - 280 = -30, below the threshold itself, so it fails however low the margin limit is.
    EXPECT_EQ(Verdict({.type = 10, .level = 655, .mer = 250, .aBerCode = 0x0205}, QamLimits(10)), "FAIL");
    // The level not above the minimum (converted to the unit like the level).
    EXPECT_EQ(Verdict({.type = 10, .level = 450, .mer = 300}, QamLimits(10)), "FAIL");
    // One tenth above the minimum still passes in dBm: -619 against -620.
    EXPECT_EQ(Verdict({.type = 10, .level = 451, .mer = 300}, QamLimits(10), 2), "PASS");
    // The unconverted marker -2000 lies far below the limit of 450 - 600 = -150, so a level below
    // range fails.
    EXPECT_EQ(Verdict({.type = 10, .level = -2000, .mer = 300}, QamLimits(10), 1), "FAIL");
    // The aBER above the maximum.
    KelvoLimits strict = QamLimits(10);
    // Falls between the row's 2e-5, which must fail, and the smaller ratio of the next case, which
    // must pass with everything else equal.
    strict.maxQAMAber = 1e-5 + 5e-11;
    EXPECT_EQ(Verdict(row, strict), "FAIL");
    EXPECT_EQ(Verdict({.type = 10, .level = 655, .mer = 300, .aBerCode = 0x0106}, strict), "PASS");
    // A margin above range counts from the ceiling.
    EXPECT_EQ(Verdict({.type = 8, .level = 655, .mer = 2000}, QamLimits(110)), "PASS");
}

TEST(CableVerdicts, OtherRowsByLevelAndCn) {
    EXPECT_EQ(Verdict({.type = 3, .level = 655, .cn = 450}, QamLimits(10)), "PASS");
    // C/N equal to its limit fails, because the comparison is strict; the next case shows the same
    // for the level.
    EXPECT_EQ(Verdict({.type = 3, .level = 655, .cn = 430}, QamLimits(10)), "FAIL");
    EXPECT_EQ(Verdict({.type = 3, .level = 600, .cn = 450}, QamLimits(10)), "FAIL");
    // COFDM is not a digital group here, so type 20 is judged by the analogue limits and passes
    // with one tenth to spare on each.
    EXPECT_EQ(Verdict({.type = 20, .level = 601, .cn = 431}, QamLimits(10)), "PASS");
}

TEST(CableVerdicts, TheKeptBerIsJudgedOnceAndReset) {
    KelvoLimits strict = QamLimits(10);
    strict.maxQAMAber = 1e-5;
    KelvoLoggerEntry e = Decoded({.type = 10, .level = 655, .mer = 300, .aBerCode = 0x0205});
    KelvoRowState state;
    // Only cell 14 runs before the verdict. Skipping cell 11 does no harm because the default unit
    // is dBuV, whose offset is 0.
    FormatKelvoCell(1, 14, e, 1, strict, state);
    EXPECT_DOUBLE_EQ(state.keptAber, 2e-5);
    EXPECT_EQ(FormatKelvoCell(1, 19, e, 1, strict, state), "FAIL");
    EXPECT_EQ(state.keptAber, 0);
    // The same row passes the second time: the first verdict cleared the ratio of 2e-5 that was
    // above the limit, and the margin of 20 and the level of 655 satisfy theirs.
    EXPECT_EQ(FormatKelvoCell(1, 19, e, 1, strict, state), "PASS");
}

TEST(CableCells, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
    // setlocale returns null and changes nothing when the locale is not installed, so skipping
    // here leaves nothing to restore.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    std::vector<std::string> texts;
    for (const CellCase& c : kCellCases) {
        KelvoLoggerEntry e = Decoded(c.entry);
        KelvoRowState state{.unit = c.unit};
        // Texts are only collected here and compared later, so no assertion runs while the
        // process-wide locale is changed.
        texts.push_back(FormatKelvoCell(c.row, c.cell, e, GetStandardGroup(e.type), {}, state));
    }
    // Puts back the locale a C program starts in, so tests that run afterwards are not affected.
    setlocale(LC_NUMERIC, "C");
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], kCellCases[i].text) << kCellCases[i].name;
}

}  // namespace
